/*
 * Walks the folder tree below the data root, reads or maps each message file and tests it with the
 * matcher, reporting hits and progress through the two callbacks. Hits travel as row texts of four
 * ";"-separated columns; SplitSearchRow takes them apart again, and SearchRowPath turns one back
 * into a file path, refusing any row that would leave the eMails folder. Files are opened without
 * following links and without blocking, and the read buffer is reused from one file to the next.
 */
#include "admin/EMLSearchEngine.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>

#include "mime/msText.h"

namespace fs = std::filesystem;

namespace {
// Smaller files are read into one buffer that every file reuses; larger ones are mapped, so
// a message of many megabytes is never copied.
constexpr std::size_t kMapFrom = 1 << 20;

// Owns one descriptor and closes it on leaving scope; a negative value from a failed open is not
// closed. Copying is deleted so the descriptor is closed exactly once.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Maps the whole file read-only. A failed mmap leaves Valid false and View empty, and the
// destructor unmaps only a mapping that exists. MADV_SEQUENTIAL tells the kernel the bytes are
// read front to back.
class TMapping {
public:
    TMapping(int fd, std::size_t size) : size_(size)
    {
        data_ = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data_ == MAP_FAILED)
            data_ = nullptr;
        else
            ::madvise(data_, size, MADV_SEQUENTIAL);
    }
    ~TMapping()
    {
        if (data_)
            ::munmap(data_, size_);
    }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;
    std::string_view View() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view(); }
    bool Valid() const { return data_ != nullptr; }

private:
    void* data_ = nullptr;
    std::size_t size_;
};

// The name needs at least one character before the ending, so "a.EML" counts and a bare ".eml"
// does not.
bool IsMessageFileName(const std::string& name)
{
    return name.size() > 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".eml");
}

// Uses the birth time when the file system reports it in stx_mask, otherwise the modification
// time; seconds only.
std::string CreationDate(const struct statx& info)
{
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    const auto& stamp = born ? info.stx_btime : info.stx_mtime;
    const QDateTime date = QDateTime::fromSecsSinceEpoch(stamp.tv_sec);
    const QLocale locale = QLocale::system();
    return (locale.toString(date.date(), QLocale::ShortFormat) + " " + locale.toString(date.time(), QLocale::LongFormat))
        .toStdString();
}

struct TFolderEntries {
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
};

// Symbolic links are not followed: the search stays inside the tree.
TFolderEntries ReadFolder(const std::string& folder)
{
    TFolderEntries entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // symlink_status looks at the entry itself, so a link to a folder or file is neither
        // walked nor searched. An error ends the listing and keeps the entries read so far.
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        std::string name = it->path().filename().string();
        if (fs::is_directory(status))
            entries.Folders.push_back(std::move(name));
        else if (fs::is_regular_file(status) && IsMessageFileName(name))
            entries.Files.push_back(std::move(name));
    }
    // Sorting gives files and folders in byte order of their names, which Run relies on for its
    // name order.
    std::sort(entries.Files.begin(), entries.Files.end());
    std::sort(entries.Folders.begin(), entries.Folders.end());
    return entries;
}
}  // namespace

std::string SearchRowText(const TSearchHit& hit)
{
    return hit.Folder + ";" + hit.FileName + ";" + hit.Size + ";" + hit.Date;
}

TSearchHit SplitSearchRow(std::string_view row)
{
    // Folder and file name come first, size and date last: only the name may hold ";".
    TSearchHit hit;
    const std::size_t first = row.find(';');
    hit.Folder = row.substr(0, first);
    // A row without any ";" is all folder.
    if (first == std::string_view::npos)
        return hit;
    std::string_view rest = row.substr(first + 1);
    // For "eMails/In/;x;y.eml;1234;D": rest is "x;y.eml;1234;D", the last ";" gives Date "D", the
    // one before it Size "1234", and FileName keeps "x;y.eml". With fewer than two ";" in rest,
    // all of it becomes FileName.
    const std::size_t dateStart = rest.rfind(';');
    // dateStart == 0 is tested before dateStart - 1 is taken, so the start position cannot wrap
    // around.
    const std::size_t sizeStart = dateStart == std::string_view::npos || dateStart == 0
                                      ? std::string_view::npos
                                      : rest.rfind(';', dateStart - 1);
    if (sizeStart == std::string_view::npos) {
        hit.FileName = rest;
        return hit;
    }
    hit.FileName = rest.substr(0, sizeStart);
    hit.Size = rest.substr(sizeStart + 1, dateStart - sizeStart - 1);
    hit.Date = rest.substr(dateStart + 1);
    return hit;
}

std::string SearchRowPath(std::string_view row, const std::string& dataRoot)
{
    const TSearchHit hit = SplitSearchRow(row);
    // An empty name or one holding "/" could name the folder itself or another folder, so both
    // yield an empty path.
    if (hit.FileName.empty() || hit.FileName.find('/') != std::string::npos)
        return {};
    // After normalizing, the first part must be "eMails" and no ".." may remain:
    // "eMails/In/;a.eml;…" gives dataRoot + "eMails/In/a.eml", while "eMails/../x/;a.eml;…"
    // normalizes to "x/a.eml" and is refused.
    const fs::path relative = fs::path(hit.Folder + hit.FileName).lexically_normal();
    auto part = relative.begin();
    if (relative.is_absolute() || part == relative.end() || *part != "eMails")
        return {};
    for (; part != relative.end(); ++part)
        if (*part == "..")
            return {};
    // The data root is joined by plain concatenation, so it must end with "/".
    return dataRoot + relative.string();
}

TEMLSearch::TEMLSearch(std::string root, const TSearchOptions& options, std::string folder)
    : dataRoot_(std::move(root)), folder_(std::move(folder)), matcher_(options)
{
}

bool TEMLSearch::Run(const std::atomic<bool>& cancel)
{
    // Folders still to walk, relative to the data root; depth first, in name order.
    std::vector<std::string> pending{folder_};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const TFolderEntries entries = ReadFolder(dataRoot_ + folder);
        for (const std::string& name : entries.Files) {
            // Cancel is checked before each file, so a stop takes effect after at most one more
            // file.
            if (cancel.load(std::memory_order_relaxed))
                return false;
            SearchFile(folder, name);
        }
        // Pushing sub-folders in reverse puts the first name on top, so it is walked next, before
        // its siblings.
        for (auto it = entries.Folders.rbegin(); it != entries.Folders.rend(); ++it)
            pending.push_back(folder + *it + "/");
    }
    // Checked again at the end, so a cancel set during the last file still reports false.
    return !cancel.load();
}

void TEMLSearch::SearchFile(const std::string& folder, const std::string& name)
{
    const std::string path = dataRoot_ + folder + name;
    // Non-blocking, so a pipe put in the tree under a message's name cannot hold the search.
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // O_NOFOLLOW makes open fail on a link; any open failure skips the file without counting it.
    if (file.Get() < 0)
        return;
    struct statx info {};
    // statx on the open descriptor with AT_EMPTY_PATH describes the opened file itself, not a path
    // that may have changed since; anything but a regular file is skipped.
    if (::statx(file.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode))
        return;
    const auto size = static_cast<std::size_t>(info.stx_size);
    bool found = false;
    // A matcher that matches everything needs no content, so the file is not read.
    if (matcher_.MatchesAll()) {
        found = true;
    } else if (size >= kMapFrom) {
        const TMapping mapping(file.Get(), size);
        if (!mapping.Valid())
            return;
        found = matcher_.Matches(mapping.View());
    } else {
        // A read error or a file shorter than its stat size ends the loop, and only the bytes
        // actually read are tested.
        buffer_.resize(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(file.Get(), buffer_.data() + done, size - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        found = matcher_.Matches(std::string_view(buffer_.data(), done));
    }
    // The counters include every tested file, hit or not, and add the size from statx even when
    // fewer bytes were read.
    ++files_;
    bytes_ += size;
    if (found && OnFound)
        OnFound({folder, name, std::to_string(size), CreationDate(info)});
    if (OnProgress)
        OnProgress(files_, bytes_);
}

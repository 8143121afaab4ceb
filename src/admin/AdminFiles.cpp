// Message files moved and copied one at a time, never replacing another and never lost.
#include "admin/AdminFiles.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "postoffice/MailFileNames.h"

namespace {
std::string Joined(const std::string& folder, const std::string& name)
{
    // Adds a slash only when needed. An empty folder yields the bare name.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path)
{
    struct stat info {};
    // lstat also sees a link whose target is gone, so that name counts as taken too.
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The candidate names after `name`, the first being number 1 (that is `name` itself).
class TNameSequence {
public:
    // A name is numbered when it has leading letters, then only digits up to the last dot, and an
    // extension matching ".eml". For "msg12.eml" the prefix is "msg", the number is 12 and step 2
    // gives "msg" + MailFileNumberText(14) + ".eml".
    explicit TNameSequence(const std::string& name) : name_(name)
    {
        std::size_t letters = 0;
        while (letters < name.size() && IsLetter(name[letters]))
            ++letters;
        const std::size_t dot = name.rfind('.');
        // dot <= letters means there are no digits between the letters and the dot.
        if (dot == std::string::npos || dot <= letters || !MatchesMask(name.substr(dot), ".eml"))
            return;
        std::int64_t value = 0;
        const char* first = name.data() + letters;
        const char* last = name.data() + dot;
        auto [end, error] = std::from_chars(first, last, value);
        // Any non-digit before the dot, or a value outside the checked range, leaves the name
        // unnumbered.
        if (error != std::errc() || end != last || value < INT32_MIN || value > UINT32_MAX)
            return;
        numbered_ = true;
        prefix_ = name.substr(0, letters);
        extension_ = name.substr(dot);
        packed_ = static_cast<std::uint32_t>(value);
    }

    std::string Candidate(std::uint32_t step) const
    {
        // Step 0 is always the name itself.
        if (step == 0)
            return name_;
        if (numbered_)
            return prefix_ + MailFileNumberText(packed_ + step) + extension_;
        const std::size_t dot = name_.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        const std::string stem = hasExtension ? name_.substr(0, dot) : name_;
        const std::string extension = hasExtension ? name_.substr(dot) : std::string();
        // Other names get a count before the extension: "report.txt" at step 1 becomes "report
        // (2).txt". A leading dot is not an extension, so ".profile" becomes ".profile (2)".
        return stem + " (" + std::to_string(step + 1) + ")" + extension;
    }

private:
    std::string name_;
    bool numbered_ = false;
    std::string prefix_;
    std::string extension_;
    std::uint32_t packed_ = 0;
};

// Enough tries for any folder a person keeps; past them the copy is reported as not done.
constexpr std::uint32_t kMaxNameTries = 100000;

std::string SystemError(int code)
{
    return std::strerror(code);
}

bool SyncFolder(const std::string& folder)
{
    // Opens the folder itself and fsyncs it, so a newly created entry is written out.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Writes the bytes of `source` into the new file `target` (created here, so nothing is ever
// replaced), keeps the file date, which stands in for a missing Date header, and flushes the
// file and the folder entry. A failed copy is removed again. The reason, or empty.
std::string CopyFlushed(const std::string& source, const std::string& target, bool& taken)
{
    taken = false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return SystemError(errno);
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return "It is not a file.";
    }
    // O_EXCL makes creation fail when the target exists. Only EEXIST sets taken, which tells the
    // caller to try the next name. The new file gets the source's permission bits.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        taken = code == EEXIST;
        return SystemError(code);
    }
    std::string reason;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = SystemError(errno);
            break;
        }
        if (got == 0)
            break;
        // Loops because write may take fewer bytes than asked. An interrupted or zero-byte write
        // is simply retried.
        for (ssize_t written = 0; written < got && reason.empty();) {
            const ssize_t put = ::write(out, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno != EINTR)
                reason = SystemError(errno);
            else if (put > 0)
                written += put;
        }
        if (!reason.empty())
            break;
    }
    if (reason.empty()) {
        // The source's access and modification times are copied to the target.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            reason = SystemError(errno);
    }
    if (::close(out) != 0 && reason.empty())
        reason = SystemError(errno);
    ::close(in);
    // The folder part is the target up to and including its last slash.
    if (reason.empty() && !SyncFolder(target.substr(0, target.find_last_of('/') + 1)))
        reason = SystemError(errno);
    if (!reason.empty())
        ::unlink(target.c_str());
    return reason;
}
}  // namespace

// Returns the first candidate name not present in the folder, or an empty string when every try is
// taken.
std::string FreeFileName(const std::string& folder, const std::string& name)
{
    const TNameSequence names(name);
    for (std::uint32_t step = 0; step < kMaxNameTries; ++step) {
        std::string candidate = names.Candidate(step);
        if (!Exists(Joined(folder, candidate)))
            return candidate;
    }
    return {};
}

TFileTransferReport TransferFiles(const std::vector<std::string>& sources, const std::string& targetFolder,
                                  bool move, TNameClash clash)
{
    TFileTransferReport report;
    for (const std::string& source : sources) {
        const std::string name = NameOf(source);
        const TNameSequence names(name);
        std::string target;
        std::string reason;
        // taken starts true so that the loop runs at least once.
        bool taken = true;
        // The name is taken by creating the file, so a file that appears meanwhile is never
        // replaced either: the next name is tried.
        for (std::uint32_t step = 0; taken && step < kMaxNameTries; ++step) {
            target = Joined(targetFolder, names.Candidate(step));
            if (target == source) {
                reason = "Source and target are the same file.";
                break;
            }
            reason = CopyFlushed(source, target, taken);
            // ncKeepSource stops at the first taken name instead of trying further numbers.
            if (taken && clash == ncKeepSource)
                break;
        }
        // Such a source is reported as Kept, not NotDone, and stays untouched.
        if (taken && clash == ncKeepSource) {
            report.Kept.push_back(source);
            continue;
        }
        if (!reason.empty()) {
            report.NotDone.push_back(source + ": " + reason);
            continue;
        }
        // A move is a flushed copy followed by removing the source.
        if (move && ::unlink(source.c_str()) != 0) {
            const int code = errno;
            // The message stays where it was rather than living in two places.
            ::unlink(target.c_str());
            report.NotDone.push_back(source + ": " + SystemError(code));
            continue;
        }
        // A changed name is reported as "old -> new".
        if (NameOf(target) != name)
            report.Renamed.push_back(name + " -> " + NameOf(target));
        report.Done.push_back(target);
    }
    // Only the first source's folder is synced after a move, once for the whole batch.
    if (move && !report.Done.empty() && !sources.empty())
        SyncFolder(sources.front().substr(0, sources.front().find_last_of('/') + 1));
    return report;
}

std::string TransferNotes(const TFileTransferReport& report)
{
    // Each non-empty group adds a heading and indented lines, each starting with "\r". The result
    // is empty when there is nothing to report.
    std::string notes;
    if (!report.Renamed.empty()) {
        notes += "\rName taken, saved as:";
        for (const std::string& line : report.Renamed)
            notes += "\r  " + line;
    }
    if (!report.Kept.empty()) {
        notes += "\rName taken, left in place:";
        for (const std::string& line : report.Kept)
            notes += "\r  " + line;
    }
    if (!report.NotDone.empty()) {
        notes += "\rNot done:";
        for (const std::string& line : report.NotDone)
            notes += "\r  " + line;
    }
    return notes;
}

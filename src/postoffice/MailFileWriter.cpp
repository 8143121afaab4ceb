// Temp file, fsync, no-replace rename, fsync of the folder.
#include "postoffice/MailFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <unordered_set>
#include <vector>

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "postoffice/MailFileNames.h"

namespace {
// Races with another writer of the same folder may take a free name between the look and the
// rename; past this many such losses something else is wrong.
constexpr int kMaxLostRaces = 64;

[[noreturn]] void Fail(const std::string& path, int error)
{
    throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The names already in the folder, upper case: on this platform "e1.eml" and "E1.EML" are two
// files, but for the program they are one name.
std::unordered_set<std::string> TakenNames(const std::string& folder)
{
    std::unordered_set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            names.insert(UpperCase(entry->d_name));
        ::closedir(dir);
    }
    return names;
}

// Measured here: one write of a message of several megabytes costs the kernel three to four
// times the CPU of the same bytes written in pieces of this size, which is what filing a
// queue of large messages in "Sent" spent most of its time on.
constexpr std::size_t kWritePiece = 256 * 1024;

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kWritePiece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the temporary file its name unless that name exists; false with errno EEXIST then.
bool RenameNoReplace(const std::string& temp, const std::string& path)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename still refuse to link over an existing name.
    if (::link(temp.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(temp.c_str());
    return true;
}

// Writes the temporary file and flushes it; its path, or raises after removing it.
std::string WriteTempFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                          const std::string& shownPath, bool durable)
{
    // A leading dot keeps the file out of every listing mask while it is being written.
    std::string pattern = folder + ".ms" + prefix + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(shownPath, errno);
    bool written = WriteAll(fd, bytes) && (!durable || ::fsync(fd) == 0);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.data());
        Fail(shownPath, error);
    }
    return temp.data();
}

void SyncFolder(const std::string& folder)
{
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // The complete file is in place already; only the durability of its name is at stake.
    ::fsync(dir);
    ::close(dir);
}
}  // namespace

std::string WriteNewMailFile(const std::string& folderPath, const std::string& prefix, const std::string& bytes,
                             std::time_t now, bool durable, TTakenNames* known)
{
    std::string folder = folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + "/";
    std::string name = NextMailFileName(now);
    std::string firstPath = folder + prefix + name;
    if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos)
        Fail(firstPath, EINVAL);
    std::string temp = WriteTempFile(folder, prefix, bytes, firstPath, durable);
    TTakenNames own;
    TTakenNames& names = known ? *known : own;
    if (!known || names.Folder != folder) {
        names.Folder = folder;
        names.Names = TakenNames(folder);
        names.LastName.clear();
    }
    if (!names.LastName.empty() && names.LastPrefix == prefix && !MailFileNameLess(names.LastName, name))
        name = FollowingMailFileName(names.LastName);
    std::unordered_set<std::string>& taken = names.Names;
    int lostRaces = 0;
    // Every pass either skips a name of `taken` or loses a race, so the loop is bounded.
    while (lostRaces <= kMaxLostRaces) {
        if (taken.count(UpperCase(prefix + name)) != 0) {
            name = FollowingMailFileName(name);
            continue;
        }
        std::string path = folder + prefix + name;
        if (RenameNoReplace(temp, path)) {
            if (durable)
                SyncFolder(folder);
            taken.insert(UpperCase(prefix + name));
            names.LastPrefix = prefix;
            names.LastName = name;
            return path;
        }
        int error = errno;
        if (error != EEXIST) {
            ::unlink(temp.c_str());
            Fail(path, error);
        }
        taken.insert(UpperCase(prefix + name));
        ++lostRaces;
    }
    ::unlink(temp.c_str());
    Fail(firstPath, EEXIST);
}

namespace {
// The names WriteTempFile gives: ".ms", a prefix without dots, ".", and mkostemp's six letters
// and digits.
bool IsMailTempName(const std::string& name)
{
    constexpr std::size_t uniqueLength = 6;
    if (name.size() < 3 + 1 + 1 + uniqueLength || name.compare(0, 3, ".ms") != 0)
        return false;
    const std::size_t dot = name.size() - uniqueLength - 1;
    if (name[dot] != '.' || name.find('.', 3) != dot)
        return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}
}  // namespace

std::vector<std::string> RemoveStaleMailTempFiles(const std::string& folderPath)
{
    const std::string folder = folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + "/";
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return removed;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat status;
        if (!IsMailTempName(name) || ::lstat((folder + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::unlink((folder + name).c_str()) == 0)
            removed.push_back(name);
    }
    ::closedir(dir);
    std::sort(removed.begin(), removed.end());
    return removed;
}

void SyncMailFiles(const std::vector<std::string>& paths)
{
    std::set<std::string> folders;
    for (const std::string& path : paths)
        folders.insert(path.substr(0, path.find_last_of('/') + 1));
    // One flush of the file system writes every file and name at once; a flush per file would
    // wait for the disk a thousand times.
    for (const std::string& folder : folders) {
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            Fail(folder, errno);
        const int error = ::syncfs(dir) == 0 ? 0 : errno;
        ::close(dir);
        if (error != 0)
            Fail(folder, error);
    }
    // A file that is gone by now was never safely filed.
    for (const std::string& path : paths) {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0)
            Fail(path, errno);
    }
}

void FlushMailFiles(const std::vector<std::string>& paths)
{
    // The flush runs beside the window, which keeps processing its events meanwhile.
    std::future<void> flushed = std::async(std::launch::async, [&paths] { SyncMailFiles(paths); });
    while (flushed.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        ProcessMessages();
    flushed.get();
}

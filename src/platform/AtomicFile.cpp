// Temp file, fsync, rename, fsync of the folder: the rename is the single moment the new
// contents become visible.
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "mime/msExceptions.h"

namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& path, int error)
{
    throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

// Creates every missing folder of `folder` with mode 0700; settings are private to the user.
void MakeFolders(const fs::path& folder, const std::string& path)
{
    if (folder.empty() || fs::is_directory(folder))
        return;
    MakeFolders(folder.parent_path(), path);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail(path, errno);
}

// The file a chain of symbolic links ends at; `path` itself when it is no link. A chain that
// loops ends the way opening it would: with ELOOP.
fs::path FinalTarget(const std::string& path)
{
    fs::path current = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(current, error))
            return current;
        const fs::path link = fs::read_symlink(current, error);
        if (error)
            Fail(path, error.value());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    Fail(path, ELOOP);
}

bool WriteAll(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ReplaceFileWithMode(const std::string& path, const std::string& content, mode_t mode)
{
    fs::path folder = fs::path(path).parent_path();
    MakeFolders(folder, path);
    std::string pattern = (folder.empty() ? std::string() : folder.string() + "/") + ".ms" +
                          fs::path(path).filename().string() + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        Fail(path, errno);
    bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temp.data(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.data());
        Fail(path, error);
    }
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        // The rename itself is only durable once the folder is flushed; a failure here leaves a
        // complete file in place, so it is not reported.
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& content)
{
    ReplaceFileWithMode(path, content, 0600);
}

void ReplaceSharedFileAtomically(const std::string& path, const std::string& content)
{
    const fs::path target = FinalTarget(path);
    struct stat status {};
    const mode_t mode = ::stat(target.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0644;
    ReplaceFileWithMode(target.string(), content, mode);
}

void CheckReadable(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != ENOENT)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

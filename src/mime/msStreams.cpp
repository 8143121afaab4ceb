// Memory and file streams. File streams go straight to the descriptor: callers that
// write many small pieces (the message writer) collect them in memory first.
#include "mime/msStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mime/msExceptions.h"

// The string is sized from Size() first and filled by repeated reads. Any bytes beyond that size
// are then read in 64 KiB chunks until Read returns 0.
std::string TmsStream::ReadAll()
{
    std::string bytes;
    std::int64_t size = Size();
    SetPosition(0);
    // A size of 0 or less skips the pre-sizing, and everything comes from the chunk loop.
    if (size > 0)
        bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        std::size_t n = Read(bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    // This shrinks the string when the stream ended before its reported size.
    bytes.resize(got);
    // A stream that grew while being read (or reports no size) is read to its end.
    char chunk[65536];
    while (std::size_t n = Read(chunk, sizeof chunk))
        bytes.append(chunk, n);
    return bytes;
}

std::size_t TmsMemoryStream::Read(void* buffer, std::size_t count)
{
    if (position_ >= bytes_.size())
        return 0;
    std::size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

void TmsMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return;
    // Writing at the end appends. Otherwise the bytes overwrite the content, growing it when the
    // write runs past the end. A position beyond the end, left by Seek, makes resize fill the gap
    // with zero bytes.
    if (position_ == bytes_.size()) {
        bytes_.append(static_cast<const char*>(buffer), count);
    } else {
        if (position_ + count > bytes_.size())
            bytes_.resize(position_ + count);
        std::memcpy(bytes_.data() + position_, buffer, count);
    }
    position_ += count;
}

std::int64_t TmsMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                        : origin == TSeekOrigin::soCurrent ? static_cast<std::int64_t>(position_)
                                                           : static_cast<std::int64_t>(bytes_.size());
    // A negative target is clamped to 0 instead of failing. For example, Seek(-10, soCurrent) at
    // position 4 gives 0.
    std::int64_t target = std::max<std::int64_t>(0, base + offset);
    // A memory stream, like a file, may be positioned beyond its end; writing fills the gap.
    position_ = static_cast<std::size_t>(target);
    return target;
}

void TmsMemoryStream::Clear()
{
    bytes_.clear();
    position_ = 0;
}

namespace {
std::string SystemReason() { return std::strerror(errno); }
}  // namespace

TmsFileStream::TmsFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName)
{
    if (mode == TFileMode::fmCreate) {
        // fmCreate empties an existing file. New files get mode 0644, reduced by the process
        // umask.
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason());
    } else {
        // Any mode other than fmOpenRead opens read-write, and neither of these creates a missing
        // file.
        int flags = (mode == TFileMode::fmOpenRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
        fd_ = ::open(fileName.c_str(), flags);
        if (fd_ < 0)
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason());
    }
}

// The stream takes over the descriptor, which the destructor closes.
TmsFileStream::TmsFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}

TmsFileStream::~TmsFileStream() { CloseHandle(); }

void TmsFileStream::CloseHandle()
{
    // Setting fd_ to -1 makes a second call do nothing. The temporary stream's destructor relies
    // on this before the base destructor calls it again.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::size_t TmsFileStream::Read(void* buffer, std::size_t count)
{
    for (;;) {
        // A call interrupted by a signal is retried. A return of 0 means the end of the file.
        ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw EInOutError("Read error on \"" + fileName_ + "\". " + SystemReason());
    }
}

void TmsFileStream::Write(const void* buffer, std::size_t count)
{
    const char* p = static_cast<const char*>(buffer);
    // Partial writes are continued until every byte is written.
    while (count > 0) {
        ssize_t n = ::write(fd_, p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EWriteError("Stream write error on \"" + fileName_ + "\". " + SystemReason());
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::int64_t TmsFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0)
        throw EInOutError("Seek error on \"" + fileName_ + "\". " + SystemReason());
    return r;
}

std::int64_t TmsFileStream::Size()
{
    struct stat st{};
    // If fstat fails, the size reports 0, and ReadAll then reads everything through its chunk
    // loop.
    if (::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

void TmsFileStream::FlushToDisk()
{
    if (::fsync(fd_) != 0)
        throw EWriteError("Stream write error on \"" + fileName_ + "\". " + SystemReason());
}

TmsTempFileStream::Created TmsTempFileStream::CreateTempFile()
{
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp.
    std::string pattern = (dir && *dir) ? dir : "/tmp";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += "msXXXXXX";
    // mkstemp replaces the six X's in place, so pattern then holds the real file name. On failure,
    // the message drops the 8 bytes of "msXXXXXX" to show only the folder.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EFCreateError("Cannot create temporary file in \"" + pattern.substr(0, pattern.size() - 8) + "\". " +
                            SystemReason());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The descriptor was made close-on-exec just above, as the constructor's opens are.
    return {fd, pattern};
}

// Delegating through Created makes the file exist before the base stream is built around its
// descriptor.
TmsTempFileStream::TmsTempFileStream() : TmsTempFileStream(CreateTempFile()) {}

TmsTempFileStream::TmsTempFileStream(Created created) : TmsFileStream(created.fd, std::move(created.name)) {}

TmsTempFileStream::~TmsTempFileStream()
{
    // The descriptor is closed first, then the name is removed. The base destructor's CloseHandle
    // then finds -1 and does nothing.
    CloseHandle();
    ::unlink(FileName().c_str());
}

std::string ReadFileBytes(const std::string& fileName)
{
    TmsFileStream file(fileName, TFileMode::fmOpenRead);
    // The file is closed by the stream's destructor once its bytes are returned.
    return file.ReadAll();
}

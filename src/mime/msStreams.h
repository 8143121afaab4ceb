// Byte streams the engine reads and writes: an in-memory stream (attachment data,
// scratch buffers) and a file stream over a POSIX descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TmsStream {
public:
    virtual ~TmsStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all bytes or raises EWriteError.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Everything from the first byte to the end, whatever the current position.
    std::string ReadAll();
};

class TmsMemoryStream : public TmsStream {
public:
    TmsMemoryStream() = default;
    explicit TmsMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    using TmsStream::Write;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

    // Direct access to the content; appending through it leaves the position alone.
    const std::string& Bytes() const { return bytes_; }
    std::string& Buffer() { return bytes_; }
    void Clear();

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

enum class TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite };

class TmsFileStream : public TmsStream {
public:
    // Raises EFCreateError or EFOpenError with the system's reason.
    TmsFileStream(const std::string& fileName, TFileMode mode);
    ~TmsFileStream() override;
    TmsFileStream(const TmsFileStream&) = delete;
    TmsFileStream& operator=(const TmsFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    using TmsStream::Write;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;

    const std::string& FileName() const { return fileName_; }
    // Waits until the written bytes are on the disk; raises EWriteError.
    void FlushToDisk();

protected:
    // For subclasses that open the descriptor themselves.
    TmsFileStream(int fd, std::string fileName);
    void CloseHandle();

private:
    int fd_ = -1;
    std::string fileName_;
};

// A new, empty file in $TMPDIR whose name begins with "ms"; closed and deleted when the
// stream is destroyed, whatever happened in between.
class TmsTempFileStream : public TmsFileStream {
public:
    TmsTempFileStream();
    ~TmsTempFileStream() override;

private:
    struct Created {
        int fd;
        std::string name;
    };
    static Created CreateTempFile();
    explicit TmsTempFileStream(Created created);
};

// Reads a whole file into memory; raises EFOpenError.
std::string ReadFileBytes(const std::string& fileName);

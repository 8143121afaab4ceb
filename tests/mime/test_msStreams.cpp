// Streams: memory stream positioning, file stream errors, and the temporary file that
// must disappear whatever happens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "mime/msExceptions.h"
#include "mime/msStreams.h"

namespace fs = std::filesystem;

// Write overwrites at the current position and grows the buffer only past its end: "re!!" at 8
// replaces "ere" and adds one '!', so 11 bytes become 12. A read at position 100, past the end,
// returns 0 rather than failing.
TEST(MemoryStream, WritesAtThePositionAndReadsBack)
{
    TmsMemoryStream stream;
    stream.Write("hello world");
    stream.SetPosition(6);
    stream.Write("there");
    EXPECT_EQ(stream.Bytes(), "hello there");
    stream.SetPosition(8);
    stream.Write("re!!");
    EXPECT_EQ(stream.Bytes(), "hello thre!!");
    char buffer[5] = {};
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    stream.SetPosition(100);
    EXPECT_EQ(stream.Read(buffer, 5), 0u);
}

// ReadAll ignores the position set before it; the string is built with length 7 so that the NUL in
// the middle is kept and compared.
TEST(MemoryStream, ReadAllStartsAtTheFirstByteWhateverThePosition)
{
    TmsMemoryStream stream(std::string("abc\0def", 7));
    stream.SetPosition(5);
    EXPECT_EQ(stream.ReadAll(), std::string("abc\0def", 7));
}

// The open error's message must carry the file name, while creating in a folder that does not
// exist and ReadFileBytes on a missing file raise their own exception types.
TEST(FileStream, MissingFileRaisesOpenErrorWithItsName)
{
    try {
        TmsFileStream stream("/nonexistent-folder/x.eml", TFileMode::fmOpenRead);
        FAIL() << "no error raised";
    } catch (const EFOpenError& error) {
        EXPECT_NE(error.Message().find("/nonexistent-folder/x.eml"), std::string::npos);
    }
    EXPECT_THROW(TmsFileStream("/nonexistent-folder/x.eml", TFileMode::fmCreate), EFCreateError);
    EXPECT_THROW(ReadFileBytes("/nonexistent-folder/x.eml"), EFOpenError);
}

TEST(FileStream, CreateWriteReopenRead)
{
    fs::path path = fs::temp_directory_path() / "brisko-stream-test.bin";
    {
        // The inner scope destroys the stream before ReadFileBytes reads the file back; Size
        // counts the NUL byte too, giving 10.
        TmsFileStream stream(path.string(), TFileMode::fmCreate);
        stream.Write(std::string("line\r\n\0end", 10));
        EXPECT_EQ(stream.Size(), 10);
    }
    EXPECT_EQ(ReadFileBytes(path.string()), std::string("line\r\n\0end", 10));
    fs::remove(path);
}

// Points TMPDIR at a folder named after the process id for each test and puts the old value back
// afterwards, unsetting it when there was none. Temporary-file tests then see only their own files
// and leave the environment as they found it.
class TempFileStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("brisko-tmp-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp_)
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(folder_);
    }
    fs::path folder_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(TempFileStream, LivesInTmpdirWithPrefixAndIsRemovedAtTheEnd)
{
    std::string name;
    {
        TmsTempFileStream stream;
        name = stream.FileName();
        EXPECT_EQ(fs::path(name).parent_path(), folder_);
        EXPECT_TRUE(fs::path(name).filename().string().starts_with("ms"));
        stream.Write("DATA");
        stream.SetPosition(0);
        EXPECT_EQ(stream.ReadAll(), "DATA");
        EXPECT_TRUE(fs::exists(name));
    }
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(TempFileStream, IsRemovedWhenTheWorkFails)
{
    std::string name;
    // The exception leaves the scope while the stream is alive, so the file's removal happens
    // during unwinding. The non-empty name shows that the stream was created before the throw.
    try {
        TmsTempFileStream stream;
        name = stream.FileName();
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(fs::exists(name));
}

// Changing TMPDIR inside the test is enough, because TearDown restores it either way.
TEST_F(TempFileStream, UnusableFolderRaisesCreateError)
{
    ::setenv("TMPDIR", "/nonexistent-folder", 1);
    EXPECT_THROW(TmsTempFileStream(), EFCreateError);
}

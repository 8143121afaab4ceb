// New message files: exact bytes, a free name without waiting, never a replaced or half file.
#include "postoffice/MailFileWriter.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "../platform/TestHome.h"
#include "PostofficeFiles.h"
#include "mime/msExceptions.h"
#include "postoffice/MailFileNames.h"

namespace fs = std::filesystem;

namespace {
class MailFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::tzset();
        fs::create_directories(folder_);
    }
    void TearDown() override { ::tzset(); }

    std::string Write(const std::string& bytes, const std::string& prefix = "E")
    {
        return WriteNewMailFile(folder_.string(), prefix, bytes, now_);
    }

    ScopedEnv zone_{"TZ", std::string("UTC")};
    TestHome home_{"po-writer"};
    fs::path folder_ = home_.Folder() / "Postoffice";
    // 12 May 2003 10:30:00: number 783045568.
    std::time_t now_ = LocalTime(2003, 5, 12, 10, 30, 0);
};
}  // namespace

TEST_F(MailFileWriterTest, WritesExactlyTheBytesUnderTheClockName)
{
    // Bare LF, a lone ".", NUL and 8-bit bytes: nothing is rewritten on the way to disk.
    const std::string bytes = std::string("Subject: x\r\n\r\n.\r\nbare\nlf\r\n\0\xff\r\n", 29);
    std::string path = Write(bytes);

    EXPECT_EQ(path, (folder_ / "E783045568.EML").string());
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"E783045568.EML"});
}

TEST_F(MailFileWriterTest, TakenNamesGoToTheFollowingNumbersAtOnce)
{
    WriteFile(folder_ / "E783045568.EML", "first");
    // Another spelling of the same name counts as taken too.
    WriteFile(folder_ / "e783045569.eml", "second");

    std::string third = Write("third");
    std::string fourth = Write("fourth");

    EXPECT_EQ(fs::path(third).filename(), "E783045570.EML");
    EXPECT_EQ(fs::path(fourth).filename(), "E783045571.EML");
    EXPECT_EQ(ReadFile(folder_ / "E783045568.EML"), "first");
    EXPECT_EQ(ReadFile(folder_ / "e783045569.eml"), "second");
    EXPECT_EQ(ReadFile(third), "third");
}

// A run of files reads the folder once; a name another program takes after that look is
// still never replaced, and the names read stay taken whatever their spelling.
TEST_F(MailFileWriterTest, KnownNamesAreReadOnceAndNeverReplaceALaterFile)
{
    WriteFile(folder_ / "e783045568.eml", "older");
    TTakenNames known;

    std::string first = WriteNewMailFile(folder_.string(), "E", "first", now_, false, &known);
    WriteFile(folder_ / "E783045570.EML", "arrived meanwhile");
    std::string second = WriteNewMailFile(folder_.string(), "E", "second", now_, false, &known);

    EXPECT_EQ(fs::path(first).filename(), "E783045569.EML");
    EXPECT_EQ(fs::path(second).filename(), "E783045571.EML");
    EXPECT_EQ(ReadFile(folder_ / "E783045570.EML"), "arrived meanwhile");
    EXPECT_EQ(ReadFile(second), "second");
    EXPECT_EQ(known.Names.count("E783045571.EML"), 1u);
}

// A run counts on from the last name it took, without walking the names taken before it
// again, so its files keep the order they were filed in even when the clock steps back; the
// other prefix starts from the clock.
TEST_F(MailFileWriterTest, ARunCountsOnFromTheLastNameItTook)
{
    TTakenNames known;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(fs::path(WriteNewMailFile(folder_.string(), "E", "e", now_, false, &known)).filename());
    names.push_back(fs::path(WriteNewMailFile(folder_.string(), "E", "e", now_ - 60, false, &known)).filename());
    names.push_back(fs::path(WriteNewMailFile(folder_.string(), "S", "s", now_, false, &known)).filename());

    EXPECT_EQ(names, (std::vector<std::string>{"E783045568.EML", "E783045569.EML", "E783045570.EML",
                                               "E783045571.EML", "S783045568.EML"}));
}

TEST_F(MailFileWriterTest, ManyMessagesInOneSecondGetOneNameEach)
{
    for (int i = 0; i < 100; ++i)
        Write(std::to_string(i), "S");
    std::vector<std::string> names = FolderNames(folder_);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(ReadFile(folder_ / "S783045667.EML"), "99");
}

TEST_F(MailFileWriterTest, NegativeNumbersOfLaterYearsCountOnToo)
{
    now_ = LocalTime(2044, 1, 1, 0, 0, 0);
    WriteFile(folder_ / "E-2145320960.EML", "taken");
    EXPECT_EQ(fs::path(Write("new")).filename(), "E-2145320959.EML");
}

TEST_F(MailFileWriterTest, MissingFolderRaisesAndWritesNothing)
{
    fs::remove_all(folder_);
    try {
        Write("x");
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_NE(error.Message().find("E783045568.EML"), std::string::npos) << error.Message();
    }
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(MailFileWriterTest, WriteThatFailsHalfwayLeavesNoFileBehind)
{
    // A file size limit makes the write fail after the first bytes, as a full disk would.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        Write(std::string(5000, 'x'));
    } catch (const EFCreateError& error) {
        raised = true;
        EXPECT_NE(error.Message().find("File too large"), std::string::npos) << error.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_TRUE(FolderNames(folder_).empty());
}

TEST_F(MailFileWriterTest, PrefixCannotLeadOutOfTheFolder)
{
    EXPECT_THROW(Write("x", "../E"), EFCreateError);
    EXPECT_THROW(Write("x", std::string("E\0/", 3)), EFCreateError);
    EXPECT_TRUE(FolderNames(folder_).empty());
    EXPECT_TRUE(FolderNames(home_.Folder()) == std::vector<std::string>{"Postoffice"});
}

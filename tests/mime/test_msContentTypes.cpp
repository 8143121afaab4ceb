// File types by extension: the system list first, then the built-in table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "mime/msContentTypes.h"

namespace {

// ContentTypeOfFileIn is given this path as its system list, and the cases here are written for a
// list that cannot be opened, so every expected type comes from the built-in table alone.
const std::string kNoFile = "/nonexistent/brisko/mime.types";

// Only the text after the last dot of the last path piece counts, and its case is ignored. Both
// slashes and backslashes separate pieces, so "folder.txt/README" has no extension, while
// "archive.tar.zip" gives zip. No extension, an empty one after a trailing dot, an unknown one or
// an empty name all give application/octet-stream.
TEST(ContentTypeOfFile, BuiltInTableKnowsCommonAttachments)
{
    struct Case {
        const char* name;
        const char* type;
    } const cases[] = {
        {"notes.txt", "text/plain"},
        {"page.htm", "text/html"},
        {"page.HTML", "text/html"},
        {"letter.rtf", "text/rtf"},
        {"mail.eml", "message/rfc822"},
        {"report.pdf", "application/pdf"},
        {"photo.JPG", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"table.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"setup.exe", "application/x-msdownload"},
        {"C:\\Temp\\data.csv", "text/csv"},
        {"/home/a/b.c/archive.tar.zip", "application/zip"},
        {"song.mp3", "audio/mpeg"},
        {"unknown.xyz123", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"folder.txt/README", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the file name, so the failing row of the table can
        // be found.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentTypeOfFileIn(c.name, kNoFile), c.type);
    }
}

class MimeTypesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp replaces the XXXXXX with a unique suffix and creates the file. The descriptor is
        // closed at once because the content is written afresh through an ofstream.
        char name[] = "/tmp/msmimetypesXXXXXX";
        int fd = mkstemp(name);
        ASSERT_NE(fd, -1);
        close(fd);
        path_ = name;
        // Each line tests one rule: a # comment line whose words are ignored, tab separators, two
        // extensions with a trailing comment, a later line naming foo again, a first word without
        // a slash, and a type with no extensions.
        std::ofstream(path_) << "# a comment line naming text/x-comment txt\n"
                                "application/rtf\t\trtf\n"
                                "text/x-first  foo  BAR # trailing comment xyz\n"
                                "text/x-second foo\n"
                                "not-a-type qqq\n"
                                "\n"
                                "image/x-only\n";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string path_;
};

TEST_F(MimeTypesFile, SystemListComesBeforeTheBuiltInTable)
{
    // The system list overrides the built-in table: rtf gets application/rtf, not text/rtf. For
    // foo the first line read wins, and BAR matches in any case. Words after # and words after a
    // slashless type are ignored. txt, named only in the comment line, falls back to the table.
    EXPECT_EQ(ContentTypeOfFileIn("letter.rtf", path_), "application/rtf");
    EXPECT_EQ(ContentTypeOfFileIn("a.foo", path_), "text/x-first");
    EXPECT_EQ(ContentTypeOfFileIn("a.Bar", path_), "text/x-first");
    EXPECT_EQ(ContentTypeOfFileIn("a.xyz", path_), "application/octet-stream");
    EXPECT_EQ(ContentTypeOfFileIn("a.qqq", path_), "application/octet-stream");
    EXPECT_EQ(ContentTypeOfFileIn("a.txt", path_), "text/plain");
}

// Whatever the machine has installed, the common types come out right.
TEST(ContentTypeOfFile, SystemLookupGivesTheUsualTypes)
{
    EXPECT_EQ(ContentTypeOfFile("notes.TXT"), "text/plain");
    EXPECT_EQ(ContentTypeOfFile("report.pdf"), "application/pdf");
    EXPECT_EQ(ContentTypeOfFile("photo.jpg"), "image/jpeg");
    EXPECT_EQ(ContentTypeOfFile("README"), "application/octet-stream");
    EXPECT_EQ(ContentTypeOfFile("x.no-such-extension-here"), "application/octet-stream");
}

}  // namespace

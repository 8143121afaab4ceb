// The list-transfer file: line ends, and only existing .EML files named by a full path.
#include "postoffice/TransList.h"

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "PostofficeFiles.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

TEST(TransList, EveryKindOfLineEndEndsALine)
{
    // Each row pairs a text with the lines TransListLines must return from it.
    struct {
        const char* Label;
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"bare LF and CR", "a\nb\rc", {"a", "b", "c"}},
        {"LF CR is two ends", "a\n\rb", {"a", "b"}},
        {"empty lines dropped", "\r\n\r\na\r\n\n\n", {"a"}},
        {"blanks kept", " a \r\n", {" a "}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(TransListLines(c.Text), c.Lines);
    }
}

TEST(TransList, OnlyExistingMessageFilesAreShown)
{
    // The test home holds the postoffice folder, whose TransListPath is checked below.
    TestHome home("po-translist");
    CreateMailFolders();
    const std::string folder = (home.Folder() / "found").string();
    // This is a directory with a message-file name, so a .eml name alone is not enough to be
    // listed.
    fs::create_directories(folder + "/dir.eml");
    for (const char* name : {"/one.EML", "/two.eml", "/notes.txt", "/three.EmL"})
        WriteFile(folder + name, "x");
    // The list holds, in order: an existing file, a missing file, a wrong extension ended by a
    // lone LF, the directory ended by a lone CR, a relative path, a name with a NUL byte, and a
    // last line with no line end.
    const std::string text = folder + "/one.EML\r\n" + folder + "/missing.EML\r\n" + folder + "/notes.txt\n" +
                             folder + "/dir.eml\r" + "found/two.eml\r\n" + folder + "/two.eml" +
                             std::string("\0.eml", 5) + "\r\n" + folder + "/three.EmL";
    WriteFile(TransListPath(), text);

    std::vector<std::string> lines = ReadTransList(TransListPath());

    EXPECT_EQ(TransListPath(), PostofficeFolder() + "TransList.DAT");
    // All seven lines are read, whatever their line end, including the last one with none. Only
    // ValidTransListFiles filters them.
    EXPECT_EQ(lines.size(), 7u);
    // Only the existing regular files named by a full path remain. The extension's case does not
    // matter, as "three.EmL" shows.
    EXPECT_EQ(ValidTransListFiles(lines), (std::vector<std::string>{folder + "/one.EML", folder + "/three.EmL"}));
}

TEST(TransList, MissingFileIsAnEmptyList)
{
    TestHome home("po-translist-missing");
    // A missing list file reads as an empty list, and filtering an empty list gives nothing.
    // Neither call may throw, or the test fails.
    EXPECT_TRUE(ReadTransList(TransListPath()).empty());
    EXPECT_TRUE(ValidTransListFiles({}).empty());
}

TEST(TransList, GarbageNamesNothing)
{
    // Extreme length, nothing but line ends, embedded NULs, a path of over 5000 slashes and
    // non-text bytes. None of these may name a file.
    const std::string garbage[] = {
        std::string(100000, 'x') + ".eml",
        std::string(100000, '\r'),
        std::string("/\0/\0/\0.eml", 10),
        "/" + std::string(5000, '/') + ".EML",
        std::string("\xff\xfe/\x01.eml\n\n\r\r\n", 12),
    };
    for (const std::string& text : garbage) {
        // The trace shows the size, since the texts themselves do not print readably.
        SCOPED_TRACE(text.size());
        EXPECT_TRUE(ValidTransListFiles(TransListLines(text)).empty());
    }
}

// The desktop shell in a temporary home: failure numbers and texts of opening, the trash,
// copies and moves that never overwrite and undo themselves, file icons. No real desktop
// handler is ever started: the opener on the PATH is a stand-in that records its call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Shell.h"
#include "TestHome.h"

namespace fs = std::filesystem;

namespace {
// Reads the whole file as bytes. A missing file gives an empty string, since the failed stream
// yields no characters.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes any missing parent folders first, so tests can write deep paths into the still empty home.
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A program that writes its working folder and its arguments, one a line, to `record`.
void WriteRecorder(const fs::path& program, const fs::path& record)
{
    // The script writes to record.part and renames it only when it is done, so WaitForRecord,
    // which waits for the record to exist, never reads half of it. mv is called by its full path
    // because PATH holds only the test's bin folder; pwd and printf are shell builtins.
    WriteFile(program, "#!/bin/sh\npwd > '" + record.string() + ".part'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                           record.string() + ".part'\n/bin/mv '" + record.string() + ".part' '" + record.string() + "'\n");
    // owner_all gives the script execute rights, without which it could not be started.
    fs::permissions(program, fs::perms::owner_all);
}

// Waits (at most five seconds) for a detached program to leave its record.
std::string WaitForRecord(const fs::path& record)
{
    // 500 rounds of 10 ms make the five seconds. If the record never shows up, ReadFile returns an
    // empty string and the caller's expectation fails.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(record);
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so two listings of the same folder compare equal whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}

// A home of the test's own: HOME and the XDG folders in it (the data home not yet made),
// and a PATH that holds only the test's stand-in programs.
class ShellTest : public ::testing::Test {
protected:
    fs::path Root() const { return test_.Folder(); }

    // Members are built in declaration order, so test_ exists before the ScopedEnv members below
    // call Root(). Moving it below them would read a folder that is not made yet.
    TestHome test_{"shell"};
    ScopedEnv home_{"HOME", (Root() / "home").string()};
    ScopedEnv dataHome_{"XDG_DATA_HOME", (Root() / "home/.local/share").string()};
    ScopedEnv configHome_{"XDG_CONFIG_HOME", (Root() / "home/.config").string()};
    // With only this folder on the PATH, no desktop opener is found unless a test writes one into
    // bin.
    ScopedEnv path_{"PATH", (Root() / "bin").string()};
};
}  // namespace

// Numbers with a known reason get their fixed text. Any other number, negatives included, falls
// back to a text that carries the number.
TEST(ShellErrorText, EveryNumberHasItsReason)
{
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied access to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred."},
        {27, "The filename association is incomplete or invalid."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not be completed because other DDE transactions were being processed."},
        {31, "There is no application asso tothe given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {1, "ShellExecute failed with error #1"},
        {4, "ShellExecute failed with error #4"},
        {33, "ShellExecute failed with error #33"},
        {-7, "ShellExecute failed with error #-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ShellErrorText(c.number), c.text);
    }
}

TEST_F(ShellTest, OpeningWhatIsNotThereGivesTheFailureNumber)
{
    fs::create_directories(Root() / "work");
    // Relative names are resolved against the working folder. A missing file gives 2, and a
    // missing folder or missing working folder gives 3, as the texts above name them. A file URL
    // is treated as its local path, and an empty name counts as a missing file.
    const struct {
        const char* name;
        std::string path;
        std::string folder;
        int result;
    } cases[] = {
        {"missing file", (Root() / "work/gone.pdf").string(), "", 2},
        {"missing folder", (Root() / "nowhere/gone.pdf").string(), "", 3},
        {"missing file in the working folder", "gone.pdf", (Root() / "work").string(), 2},
        {"missing working folder", "gone.pdf", (Root() / "nowhere").string(), 3},
        {"file URL of a missing file", "file://" + (Root() / "work/gone.pdf").string(), "", 2},
        {"empty name", "", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellExecuteOpen(c.path, "", c.folder), c.result);
    }
}

TEST_F(ShellTest, ADocumentGoesToTheDesktopsOpener)
{
    const fs::path record = Root() / "opened";
    WriteRecorder(Root() / "bin/xdg-open", record);
    const fs::path document = Root() / "work/Letter (1).pdf";
    WriteFile(document, "%PDF");

    int result = ShellExecuteOpen(document.string());
    // Results of 32 and below are the failure numbers listed above, so success must be above 32;
    // on failure the message shows the text.
    ASSERT_GT(result, 32) << ShellErrorText(result);
    const std::string opened = WaitForRecord(record);
    // The name with a space and brackets must reach the opener unchanged.
    EXPECT_NE(opened.find("Letter (1).pdf"), std::string::npos) << opened;
}

TEST_F(ShellTest, ALinkGoesToTheDesktopsOpenerUnlessAFileHasItsName)
{
    const fs::path record = Root() / "opened";
    WriteRecorder(Root() / "bin/xdg-open", record);
    const fs::path work = Root() / "work";
    WriteFile(work / "ab:cd.txt", "text");

    // A link with a scheme goes to the opener unchanged.
    ASSERT_GT(ShellExecuteOpen("mailto:someone@example.org"), 32);
    EXPECT_NE(WaitForRecord(record).find("mailto:someone@example.org"), std::string::npos);
    // Removed so the next wait does not read the first call's record.
    fs::remove(record);
    // ab:cd.txt looks like a link with scheme ab. Because a file of that name exists in the
    // working folder, the opener gets the file's full path instead.
    ASSERT_GT(ShellExecuteOpen("ab:cd.txt", "", work.string()), 32);
    EXPECT_NE(WaitForRecord(record).find((work / "ab:cd.txt").string()), std::string::npos);
}

TEST_F(ShellTest, WithoutAnOpenerTheFileTypeHasNoApplication)
{
    const fs::path document = Root() / "work/Letter.pdf";
    WriteFile(document, "%PDF");
    // With no xdg-open on the PATH the call returns 31, the number for a file type with no
    // application.
    EXPECT_EQ(ShellExecuteOpen(document.string()), 31);
}

TEST_F(ShellTest, AProgramGetsItsParametersAsArgumentsWithoutAShell)
{
    const fs::path record = Root() / "started";
    const fs::path program = Root() / "programs/Konnex";
    WriteRecorder(program, record);
    fs::create_directories(Root() / "work");

    // The parameter string is split like a command line. The quotes group "two words" and are
    // dropped, while ;, $IFS and backquotes arrive as plain text, so no shell interprets them.
    int result = ShellExecuteOpen(program.string(), "-a \"two words\" ;touch$IFS/tmp/x `id`", (Root() / "work").string());
    ASSERT_GT(result, 32) << ShellErrorText(result);
    // The first line comes from pwd and shows that the program ran in the given working folder.
    // Each argument follows on its own line.
    EXPECT_EQ(WaitForRecord(record), (Root() / "work").string() + "\n-a\ntwo words\n;touch$IFS/tmp/x\n`id`\n");
}

TEST_F(ShellTest, MoveToTrashPutsTheFileAndItsInfoIntoTheTrash)
{
    const fs::path file = Root() / "work/E783045568.EML";
    WriteFile(file, "Subject: old\r\n\r\nbody\r\n");

    std::string error;
    // The data home does not exist yet, so the call has to make the Trash folders itself.
    ASSERT_TRUE(MoveToTrash(file.string(), &error)) << error;
    EXPECT_FALSE(fs::exists(file));
    const fs::path trash = Root() / "home/.local/share/Trash";
    EXPECT_EQ(ReadFile(trash / "files/E783045568.EML"), "Subject: old\r\n\r\nbody\r\n");
    // The info file is named after the file plus .trashinfo and records the original absolute path
    // under the [Trash Info] header.
    const std::string info = ReadFile(trash / "info/E783045568.EML.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + file.string()), std::string::npos) << info;
}

TEST_F(ShellTest, AMissingFileIsNotReportedAsTrashed)
{
    const std::string missing = (Root() / "work/gone.eml").string();
    std::string error;
    EXPECT_FALSE(MoveToTrash(missing, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // The error argument may be left out; the result is still false.
    EXPECT_FALSE(MoveToTrash(missing));
}

TEST_F(ShellTest, ACopyTakesTheNextFreeNameAndKeepsTheFileDate)
{
    const fs::path source = Root() / "Postoffice/E1.eml";
    WriteFile(source, "new");
    // The date is set two days back, so a copy stamped with the current time would not match it.
    const auto date = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(source, date);
    const fs::path target = Root() / "Backup";
    WriteFile(target / "E1.eml", "first");
    WriteFile(target / "E1 (2).eml", "second");

    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(CopyFiles({source.string()}, target.string(), foRenameOnCollision, &written, &error)) << error;
    // E1.eml and E1 (2).eml are taken, so the copy counts on to E1 (3).eml. written holds full
    // target paths.
    ASSERT_EQ(written, std::vector<std::string>{(target / "E1 (3).eml").string()});
    EXPECT_EQ(ReadFile(target / "E1 (3).eml"), "new");
    EXPECT_EQ(fs::last_write_time(target / "E1 (3).eml"), date);
    EXPECT_EQ(ReadFile(target / "E1.eml"), "first");
    EXPECT_EQ(ReadFile(target / "E1 (2).eml"), "second");
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(ShellTest, AMoveLeavesNoSourceBehind)
{
    const fs::path first = Root() / "Postoffice/E1.eml", second = Root() / "Sent/E1.eml";
    WriteFile(first, "one");
    WriteFile(second, "two");
    const fs::path target = Root() / "Archive";
    fs::create_directories(target);

    std::vector<std::string> written;
    std::string error;
    // Both sources are named E1.eml. The first takes E1.eml; the second collides with the file
    // just written in the same batch and becomes E1 (2).eml.
    ASSERT_TRUE(CopyFiles({first.string(), second.string()}, target.string(), foMove | foRenameOnCollision, &written, &error))
        << error;
    EXPECT_EQ(written, (std::vector<std::string>{(target / "E1.eml").string(), (target / "E1 (2).eml").string()}));
    EXPECT_EQ(ReadFile(target / "E1.eml"), "one");
    EXPECT_EQ(ReadFile(target / "E1 (2).eml"), "two");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

// Each batch fails at its second file, after the first is already in place.
TEST_F(ShellTest, ABatchThatFailsIsUndoneWhole)
{
    const fs::path good = Root() / "in/E1.eml";
    const std::string longName(250, 'n');
    // The long name has 250 + 4 = 254 characters; a renamed copy would add " (2)" and reach 258.
    const fs::path taken = Root() / "in/E2.eml", tooLong = Root() / "in" / (longName + ".eml");
    const fs::path target = Root() / "out";
    WriteFile(good, "good");
    WriteFile(taken, "mine");
    WriteFile(tooLong, "long");
    WriteFile(target / "E2.eml", "theirs");
    // Renaming this one would exceed the longest name the file system takes.
    WriteFile(target / (longName + ".eml"), "theirs");

    const struct {
        const char* name;
        fs::path second;
        unsigned flags;
    } cases[] = {
        {"missing source", Root() / "in/gone.eml", foRenameOnCollision},
        {"folder as source", Root() / "in", foRenameOnCollision},
        {"taken name without renaming", taken, 0},
        {"target name cannot be written", tooLong, foRenameOnCollision},
        {"move: missing source", Root() / "in/gone.eml", foMove | foRenameOnCollision},
        {"move: taken name without renaming", taken, foMove},
        {"move: target name cannot be written", tooLong, foMove | foRenameOnCollision},
    };
    // Every case uses the same first file. Only because each failure undoes it do later cases
    // start from this listing again and, for moves, still find good at its source.
    const std::vector<std::string> before = Names(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with a stale entry to show that a failing call clears written rather than leaving
        // old content in it.
        std::vector<std::string> written{"stale"};
        std::string error;
        EXPECT_FALSE(CopyFiles({good.string(), c.second.string()}, target.string(), c.flags, &written, &error));
        EXPECT_TRUE(written.empty());
        EXPECT_NE(error.find(c.second.filename().string()), std::string::npos) << error;
        // The first file's copy or move is taken back, so the target folder lists exactly what it
        // did before the call.
        EXPECT_EQ(Names(target), before);
        EXPECT_EQ(ReadFile(target / "E2.eml"), "theirs");
        EXPECT_EQ(ReadFile(good), "good");
        // For moves, the first file is back at its source, and a taken target name is never
        // overwritten.
        EXPECT_EQ(ReadFile(taken), "mine");
    }
}

TEST_F(ShellTest, AMissingTargetFolderIsAFailure)
{
    const fs::path source = Root() / "in/E1.eml";
    WriteFile(source, "x");
    std::string error;
    // written may be null. A failed move leaves the source where it was, and the error names the
    // missing folder.
    EXPECT_FALSE(CopyFiles({source.string()}, (Root() / "nowhere").string(), foMove, nullptr, &error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(source));
}

TEST(AssociatedIcon, EveryFileTypeGetsAnIcon)
{
    // Names with no extension or an unknown one must still get an icon.
    for (const char* name : {"letter.pdf", "photo.jpg", "E1.eml", "no-extension", "strange.zz9"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AssociatedIcon(name).isNull());
    }
}

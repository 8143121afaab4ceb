// The administration view's rules: backups, moves and drops never lose or replace a message,
// count what they did and name what they did not; the folder commands and their texts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>

#include "../platform/TestHome.h"
#include "admin/AdminRules.h"
#include "platform/Folders.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders so that cases can name files in folders that do not exist yet.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file as bytes.
std::string Read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How often each content occurs in the files below `folder`.
std::map<std::string, int> Contents(const fs::path& folder)
{
    // Every source file holds its own text, so counting contents shows a lost or doubled message
    // whatever name it ends up under.
    std::map<std::string, int> counts;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            ++counts[Read(entry.path())];
    return counts;
}

// Returns sorted file names; a missing folder gives an empty list instead of throwing.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 250 characters plus ".eml" make a 254-character name, which fits the usual 255-byte name limit.
// Any longer replacement, such as one with " (2)" added, does not, so trading this name away
// fails.
const std::string kLongName = std::string(250, 'm') + ".eml";

enum TOperation { opBackupCopy, opBackupMove, opMoveMail, opDropFiles };

// SourceAfter and TargetAfter are the sorted names expected afterwards, and ReportHolds lists the
// pieces the final report must contain.
struct FaultCase {
    const char* Name;
    TOperation Operation;
    std::vector<std::string> Sources;  // names in the source folder; each holds its own text
    std::vector<std::string> Taken;    // names already in the target folder, other texts
    std::vector<std::string> SourceAfter;
    std::vector<std::string> TargetAfter;
    std::string ReportStart;           // the final message begins so
    std::vector<std::string> ReportHolds;
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Worked trades: with E100 and E101 taken, the copy becomes E102; a taken "S-5" becomes "S-4";
// "plain.eml" becomes "plain (2).eml". In the move case, E7 moves to E8, so E8 in turn must move
// to E9. Text files are left out of backups. A failing backup move stops and reports the failure
// first, while a failing drop goes on with the next file.
const FaultCase kFaultCases[] = {
    {"BackupCopyCountsWhatWasCopied", opBackupCopy, {"E1.EML", "E2.eml", "E3.EML", "notes.txt"}, {},
     {"E1.EML", "E2.eml", "E3.EML", "notes.txt"}, {"E1.EML", "E2.eml", "E3.EML"}, "3 files are saved\r", {}},
    {"BackupCopyTradesTakenName", opBackupCopy, {"E100.EML", "E2.EML"}, {"E100.EML", "E101.EML"},
     {"E100.EML", "E2.EML"}, {"E100.EML", "E101.EML", "E102.EML", "E2.EML"}, "2 files are saved\r",
     {"Name taken, saved as:", "E100.EML -> E102.EML"}},
    {"BackupMoveTradesTakenName", opBackupMove, {"S-5.EML", "plain.eml", "keep.txt"}, {"S-5.EML", "plain.eml"},
     {"keep.txt"}, {"S-4.EML", "S-5.EML", "plain (2).eml", "plain.eml"}, "2 files are moved\r",
     {"S-5.EML -> S-4.EML", "plain.eml -> plain (2).eml"}},
    {"BackupMoveFailingPartWayLeavesTheRest", opBackupMove, {"E1.EML", kLongName}, {kLongName},
     {kLongName}, {"E1.EML", kLongName}, "Backup failed, cancelled or uncompleted\r1 files are moved\r",
     {"Not done:", kLongName + ": File name too long"}},
    {"MoveMailTradesTakenName", opMoveMail, {"E7.EML", "E8.EML"}, {"E7.EML"}, {},
     {"E7.EML", "E8.EML", "E9.EML"}, "2 files are moved\r", {"E7.EML -> E8.EML", "E8.EML -> E9.EML"}},
    {"DropFilesTradesTakenName", opDropFiles, {"a.eml", "b.eml"}, {"a.eml", "a (2).eml"}, {},
     {"a (2).eml", "a (3).eml", "a.eml", "b.eml"}, "2 files are moved\r", {"a.eml -> a (3).eml"}},
    {"DropFilesFailingPartWay", opDropFiles, {"E1.EML", kLongName, "E2.EML"}, {kLongName}, {kLongName},
     {"E1.EML", "E2.EML", kLongName}, "2 files are moved\r", {"Not done:", kLongName}},
};

// Each test gets its own TestHome, so data roots do not carry over.
class AdminFaultTest : public testing::TestWithParam<FaultCase> {
protected:
    TestHome home_{"admin-rules"};
    TAppState state_;
    TScriptedDialogs dialogs_;
};

TEST_P(AdminFaultTest, EveryMessageExistsExactlyOnce)
{
    const FaultCase& c = GetParam();
    // The parent of eMails holds both the mail tree and the backup folder, so Contents over that
    // parent sees source and target together.
    const fs::path root = fs::path(DataRoot()) / "eMails";
    const fs::path source = root / "Inbox";
    const fs::path chosen = root.parent_path() / "backup";
    const bool backup = c.Operation == opBackupCopy || c.Operation == opBackupMove;
    // A backup lands in a subfolder of the chosen folder named after the source folder.
    const fs::path target = backup ? chosen / "Inbox" : root / "Archive";
    for (const std::string& name : c.Sources)
        Write(source / name, "message " + name + "\r\n");
    // For backups only the chosen folder is created; the Inbox below it appears through Write only
    // when a case has taken names.
    fs::create_directories(backup ? chosen : target);
    for (const std::string& name : c.Taken)
        Write(target / name, "older message " + name + "\r\n");
    const std::map<std::string, int> before = Contents(root.parent_path());

    TAdminRules rules(state_, dialogs_);
    switch (c.Operation) {
    case opBackupCopy:
    case opBackupMove:
        // Answered in the order they are asked: first the folder, then the confirmation.
        dialogs_.Answer(chosen.string());
        dialogs_.Answer(mrYes);
        // The backup reports success exactly when the case expects files in the target.
        EXPECT_EQ(rules.FolderBackup(source.string(), c.Sources.size(), c.Operation == opBackupMove),
                  !c.TargetAfter.empty());
        break;
    case opMoveMail:
        dialogs_.Answer(target.string());
        ASSERT_TRUE(rules.MoveMail(source.string(), c.Sources));
        break;
    case opDropFiles: {
        std::vector<std::string> paths;
        for (const std::string& name : c.Sources)
            paths.push_back((source / name).string());
        rules.DropFiles(paths, target.string());
        break;
    }
    }

    EXPECT_EQ(Names(source), c.SourceAfter);
    EXPECT_EQ(Names(target), c.TargetAfter);
    // A copy doubles each message it copied; a move or drop keeps every one exactly once.
    std::map<std::string, int> expected = before;
    if (c.Operation == opBackupCopy)
        for (const std::string& name : c.Sources)
            if (!name.ends_with(".txt"))
                expected["message " + name + "\r\n"] = 2;
    EXPECT_EQ(Contents(root.parent_path()), expected);

    // The last message box is the summary report.
    const std::vector<std::string> boxes = dialogs_.Texts("MessageDlg");
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().starts_with(c.ReportStart)) << boxes.back();
    for (const std::string& part : c.ReportHolds)
        EXPECT_NE(boxes.back().find(part), std::string::npos) << part << " in " << boxes.back();
}

INSTANTIATE_TEST_SUITE_P(Faults, AdminFaultTest, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class AdminRulesTest : public testing::Test {
protected:
    // Creates the folder below eMails and returns it, so a test can use it at once.
    fs::path Folder(const std::string& name)
    {
        const fs::path path = fs::path(DataRoot()) / "eMails" / name;
        fs::create_directories(path);
        return path;
    }

    TestHome home_{"admin-folders"};
    TAppState state_;
    TScriptedDialogs dialogs_;
    TAdminRules rules_{state_, dialogs_};
};

// The backup folder starts at the home path. The chosen folder is remembered even when the
// confirmation is answered with no, and then nothing is copied.
TEST_F(AdminRulesTest, BackupStartsAtHomeAndAsksWithTheFolderName)
{
    const fs::path inbox = Folder("Inbox");
    Write(inbox / "E1.EML", "one");
    EXPECT_EQ(rules_.LastBackupFolder(), QDir::homePath().toStdString());
    const fs::path chosen = Folder("../stick");
    dialogs_.Answer(chosen.string());
    dialogs_.Answer(mrNo);
    EXPECT_FALSE(rules_.FolderBackup(inbox.string(), 1, false));
    EXPECT_EQ(dialogs_.Texts("MessageDlg"), std::vector<std::string>{"Backup of all fils at folder \"Inbox\""});
    EXPECT_EQ(rules_.LastBackupFolder(), chosen.string());
    EXPECT_FALSE(fs::exists(chosen / "Inbox"));
}

// Three refusals in order: no source folder, a file count of 0, and a chosen folder that does not
// exist.
TEST_F(AdminRulesTest, BackupRefusals)
{
    EXPECT_FALSE(rules_.FolderBackup("", 3, false));
    EXPECT_FALSE(rules_.FolderBackup(Folder("Empty").string(), 0, true));
    dialogs_.Answer((fs::path(DataRoot()) / "no-disk").string());
    EXPECT_FALSE(rules_.FolderBackup(Folder("Inbox").string(), 1, true));
    EXPECT_EQ(dialogs_.Texts("MessageDlg"),
              (std::vector<std::string>{"Select first a folder for backup", "No files for backup at folder: Empty\"",
                                        "Is a disk in drive?"}));
}

// A trailing slash still counts as the same folder, so the file stays.
TEST_F(AdminRulesTest, MovingIntoTheSameFolderIsRefused)
{
    const fs::path inbox = Folder("Inbox");
    Write(inbox / "E1.EML", "one");
    dialogs_.Answer(inbox.string() + "/");
    EXPECT_FALSE(rules_.MoveMail(inbox.string(), {"E1.EML"}));
    EXPECT_EQ(dialogs_.Texts("MessageDlg"), std::vector<std::string>{"Source and target folder are same!"});
    EXPECT_TRUE(fs::exists(inbox / "E1.EML"));
}

// XDG_DATA_HOME is redirected, so the trash is the freedesktop Trash/files folder inside the
// test's own data. DeleteMail returns one entry per file it moved there.
TEST_F(AdminRulesTest, DeleteGoesToTheTrash)
{
    const fs::path inbox = Folder("Inbox");
    Write(inbox / "E1.EML", "one");
    Write(inbox / "E2.EML", "two");
    ScopedEnv dataHome("XDG_DATA_HOME", (fs::path(DataRoot()).parent_path() / "xdg").string());
    EXPECT_EQ(rules_.DeleteMail(inbox.string(), {"E1.EML", "E2.EML"}).size(), 2u);
    EXPECT_TRUE(Names(inbox).empty());
    EXPECT_EQ(Names(fs::path(DataRoot()).parent_path() / "xdg/Trash/files"), (std::vector<std::string>{"E1.EML", "E2.EML"}));
}

// New folders are named "New", then "New (2)", and none can be made in a missing parent. A rename
// refuses a name leading out through ".." and a name that is taken. Deleting refuses a folder with
// files and reports a folder that is gone; the five messages come in this order.
TEST_F(AdminRulesTest, FolderCommandsAndTheirTexts)
{
    const fs::path inbox = Folder("Inbox");
    EXPECT_EQ(rules_.NewFolder(inbox.string()), (inbox / "New").string());
    EXPECT_EQ(rules_.NewFolder(inbox.string()), (inbox / "New (2)").string());
    EXPECT_FALSE(rules_.NewFolder((inbox / "gone").string()));

    dialogs_.Answer(std::string("Old"));
    EXPECT_EQ(rules_.RenameFolder((inbox / "New").string()), (inbox / "Old").string());
    dialogs_.Answer(std::string("../../escape"));
    EXPECT_FALSE(rules_.RenameFolder((inbox / "Old").string()));
    dialogs_.Answer(std::string("New (2)"));
    EXPECT_FALSE(rules_.RenameFolder((inbox / "Old").string()));

    Write(inbox / "Old/E1.EML", "one");
    EXPECT_FALSE(rules_.DeleteFolder((inbox / "Old").string()));
    EXPECT_TRUE(fs::exists(inbox / "Old/E1.EML"));
    EXPECT_TRUE(rules_.DeleteFolder((inbox / "New (2)").string()));
    EXPECT_FALSE(rules_.DeleteFolder((inbox / "New (2)").string()));
    EXPECT_EQ(dialogs_.Texts("MessageDlg"),
              (std::vector<std::string>{"Error when applying a new folder.", "Renaming failed", "Renaming failed",
                                        "Folder not empty or has sub-directory", "Folder not found"}));
}

// Dragged onto a folder that already holds a same-named subfolder, each file is moved only where
// its name is free. The taken file stays in the source, so the folder remains and the result is
// false.
TEST_F(AdminRulesTest, DroppedFolderWithATakenNameStays)
{
    const fs::path dragged = Folder("Old");
    const fs::path drop = Folder("Archive");
    Write(dragged / "E1.EML", "mine");
    Write(dragged / "E2.EML", "two");
    Write(drop / "Old/E1.EML", "theirs");
    EXPECT_FALSE(rules_.DropFolder(dragged.string(), {"E1.EML", "E2.EML"}, drop.string()));
    EXPECT_EQ(Read(dragged / "E1.EML"), "mine");
    EXPECT_EQ(Read(drop / "Old/E1.EML"), "theirs");
    EXPECT_EQ(Read(drop / "Old/E2.EML"), "two");
    EXPECT_EQ(dialogs_.Texts("MessageDlg"),
              std::vector<std::string>{"Folder: \"" + dragged.string() + "\"\rnot empty or has sub-directory"});

    // Dropped on its own parent, nothing moves and nothing is reported.
    EXPECT_FALSE(rules_.DropFolder(dragged.string(), {"E1.EML"}, dragged.parent_path().string()));
    EXPECT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    EXPECT_EQ(Read(dragged / "E1.EML"), "mine");
    fs::remove(dragged / "E1.EML");
    // With its last file gone, a drop with no files removes the dragged folder and returns true.
    EXPECT_TRUE(rules_.DropFolder(dragged.string(), {}, drop.string()));
    EXPECT_FALSE(fs::exists(dragged));
}

// A path is accepted only when it contains the mail folder name and exists, without its trailing
// slash. Otherwise the data root's eMails folder is used, and ChooseWorkingFolder stores the
// result in the program state.
TEST_F(AdminRulesTest, WorkingFolderNeedsEmailInItsPath)
{
    const std::string fallback = (fs::path(DataRoot()) / "eMails").string();
    const fs::path mail = Folder("Kept");
    const fs::path other = fs::path(DataRoot()) / "Mail";
    fs::create_directories(other);
    EXPECT_EQ(AdminWorkingFolder(mail.string() + "/"), mail.string());
    EXPECT_EQ(AdminWorkingFolder(other.string()), fallback);
    EXPECT_EQ(AdminWorkingFolder(mail.string() + "/gone"), fallback);
    dialogs_.Answer(other.string());
    EXPECT_EQ(rules_.ChooseWorkingFolder(), fallback);
    EXPECT_EQ(state_.Prog.MailPath, fallback);
}

}  // namespace

// Selected files of a folder: the list of a shell operation, names that try to leave it, and
// deleting into the trash and moving them.
#include "postoffice/MailFileOps.h"

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "PostofficeFiles.h"
#include "mime/msExceptions.h"

namespace fs = std::filesystem;

namespace {
// The desktop's trash lives in the test's own home.
class MailFileOpsTest : public ::testing::Test {
protected:
    // Both folders are created before each test, so files can be written into the Postoffice and
    // the Archive exists as the target of a move.
    void SetUp() override
    {
        fs::create_directories(postoffice_);
        fs::create_directories(archive_);
    }

    TestHome test_{"po-fileops"};
    ScopedEnv home_{"HOME", (test_.Folder() / "home").string()};
    // XDG_DATA_HOME is set to match the HOME path, so the trash lands under
    // home/.local/share/Trash in the test folder, where the trash test reads the deleted file
    // back.
    ScopedEnv dataHome_{"XDG_DATA_HOME", (test_.Folder() / "home/.local/share").string()};
    fs::path postoffice_ = test_.Folder() / "Postoffice";
    fs::path archive_ = test_.Folder() / "Archive";
};
}  // namespace

TEST(SelectedFilesList, OneNameIsAPathSeveralAreNulSeparated)
{
    EXPECT_EQ(SelectedFilesList("/m/eMails/Postoffice/", {"E1.EML"}), "/m/eMails/Postoffice/E1.EML");
    // Worked length: each path is 27 bytes, and two paths with a NUL after each plus a closing NUL
    // give 57, so the length is given to keep the embedded NULs in the expected string.
    EXPECT_EQ(SelectedFilesList("/m/eMails/Postoffice", {"E1.EML", "E2.EML"}),
              std::string("/m/eMails/Postoffice/E1.EML\0/m/eMails/Postoffice/E2.EML\0\0", 57));
    // An empty selection gives an empty string, not a lone NUL.
    EXPECT_EQ(SelectedFilesList("/m/", {}), "");
}

TEST(SelectedFilesList, NamesThatLeaveTheFolderAreRefused)
{
    // The last name hides "../x" behind an embedded NUL, so its 11-byte length is given, and the
    // check has to look past the NUL.
    const std::string hostile[] = {"", ".", "..", "../E1.EML", "sub/E1.EML", "/etc/passwd",
                                   std::string("E1.EML\0../x", 11)};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        // A valid name before the bad one does not save the list: the whole selection is refused.
        EXPECT_THROW(SelectedFiles("/m/", {"E1.EML", name}), EFOpenError);
        EXPECT_THROW(SelectedFilesList("/m/", {name}), EFOpenError);
    }
    // Odd but harmless names stay in the folder as they are.
    EXPECT_EQ(SelectedFiles("/m/", {"..E1.EML", "E 1\\..\\x.EML", "\xff\n.eml"}),
              (std::vector<std::string>{"/m/..E1.EML", "/m/E 1\\..\\x.EML", "/m/\xff\n.eml"}));
}

TEST_F(MailFileOpsTest, TrashStopsAtTheFirstFileThatStays)
{
    for (const char* name : {"E1.EML", "E3.EML"})
        WriteFile(postoffice_ / name, name);
    // E2.EML is never written, so the second path names a missing file between two that exist.
    std::vector<std::string> paths = SelectedFiles(postoffice_.string(), {"E1.EML", "E2.EML", "E3.EML"});

    std::string error;
    std::vector<std::string> trashed;
    EXPECT_FALSE(TrashMailFiles(paths, &error, &trashed));

    EXPECT_EQ(trashed, std::vector<std::string>{paths[0]});
    EXPECT_NE(error.find("E2.EML"), std::string::npos) << error;
    // E3.EML is still in the Postoffice, so trashing stops at the failing file instead of skipping
    // it.
    EXPECT_EQ(FolderNames(postoffice_), std::vector<std::string>{"E3.EML"});
    EXPECT_EQ(ReadFile(test_.Folder() / "home/.local/share/Trash/files/E1.EML"), "E1.EML");
}

TEST_F(MailFileOpsTest, MovedFilesNeverReplaceFilesOfTheTarget)
{
    WriteFile(postoffice_ / "E1.EML", "new");
    WriteFile(archive_ / "E1.EML", "old");

    std::string error;
    std::vector<std::string> targets;
    // The target already holds a file with the same name and other content, so the move must pick
    // a different name in the archive.
    ASSERT_TRUE(TransferMailFiles(SelectedFiles(postoffice_.string(), {"E1.EML"}), archive_.string(), true,
                                  &error, &targets))
        << error;

    ASSERT_EQ(targets.size(), 1u);
    // The reported target holds the moved content, while the archive's existing E1.EML keeps
    // "old".
    EXPECT_EQ(ReadFile(targets[0]), "new");
    EXPECT_EQ(ReadFile(archive_ / "E1.EML"), "old");
    EXPECT_TRUE(FolderNames(postoffice_).empty());
}

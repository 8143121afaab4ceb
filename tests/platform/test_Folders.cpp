// The data folders follow BRISKO_HOME, then XDG_DATA_HOME, then HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <string>

#include "TestHome.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;


// Each case sets or leaves out the three variables and expects the root with exactly one trailing
// slash. For example, "/srv/brisko/" keeps its single slash. An empty BRISKO_HOME falls through to
// XDG_DATA_HOME, and a relative XDG_DATA_HOME falls through to HOME plus ".local/share".
TEST(Folders, DataRootFollowsBriskoHomeThenXdgThenHome)
{
    struct Case {
        const char* name;
        std::optional<std::string> briskoHome, xdgData, home;
        std::string root;
    } cases[] = {
        {"BRISKO_HOME wins", "/srv/brisko", "/xdg", "/home/u", "/srv/brisko/"},
        {"BRISKO_HOME with slash", "/srv/brisko/", std::nullopt, "/home/u", "/srv/brisko/"},
        {"XDG_DATA_HOME", std::nullopt, "/xdg/data", "/home/u", "/xdg/data/Tarnwel/Brisko/"},
        {"empty BRISKO_HOME is unset", "", "/xdg", "/home/u", "/xdg/Tarnwel/Brisko/"},
        {"relative XDG_DATA_HOME ignored", std::nullopt, "rel/data", "/home/u", "/home/u/.local/share/Tarnwel/Brisko/"},
        {"HOME", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/Tarnwel/Brisko/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three guards are declared inside the loop body, so each one ends with its iteration
        // and every case starts from its own settings.
        ScopedEnv brisko("BRISKO_HOME", c.briskoHome), xdg("XDG_DATA_HOME", c.xdgData), home("HOME", c.home);
        EXPECT_EQ(DataRoot(), c.root);
    }
}

TEST(Folders, PathsOfTheTreeAndTheSharedFolder)
{
    // The root itself ends in Brisko, so the shared folder is its parent and the mail folders sit
    // under eMails.
    ScopedEnv brisko("BRISKO_HOME", "/data/Tarnwel/Brisko");
    EXPECT_EQ(SharedDataFolder(), "/data/Tarnwel/");
    EXPECT_EQ(MailFolder(), "/data/Tarnwel/Brisko/eMails/");
    EXPECT_EQ(PostofficeFolder(), "/data/Tarnwel/Brisko/eMails/Postoffice/");
    EXPECT_EQ(SentFolder(), "/data/Tarnwel/Brisko/eMails/Sent/");
    EXPECT_EQ(AttachmentsFolder(), "/data/Tarnwel/Brisko/eMails/Attachments/");
    EXPECT_EQ(DataRootFile("Reply.EML"), "/data/Tarnwel/Brisko/Reply.EML");
    EXPECT_EQ(SharedDataFile("Addresses.mti"), "/data/Tarnwel/Addresses.mti");
}

TEST(Folders, StartUpCreatesTheFourMailFoldersWithTheirParents)
{
    // The root lies two levels below a fresh folder named after the process id, so creating the
    // mail folders must also make "deep" and the folder above it.
    fs::path root = fs::temp_directory_path() / ("brisko-folders-" + std::to_string(::getpid())) / "deep" / "Brisko";
    ScopedEnv brisko("BRISKO_HOME", root.string());
    CreateMailFolders();
    for (const std::string& folder : {MailFolder(), PostofficeFolder(), SentFolder(), AttachmentsFolder()})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    CreateMailFolders();  // existing folders are no error
    // Removes the folder named after the process id, which holds every folder this test made.
    fs::remove_all(root.parent_path().parent_path());
}

TEST(Folders, AFolderThatCannotBeMadeIsReported)
{
    // A plain file stands where a parent folder is needed, so no folder below it can be made and
    // CreateMailFolders must throw EFCreateError.
    fs::path file = fs::temp_directory_path() / ("brisko-folders-file-" + std::to_string(::getpid()));
    { std::ofstream(file.string()) << "x"; }
    ScopedEnv brisko("BRISKO_HOME", (file / "Brisko").string());
    EXPECT_THROW(CreateMailFolders(), EFCreateError);
    fs::remove(file);
}

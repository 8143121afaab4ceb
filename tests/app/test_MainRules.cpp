/*
 * Tests the main window's rules that need no window: listing and finding set files in a data
 * folder, the files handled at the first showing, the sequence of close questions, and the texts
 * built for reorganisation, the caption and hints. Each rule takes its folders, dialogs service or
 * callbacks as arguments, so the tests drive it with files in a test home, TScriptedDialogs and
 * lambdas.
 */
#include "app/MainRules.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "session/MainWindowPort.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so a test can write straight to any path below the test home.
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// root_ stands for the data root and shared_ for the shared folder that dictionary files move to;
// the data root is a folder inside the shared one.
class MainRulesFiles : public ::testing::Test {
protected:
    TestHome home_{"mainrules"};
    fs::path root_ = home_.Folder() / "home";
    fs::path shared_ = home_.Folder();
};

// Lists only files whose extension is set in any case, so neither the text file nor the folder
// named Folder.set appears; rows come sorted by name, a set without IniDescript gets the fallback
// text, and Selected is the index of the row named Office.
TEST_F(MainRulesFiles, SetListingNamesEverySetFileWithItsDesignation)
{
    WriteFile(root_ / "Sample.set", "[ProgSet]\r\nIniDescript=Sample account\r\n");
    WriteFile(root_ / "Office.Set", "[ProgSet]\nTimeout=60\n");
    WriteFile(root_ / "Home.SET", "[ProgSet]\nIniDescript=Home\n");
    WriteFile(root_ / "notes.txt", "[ProgSet]\nIniDescript=not a set\n");
    fs::create_directories(root_ / "Folder.set");

    // The folder is passed with a trailing slash, as in every call in this file.
    const TSetListing listing = ListConnectionSets(root_.string() + "/", "Office");
    ASSERT_EQ(listing.Rows.size(), 3u);
    EXPECT_EQ(listing.Rows[0].Name, "Home");
    EXPECT_EQ(listing.Rows[0].Descript, "Home");
    EXPECT_EQ(listing.Rows[1].Name, "Office");
    EXPECT_EQ(listing.Rows[1].Descript, "Without designtion");
    EXPECT_EQ(listing.Rows[2].Name, "Sample");
    EXPECT_EQ(listing.Rows[2].Descript, "Sample account");
    EXPECT_EQ(listing.Selected, 1);
}

// Selected is -1 for a name that differs only in case and for an empty name; a missing folder
// gives no rows.
TEST_F(MainRulesFiles, SetListingSelectsOnlyAnExactName)
{
    WriteFile(root_ / "Sample.set", "");
    EXPECT_EQ(ListConnectionSets(root_.string() + "/", "sample").Selected, -1);
    EXPECT_EQ(ListConnectionSets(root_.string() + "/", "").Selected, -1);
    EXPECT_TRUE(ListConnectionSets((root_ / "missing").string() + "/", "").Rows.empty());
}

// A name in a different case, an empty name, or a relative path that leads back into the same
// folder finds no file; only the plain exact name matches.
TEST_F(MainRulesFiles, SetFileIsFoundWhateverTheCaseOfItsExtension)
{
    WriteFile(root_ / "Sample.set", "");
    const std::string folder = root_.string() + "/";
    EXPECT_EQ(FindSetFile(folder, "Sample"), (root_ / "Sample.set").string());
    EXPECT_EQ(FindSetFile(folder, "sample"), "");
    EXPECT_EQ(FindSetFile(folder, ""), "");
    EXPECT_EQ(FindSetFile(folder, "../home/Sample"), "");
}

// Start_Up.RTF is shown once through ShowText and then takes the place of StartUp.RTF; the
// dictionary moves to the shared folder only on the next call, when no first-start text is left.
TEST_F(MainRulesFiles, FirstStartTextIsShownOnceAndKeptForCommissioning)
{
    WriteFile(root_ / "Start_Up.RTF", "Welcome");
    WriteFile(root_ / "StartUp.RTF", "old text");
    WriteFile(root_ / "1033.dic", "words");
    TScriptedDialogs dialogs;

    FirstShowFiles(dialogs, root_.string() + "/", shared_.string() + "/");

    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Kind, "ShowText");
    EXPECT_FALSE(fs::exists(root_ / "Start_Up.RTF"));
    EXPECT_EQ(ReadFile(root_ / "StartUp.RTF"), "Welcome");
    // The dictionaries wait for a start without the first-start text.
    EXPECT_TRUE(fs::exists(root_ / "1033.dic"));

    FirstShowFiles(dialogs, root_.string() + "/", shared_.string() + "/");
    EXPECT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_FALSE(fs::exists(root_ / "1033.dic"));
    EXPECT_EQ(ReadFile(shared_ / "1033.dic"), "words");
}

// A dictionary already in the shared folder is neither overwritten nor removed from the data root,
// and nothing is shown.
TEST_F(MainRulesFiles, DictionaryAlreadyInTheSharedFolderIsKept)
{
    WriteFile(root_ / "1031.DIC", "shipped");
    WriteFile(shared_ / "1031.DIC", "the user's words");
    TScriptedDialogs dialogs;

    FirstShowFiles(dialogs, root_.string() + "/", shared_.string() + "/");

    EXPECT_EQ(ReadFile(shared_ / "1031.DIC"), "the user's words");
    EXPECT_TRUE(fs::exists(root_ / "1031.DIC"));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(MainRulesFiles, NothingToDoAtFirstShowingIsNoError)
{
    TScriptedDialogs dialogs;
    FirstShowFiles(dialogs, (root_ / "missing").string() + "/", shared_.string() + "/");
    EXPECT_TRUE(dialogs.Calls().empty());
}

const std::string SaveQuestion = "Outgoing eMail form is not empty!\rSave content before terminating?";
const std::string Saved = "Content of outgoing eMail saved at Postoffice!\n\rReload eMail from Postoffice/outgoing.";
const std::string SendQuestion = "2 eMail waiting for sending at Postoffice.\rSend before terminating?";

// One row of the close table: the line count of the outgoing form, the number of queued mails, the
// scripted answers in order, what the connection callback returns, and the expected result,
// questions, store and view switch.
struct CloseCase {
    const char* name;
    int textLines;
    std::size_t queued;
    std::vector<int> answers;
    bool connectionAllows;
    bool closes;
    std::vector<std::string> asked;
    bool stored;
    int switchedTo;  // -1: no switch
};

// Two or more text lines bring the save question, and queued mail brings the send question after
// it; Cancel or Yes to sending keeps the program open, Yes also switching to vmSend, and the
// connection callback decides only when no answer has already kept the program open.
const CloseCase kCloseCases[] = {
    {"nothing to ask: the connection decides", 0, 0, {}, true, true, {}, false, -1},
    {"the connection may refuse", 0, 0, {}, false, false, {}, false, -1},
    {"one line of text is no content", 1, 0, {}, true, true, {}, false, -1},
    {"save answered Yes stores and closes", 2, 0, {mrYes}, true, true, {SaveQuestion, Saved}, true, -1},
    {"save answered No closes without storing", 2, 0, {mrNo}, true, true, {SaveQuestion}, false, -1},
    {"save answered Cancel stays open", 2, 2, {mrCancel}, true, false, {SaveQuestion}, false, -1},
    {"two queued and Yes stays open on the outgoing view", 0, 2, {mrYes}, true, false, {SendQuestion}, false, vmSend},
    {"two queued and No closes", 0, 2, {mrNo}, true, true, {SendQuestion}, false, -1},
    {"both questions in order", 5, 2, {mrNo, mrYes}, true, false, {SaveQuestion, SendQuestion}, false, vmSend},
};

// Lets gtest name a failing case by its name text.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseQueryTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseQueryTest, AsksAndDecides)
{
    const CloseCase& c = GetParam();
    TScriptedDialogs dialogs;
    for (int answer : c.answers)
        dialogs.Answer(answer);
    bool stored = false;
    int switchedTo = -1;
    bool connectionAsked = false;
    TCloseRequest request;
    request.OutgoingTextLines = c.textLines;
    request.OutgoingQueued = c.queued;
    request.StoreOutgoing = [&] {
        stored = true;
        return true;
    };
    request.SwitchView = [&](int mode) { switchedTo = mode; };
    request.CloseConnectionOnExit = [&] {
        connectionAsked = true;
        return c.connectionAllows;
    };

    EXPECT_EQ(CloseQuery(dialogs, request), c.closes);

    std::vector<std::string> asked;
    for (const auto& call : dialogs.Calls())
        asked.push_back(call.Text);
    EXPECT_EQ(asked, c.asked);
    // The save question offers Yes, No and Cancel; the send question offers only Yes and No.
    for (const auto& call : dialogs.Calls())
        if (call.Kind == "MessageDlg") {
            EXPECT_EQ(call.Type, mtConfirmation);
            EXPECT_EQ(call.Buttons, call.Text == SaveQuestion ? mbYesNoCancel : mbYesNo);
        }
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(switchedTo, c.switchedTo);
    // The connection callback is asked exactly when the program closes or when its own refusal
    // kept the program open; no pending answers means every scripted answer was used.
    EXPECT_EQ(connectionAsked, c.closes || !c.connectionAllows);
    EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

// Makes each case name a valid test name by turning every character that is not a letter or digit
// into an underscore.
INSTANTIATE_TEST_SUITE_P(Cases, CloseQueryTest, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A form that cannot be stored (no recipient yet) must not be reported as saved, nor lost
// by closing.
TEST(CloseQuery, RefusedStoreKeepsTheProgramOpen)
{
    TScriptedDialogs dialogs;
    dialogs.Answer(mrYes);
    TCloseRequest request;
    request.OutgoingTextLines = 3;
    // A store that fails keeps the program open and is not reported as saved.
    request.StoreOutgoing = [] { return false; };
    request.CloseConnectionOnExit = [] { return true; };

    EXPECT_FALSE(CloseQuery(dialogs, request));
    EXPECT_FALSE(dialogs.Asked("Content of outgoing eMail saved at Postoffice!\n\rReload eMail from Postoffice/outgoing."));
}

TEST(ReorganizeMessage, ReportsTheCountsOrTheFailure)
{
    // A value of -1 in the third argument reports that the file could not be opened; the file name
    // is shown in upper case in both messages.
    EXPECT_EQ(ReorganizeMessage("AdrType.mti", 12, -1, 0, 0), "File ADRTYPE.MTI could not been opened!");
    EXPECT_EQ(ReorganizeMessage("Addresses.mti", 12, 0, 10, 2),
              "File ADDRESSES.MTI reorganized\n\r10 Data set of 12 are reprocessed,\n\r"
              "2 Data sets are damaged and therwith lost");
}

TEST(SelectedSetCaption, IsCutAt83Characters)
{
    // The prefix plus a 100-character name is cut to 83 characters in total.
    EXPECT_EQ(SelectedSetCaption("Home"), "Tarnwel Brisko - Home");
    EXPECT_EQ(SelectedSetCaption(std::string(100, 'x')).size(), 83u);
}

TEST(HintText, StatusBarShowsTheLongPartOnOneLine)
{
    const struct {
        const char* hint;
        const char* status;
        const char* tip;
    } cases[] = {
        {"Open connection|Open RAS entry", "Open RAS entry", "Open connection"},
        {"Show session protocol", "Show session protocol", "Show session protocol"},
        {"Short|first\nsecond\nthird", "first second\nthird", "Short"},
        {"Short|a\rb\rc", "ab\rc", "Short"},
        {"", "", ""},
    };
    // The part before the bar is the tool tip and the part after it the status text; without a
    // bar, both are the whole hint. As these cases show, the status text changes only the first
    // line break, a newline to a space or a carriage return dropped, and keeps the rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(HintStatusText(c.hint), c.status);
        EXPECT_EQ(HintToolTip(c.hint), c.tip);
    }
}

}  // namespace

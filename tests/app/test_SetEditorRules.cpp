// The connection set editor's rules over a temporary data root and registry: new, copy and
// delete set, the CheckAss list, saving and what reaches the set file.
#include <gtest/gtest.h>

#include "../platform/TestHome.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/SetEditorRules.h"
#include "mime/msExceptions.h"
#include "platform/FakeDialUp.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {
// Returns the file's whole content byte for byte, so set files can be compared before and after an
// operation. A file that cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the CheckAss list as the registry holds it, which can differ from what the rules keep in
// memory until a Save writes it.
std::vector<std::string> CheckAssList()
{
    std::vector<std::string> list;
    ReadRegistryList(BriskoRegistryKey, "CheckAss", false, list);
    return list;
}

std::string RegistryActiveSet()
{
    return ReadRegistryText(BriskoRegistryKey, "SET", "DFUIniName", "<none>");
}

class SetEditorRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set files are written into this folder, and the copy test counts its entries to prove
        // that no extra file appeared.
        fs::create_directories(home_.Folder() / "home");
        // Two scripted dial-up entries are loaded here through GetEntries, so by default the rules
        // see a dial-up list. Tests for the empty case clear the list and load it again.
        dialUp_.scriptEntries = {"Modem A", "Modem B"};
        dialUp_.GetEntries();
        // Each callback only records what happened. AddSetRow returns true so the rules treat the
        // row as added, and each row is kept as "name|designation".
        host_.AddSetRow = [this](const std::string& name, const std::string& designation) {
            rows_.push_back(name + "|" + designation);
            return true;
        };
        host_.RemoveSetRow = [this](const std::string& name) { removed_.push_back(name); };
        // Counts how often a save was passed on to the running connection. The timeout test
        // expects 0 because edits alone must not apply anything.
        host_.ApplyConnectionSet = [this] { ++applied_; };
    }

    // The set "Home" on disk and active in memory.
    void StartWithHome()
    {
        // Tests that loop call this again on each round to reset the Home file and the in-memory
        // record. Any field not set here keeps whatever the previous round left in client_.
        client_.IniDescript = "Home account";
        client_.Timeout = 90;
        client_.POPServer = "pop.example.org";
        client_.POPPort = 110;
        client_.SMTPServer = "smtp.example.org";
        client_.SMTPPort = 25;
        client_.UserName = "jo";
        client_.Password = "secret";
        WriteConnectionSet(ConnectionSetPath("Home"), client_, mailMaxSize_);
        prog_.DFUIniName = "Home";
    }

    TSetEditorRules& Open()
    {
        // emplace destroys the rules from the previous round and builds new ones over the same
        // fixture members. Create and then Activate are called in the order a form is created and
        // then shown.
        rules_.emplace(dialogs_, dialUp_, prog_, client_, mailMaxSize_, host_);
        rules_->Create();
        rules_->Activate();
        return *rules_;
    }

    // Declared first, so the temporary home is set up before the other members are built and
    // removed only after all of them, including rules_, are destroyed.
    TestHome home_{"seteditor"};
    TScriptedDialogs dialogs_;
    TFakeDialUp dialUp_;
    TProgRec prog_;
    TClientRec client_;
    // The rules take this value together with prog_ and client_. The OkApply test shows a saved
    // max size written back into it.
    int mailMaxSize_ = DefaultMailMaxSize;
    TSetEditorHost host_;
    // An optional lets Open rebuild the rules in place. Their effects are checked through prog_,
    // client_, mailMaxSize_ and the host callbacks.
    std::optional<TSetEditorRules> rules_;
    std::vector<std::string> rows_;
    std::vector<std::string> removed_;
    int applied_ = 0;
};
}  // namespace

TEST(SetNameFromAnswer, KeepsAPlainFileNameInTheDataRoot)
{
    struct Case {
        const char* answer;
        const char* name;
    };
    // Spaces are removed ("My Set 2" becomes "MySet2") and only the last extension is dropped
    // ("a.b.c" becomes "a.b"). Directory parts are cut off for both slash kinds
    // ("../../etc/passwd" becomes "passwd"), and a blank answer or one ending in a slash leaves an
    // empty name.
    const Case cases[] = {
        {"My Set 2", "MySet2"},          {"Work.Set", "Work"},   {"../../etc/passwd", "passwd"},
        {"C:\\Sets\\Office.SET", "Office"}, {"   ", ""},          {"dir/", ""},
        {"a.b.c", "a.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(SetNameFromAnswer(c.answer), c.name);
    }
}

TEST(TextToInteger, AcceptsDecimalIntegersOnly)
{
    EXPECT_EQ(TextToInteger("110"), 110);
    EXPECT_EQ(TextToInteger("-5"), -5);
    // Rejected cases are the empty string, trailing letters, a leading blank, hex notation, a lone
    // minus sign, and 99999999999, which is outside the range of int. Each must raise
    // EConvertError whose message quotes the text.
    for (const char* text : {"", "12a", " 25", "0x10", "99999999999", "-"}) {
        SCOPED_TRACE(text);
        try {
            TextToInteger(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(CutText, NeverEndsInsideAUtf8Sequence)
{
    EXPECT_EQ(CutText("abc", 2), "ab");
    // "a\xC3\xBC" is 'a' followed by one two-byte sequence, so a 2-byte cut would split that
    // sequence and only "a" is kept.
    EXPECT_EQ(CutText("a\xC3\xBC", 2), "a");
    // 0xFC does not start a valid sequence here, so it is cut as a plain byte and the limit of 2
    // bytes holds.
    EXPECT_EQ(CutText("a\xFC\xFC", 2), "a\xFC");
}

TEST_F(SetEditorRulesTest, ANewEntryNamedMySet2IsSavedAsMySet2WithTheDefaults)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    dialogs_.Answer(std::string("My Set 2"));
    // The answer passes through SetNameFromAnswer, and the fields are reset to defaults. Nothing
    // is written until Save.
    rules.NewEntry();
    EXPECT_EQ(rules.PendingName(), "MySet2");
    EXPECT_EQ(rules.Caption(), "New RAS entry setting: MySet2");
    EXPECT_TRUE(rules.SaveEnabled());
    EXPECT_EQ(rules.Fields().POPServer, "");
    EXPECT_EQ(rules.Fields().POPPassword, "");

    // Save writes the set with its defaults: ports 110 and 25, timeout 60, designation "New" and
    // no password. It also makes the set active in memory and in the registry, adds one row and
    // applies the set once.
    rules.Save();
    EXPECT_FALSE(rules.SaveEnabled());
    EXPECT_EQ(prog_.DFUIniName, "MySet2");
    EXPECT_EQ(RegistryActiveSet(), "MySet2");
    EXPECT_EQ(rows_, std::vector<std::string>{"MySet2|New"});
    EXPECT_EQ(applied_, 1);

    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("MySet2"), saved, maxSize);
    EXPECT_EQ(saved.POPPort, 110);
    EXPECT_EQ(saved.SMTPPort, 25);
    EXPECT_EQ(saved.Timeout, 60);
    EXPECT_EQ(saved.IniDescript, "New");
    EXPECT_EQ(saved.Password, "");
    // The set it was made from is untouched.
    ReadConnectionSet(ConnectionSetPath("Home"), saved, maxSize);
    EXPECT_EQ(saved.IniDescript, "Home account");

    // A second save of the same set adds no second row.
    rules.Changed();
    rules.Save();
    EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(SetEditorRulesTest, ANewEntryThatLeavesNoNameChangesNothing)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    // A blank answer cleans to an empty name, and the monostate answer stands for a prompt closed
    // without text. In both cases the Home fields stay in place and no new set is pending.
    dialogs_.Answer(std::string("   "));
    rules.NewEntry();
    dialogs_.Answer(std::monostate{});
    rules.NewEntry();
    EXPECT_FALSE(rules.NewSet());
    EXPECT_FALSE(rules.SaveEnabled());
    EXPECT_EQ(rules.Fields().POPServer, "pop.example.org");
}

TEST_F(SetEditorRulesTest, CopyingToTheSameOrAnEmptyNameDoesNothing)
{
    StartWithHome();
    const std::string before = FileText(ConnectionSetPath("Home"));
    // The four answers are the same name, an empty name, "Ho me" (which cleans to "Home") and no
    // answer at all. The rules are reopened for each one.
    for (TScriptedDialogs::TAnswer answer :
         {TScriptedDialogs::TAnswer(std::string("Home")), TScriptedDialogs::TAnswer(std::string("")),
          TScriptedDialogs::TAnswer(std::string("Ho me")), TScriptedDialogs::TAnswer(std::monostate{})}) {
        TSetEditorRules& rules = Open();
        dialogs_.Answer(answer);
        rules.CopyEntry();
    }
    EXPECT_EQ(prog_.DFUIniName, "Home");
    EXPECT_TRUE(rows_.empty());
    EXPECT_EQ(FileText(ConnectionSetPath("Home")), before);
    // Only Home's file is in the folder, so no copy was written under any of the four answers.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.Folder() / "home"), fs::directory_iterator()), 1);
}

TEST_F(SetEditorRulesTest, CopyingAsWorkWritesTheCopyAndMakesWorkActiveInMemory)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    // This edit is never saved. The copy is written from the stored record, as the POPServer check
    // below shows.
    rules.Fields().POPServer = "unsaved.example.org";
    dialogs_.Answer(std::string("Work"));
    rules.CopyEntry();
    // The copy prompt names the set being copied in brackets.
    EXPECT_EQ(dialogs_.Calls().front().Caption, "Copy [Home] as...");
    EXPECT_EQ(prog_.DFUIniName, "Work");
    EXPECT_EQ(rows_, std::vector<std::string>{"Work|Copy from: Home account"});
    EXPECT_EQ(rules.Fields().IniDescript, "Copy from: Home account");
    EXPECT_EQ(rules.Caption(), "RAS setting for: Copy from: Home account");
    TClientRec copy;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Work"), copy, maxSize);
    EXPECT_EQ(copy.IniDescript, "Copy from: Home account");
    // The record as it was in memory, without the unsaved edit.
    EXPECT_EQ(copy.POPServer, "pop.example.org");
    EXPECT_EQ(copy.Password, "secret");
    // Only the name in memory changes; the registry keeps the active set.
    EXPECT_EQ(RegistryActiveSet(), "<none>");
}

TEST_F(SetEditorRulesTest, AnotherSetIsReplacedByACopyOrANewSetOnlyOnYes)
{
    struct Case {
        const char* name;
        bool copy;
        int answer;
        const char* workServer;
    };
    const Case cases[] = {
        {"copy, no", true, mrNo, "work.example.org"},
        {"copy, yes", true, mrYes, "pop.example.org"},
        {"new entry, no", false, mrNo, "work.example.org"},
        {"new entry, yes", false, mrYes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithHome();
        TClientRec work;
        work.IniDescript = "Work account";
        work.POPServer = "work.example.org";
        WriteConnectionSet(ConnectionSetPath("Work"), work, mailMaxSize_);
        TSetEditorRules& rules = Open();
        // Clear drops the previous round's questions and answers, so Asked below sees only this
        // round. The first answer names the set, and the second answers the replace question.
        dialogs_.Clear();
        dialogs_.Answer(std::string("Work"));
        dialogs_.Answer(c.answer);
        if (c.copy) {
            rules.CopyEntry();
        } else {
            rules.NewEntry();
            // After a No, NewSet stays false, so Save is skipped and Work is left as it was. After
            // a Yes, Save writes the defaults, which is why Work's server becomes empty.
            if (rules.NewSet())
                rules.Save();
        }
        EXPECT_TRUE(dialogs_.Asked("Setting file [Work] exists already.\rReplace it?"));
        TClientRec saved;
        int maxSize = 0;
        ReadConnectionSet(ConnectionSetPath("Work"), saved, maxSize);
        // A Yes to the copy writes Home's record over Work, so Work's server becomes
        // pop.example.org. A No keeps work.example.org.
        EXPECT_EQ(saved.POPServer, c.workServer);
        EXPECT_EQ(prog_.DFUIniName, c.answer == mrYes ? "Work" : "Home");
    }
}

TEST_F(SetEditorRulesTest, DeletingASetRemovesItsFileAndItsCheckAssEntry)
{
    StartWithHome();
    WriteConnectionSet(ConnectionSetPath("Other"), client_, mailMaxSize_);
    WriteRegistryList(BriskoRegistryKey, "CheckAss", {"Home", "Other"});
    // Making the first set active changes the active name before the list is cleaned.
    host_.ActivateFirstSet = [this] { prog_.DFUIniName = "Other"; };
    TSetEditorRules& rules = Open();
    dialogs_.Answer(mrYes);
    // mrYes answers the delete question. The question shows the set's designation, not its file
    // name.
    EXPECT_TRUE(rules.DeleteEntry());
    EXPECT_TRUE(dialogs_.Asked("Really delete file [Home account]"));
    EXPECT_FALSE(fs::exists(ConnectionSetPath("Home")));
    EXPECT_EQ(removed_, std::vector<std::string>{"Home"});
    EXPECT_EQ(CheckAssList(), std::vector<std::string>{"Other"});
}

TEST_F(SetEditorRulesTest, DeletingIsAskedAndAFailureIsReported)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    dialogs_.Answer(mrNo);
    EXPECT_FALSE(rules.DeleteEntry());
    EXPECT_TRUE(fs::exists(ConnectionSetPath("Home")));

    // The file is removed here so the confirmed delete fails. The failure is reported in a
    // message, and RemoveSetRow is never called.
    fs::remove(ConnectionSetPath("Home"));
    dialogs_.Answer(mrYes);
    EXPECT_FALSE(rules.DeleteEntry());
    EXPECT_EQ(dialogs_.Texts("ShowMessage"),
              std::vector<std::string>{"Setting file [Home account]\rcould not been deleted"});
    EXPECT_TRUE(removed_.empty());
}

TEST_F(SetEditorRulesTest, CheckAssEntriesOfVanishedSetsAreDroppedOnTheNextSave)
{
    StartWithHome();
    WriteRegistryList(BriskoRegistryKey, "CheckAss", {"Gone", "Home"});
    TSetEditorRules& rules = Open();
    // Right after opening, Save is already enabled because the stale entry still waits to be
    // written. In the no-name test, an open with a clean list leaves Save disabled.
    EXPECT_TRUE(rules.SaveEnabled());
    EXPECT_TRUE(rules.Fields().CheckerAcc);
    // In memory, Gone is dropped at once because no set file exists for it. The registry keeps
    // Gone until Save rewrites the list.
    EXPECT_EQ(rules.CheckAss(), std::set<std::string>{"Home"});
    EXPECT_EQ(CheckAssList(), (std::vector<std::string>{"Gone", "Home"}));
    rules.Save();
    EXPECT_EQ(CheckAssList(), std::vector<std::string>{"Home"});
}

TEST_F(SetEditorRulesTest, TheCheckerBoxEditsOnlyTheActiveSetsEntryAcrossSaves)
{
    StartWithHome();
    WriteConnectionSet(ConnectionSetPath("Other"), client_, mailMaxSize_);
    WriteRegistryList(BriskoRegistryKey, "CheckAss", {"Other"});
    TSetEditorRules& rules = Open();
    EXPECT_FALSE(rules.Fields().CheckerAcc);
    // Ticking the box adds only the active set's name, and Other is kept. The list is written in
    // sorted order, as the std::set it comes from suggests.
    rules.CheckerAccChanged(true);
    EXPECT_TRUE(rules.SaveEnabled());
    rules.Save();
    EXPECT_EQ(CheckAssList(), (std::vector<std::string>{"Home", "Other"}));
    rules.CheckerAccChanged(false);
    rules.Save();
    EXPECT_EQ(CheckAssList(), std::vector<std::string>{"Other"});
}

TEST_F(SetEditorRulesTest, ThePasswordIsStoredScrambled)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    EXPECT_EQ(rules.Fields().POPPassword, "secret");
    // The password is 35 characters long. The file keeps its first 25,
    // "n3w-Pa55word-that-is-long", and the read-back shows it was cut to that length.
    rules.Fields().POPPassword = "n3w-Pa55word-that-is-longer-than-25";
    rules.Changed();
    rules.Save();
    const std::string file = FileText(ConnectionSetPath("Home"));
    // Neither the new password nor the old one may appear in clear text in the file.
    EXPECT_EQ(file.find("n3w-Pa55"), std::string::npos);
    EXPECT_EQ(file.find("secret"), std::string::npos);
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Home"), saved, maxSize);
    EXPECT_EQ(saved.Password, "n3w-Pa55word-that-is-long");
    // The set file must be readable and writable by its owner only, with no group or other bits
    // set.
    EXPECT_EQ(fs::status(ConnectionSetPath("Home")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SetEditorRulesTest, EmptyPortFieldsAreSavedAsTheStandardPorts)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    // Empty port fields are replaced by 110 and 25, both in the fields and in the file.
    rules.Fields().POPPort.clear();
    rules.Fields().SMTPPort.clear();
    rules.Changed();
    rules.Save();
    EXPECT_EQ(rules.Fields().POPPort, "110");
    EXPECT_EQ(rules.Fields().SMTPPort, "25");
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Home"), saved, maxSize);
    EXPECT_EQ(saved.POPPort, 110);
    EXPECT_EQ(saved.SMTPPort, 25);
}

TEST_F(SetEditorRulesTest, ANumberThatDoesNotParseStopsTheSaveBeforeAnythingChanges)
{
    StartWithHome();
    const std::string before = FileText(ConnectionSetPath("Home"));
    struct Case {
        const char* name;
        void (*spoil)(TSetFields&);
    };
    // Each case reopens the rules and starts a new entry "Fresh" with an edited server and one
    // field that TextToInteger rejects. The save must throw before any file, registry entry, row
    // or in-memory value changes, and Save must stay enabled so the user can correct the field.
    const Case cases[] = {
        {"max size", [](TSetFields& f) { f.MailMax = "25 kB"; }},
        {"POP3 port", [](TSetFields& f) { f.POPPort = "pop"; }},
        {"SMTP port", [](TSetFields& f) { f.SMTPPort = "2 5"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSetEditorRules& rules = Open();
        dialogs_.Answer(std::string("Fresh"));
        rules.NewEntry();
        rules.Fields().POPServer = "changed.example.org";
        c.spoil(rules.Fields());
        EXPECT_THROW(rules.Save(), EConvertError);
        EXPECT_TRUE(rules.SaveEnabled());
        EXPECT_EQ(prog_.DFUIniName, "Home");
        EXPECT_EQ(client_.POPServer, "pop.example.org");
        EXPECT_TRUE(rows_.empty());
        EXPECT_FALSE(fs::exists(ConnectionSetPath("Fresh")));
        EXPECT_EQ(FileText(ConnectionSetPath("Home")), before);
    }
}

TEST_F(SetEditorRulesTest, TimeoutAndEntryTakeEffectAtOnceTheRestWhenSaved)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    // Timeout and entry choice go into client_ at once. The POP user waits for Save, and nothing
    // is applied yet.
    rules.TimeoutChanged(120);
    rules.EntryChanged(1);
    rules.Fields().POPUser = "someone";
    EXPECT_EQ(client_.Timeout, 120);
    EXPECT_EQ(client_.RASService, 1);
    EXPECT_EQ(client_.UserName, "jo");
    EXPECT_EQ(applied_, 0);
}

TEST_F(SetEditorRulesTest, ClosingWithUnsavedChangesAsksAndSavesOnYes)
{
    struct Case {
        const char* name;
        int answer;
        const char* stored;
    };
    const Case cases[] = {{"yes", mrYes, "someone"}, {"no", mrNo, "jo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWithHome();
        dialogs_.Clear();
        TSetEditorRules& rules = Open();
        rules.Fields().POPUser = "someone";
        rules.Changed();
        dialogs_.Answer(c.answer);
        // With unsaved changes, CloseQuery asks before closing. Yes saves "someone", No keeps
        // "jo", and in both cases Save ends up disabled.
        rules.CloseQuery();
        EXPECT_TRUE(dialogs_.Asked("Save modified data?"));
        EXPECT_FALSE(rules.SaveEnabled());
        TClientRec saved;
        int maxSize = 0;
        ReadConnectionSet(ConnectionSetPath("Home"), saved, maxSize);
        EXPECT_EQ(saved.UserName, c.stored);
    }
}

TEST_F(SetEditorRulesTest, OkApplySavesAndRereadsTheActiveSet)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    rules.Fields().MailMax = "50000";
    rules.Fields().LANAccess = true;
    rules.Changed();
    // OkApply saves without asking. It copies the max size into mailMaxSize_ and the LAN choice
    // into client_.LANClient, and applies the set once.
    rules.OkApply();
    EXPECT_EQ(mailMaxSize_, 50000);
    EXPECT_TRUE(client_.LANClient);
    EXPECT_EQ(applied_, 1);
    EXPECT_FALSE(dialogs_.Asked("Save modified data?"));
}

TEST_F(SetEditorRulesTest, AnUnnamedSetIsCalledNewSetAndAMissingPhoneBookIsReported)
{
    // Without StartWithHome no set name is active, so the rules name the set NewSet. With an empty
    // entry list they show the warning.
    dialUp_.scriptEntries.clear();
    dialUp_.GetEntries();
    client_.IniDescript = "Empty";
    TSetEditorRules& rules = Open();
    EXPECT_EQ(prog_.DFUIniName, "NewSet");
    EXPECT_EQ(rules.Caption(), "RAS setting for: Empty");
    EXPECT_TRUE(dialogs_.Asked("A RAS entry is is not yet installed!\n\rThe Brisko needs at least one RAS entry.\n\r"
                               "Start \"Edit entry\" for introducing new entry!"));
    EXPECT_TRUE(rules.Entries().empty());

    // Answered once, the warning is not repeated at the next openings, also after a restart.
    dialogs_.Clear();
    // The answered warning is remembered in the registry as NoEntryAnswered "1", so this second
    // open shows no dialog at all.
    Open();
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "NoEntryAnswered", ""), "1");
}

// A new set is a LAN set when there is nothing to dial, and a dial-up set otherwise.
TEST_F(SetEditorRulesTest, ANewEntryIsALanSetWhenThereIsNoDialUpEntry)
{
    const struct {
        const char* name;
        std::vector<std::string> entries;
        bool lan;
    } cases[] = {{"no entries", {}, true}, {"two entries", {"Modem A", "Modem B"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialUp_.scriptEntries = c.entries;
        dialUp_.GetEntries();
        StartWithHome();
        TSetEditorRules& rules = Open();
        dialogs_.Answer(std::string("Fresh"));
        rules.NewEntry();
        EXPECT_EQ(rules.Fields().LANAccess, c.lan);
        EXPECT_EQ(rules.EntriesEnabled(), !c.lan);
        rules.Save();
        TClientRec saved;
        int maxSize = 0;
        ReadConnectionSet(ConnectionSetPath("Fresh"), saved, maxSize);
        EXPECT_EQ(saved.LANClient, c.lan);
        // Removing Fresh keeps the next case's new entry from running into the replace question.
        fs::remove(ConnectionSetPath("Fresh"));
    }
}

TEST_F(SetEditorRulesTest, TheEntryListComesFromTheDialUpComponent)
{
    StartWithHome();
    // RASService is an index into the dial-up entries, and it is carried into the fields
    // unchanged. Turning on LAN access disables the entry list without showing any dialog.
    client_.RASService = 1;
    TSetEditorRules& rules = Open();
    EXPECT_EQ(rules.Entries(), (std::vector<std::string>{"Modem A", "Modem B"}));
    EXPECT_EQ(rules.Fields().RASService, 1);
    EXPECT_TRUE(rules.EntriesEnabled());
    rules.LANAccessChanged(true);
    EXPECT_FALSE(rules.EntriesEnabled());
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(SetEditorRulesTest, SecurityChoicesProposeTheirPortsAndAreSavedWithTheSmtpLogin)
{
    StartWithHome();
    TSetEditorRules& rules = Open();
    EXPECT_EQ(rules.Fields().POPSecurity, ssNone);
    // Choosing SSL/TLS puts 995 in place of the standard port 110. A port the user typed, such as
    // 2525, is not replaced.
    rules.POPSecurityChanged(ssSslTls);
    EXPECT_EQ(rules.Fields().POPPort, "995");
    rules.Fields().SMTPPort = "2525";
    rules.SMTPSecurityChanged(ssStartTls);
    EXPECT_EQ(rules.Fields().SMTPPort, "2525") << "a port the user typed stays";
    EXPECT_TRUE(rules.SaveEnabled());
    rules.Fields().SMTPUser = "jo@example.org";
    rules.Fields().SMTPPassword = "smtp-secret";
    rules.Fields().SMTPTrustedCert = "AB:CD";
    rules.Save();
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Home"), saved, maxSize);
    EXPECT_EQ(saved.POPSecurity, ssSslTls);
    EXPECT_EQ(saved.POPPort, 995);
    EXPECT_EQ(saved.SMTPSecurity, ssStartTls);
    EXPECT_EQ(saved.SMTPPort, 2525);
    EXPECT_EQ(saved.SMTPUser, "jo@example.org");
    EXPECT_EQ(saved.SMTPPassword, "smtp-secret");
    EXPECT_EQ(saved.SMTPTrustedCert, "AB:CD");
    // The SMTP password is stored like the POP password, so it never appears in clear text in the
    // file.
    EXPECT_EQ(FileText(ConnectionSetPath("Home")).find("smtp-secret"), std::string::npos);

    dialogs_.Answer(std::string("Fresh"));
    // A new entry resets the security choices and the SMTP login, password and trusted certificate
    // to their empty defaults.
    rules.NewEntry();
    EXPECT_EQ(rules.Fields().POPSecurity, ssNone);
    EXPECT_EQ(rules.Fields().SMTPUser, "");
    EXPECT_EQ(rules.Fields().SMTPPassword, "");
    EXPECT_EQ(rules.Fields().SMTPTrustedCert, "");
}

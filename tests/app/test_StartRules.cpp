// The start settings' rules over a temporary registry and XDG home: applying the settings,
// the safety lists and the .eml registration with its saved earlier handler.
#include <gtest/gtest.h>

#include "../platform/TestHome.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/StartRules.h"
#include "platform/EmlRegistration.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {
// Reads a safety list back from the Brisko registry key, so the tests check what was stored rather
// than what the rules hold in memory.
std::vector<std::string> RegistryList(const std::string& section)
{
    std::vector<std::string> list;
    ReadRegistryList(BriskoRegistryKey, section, false, list);
    return list;
}

// Reads a whole file byte for byte; a file that cannot be opened yields an empty string, and the
// find check below would then fail.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StartRulesTest : public testing::Test {
protected:
    // The host callbacks only count their calls, so tests can see how often settings were applied
    // and safety lists reloaded without a main window; the program path is the one expected in the
    // desktop file's Exec line.
    void SetUp() override
    {
        host_.ReloadSafetyLists = [this] { ++reloads_; };
        host_.ApplySettings = [this] { ++applied_; };
        host_.ProgramPath = "/opt/brisko/bin/brisko";
    }

    // Each call builds fresh rules in place of any earlier ones over the same dialogs, prog
    // record, components and host, then opens them, so a test can act as a later opening that
    // finds what earlier steps wrote.
    TStartRules& Open()
    {
        rules_.emplace(dialogs_, prog_, components_, host_);
        rules_->Open();
        return *rules_;
    }

    // Writes a mimeapps.list whose default for message/rfc822 is another desktop file, the earlier
    // handler that the registration tests expect to be saved and restored.
    void OtherProgramHandlesEml() const
    {
        fs::create_directories(fs::path(MimeAppsListPath()).parent_path());
        std::ofstream(MimeAppsListPath()) << "[Default Applications]\nmessage/rfc822=other.desktop;\n";
    }

    TestHome home_{"startrules"};
    // These members are declared after home_, so its folder exists when they point HOME and the
    // XDG data and config folders into it.
    ScopedEnv homeEnv_{"HOME", (home_.Folder() / "user").string()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", (home_.Folder() / "user/data").string()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", (home_.Folder() / "user/config").string()};
    TScriptedDialogs dialogs_;
    TProgRec prog_;
    TProgComponents components_;
    TStartHost host_;
    // Optional so that Open can rebuild the rules with emplace, which destroys any earlier
    // instance first.
    std::optional<TStartRules> rules_;
    int reloads_ = 0;
    int applied_ = 0;
};
}  // namespace

TEST_F(StartRulesTest, OpeningShowsTheSettingsAndApplyWritesThem)
{
    prog_.MailPath = "/mail";
    prog_.WaveSound = false;
    prog_.ShowPostIt = false;
    TStartRules& rules = Open();
    EXPECT_EQ(rules.Fields().MailPath, "/mail");
    EXPECT_EQ(rules.Fields().Sound, 0);
    EXPECT_FALSE(rules.HintWinEnabled());
    // Nothing has changed yet, so Apply starts disabled; the hint window control follows
    // ShowPostIt, which is false here.
    EXPECT_FALSE(rules.ApplyEnabled());

    rules.Fields().Maximized = true;
    rules.Fields().RetrieveMode = 3;
    rules.Fields().Sound = 1;
    rules.Fields().ShowRASPanel = false;
    // The fields are edited directly, as controls would do; PostItChanged then enables both the
    // hint window control and Apply.
    rules.PostItChanged(true);
    EXPECT_TRUE(rules.HintWinEnabled());
    EXPECT_TRUE(rules.ApplyEnabled());
    rules.Apply();
    EXPECT_FALSE(rules.ApplyEnabled());
    EXPECT_EQ(applied_, 1);
    // Apply copies the hint choice into the components as well as calling the host and writing the
    // registry.
    EXPECT_TRUE(components_.ShowHint);

    // Fresh records read from the registry show that the values were stored, not only held in
    // prog_.
    TProgRec stored;
    TProgComponents storedComponents;
    ReadProgramSettings(stored, storedComponents);
    EXPECT_TRUE(stored.ShowMaxi);
    EXPECT_EQ(stored.RtrvMode, 3);
    // Sound 1 comes back as WaveSound true, the reverse of Open showing WaveSound false as Sound
    // 0.
    EXPECT_TRUE(stored.WaveSound);
    EXPECT_FALSE(stored.RASPanel);
    EXPECT_TRUE(stored.ShowPostIt);
    EXPECT_EQ(stored.MailPath, "/mail");
}

TEST_F(StartRulesTest, ClosingWithUnappliedChangesAsksAndNoLeavesTheRegistryUnchanged)
{
    struct Case {
        const char* name;
        int answer;
        bool written;
    };
    // Both answers run in one test. Each pass reopens the rules, marks a change and answers the
    // save question; only yes writes CheckPostIn as 1.
    const Case cases[] = {{"no", mrNo, false}, {"yes", mrYes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStartRules& rules = Open();
        rules.Fields().CheckPostIn = true;
        rules.Changed();
        dialogs_.Answer(c.answer);
        rules.CloseQuery();
        EXPECT_TRUE(dialogs_.Asked("Save modification?"));
        // The sentinel default separates a value that is missing from one written as 0.
        EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "CheckPostIn", "<none>") == "1", c.written);
    }
}

TEST_F(StartRulesTest, CancelAsksNothing)
{
    TStartRules& rules = Open();
    rules.Changed();
    // Cancel drops the pending change, so the close that follows asks nothing and CheckPostIn
    // stays unwritten.
    rules.Cancel();
    rules.CloseQuery();
    EXPECT_FALSE(dialogs_.Asked("Save modification?"));
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "CheckPostIn", "<none>"), "<none>");
}

TEST_F(StartRulesTest, TheReminderAndTheFolderTakeEffectAtOnce)
{
    prog_.MailPath = "/old";
    TStartRules& rules = Open();
    // The reminder time reaches prog_ at once, without Apply.
    rules.RemaindTimeChanged(0);
    EXPECT_EQ(prog_.RemaindTime, 0);
    // The folder dialog answers with a string; the new path goes to prog_ and the visible field at
    // once and still enables Apply.
    dialogs_.Answer(std::string("/new"));
    rules.BrowseMailPath();
    EXPECT_EQ(prog_.MailPath, "/new");
    EXPECT_EQ(rules.Fields().MailPath, "/new");
    EXPECT_TRUE(rules.ApplyEnabled());
}

TEST_F(StartRulesTest, TheMailFontComesFromTheMainWindowAndIsWrittenOnApply)
{
    TFontChoice windowFont{"DejaVu Serif", 12};
    // The getter and setter act as the main window's font, so the test sees the chosen font reach
    // the window before Apply writes FontName and FontSize.
    host_.MailFont = [&windowFont] { return windowFont; };
    host_.SetMailFont = [&windowFont](const TFontChoice& font) { windowFont = font; };
    TStartRules& rules = Open();
    EXPECT_EQ(rules.MailFont().Name, "DejaVu Serif");
    dialogs_.Answer(TFontChoice{"Liberation Sans", 14});
    rules.ChooseMailFont();
    EXPECT_EQ(windowFont.Name, "Liberation Sans");
    EXPECT_TRUE(rules.ApplyEnabled());
    rules.Apply();
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "FontName", ""), "Liberation Sans");
    EXPECT_EQ(ReadRegistryInteger(BriskoRegistryKey, "SET", "FontSize", 0), 14);
}

TEST_F(StartRulesTest, AddedExtensionsAreUpperCaseWithADotAndListedOnce)
{
    struct Case {
        const char* answer;
        std::vector<std::string> list;
    };
    // Answers are trimmed and upper-cased, and a dot goes in front when the answer has none. For
    // example, exe becomes .EXE, and tar.gz, which already holds a dot, becomes TAR.GZ. A
    // duplicate, a lone dot or an empty answer leaves the list as it was.
    const Case cases[] = {
        {"exe", {".EXE"}},
        {".EXE", {".EXE"}},
        {" .com ", {".EXE", ".COM"}},
        {".", {".EXE", ".COM"}},
        {"", {".EXE", ".COM"}},
        {"tar.gz", {".EXE", ".COM", "TAR.GZ"}},
    };
    TStartRules& rules = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        dialogs_.Answer(std::string(c.answer));
        rules.AddLockExt();
        EXPECT_EQ(rules.Fields().LockExt, c.list);
        EXPECT_EQ(RegistryList("LockExt"), rules.Fields().LockExt);
    }
    // Only the first recorded prompt is checked for its caption and hint text.
    EXPECT_EQ(dialogs_.Calls().front().Caption, "Add extention");
    EXPECT_EQ(dialogs_.Calls().front().Text, "Format f.i.: .EXE");
    rules.RemoveLockExt(0);
    EXPECT_EQ(RegistryList("LockExt"), (std::vector<std::string>{".COM", "TAR.GZ"}));
    EXPECT_EQ(reloads_, 5);
}

TEST_F(StartRulesTest, BlockedAddressesAreListedOnceWhateverTheirCase)
{
    WriteRegistryList(BriskoRegistryKey, "BlockURL", {"spam@example.com"});
    TStartRules& rules = Open();
    EXPECT_EQ(rules.Fields().BlockURL, std::vector<std::string>{"spam@example.com"});
    // A duplicate that differs only in case and a blank answer add nothing, and neither does the
    // cancelled prompt that follows.
    for (const char* answer : {"SPAM@example.com", "more@example.net", "  "}) {
        dialogs_.Answer(std::string(answer));
        rules.AddBlockURL();
    }
    dialogs_.Answer(std::monostate{});
    rules.AddBlockURL();
    EXPECT_EQ(RegistryList("BlockURL"), (std::vector<std::string>{"spam@example.com", "more@example.net"}));
    // An index past the end is ignored; removing index 0 then drops the first address.
    rules.RemoveBlockURL(5);
    rules.RemoveBlockURL(0);
    EXPECT_EQ(RegistryList("BlockURL"), std::vector<std::string>{"more@example.net"});
}

TEST_F(StartRulesTest, FirstOpeningKeepsTheEarlierHandlerAndShowsTheBoxUnchecked)
{
    OtherProgramHandlesEml();
    TStartRules& rules = Open();
    // The box starts unchecked because another program is the default. Opening saves that handler
    // as ProgrEML under OriFiles\EML and sets the OriFiles marker to 1.
    EXPECT_FALSE(rules.Fields().EMLSet);
    EXPECT_FALSE(rules.EmlApplyEnabled());
    EXPECT_EQ(rules.EmlHandler(), "other.desktop;");
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "OriFiles", "", ""), "1");
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "OriFiles\\EML", "ProgrEML", ""), "other.desktop;");
}

TEST_F(StartRulesTest, RegisteringAndUnregisteringRestoresTheEarlierHandler)
{
    OtherProgramHandlesEml();
    TStartRules& rules = Open();
    // Ticking the box only enables the registration's own apply. EMLOkApply asks for confirmation
    // and then shows the reminder to reset before uninstalling.
    rules.EMLSetChanged(true);
    EXPECT_TRUE(rules.EmlApplyEnabled());
    dialogs_.Answer(mrYes);
    rules.EMLOkApply();
    EXPECT_TRUE(dialogs_.Asked("Setting for files with type \".EML\"\r\nReally chage to \"TWL Brisko\"?"));
    EXPECT_TRUE(dialogs_.Asked("IMPORTANT:\rIf you intend to de-install the Tarnwel Brisko,\r"
                               "you must RESET to initial condition BEFORE de-Installation!"));
    EXPECT_TRUE(EmlRegisteredToBrisko());
    EXPECT_TRUE(rules.EmlRegistered());
    EXPECT_FALSE(rules.EmlApplyEnabled());
    // The desktop file's Exec line quotes the host's program path and passes the opened file as
    // %f.
    EXPECT_NE(FileText(BriskoDesktopFilePath()).find("Exec=\"/opt/brisko/bin/brisko\" %f"), std::string::npos);

    // A later opening finds Brisko registered and keeps the first saved handler.
    TStartRules& again = Open();
    EXPECT_TRUE(again.Fields().EMLSet);
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "OriFiles\\EML", "ProgrEML", ""), "other.desktop;");

    // Unticking and confirming puts the saved handler back as the default.
    again.EMLSetChanged(false);
    dialogs_.Answer(mrYes);
    again.EMLOkApply();
    EXPECT_TRUE(dialogs_.Asked("Setting for files with type \".EML\"\r\nReally change back to initial setting?"));
    EXPECT_EQ(CurrentEmlHandler(), "other.desktop;");
    EXPECT_FALSE(again.Fields().EMLSet);
    EXPECT_EQ(again.EmlHandler(), "other.desktop;");
}

TEST_F(StartRulesTest, AnsweringNoLeavesTheRegistrationAndTheBoxAsTheyAre)
{
    OtherProgramHandlesEml();
    TStartRules& rules = Open();
    rules.EMLSetChanged(true);
    // Answering no returns the box to unchecked and writes no desktop file.
    dialogs_.Answer(mrNo);
    rules.EMLOkApply();
    EXPECT_EQ(CurrentEmlHandler(), "other.desktop;");
    EXPECT_FALSE(rules.Fields().EMLSet);
    EXPECT_FALSE(fs::exists(BriskoDesktopFilePath()));
}

TEST_F(StartRulesTest, ARegistrationThatCannotBeReadIsReportedAndTheRestStaysUsable)
{
    // The configuration folder is a plain file, so mimeapps.list cannot be opened.
    fs::create_directories(home_.Folder() / "user");
    // A plain file stands where the config folder should be, so reading the registration fails.
    // Open shows one error dialog and still loads the other settings.
    std::ofstream(home_.Folder() / "user/config") << "not a folder";
    prog_.MailPath = "/mail";
    TStartRules& rules = Open();
    ASSERT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    EXPECT_EQ(dialogs_.Calls().front().Type, mtError);
    EXPECT_EQ(rules.Fields().MailPath, "/mail");
    EXPECT_FALSE(rules.Fields().EMLSet);
}

// The connection controller over a scripted dial-up service, a recording main window,
// scripted dialogs and recorded sounds, in a temporary home.
#include "session/ResourceUnit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "../net/FakeServer.h"
#include "../platform/TestHome.h"
#include "FakeMainWindow.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "session/MailUnit.h"
#include "session/ScriptedDialogs.h"

namespace {

// The controller keeps times as days, so tests shift OnlineSince and the estimator's clock in
// steps of this size.
constexpr double kSecond = 1.0 / 86400.0;

// Records each sound request as "wave N" or "standard N" instead of playing it. The vector is held
// by reference, and TearDown destroys the controller that owns this player before the fixture's
// members go.
class RecordingSounds : public TSoundPlayer {
public:
    explicit RecordingSounds(std::vector<std::string>& played) : played_(played) {}
    void PlayWave(int index) override { played_.push_back("wave " + std::to_string(index)); }
    void PlayStandard(int sound) override { played_.push_back("standard " + std::to_string(sound)); }

private:
    std::vector<std::string>& played_;
};

// A dial-up set "Test" with the entry "Provider" whose dial goes through to a connection.
TProgRec DialUpProgram()
{
    TProgRec prog;
    // Start writes the connection set's file under this name through ConnectionSetPath, and the
    // controller reads it back from there.
    prog.DFUIniName = "Test";
    return prog;
}

TClientRec DialUpSet()
{
    TClientRec client;
    // The time-out of 45 seconds shows up in the RAS error test's log line, and the quick-failure
    // test relies on it being far above its own 10 second limit.
    client.Timeout = 45;
    client.IniDescript = "Test set";
    client.POPPort = 110;
    client.SMTPPort = 25;
    return client;
}

TClientRec LanSet()
{
    TClientRec client = DialUpSet();
    // Identical to the dial-up set except for LANClient, so each test pair differs in that flag
    // alone.
    client.LANClient = true;
    return client;
}

// A connection the controller did not dial. Tests drop it by the handle "ext-1", and its addresses
// appear in the header as "client ÷ server".
TFakeDialUp::TConnection ExternalLine()
{
    TFakeDialUp::TConnection line;
    line.handle = "ext-1";
    line.entryName = "Provider";
    line.clientIP = "10.0.0.2";
    line.serverIP = "10.0.0.1";
    line.speed = 56000;
    return line;
}

class ResourcesTest : public testing::Test {
protected:
    TestHome home{"resources"};
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    // The mail module is created once per test and kept across repeated Start calls, while the
    // controller is rebuilt each time.
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
    // Points into the fake owned by the controller, so it is valid only while `resources` lives
    // and is re-set on every Start.
    TFakeDialUp* dialUp = nullptr;
    std::vector<std::string> sounds;

    // Detaching first means the mail module never holds a pointer to a destroyed controller. The
    // controller is destroyed before the mail module because it was built with a reference to it.
    void TearDown() override
    {
        if (resources)
            mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
    }

    // Stores the settings, then creates the controller the way the program does at start.
    // `script` prepares the dial-up service before the controller looks at it.
    void Start(const TProgRec& prog, const TClientRec& client,
               const std::function<void(TFakeDialUp&)>& script = {})
    {
        // The same teardown as at the end of a test, so that loops over cases can call Start
        // again.
        if (resources)
            mail->AttachResources(nullptr);
        resources.reset();
        if (!mail)
            mail = std::make_unique<TMailModule>(state, window, dialogs);
        // The settings and the set file are written before construction because the tests check
        // that the new controller has already acted on them, for example by switching off
        // AutoDial.
        WriteProgramSettings(prog, TProgComponents{});
        WriteConnectionSet(ConnectionSetPath(prog.DFUIniName), client, DefaultMailMaxSize);
        auto fake = std::make_unique<TFakeDialUp>();
        fake->scriptEntries = {"Provider"};
        fake->dialConnection.clientIP = "10.1.1.2";
        fake->dialConnection.serverIP = "10.1.1.1";
        fake->dialConnection.speed = 56000;
        // These counters, 2048 and 4096 bytes, show as "2 KB »" and "« 4 KB" after one tick of the
        // online watch.
        fake->dialConnection.counters = TDialUp::TCounters{2048, 4096};
        // The default dial runs through to rasConnected. Tests replace these steps to stop
        // part-way or to fail at a step.
        fake->dialSteps = {{rasOpenPort, 0, ""}, {rasAuthenticated, 0, ""}, {rasConnected, 0, ""}};
        // The script runs after the defaults so it can override them, and before construction so
        // the controller sees its changes at start.
        if (script)
            script(*fake);
        dialUp = fake.get();
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::move(fake),
                                                 std::make_unique<RecordingSounds>(sounds));
        mail->AttachResources(resources.get());
    }

    // Lets the timers run until `done`, for at most ten seconds on a busy machine.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        // Pumps events in 10 ms slices. The final done() is returned so the caller's ASSERT fails
        // when the ten seconds run out.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            PumpEventsFor(10);
        return done();
    }

    void DialUntilOnline()
    {
        resources->ActionConnect();
        ASSERT_TRUE(PumpUntil([this] { return resources->Online; }));
    }

    bool Logged(const std::string& line) const
    {
        // Logged needs an exact whole line, while LoggedMatching uses regex_match, so its pattern
        // must cover the entire line.
        const auto& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    bool LoggedMatching(const std::string& pattern) const
    {
        const std::regex expression(pattern);
        const auto& lines = state.SessionLog.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return std::regex_match(line, expression); });
    }
};

// One status text reaches the log, the message label and the status panel unchanged, with its "\r"
// kept as it is.
TEST_F(ResourcesTest, ShowStatusGoesToTheLogTheMessageLineAndTheEighthPanel)
{
    Start(DialUpProgram(), DialUpSet());
    resources->ShowStatus("Connect to\rmail.example");
    EXPECT_EQ(state.SessionLog.Lines().back(), "Connect to\rmail.example");
    EXPECT_EQ(window.Label, "Connect to\rmail.example");
    EXPECT_EQ(window.StatusPanel(spMessage), "Connect to\rmail.example");
}

struct SoundCase {
    int event;
    const char* wave;
    const char* standard;
};

// Event 1 has only a wave, events 0, 7 and 8 are silent in both modes, events 2 and 5 share their
// sounds, and so do 4 and 6.
const SoundCase kSounds[] = {
    {1, "wave 4", ""},          {2, "wave 0", "standard 12"}, {3, "wave 1", "standard 5"},
    {4, "wave 2", "standard 4"}, {5, "wave 0", "standard 12"}, {6, "wave 2", "standard 4"},
    {9, "wave 3", "standard 1"}, {0, "", ""},                 {7, "", ""},
    {8, "", ""},
};

TEST_F(ResourcesTest, PlaySoundPicksTheWaveOrTheStandardSound)
{
    Start(DialUpProgram(), DialUpSet());
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE("event " + std::to_string(c.event));
        // Every event is played with WaveSound both on and off, and clearing `sounds` first makes
        // the comparison see only this call.
        for (bool wave : {true, false}) {
            sounds.clear();
            state.Prog.WaveSound = wave;
            resources->PlaySound(c.event);
            const std::string expected = wave ? c.wave : c.standard;
            EXPECT_EQ(sounds, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
        }
    }
}

TEST_F(ResourcesTest, PlaySoundIsSilentWithSoundsOffAndForALanSet)
{
    Start(DialUpProgram(), DialUpSet());
    state.Prog.WithSound = false;
    for (int event : {1, 2, 3, 4, 9})
        resources->PlaySound(event);
    EXPECT_TRUE(sounds.empty());

    // LANClient is set in the live state after Start, so the sound check reads the current set
    // rather than the one read at start.
    state.Prog.WithSound = true;
    state.Client.LANClient = true;
    for (int event : {1, 2, 3, 4, 9})
        resources->PlaySound(event);
    EXPECT_TRUE(sounds.empty());
}

// On a LAN set the dial controls start disabled and the three actions must change nothing: no
// dial, no hang-up, the timer untouched, and no display state, dialog, sound or log line.
TEST_F(ResourcesTest, ALanSetMakesDialHangUpAndStopInert)
{
    Start(DialUpProgram(), LanSet());
    EXPECT_FALSE(window.DialControlsEnabled);
    EXPECT_FALSE(window.AutoDialOn);
    EXPECT_FALSE(resources->UseDialUp);
    // A long interval with the timer enabled makes any switch-off by the actions visible, while
    // the timer cannot fire during the test.
    window.WaitSingle.SetInterval(60000);
    window.WaitSingle.SetEnabled(true);
    const std::size_t logged = state.SessionLog.Count();

    resources->ActionConnect();
    resources->ActionDisconnect();
    resources->ActionStop();

    EXPECT_FALSE(dialUp->Dialling());
    EXPECT_EQ(dialUp->HangUpCount(), 0);
    EXPECT_TRUE(window.WaitSingle.Enabled());
    EXPECT_TRUE(window.DisplayStates.empty());
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(state.SessionLog.Count(), logged);
}

TEST_F(ResourcesTest, OnALanTheOnlineWatchDoesNotEndTheSession)
{
    Start(DialUpProgram(), LanSet());
    // A mail client connecting marks a LAN session online.
    resources->GoOnline();
    ASSERT_TRUE(resources->Online);
    // The online watch must neither drop a LAN session nor stop its own timer, and it logs neither
    // "terminated" line.
    resources->TimerOnlineTimer();
    EXPECT_TRUE(resources->Online);
    EXPECT_TRUE(resources->TimerOnline.isActive());
    EXPECT_FALSE(Logged("LAN connection terminated"));
    EXPECT_FALSE(Logged("External connection terminated"));
    // The session's time online counts on a LAN too.
    EXPECT_EQ(window.StatusPanel(spOnlineTime), "00:00:00");
    // Moving the start 75 seconds into the past makes the next tick show 60 + 15 seconds as
    // 00:01:15.
    resources->OnlineSince -= 75 * kSecond;
    resources->TimerOnlineTimer();
    EXPECT_EQ(window.StatusPanel(spOnlineTime), "00:01:15");
}

TEST_F(ResourcesTest, AConnectionOfAnotherProgramAtStartIsShownAndItsEndNoticed)
{
    // A connection already present when the controller is built counts as external and online at
    // once. Header slot 0 holds the entry name, slot 4 the speed 56000 as "56", and slot 6 the two
    // addresses.
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.AddConnection(ExternalLine()); });
    EXPECT_TRUE(resources->ExternalConnection);
    EXPECT_TRUE(resources->Online);
    EXPECT_EQ(window.Header[0], "Provider");
    EXPECT_EQ(window.Header[4], "56");
    EXPECT_EQ(window.Header[6], "10.0.0.2 ÷ 10.0.0.1");
    EXPECT_EQ(state.SessionLog.Lines().front(), "External connection ist active");
    EXPECT_TRUE(Logged("Device is: Provider / modem / Fake modem"));
    EXPECT_TRUE(Logged("IP Address : 10.0.0.2 ÷ 10.0.0.1 (Client ÷ Server)"));
    EXPECT_TRUE(LoggedMatching(R"(Provider: Start date/time: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"));
    EXPECT_EQ(window.DisplayStates.back(), cdOnline);
    ASSERT_TRUE(PumpUntil([this] { return !window.StatusPanel(spOnlineTime).empty(); }));

    // Dropping "ext-1" is noticed only through the running timers, hence the pumping. At the end
    // the header slots return to their placeholders, both timers stop and wave 2 plays.
    dialUp->DropConnection("ext-1");
    ASSERT_TRUE(PumpUntil([this] { return !resources->Online; }));

    EXPECT_FALSE(resources->ExternalConnection);
    EXPECT_EQ(window.Label, "External connection terminated");
    EXPECT_TRUE(LoggedMatching(R"(ProviderEnd date/time: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"));
    EXPECT_TRUE(LoggedMatching(R"(Online time: \d\d:\d\d:\d\d)"));
    EXPECT_EQ(window.Header[0], "Entry name");
    EXPECT_EQ(window.Header[6], " ÷ ");
    EXPECT_EQ(window.DisplayStates.back(), cdOffline);
    EXPECT_EQ(sounds.back(), "wave 2");
    EXPECT_FALSE(resources->TimerOnline.isActive());
    EXPECT_FALSE(resources->TimerBeep.isActive());
}

TEST_F(ResourcesTest, TheOnlineReminderFollowsRemaindTime)
{
    // RemaindTime counts minutes: 2 gives a 120000 ms reminder interval. Zero and negative values
    // leave the reminder stopped with interval 0, and Components.WaitTime follows the same
    // interval.
    struct {
        int remaindTime;
        int interval;
        bool running;
    } const cases[] = {{0, 0, false}, {2, 120000, true}, {-3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("RemaindTime " + std::to_string(c.remaindTime));
        TProgRec prog = DialUpProgram();
        prog.RemaindTime = c.remaindTime;
        Start(prog, DialUpSet());
        resources->GoOnline();
        EXPECT_EQ(resources->TimerBeep.interval(), c.interval);
        EXPECT_EQ(resources->TimerBeep.isActive(), c.running);
        EXPECT_EQ(state.Components.WaitTime, c.interval);
    }
}

TEST_F(ResourcesTest, KonnexSuppressesTheOnlineReminder)
{
    struct {
        const char* param1;
        std::vector<std::string> played;
    } const cases[] = {{"", {"wave 1"}}, {"KONNEX", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param1);
        // Param1 is set before Start because the controller is rebuilt per case. `sounds` is
        // cleared after GoOnline, so only the reminder tick's sound is compared.
        state.Param1 = c.param1;
        Start(DialUpProgram(), DialUpSet());
        resources->GoOnline();
        sounds.clear();
        resources->TimerBeepTimer();
        EXPECT_EQ(sounds, c.played);
    }
}

TEST_F(ResourcesTest, KonnexLeavesTheReminderOffForAConnectionFoundAtStart)
{
    // The same Param1 also keeps the reminder from starting when the connection is found at
    // construction instead of dialled.
    state.Param1 = "KONNEX";
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.AddConnection(ExternalLine()); });
    EXPECT_TRUE(resources->Online);
    EXPECT_FALSE(resources->TimerBeep.isActive());
}

struct PasswordCase {
    const char* name;
    const char* stored;  // nullptr: none stored
    const char* typed;   // nullptr: dialog cancelled
    const char* message; // "" for none
    bool dials;
};

// A cancelled dialog gets the same message as a wrong password. Without a stored password no
// dialog appears at all.
const PasswordCase kPasswords[] = {
    {"no stored password refuses", nullptr, "secret", "No password filed for connection", false},
    {"a wrong password refuses", "secret", "guess", "Wrong password inserted!", false},
    {"a cancelled dialog refuses", "secret", nullptr, "Wrong password inserted!", false},
    {"the right password dials", "secret", "secret", "", true},
};

TEST_F(ResourcesTest, AskPasswordChecksTheEntrysPasswordBeforeDialling)
{
    for (const PasswordCase& c : kPasswords) {
        SCOPED_TRACE(c.name);
        TProgRec prog = DialUpProgram();
        prog.AskPassword = true;
        Start(prog, DialUpSet(), [&](TFakeDialUp& fake) {
            if (c.stored)
                fake.passwords["Provider"] = c.stored;
        });
        // Clearing the dialogs lets Texts count only this case, and the answer is queued before
        // ActionConnect asks for it.
        dialogs.Clear();
        // Only a stored password brings up the dialog.
        if (c.stored && c.typed)
            dialogs.Answer(std::string(c.typed));
        else if (c.stored)
            dialogs.Answer(std::monostate{});

        resources->ActionConnect();

        const std::vector<std::string> messages = dialogs.Texts("ShowMessage");
        EXPECT_EQ(messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(dialogs.Texts("PasswordDialog").size(), c.stored ? 1u : 0u);
        EXPECT_EQ(dialUp->Dialling(), c.dials);
        EXPECT_EQ(Logged("Start RAS entry \rProvider"), c.dials);
        // Stopping and clearing the log keep one case's dial and log lines out of the next, since
        // the mail module is shared.
        resources->ActionStop();
        state.SessionLog.Clear();
    }
}

TEST_F(ResourcesTest, DiallingGoesOnlineAndFillsTheHeader)
{
    Start(DialUpProgram(), DialUpSet());
    ASSERT_TRUE(resources->UseDialUp);
    DialUntilOnline();

    EXPECT_TRUE(resources->RasConnected);
    EXPECT_TRUE(Logged("Connect with: Provider"));
    EXPECT_TRUE(Logged("Authenticated"));
    EXPECT_EQ(window.Header[0], "Provider");
    EXPECT_EQ(window.Header[4], "56");
    EXPECT_EQ(window.Header[6], "10.1.1.2 ÷ 10.1.1.1");
    EXPECT_EQ(window.DisplayStates.back(), cdOnline);
    // These two sounds are the table's sounds for events 1 and 2 with wave sounds on.
    EXPECT_EQ(sounds, (std::vector<std::string>{"wave 4", "wave 0"}));
    EXPECT_TRUE(resources->TimerOnline.isActive());
    EXPECT_TRUE(resources->TimerBeep.isActive());

    // One tick reads the fake's counters into header slots 3 and 5. The online time is still
    // 00:00:00 because no clock time has passed.
    resources->TimerOnlineTimer();
    EXPECT_EQ(window.Header[3], "2 KB »");
    EXPECT_EQ(window.Header[5], "« 4 KB");
    EXPECT_EQ(window.StatusPanel(spOnlineTime), "00:00:00");
    EXPECT_TRUE(resources->TimerOnline.isActive());

    resources->ActionDisconnect();
    EXPECT_FALSE(resources->Online);
    // The label keeps the last status and adds the hang-up text after "\r".
    EXPECT_EQ(window.Label, "Authenticated\rHanged-up, RAS offline");
    EXPECT_EQ(window.DisplayStates.back(), cdOffline);
    EXPECT_FALSE(resources->TimerOnline.isActive());
}

TEST_F(ResourcesTest, ALineThatDropsIsNoticedByTheOnlineDetector)
{
    Start(DialUpProgram(), DialUpSet());
    DialUntilOnline();
    // Poll is called directly so the detector runs one step without timers. AnimateFrame 1 shows
    // it saw the line up, and 0 after the drop.
    resources->OnLineDetect().Poll();
    EXPECT_EQ(window.AnimateFrame, 1);
    sounds.clear();

    // "fake:Provider" is the handle the fake gives the connection it dialled for Provider.
    dialUp->DropConnection("fake:Provider");
    resources->OnLineDetect().Poll();

    EXPECT_EQ(window.AnimateFrame, 0);
    EXPECT_FALSE(resources->Online);
    EXPECT_EQ(window.Label, "Hanged up\rRAS entry offline");
    EXPECT_EQ(window.StatusPanel(spRemaining), "00:00:00");
    EXPECT_EQ(window.DisplayStates.back(), cdOffline);
    EXPECT_EQ(sounds, std::vector<std::string>{"wave 2"});
}

TEST_F(ResourcesTest, ARasErrorWhileDiallingLogsTheTimeOutLines)
{
    // The dial fails at rasConnectDevice after opening the port, and the time-out lines then quote
    // the set's 45 seconds.
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) {
        fake.dialSteps = {{rasOpenPort, 0, ""}, {rasConnectDevice, 680, "There is no dial tone."}};
    });
    resources->ActionConnect();
    ASSERT_TRUE(PumpUntil([this] { return resources->DialError; }));

    EXPECT_FALSE(resources->Online);
    EXPECT_TRUE(Logged("Error when downloading, see protocol"));
    EXPECT_TRUE(Logged("\"Timeout\" value of: 45 seconds are exceeded!"));
    EXPECT_TRUE(Logged("Increase value of \"Timeout\" at Brisko (Setting or F12)"));
}

TEST_F(ResourcesTest, AnEntryWithoutDialDataStopsTheDial)
{
    Start(DialUpProgram(), DialUpSet());
    // "Gone" is not among the fake's entries, so there are no dial parameters. The failure comes
    // within ActionConnect itself, without pumping.
    dialUp->SetEntry("Gone");
    resources->ActionConnect();

    EXPECT_TRUE(resources->DialError);
    EXPECT_TRUE(Logged("GetEntryDialParams failed Nr. [623]"));
    EXPECT_TRUE(Logged("Opening of Gone failed"));
    EXPECT_EQ(dialogs.Texts("ShowMessage"), std::vector<std::string>{"Connection via Gone could not been opened"});
    EXPECT_NE(std::find(window.DisplayStates.begin(), window.DisplayStates.end(), cdCancelled),
              window.DisplayStates.end());
}

TEST_F(ResourcesTest, ADialThatCannotStartIsReportedAndHungUp)
{
    // A nonzero start result fails the dial at once. The controller still hangs up exactly once
    // and switches off the wait timer.
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.startResult = 633; });
    window.WaitSingle.SetInterval(60000);
    window.WaitSingle.SetEnabled(true);

    resources->ActionConnect();

    EXPECT_FALSE(window.WaitSingle.Enabled());
    EXPECT_EQ(dialUp->HangUpCount(), 1);
    EXPECT_EQ(state.SessionLog.Lines().back(), "Opening of Provider failed");
    EXPECT_EQ(dialogs.Texts("ShowMessage"), std::vector<std::string>{"Connection via Provider could not been opened"});
    EXPECT_FALSE(resources->Online);
}

TEST_F(ResourcesTest, DialAndLoginGivesUpAtOnceWhenTheDialCannotStart)
{
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.startResult = 633; });
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(resources->DialAndLogin());

    // The set's time-out is 45 s: a wait for it would show here.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(window.WaitSingle.Enabled());
    EXPECT_EQ(window.DisplayStates.back(), cdCancelled);
    EXPECT_EQ(sounds.back(), "wave 3");
}

TEST_F(ResourcesTest, DialAndLoginWaitsNoLongerThanTheSetsTimeOut)
{
    TClientRec client = DialUpSet();
    client.Timeout = 1;
    // With only rasOpenPort the line never connects. DialAndLogin waits the one second time-out
    // and returns true, yet neither RAS nor POP3 is connected.
    Start(DialUpProgram(), client, [](TFakeDialUp& fake) { fake.dialSteps = {{rasOpenPort, 0, ""}}; });

    EXPECT_TRUE(resources->DialAndLogin());

    EXPECT_FALSE(resources->RasConnected);
    EXPECT_FALSE(resources->Online);
    EXPECT_FALSE(window.WaitSingle.Enabled());
    EXPECT_FALSE(mail->POPClient.Connected());
}

TEST_F(ResourcesTest, StopWhileDiallingHangsUpAndShowsCancelled)
{
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.dialSteps = {{rasOpenPort, 0, ""}}; });
    resources->ActionConnect();
    window.WaitSingle.SetEnabled(true);
    window.WaitMulti.SetEnabled(true);
    sounds.clear();

    resources->ActionStop();

    EXPECT_FALSE(dialUp->Dialling());
    EXPECT_EQ(dialUp->HangUpCount(), 1);
    EXPECT_FALSE(window.WaitSingle.Enabled());
    EXPECT_FALSE(window.WaitMulti.Enabled());
    EXPECT_EQ(window.DisplayStates.back(), cdCancelled);
    EXPECT_EQ(sounds.front(), "wave 3");
}

TEST_F(ResourcesTest, DialAndLoginDialsWaitsAndLogsIn)
{
    nettest::FakeServer server;
    // The scripted server plays a greeting, accepts USER and PASS and answers STAT, so a true
    // result here means the dial and a full login both happened.
    server.Send("+OK ready\r\n")
        .Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("+OK\r\n")
        .Expect("STAT")
        .Send("+OK 0 0\r\n")
        .Start();
    Start(DialUpProgram(), DialUpSet());
    mail->POPClient.SetHost("127.0.0.1");
    mail->POPClient.SetPort(server.Port());
    mail->POPClient.SetUserName("tester");
    mail->POPClient.SetPassword("secret");
    mail->POPClient.SetTimeOut(10);

    EXPECT_TRUE(resources->DialAndLogin());

    EXPECT_TRUE(resources->RasConnected);
    EXPECT_TRUE(resources->Online);
    EXPECT_TRUE(mail->POPClient.Connected());
    EXPECT_FALSE(window.WaitSingle.Enabled());
    mail->POPClient.Disconnect();
    // Wait reports whether the server ran through its whole script. The explicit Disconnect lets
    // the connection end before that check.
    EXPECT_TRUE(server.Wait());
    EXPECT_TRUE(server.Errors().empty());
}

TEST_F(ResourcesTest, HangUpNowEndsTheDialUpConnection)
{
    Start(DialUpProgram(), DialUpSet());
    DialUntilOnline();
    resources->HangUpNow();
    EXPECT_FALSE(resources->RasConnected);
    EXPECT_FALSE(resources->Online);
    EXPECT_FALSE(dialUp->IsConnected());
}

// Chooses how each close case reaches its state before CloseConnectionOnExit is asked.
enum class Situation { LanOnline, Offline, DialledOnline, ExternalAtStart, SocketOnline };

struct CloseCase {
    const char* name;
    Situation situation;
    int answer;  // mrNone: no question expected
    const char* asked;
    bool closes;
    bool hangsUp;
    const char* message;
};

// On an external connection a "yes" only brings a message and never hangs up. A socket session is
// reached by turning AutoDial off on a dial-up set.
const CloseCase kCloses[] = {
    {"LAN online closes without asking", Situation::LanOnline, mrNone, "", true, false, ""},
    {"offline closes without asking", Situation::Offline, mrNone, "", true, false, ""},
    {"dial-up terminate hangs up", Situation::DialledOnline, mrYes, "terminate enabled", true, true, ""},
    {"dial-up stay connected", Situation::DialledOnline, mrNo, "terminate enabled", true, false, ""},
    {"dial-up cancel stays in the program", Situation::DialledOnline, mrCancel, "terminate enabled", false, false,
     ""},
    {"external connection stays connected", Situation::ExternalAtStart, mrNo, "terminate disabled", true, false,
     ""},
    {"external connection is never ended here", Situation::ExternalAtStart, mrYes, "terminate disabled", true,
     false, "Extern connection stays online!"},
    {"a socket session without dial-up is left to the user", Situation::SocketOnline, mrYes, "terminate enabled",
     true, false, "Terminate actual connection at Windows status bar"},
};

TEST_F(ResourcesTest, CloseConnectionOnExitDecides)
{
    for (const CloseCase& c : kCloses) {
        SCOPED_TRACE(c.name);
        TProgRec prog = DialUpProgram();
        if (c.situation == Situation::SocketOnline)
            prog.AutoDial = false;
        Start(prog, c.situation == Situation::LanOnline ? LanSet() : DialUpSet(), [&](TFakeDialUp& fake) {
            if (c.situation == Situation::ExternalAtStart)
                fake.AddConnection(ExternalLine());
        });
        if (c.situation == Situation::LanOnline || c.situation == Situation::SocketOnline)
            resources->GoOnline();
        if (c.situation == Situation::DialledOnline)
            DialUntilOnline();
        // Counting hang-ups from here on leaves out any that the set-up itself caused.
        const int hangUpsBefore = dialUp->HangUpCount();
        dialogs.Clear();
        if (c.answer != mrNone)
            dialogs.Answer(c.answer);

        EXPECT_EQ(resources->CloseConnectionOnExit(), c.closes);

        EXPECT_EQ(dialogs.Texts("RasDoneDialog"),
                  *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        EXPECT_EQ(dialUp->HangUpCount() > hangUpsBefore, c.hangsUp);
        EXPECT_EQ(dialogs.Texts("ShowMessage"),
                  *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (c.hangsUp) {
            EXPECT_FALSE(resources->Online);
        }
    }
}

struct RunningReadCase {
    const char* name;
    void (*act)(TResources& resources);
};

// "Hang-up" (whichever of connect and disconnect the dial button stands for) and the window's
// End, given while a POP3 read waits in a set without LAN or dial-up, end that read: no second
// connection opens inside it and no QUIT is sent into it.
TEST_F(ResourcesTest, ACommandGivenDuringARunningReadEndsIt)
{
    // Plain function pointers fit because none of the lambdas captures anything.
    const RunningReadCase cases[] = {
        {"Connect", [](TResources& r) { r.ActionConnect(); }},
        {"Disconnect", [](TResources& r) { r.ActionDisconnect(); }},
        {"End", [](TResources& r) { r.CancelRunning(); }},
    };
    for (const RunningReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TProgRec prog = DialUpProgram();
        prog.AutoDial = false;
        Start(prog, DialUpSet());
        // AutoDial off on a dial-up set leaves neither a LAN nor dial-up use, the case the comment
        // above describes.
        ASSERT_FALSE(resources->UseDialUp);
        nettest::FakeServer server;
        // After RETR 1 the server stays silent for 4000 ms, so Retrieve is still waiting when the
        // action comes.
        server.Send("+OK ready\r\n")
            .Expect("USER u")
            .Send("+OK\r\n")
            .Expect("PASS p")
            .Send("+OK\r\n")
            .Expect("STAT")
            .Send("+OK 1 100\r\n")
            .Expect("RETR 1")
            .StaySilent(4000);
        server.Start();
        TmsPOPClient& pop = mail->POPClient;
        pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
        pop.SetUserName("u");
        pop.SetPassword("p");
        pop.SetTimeOut(10);
        // Login completes before the hook is installed, so the hook fires only inside Retrieve's
        // wait.
        pop.Login();
        int pumps = 0;
        // The hook runs on every event pump, and the fifth pump fires the action from inside the
        // blocked read, which must then end with EmsCanceledError.
        SetPumpHook([&] {
            if (++pumps == 5)
                c.act(*resources);
        });
        EXPECT_THROW(pop.Retrieve(), EmsCanceledError);
        SetPumpHook(nullptr);
        EXPECT_FALSE(pop.Connected());
        ASSERT_TRUE(server.Wait());
        // One connection means no second one opened, and an empty Unread means nothing was sent
        // after RETR 1.
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_EQ(server.Unread(), "");
    }
}

TEST_F(ResourcesTest, ShowLogSavesTheLogAndShowsIt)
{
    Start(DialUpProgram(), DialUpSet());
    // Before any status the dialog shows a fixed text.
    resources->ActionShowLog();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Caption, "Textanzeige");
    EXPECT_EQ(dialogs.Calls()[0].Text, "Protocol not yet reported!");

    resources->ShowStatus("first");
    resources->ShowStatus("second");
    resources->ActionShowLog();
    // Each status line ends in "\r\n" both in the dialog and in the saved file. The file is read
    // in binary mode so those endings arrive unchanged.
    EXPECT_EQ(dialogs.Calls().back().Text, "first\r\nsecond\r\n");
    std::ifstream file(DataRootFile("Brisko-Log.TXT"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "first\r\nsecond\r\n");
}

TEST_F(ResourcesTest, TheLogIsSavedWhenTheControllerEnds)
{
    Start(DialUpProgram(), DialUpSet());
    resources->ShowStatus("last words");
    // Detaching first, as TearDown does, then destroying the controller must write the log file.
    mail->AttachResources(nullptr);
    resources.reset();
    std::ifstream file(DataRootFile("Brisko-Log.TXT"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "last words\r\n");
}

TEST_F(ResourcesTest, TheEstimatorShowsRemainingTimeAndRate)
{
    Start(DialUpProgram(), DialUpSet());
    double now = 1000;
    TmsEstTimer& estimator = resources->msEstTimer();
    // An injected clock makes the estimate exact. After 10 s with 250000 of 1000000 bytes done the
    // rate is 25000 B/s and the total 40 s. After 20 s with 500000 done the rate is the same,
    // leaving 20 s and showing 25.0 KB/s.
    estimator.SetClock([&] { return now; });
    mail->TotalBytes = 1000000;
    mail->BytesDone = 250000;
    estimator.SetEnabled(true);

    now += 10 * kSecond;
    estimator.Tick();
    EXPECT_NEAR(resources->EstimatedTotal / kSecond, 40, 1e-6);
    now += 10 * kSecond;
    mail->BytesDone = 500000;
    estimator.Tick();

    EXPECT_EQ(window.StatusPanel(spRemaining), "00:00:20");
    // Either decimal separator is accepted because the display follows the machine's locale.
    EXPECT_TRUE(std::regex_match(window.StatusPanel(spRate), std::regex("25[.,]0")))
        << window.StatusPanel(spRate);
    // Disabling stops the estimator's timer before the test's clock lambda, which captures `now`,
    // goes out of scope.
    estimator.SetEnabled(false);
}

TEST_F(ResourcesTest, WithoutPhoneBookEntriesAutoDialIsSwitchedOff)
{
    // With no phone-book entries the controller turns AutoDial off in both the settings and the
    // window, and has no names to list.
    Start(DialUpProgram(), DialUpSet(), [](TFakeDialUp& fake) { fake.scriptEntries.clear(); });
    EXPECT_FALSE(state.Prog.AutoDial);
    EXPECT_FALSE(window.AutoDial);
    EXPECT_FALSE(resources->UseDialUp);
    EXPECT_TRUE(resources->EntryNames.empty());
}

// Without a set file the set is a new one: with nothing to dial it is a LAN set, so that a
// mail session is not taken for a lost dial-up connection half a second after it opened.
TEST_F(ResourcesTest, ANewSetIsALanSetWhenThereIsNothingToDial)
{
    const struct {
        const char* name;
        bool entries;
        bool setFile;
        bool lan;
    } cases[] = {{"no entries, no set file", false, false, true},
                 {"no entries, a dial-up set file", false, true, false},
                 {"entries, no set file", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(DialUpProgram(), DialUpSet(), [&c](TFakeDialUp& fake) {
            if (!c.entries)
                fake.scriptEntries.clear();
            // The file is removed inside the script, after Start has written it and before the
            // controller reads it.
            if (!c.setFile)
                std::filesystem::remove(ConnectionSetPath("Test"));
        });
        EXPECT_EQ(state.Client.LANClient, c.lan);
        EXPECT_EQ(window.DialControlsEnabled, !c.lan);
    }
}

// Asking the dial-up service costs a program run each time: the detector asks only where a
// dial-up connection can come or go, and the online watch never asks on its own.
TEST_F(ResourcesTest, TheDialUpServiceIsAskedOnlyWhileItCanMatter)
{
    const struct {
        const char* name;
        bool lan;
        bool entries;
        bool asked;
    } cases[] = {{"LAN set", true, true, false},
                 {"dial-up set without entries", false, false, false},
                 {"dial-up set with entries", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(DialUpProgram(), c.lan ? LanSet() : DialUpSet(), [&c](TFakeDialUp& fake) {
            if (!c.entries)
                fake.scriptEntries.clear();
        });
        // ListingCount counts queries to the fake, and 700 ms of pumping gives the detector time
        // to ask if it is going to.
        const int before = dialUp->ListingCount();
        PumpEventsFor(700);
        EXPECT_EQ(dialUp->ListingCount() > before, c.asked);
    }
}

TEST_F(ResourcesTest, TheOnlineWatchGoesByTheDetectorsAnswers)
{
    Start(DialUpProgram(), DialUpSet());
    DialUntilOnline();
    const int before = dialUp->ListingCount();
    // Three ticks of the online watch make no new query, yet the header still shows the counters.
    for (int tick = 0; tick < 3; ++tick)
        resources->TimerOnlineTimer();
    EXPECT_EQ(dialUp->ListingCount(), before);
    EXPECT_EQ(window.Header[3], "2 KB »");
    EXPECT_TRUE(resources->Online);

    // The line drops: the watch notices at its first tick after the detector's next answer.
    dialUp->DropConnection("fake:Provider");
    // Right after the drop the watch still reports online because the detector has not answered
    // since.
    resources->TimerOnlineTimer();
    EXPECT_TRUE(resources->Online);
    ASSERT_TRUE(PumpUntil([this] { return !resources->Online; }));
}

}  // namespace

// On a LAN set, Hang-up and Stop end an open POP3 session: an idle one says QUIT, one inside
// a running step is cancelled without QUIT (QUIT in the middle of an answer would commit its
// deletions out of step) and the step is told to stop.
TEST_F(ResourcesTest, OnALanSetHangUpAndStopEndAnOpenSession)
{
    struct Case {
        const char* name;
        bool stop;
        bool busy;
        bool quits;
    } const cases[] = {
        {"hang-up, idle", false, false, true},
        {"stop, idle", true, false, true},
        {"stop, step running", true, true, false},
        {"hang-up, step running", false, true, false},
    };
    // Started once: each case only points the shared POP3 client at a new scripted server.
    Start(DialUpProgram(), LanSet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nettest::FakeServer server;
        server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n");
        server.Expect("STAT").Send("+OK 0 0\r\n");
        // An idle session must end with QUIT, while a busy one must be closed without it, which
        // ExpectClosed checks.
        if (c.quits)
            server.Expect("QUIT").Send("+OK bye\r\n");
        else
            server.ExpectClosed();
        server.Start();
        mail->POPClient.SetHost("127.0.0.1");
        mail->POPClient.SetPort(server.Port());
        mail->POPClient.SetUserName("tester");
        mail->POPClient.SetPassword("secret");
        mail->POPClient.SetTimeOut(10);
        mail->POPClient.Login();
        window.DisplayStates.clear();
        // Busy is set by hand to stand for a running step. StopRequested then shows whether the
        // step was told to stop.
        resources->Busy = c.busy;
        resources->StopRequested = false;

        if (c.stop)
            resources->ActionStop();
        else
            resources->ActionDisconnect();

        EXPECT_FALSE(mail->POPClient.Connected());
        EXPECT_EQ(resources->StopRequested, c.busy);
        EXPECT_EQ(window.DisplayStates.back(), cdCancelled);
        EXPECT_TRUE(dialogs.Calls().empty());
        ASSERT_TRUE(server.Wait());
        EXPECT_EQ(std::vector<std::string>{}, server.Errors());
        EXPECT_EQ("", server.Unread());
        // Busy is reset so the next case starts idle.
        resources->Busy = false;
    }
}

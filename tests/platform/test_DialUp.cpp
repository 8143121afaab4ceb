// The dial-up interface through its scripted back end, and the online detector watching it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/FakeDialUp.h"
#include "platform/OnLineDetect.h"

namespace {
// Fixture around a scripted TFakeDialUp with two entries and a canned connection with addresses,
// speed and byte counters. Every callback appends one line of text to events, so tests compare the
// exact sequence of notifications.
class FakeDialUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialUp.scriptEntries = {"Provider A", "Provider B"};
        dialUp.dialConnection.clientIP = "10.64.0.7";
        dialUp.dialConnection.serverIP = "10.64.0.1";
        dialUp.dialConnection.speed = 56000;
        // Counters are given as transmitted then received, as BytesXmit 1024 and BytesRecv 4096
        // later show.
        dialUp.dialConnection.counters = TDialUp::TCounters{1024, 4096};
        dialUp.OnDialing = [this](TDialUp& d) { events.push_back("dialing " + d.Entry()); };
        dialUp.OnAsyncEvent = [this](TDialUp&, int state, int error, const std::string& text) {
            events.push_back("async " + std::to_string(state) + " " + std::to_string(error) + " " + text);
        };
        dialUp.OnError = [this](TDialUp&, int code, const std::string& text) {
            events.push_back("error " + std::to_string(code) + " " + text);
        };
        dialUp.OnNotConnected = [this](TDialUp&, int code, const std::string& text) {
            events.push_back("not connected " + std::to_string(code) + " " + text);
        };
        dialUp.OnActiveConnection = [this](TDialUp&, const TRasHandle& handle, int status,
                                           const std::string& statusText, const std::string& entry,
                                           const std::string& type, const std::string& device) {
            events.push_back("active " + handle + " " + std::to_string(status) + " " + statusText + " " + entry +
                             " / " + type + " / " + device);
        };
        dialUp.OnEntryGet = [this](TDialUp&, const std::string& name) { events.push_back("entry " + name); };
    }

    // Each Poll delivers one scripted state, and Dialling reports whether any remain, so this runs
    // the script to its end.
    void PollAll()
    {
        while (dialUp.Dialling())
            dialUp.Poll();
    }

    TFakeDialUp dialUp;
    std::vector<std::string> events;
};

TEST(RasStateText, NamesTheStatesTheProgramShows)
{
    EXPECT_EQ(RasStateText(0), "Opening port");
    EXPECT_EQ(RasStateText(14), "Authenticated");
    EXPECT_EQ(RasStateText(15), "Preparing for callback");
    EXPECT_EQ(RasStateText(8192), "Connected");
    EXPECT_EQ(RasStateText(8193), "Disconnected");
    // Codes without a name, such as 16 or negative ones, give an empty text.
    EXPECT_EQ(RasStateText(16), "");
    EXPECT_EQ(RasStateText(-1), "");
}

TEST_F(FakeDialUpTest, EntriesAreReadAndAnnouncedOneByOne)
{
    // GetEntries raises OnEntryGet once per entry, in script order.
    dialUp.GetEntries();
    EXPECT_EQ(dialUp.Entries(), (std::vector<std::string>{"Provider A", "Provider B"}));
    EXPECT_EQ(events, (std::vector<std::string>{"entry Provider A", "entry Provider B"}));
}

TEST_F(FakeDialUpTest, ADialDeliversItsStatesOnePerPollAndEndsConnected)
{
    // Step 5 is a raw code. Each state's text comes from RasStateText because the script gives
    // none.
    dialUp.dialSteps = {{rasOpenPort, 0, ""}, {5, 0, ""}, {rasAuthenticated, 0, ""}, {rasConnected, 0, ""}};
    dialUp.SetEntry("Provider B");
    // Dial returns 0 once started, and only OnDialing fires during the call. All states arrive
    // later through Poll.
    ASSERT_EQ(dialUp.Dial(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"dialing Provider B"}));
    EXPECT_FALSE(dialUp.IsConnected());
    PollAll();
    EXPECT_EQ(events, (std::vector<std::string>{"dialing Provider B", "async 0 0 Opening port",
                                                "async 5 0 Authenticating", "async 14 0 Authenticated",
                                                "async 8192 0 Connected"}));
    EXPECT_TRUE(dialUp.IsConnected());
    // A fake connection's handle is "fake:" plus the entry name.
    EXPECT_EQ(dialUp.Handle(), "fake:Provider B");

    events.clear();
    // GetConnections reports each active connection through OnActiveConnection.
    dialUp.GetConnections();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "active fake:Provider B 8192 Connected Provider B / modem / Fake modem"}));
    // Address, speed and counter queries return the canned values once connected.
    ASSERT_TRUE(dialUp.GetConnectionIPs());
    EXPECT_EQ(dialUp.ClientIP(), "10.64.0.7");
    EXPECT_EQ(dialUp.ServerIP(), "10.64.0.1");
    EXPECT_EQ(dialUp.ConnectionSpeed(), 56000u);
    ASSERT_TRUE(dialUp.GetStatistics());
    EXPECT_EQ(dialUp.BytesXmit(), 1024u);
    EXPECT_EQ(dialUp.BytesRecv(), 4096u);
}

TEST_F(FakeDialUpTest, AnEntryWithoutDialDataIsAnErrorBeforeAnythingIsDialled)
{
    dialUp.SetEntry("Unknown");
    // Even an unknown entry raises OnDialing first. Then OnError reports 623, Dial returns the
    // error and nothing is left dialling.
    EXPECT_EQ(dialUp.Dial(), rasErrorEntryNotFound);
    EXPECT_EQ(events, (std::vector<std::string>{"dialing Unknown", "error 623 GetEntryDialParams failed"}));
    EXPECT_FALSE(dialUp.Dialling());
}

TEST_F(FakeDialUpTest, ADialThatCannotStartReturnsItsCodeAndDeliversNoStates)
{
    dialUp.SetEntry("Provider A");
    // A nonzero startResult is returned from Dial, and the queued step is never delivered, even
    // after a Poll.
    dialUp.startResult = 633;
    dialUp.dialSteps = {{rasOpenPort, 0, ""}};
    EXPECT_EQ(dialUp.Dial(), 633);
    dialUp.Poll();
    EXPECT_EQ(events, (std::vector<std::string>{"dialing Provider A"}));
}

TEST_F(FakeDialUpTest, AFailingDialReportsTheErrorAndLeavesNoConnection)
{
    dialUp.SetEntry("Provider A");
    // The dial ends with Disconnected carrying error 678 and its text. The async event passes
    // both, and no handle is kept.
    dialUp.dialSteps = {{rasOpenPort, 0, ""}, {rasDisconnected, 678, "The remote computer did not respond."}};
    ASSERT_EQ(dialUp.Dial(), 0);
    PollAll();
    EXPECT_EQ(events.back(), "async 8193 678 The remote computer did not respond.");
    EXPECT_FALSE(dialUp.IsConnected());
    EXPECT_TRUE(dialUp.Handle().empty());
}

TEST_F(FakeDialUpTest, HangUpEndsTheOwnConnectionThenReportsNotConnected)
{
    dialUp.SetEntry("Provider A");
    dialUp.dialSteps = {{rasConnected, 0, ""}};
    // A foreign connection with an address but no counters.
    dialUp.AddConnection({"other", "Other program", "vpn", "tun0", "192.168.7.2", "", 0, std::nullopt});
    dialUp.Dial();
    PollAll();
    // The own connection plus the foreign one.
    ASSERT_EQ(dialUp.CountActiveConnections(), 2);
    events.clear();
    // HangUp ends only the own connection and reports it through OnNotConnected with code 0.
    dialUp.HangUp();
    EXPECT_EQ(events, (std::vector<std::string>{"not connected 0 Disconnected"}));
    EXPECT_EQ(dialUp.CountActiveConnections(), 1);
    EXPECT_TRUE(dialUp.Handle().empty());
    // The own handle is gone, so hanging it up again fails. The foreign one can still be ended by
    // its handle.
    EXPECT_FALSE(dialUp.HangUpConnection("fake:Provider A"));
    EXPECT_TRUE(dialUp.HangUpConnection("other"));
    EXPECT_FALSE(dialUp.IsConnected());
}

TEST_F(FakeDialUpTest, HangUpDuringADialStopsTheRemainingStates)
{
    dialUp.SetEntry("Provider A");
    dialUp.dialSteps = {{rasOpenPort, 0, ""}, {rasConnected, 0, ""}};
    dialUp.Dial();
    // One Poll delivers rasOpenPort. HangUp then drops the pending rasConnected, so the next Poll
    // adds nothing and the last event stays the hang-up notice.
    dialUp.Poll();
    dialUp.HangUp();
    dialUp.Poll();
    EXPECT_EQ(events.back(), "not connected 0 Disconnected");
    EXPECT_FALSE(dialUp.IsConnected());
}

TEST_F(FakeDialUpTest, ThePasswordIsThatOfTheEntryToDial)
{
    dialUp.passwords["Provider A"] = "s3cret";
    dialUp.SetEntry("Provider A");
    EXPECT_EQ(dialUp.GetPassword(), "s3cret");
    dialUp.SetEntry("Provider B");
    // An entry with no stored password gives nullopt rather than an empty string.
    EXPECT_EQ(dialUp.GetPassword(), std::nullopt);
}

TEST_F(FakeDialUpTest, AConnectionFoundAtStartMustHaveAnIPAddress)
{
    dialUp.AddConnection({"noip", "Waiting", "modem", "ppp0", "", "", 0, std::nullopt});
    // A connection without addresses is not adopted, so Handle stays empty and GetStatistics
    // fails.
    EXPECT_FALSE(dialUp.GetActiveConnection());
    EXPECT_TRUE(dialUp.Handle().empty());
    EXPECT_FALSE(dialUp.GetStatistics());
    dialUp.AddConnection({"ext", "Other program", "modem", "ppp1", "10.1.1.2", "10.1.1.1", 0, std::nullopt});
    EXPECT_TRUE(dialUp.GetActiveConnection());
    EXPECT_EQ(dialUp.Handle(), "ext");
    // The second connection has addresses and is adopted, but it has no counters.
    EXPECT_FALSE(dialUp.GetStatistics());  // this device has no counters
}

TEST(OnLineDetect, RaisesOnChangeOnlyWhenTheNumberOfConnectionsChanges)
{
    TFakeDialUp dialUp;
    TOnLineDetect detect(dialUp);
    int changes = 0;
    detect.OnChange = [&](TOnLineDetect&) { ++changes; };
    // The default interval is 250, in the unit SetInterval takes.
    EXPECT_EQ(detect.Interval(), 250u);

    struct Step {
        const char* what;
        std::function<void()> act;
        int changes;
        bool online;
    } steps[] = {
        {"nothing active", [] {}, 0, false},
        {"a connection comes up", [&] { dialUp.AddConnection({"a", "A", "modem", "ppp0", "", "", 0, {}}); }, 1, true},
        {"no change", [] {}, 1, true},
        {"a second one", [&] { dialUp.AddConnection({"b", "B", "vpn", "tun0", "", "", 0, {}}); }, 2, true},
        {"one drops", [&] { dialUp.DropConnection("a"); }, 3, true},
        {"the last drops", [&] { dialUp.DropConnection("b"); }, 4, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Poll is called directly here, not from a timer, once after each step.
        detect.Poll();
        // Only a change in the count raises OnChange. Going from two to one raises it while the
        // detector stays online.
        EXPECT_EQ(changes, step.changes);
        EXPECT_EQ(detect.Online(), step.online);
    }
}

TEST(OnLineDetect, LooksFromTheTimersOnlyWhileEnabled)
{
    TFakeDialUp dialUp;
    TOnLineDetect detect(dialUp);
    // An interval of 1 with a 5 ms sleep makes the timer due before DispatchTimers runs it on this
    // thread.
    detect.SetInterval(1);
    dialUp.AddConnection({"a", "A", "modem", "ppp0", "", "", 0, {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchTimers();
    // Until SetEnabled(true), due timers do not look, even with a connection present.
    EXPECT_FALSE(detect.Online());
    detect.SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchTimers();
    EXPECT_TRUE(detect.Online());
}
// A service whose looks answer only when the test lets them, with the count it had when the
// look began.
class SlowLooks : public TFakeDialUp {
public:
    // The count is captured only when no look is running, so repeated starts keep the count from
    // the first start. The answer then reflects the moment the look began.
    void StartLook() override
    {
        if (!running_)
            begunWith_ = CountActiveConnections();
        running_ = true;
    }
    // Gives nothing until Answer was called during a running look. It then ends the look and uses
    // up the answer, so each Answer releases exactly one result.
    std::optional<TLook> TakeLook() override
    {
        if (!running_ || !answer_)
            return std::nullopt;
        running_ = false;
        answer_ = false;
        return TLook{begunWith_, ""};
    }
    void Answer() { answer_ = true; }

private:
    bool running_ = false;
    bool answer_ = false;
    int begunWith_ = 0;
};

TEST(OnLineDetect, ALookThatBeganBeforeARenewIsNotTaken)
{
    SlowLooks dialUp;
    TOnLineDetect detect(dialUp);
    // The first Poll starts a look that sees zero connections.
    detect.Poll();  // begins with nothing active
    dialUp.AddConnection({"a", "A", "modem", "ppp0", "", "", 0, {}});
    // Renew makes any look begun before it stale.
    detect.Renew();
    dialUp.Answer();
    // The answer, a count of 0, belongs to the stale look. It is dropped without touching Fresh or
    // Online, and this Poll starts a new look that captures one connection.
    detect.Poll();  // the old look's answer is dropped, a new one begins
    EXPECT_FALSE(detect.Fresh());
    EXPECT_FALSE(detect.Online());
    dialUp.Answer();
    detect.Poll();
    // The new look's answer of one connection makes the detector fresh and online.
    EXPECT_TRUE(detect.Fresh());
    EXPECT_TRUE(detect.Online());
}

}  // namespace

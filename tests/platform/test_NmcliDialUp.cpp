// The NetworkManager back end against a stand-in nmcli: a shell script first on the PATH that
// logs its arguments one per bracket pair and answers from files the test writes
// (<key>.out, <key>.err, <key>.rc, <key>.sleep).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "mime/msExceptions.h"
#include "platform/NmcliDialUp.h"
#include "platform/OnLineDetect.h"

namespace fs = std::filesystem;

namespace {
// The script logs every argument as [arg] on one line of argv.log, then picks a key from the
// arguments. The order matters: the secrets query and the uuid query also contain "connection
// show", so they are tested before it. For that key the script may sleep, print <key>.out and
// <key>.err, and exit with <key>.rc or 0.
const char* const fakeNmcli = R"SH(#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do printf '[%s]' "$a" >> "$dir/argv.log"; done
printf '\n' >> "$dir/argv.log"
case "$*" in
  *--show-secrets*) key=secrets ;;
  *"connection show --active"*) key=active ;;
  *"connection show uuid"*) key=ips ;;
  *"connection show"*) key=entries ;;
  *"connection up"*) key=up ;;
  *"connection down"*) key=down ;;
  *) key=other ;;
esac
[ -f "$dir/$key.sleep" ] && sleep "$(cat "$dir/$key.sleep")"
[ -f "$dir/$key.out" ] && cat "$dir/$key.out"
[ -f "$dir/$key.err" ] && cat "$dir/$key.err" >&2
[ -f "$dir/$key.rc" ] && exit "$(cat "$dir/$key.rc")"
exit 0
)SH";

// A profile name holding quotes, a semicolon, $(...), & and an escaped colon. If any step passed
// it through a shell, a file named pwned would appear.
const char* const awkwardName = "My \"ISP\"; touch pwned $(id) 'x' & :colon";

// Each test runs in a fresh folder under /tmp, with the script installed as nmcli and put first on
// the PATH. Default answers are five profiles, two active connections, one address query, and
// ppp0's counters and speed under sys.
class NmcliDialUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so pattern then holds the new folder's name.
        char pattern[] = "/tmp/brisko-nmcli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        Write("nmcli", fakeNmcli);
        // owner_all makes the script executable; without it the PATH lookup could not run it.
        fs::permissions(dir / "nmcli", fs::perms::owner_all);
        oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        // Terse output escapes ':' and '\' with a backslash. The entries test shows that the gsm,
        // pppoe and vpn profiles are listed as entries, while ethernet and loopback are not.
        Write("entries.out",
              "Wired connection 1:802-3-ethernet\n"
              "Mobile\\: Home:gsm\n"
              "My \"ISP\"; touch pwned $(id) 'x' & \\:colon:pppoe\n"
              "Back\\\\slash VPN:vpn\n"
              "lo:loopback\n");
        // Each line gives name, uuid, type and device; only the second connection runs over ppp0.
        Write("active.out",
              "Wired connection 1:1111:802-3-ethernet:eth0\n"
              "Mobile\\: Home:2222:gsm:ppp0\n");
        Write("ips.out", "IP4.ADDRESS[1]:10.64.12.7/32\nIP4.GATEWAY:10.64.0.1\n");
        // TNmcliDialUp is built with dir/sys and reads ppp0's speed and byte counters from the
        // files made here, not from nmcli.
        fs::create_directories(dir / "sys/ppp0/statistics");
        Write("sys/ppp0/statistics/tx_bytes", "12345\n");
        Write("sys/ppp0/statistics/rx_bytes", "987654321\n");
        Write("sys/ppp0/speed", "100\n");
    }
    void TearDown() override
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::vector<std::string> Calls()
    {
        std::ifstream in(dir / "argv.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Turns each callback into a line in events, so tests can compare the order, codes and texts
    // of what the dial reported.
    void Record(TDialUp& dialUp)
    {
        dialUp.OnDialing = [this](TDialUp&) { events.push_back("dialing"); };
        dialUp.OnAsyncEvent = [this](TDialUp&, int state, int error, const std::string& text) {
            events.push_back("async " + std::to_string(state) + " " + std::to_string(error) + " " + text);
        };
        dialUp.OnError = [this](TDialUp&, int code, const std::string& text) {
            events.push_back("error " + std::to_string(code) + " " + text);
        };
        dialUp.OnNotConnected = [this](TDialUp&, int code, const std::string& text) {
            events.push_back("not connected " + std::to_string(code) + " " + text);
        };
    }
    // Polls the dial until its last state has arrived (the stand-in answers at once).
    void FinishDial(TDialUp& dialUp)
    {
        // Stops at the first event starting with "async 8192" (the one sent with Connected) or
        // with "error", or after 500 rounds of 10 ms, about five seconds. Poll is called between
        // the sleeps so the dial's progress reaches the callbacks.
        for (int i = 0; i < 500 && (events.empty() || (events.back().rfind("async 8192", 0) != 0 &&
                                                        events.back().rfind("error", 0) != 0)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            dialUp.Poll();
        }
    }

    fs::path dir;
    std::string oldPath;
    std::vector<std::string> events;
};

TEST(SplitTerseLine, UndoesTheEscapesOfColonAndBackslash)
{
    // A backslash keeps the next character, so "\:" is a colon inside a field and "\\" is one
    // backslash. A lone trailing backslash stays as it is, and an empty line is one empty field.
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a:b", {"a", "b"}},
        {"a\\:b:c", {"a:b", "c"}},
        {"a\\\\:b", {"a\\", "b"}},
        {"::", {"", "", ""}},
        {"", {""}},
        {"end\\", {"end\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitTerseLine(c.line), c.fields);
    }
}

TEST_F(NmcliDialUpTest, TheFactoryPicksNmcliWhenItIsOnThePath)
{
    EXPECT_TRUE(NmcliOnPath());
    // With the script on the PATH the factory gives a TNmcliDialUp. With no nmcli, what it returns
    // lists no entries and is not connected.
    EXPECT_NE(dynamic_cast<TNmcliDialUp*>(CreateDialUp().get()), nullptr);
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(NmcliOnPath());
    std::unique_ptr<TDialUp> none = CreateDialUp();
    none->GetEntries();
    EXPECT_TRUE(none->Entries().empty());
    EXPECT_FALSE(none->IsConnected());
}

TEST_F(NmcliDialUpTest, EntriesAreTheDialUpProfilesWithTheirNamesUnescaped)
{
    TNmcliDialUp dialUp(dir / "sys");
    dialUp.GetEntries();
    EXPECT_EQ(dialUp.Entries(), (std::vector<std::string>{"Mobile: Home", awkwardName, "Back\\slash VPN"}));
    // Listing entries takes one call, asking for terse NAME,TYPE fields of every profile.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"[-t][-f][NAME,TYPE][connection][show]"}));
}

TEST_F(NmcliDialUpTest, AFailingQueryRaisesNmclisMessageAndAStoppedServiceListsNothing)
{
    TNmcliDialUp dialUp(dir / "sys");
    // Exit code 1 makes GetEntries throw EmsError carrying nmcli's standard error without its line
    // end. Exit code 8 with its own text gives an empty list instead.
    Write("entries.rc", "1");
    Write("entries.err", "Error: something went wrong.\n");
    try {
        dialUp.GetEntries();
        FAIL() << "no error raised";
    } catch (const EmsError& error) {
        EXPECT_EQ(error.Message(), "Error: something went wrong.");
    }
    Write("entries.rc", "8");
    Write("entries.err", "Error: NetworkManager is not running.\n");
    dialUp.GetEntries();
    EXPECT_TRUE(dialUp.Entries().empty());
}

TEST_F(NmcliDialUpTest, AnAwkwardNameIsDialledAsOneArgumentWithoutAShell)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    // This active answer names the awkward profile with uuid 3333, which must become the Handle
    // once the dial ends.
    Write("active.out", "My \"ISP\"; touch pwned $(id) 'x' & \\:colon:3333:pppoe:ppp0\n");
    dialUp.SetEntry(awkwardName);
    ASSERT_EQ(dialUp.Dial(), 0);
    FinishDial(dialUp);
    // After dialing, four async events arrive, each with a state, error 0 and a text, ending with
    // Connected.
    EXPECT_EQ(events, (std::vector<std::string>{"dialing", "async 0 0 Opening port", "async 2 0 Connecting device",
                                                "async 14 0 Authenticated", "async 8192 0 Connected"}));
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    // calls[0] is the query made before dialing. The second call must be connection up id with the
    // whole name as one bracketed argument, byte for byte.
    EXPECT_EQ(calls[1], std::string("[connection][up][id][") + awkwardName + "]");
    // No pwned file in the working folder or in the test folder shows the name never reached a
    // shell.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_EQ(dialUp.Handle(), "3333");
}

TEST_F(NmcliDialUpTest, AFailedActivationBecomesAnErrorWithNmclisTextAndCode)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    // nmcli exits with 4, so the last state arrives with error 4 and nmcli's text. OnError follows
    // with the same code and text, and no handle is kept.
    Write("up.rc", "4");
    Write("up.err", "Error: Connection activation failed: No modem found.\n");
    dialUp.SetEntry("Mobile: Home");
    ASSERT_EQ(dialUp.Dial(), 0);
    FinishDial(dialUp);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "async 8193 4 Error: Connection activation failed: No modem found.");
    EXPECT_EQ(events.back(), "error 4 Error: Connection activation failed: No modem found.");
    EXPECT_TRUE(dialUp.Handle().empty());
}

TEST_F(NmcliDialUpTest, AnUnknownEntryIsNotDialled)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    // Dial refuses this ethernet profile with rasErrorEntryNotFound and never runs connection up;
    // the profile listing is the only nmcli call.
    dialUp.SetEntry("Wired connection 1");  // a profile, but not one that dials
    EXPECT_EQ(dialUp.Dial(), rasErrorEntryNotFound);
    EXPECT_EQ(events, (std::vector<std::string>{"dialing", "error 623 GetEntryDialParams failed"}));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(NmcliDialUpTest, HangUpTakesTheDialledEntryDown)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    dialUp.SetEntry("Mobile: Home");
    ASSERT_EQ(dialUp.Dial(), 0);
    FinishDial(dialUp);
    // Clears the dial's own events so that only those caused by HangUp are compared.
    events.clear();
    dialUp.HangUp();
    EXPECT_EQ(Calls().back(), "[connection][down][id][Mobile: Home]");
    EXPECT_EQ(events, (std::vector<std::string>{"not connected 0 Disconnected"}));
    EXPECT_TRUE(dialUp.Handle().empty());
}

TEST_F(NmcliDialUpTest, HangUpDuringADialStopsItAndAFailedDownIsReported)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    // connection up sleeps 30 seconds, so HangUp comes mid-dial and must return within 10 seconds.
    // The failing down reports its code 1 and text through OnNotConnected, and a later Poll must
    // not add a dial event after it.
    Write("up.sleep", "30");
    Write("down.rc", "1");
    Write("down.err", "Error: not allowed.\n");
    dialUp.SetEntry("Mobile: Home");
    ASSERT_EQ(dialUp.Dial(), 0);
    const auto started = std::chrono::steady_clock::now();
    dialUp.HangUp();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(events.back(), "not connected 1 Error: not allowed.");
    dialUp.Poll();
    EXPECT_EQ(events.back(), "not connected 1 Error: not allowed.");
}

TEST_F(NmcliDialUpTest, HangingUpAGivenConnectionUsesItsUuid)
{
    TNmcliDialUp dialUp(dir / "sys");
    // A given connection is taken down by uuid rather than by name; exit code 10 makes the call
    // return false.
    EXPECT_TRUE(dialUp.HangUpConnection("2222"));
    EXPECT_EQ(Calls().back(), "[connection][down][uuid][2222]");
    Write("down.rc", "10");
    EXPECT_FALSE(dialUp.HangUpConnection("2222"));
}

TEST_F(NmcliDialUpTest, ActiveConnectionsAddressesSpeedAndCounters)
{
    TNmcliDialUp dialUp(dir / "sys");
    std::vector<std::string> active;
    dialUp.OnActiveConnection = [&](TDialUp&, const TRasHandle& handle, int status, const std::string&,
                                    const std::string& entry, const std::string& type, const std::string& device) {
        active.push_back(handle + " " + std::to_string(status) + " " + entry + " / " + type + " / " + device);
    };
    // Of the two active connections, only the gsm one is counted. GetActiveConnection takes its
    // uuid 2222 as Handle, and OnActiveConnection reports it with status 8192, its entry, type and
    // device.
    EXPECT_EQ(dialUp.CountActiveConnections(), 1);  // the wired one is no dial-up
    ASSERT_TRUE(dialUp.GetActiveConnection());
    EXPECT_EQ(dialUp.Handle(), "2222");
    dialUp.GetConnections();
    EXPECT_EQ(active, (std::vector<std::string>{"2222 8192 Mobile: Home / gsm / ppp0"}));
    ASSERT_TRUE(dialUp.GetConnectionIPs());
    EXPECT_EQ(dialUp.ClientIP(), "10.64.12.7");
    EXPECT_EQ(dialUp.ServerIP(), "10.64.0.1");
    EXPECT_EQ(Calls().back(), "[-t][-f][IP4.ADDRESS,IP4.GATEWAY][connection][show][uuid][2222]");
    // The speed file holds 100 and is reported as 100000000, a million times the file's figure;
    // the counters come from tx_bytes and rx_bytes.
    EXPECT_EQ(dialUp.ConnectionSpeed(), 100000000u);
    ASSERT_TRUE(dialUp.GetStatistics());
    EXPECT_EQ(dialUp.BytesXmit(), 12345u);
    EXPECT_EQ(dialUp.BytesRecv(), 987654321u);
}

TEST_F(NmcliDialUpTest, MissingOrHostileDeviceDataGivesNoFigures)
{
    // In each case the connection itself is still found. A missing device folder, a device name of
    // ".." or one with a slash, a negative or oversized speed, and a counter that is empty or not
    // a number must each give speed 0 and no statistics.
    struct Case {
        const char* what;
        const char* active;
        const char* speed;
        const char* tx;
    } cases[] = {
        {"no device folder", "Mobile:2222:gsm:ppp9\n", "100\n", "1\n"},
        {"device name leaving the folder", "Mobile:2222:gsm:..\n", "100\n", "1\n"},
        {"device name with a slash", "Mobile:2222:gsm:ppp0/../ppp0\n", "100\n", "1\n"},
        {"speed unknown, counter not a number", "Mobile:2222:gsm:ppp0\n", "-1\n", "lots\n"},
        {"speed too large, counter empty", "Mobile:2222:gsm:ppp0\n", "99999999999999999999\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("active.out", c.active);
        Write("sys/ppp0/speed", c.speed);
        Write("sys/ppp0/statistics/tx_bytes", c.tx);
        TNmcliDialUp dialUp(dir / "sys");
        ASSERT_TRUE(dialUp.GetActiveConnection());
        EXPECT_EQ(dialUp.ConnectionSpeed(), 0u);
        EXPECT_FALSE(dialUp.GetStatistics());
    }
}

TEST_F(NmcliDialUpTest, AConnectionWithoutAnAddressIsNotTakenAtStart)
{
    // Without an IP4.ADDRESS the active gsm connection is not taken, and Handle stays empty.
    Write("ips.out", "IP4.GATEWAY:\n");
    TNmcliDialUp dialUp(dir / "sys");
    EXPECT_FALSE(dialUp.GetActiveConnection());
    EXPECT_TRUE(dialUp.Handle().empty());
}

TEST_F(NmcliDialUpTest, ThePasswordIsTheStoredSecretOfTheEntry)
{
    TNmcliDialUp dialUp(dir / "sys");
    dialUp.SetEntry(awkwardName);
    // GetPassword asks with --show-secrets for the entry's id and unescapes the gsm.password
    // field, so "pa\:ss\\word" becomes "pa:ss\word". An empty password, or exit code 10, gives
    // std::nullopt.
    Write("secrets.out", "connection.id:x\ngsm.username:me\ngsm.password:pa\\:ss\\\\word\n");
    EXPECT_EQ(dialUp.GetPassword(), "pa:ss\\word");
    EXPECT_EQ(Calls().back(), std::string("[--show-secrets][-t][connection][show][id][") + awkwardName + "]");
    Write("secrets.out", "connection.id:x\ngsm.password:\n");
    EXPECT_EQ(dialUp.GetPassword(), std::nullopt);
    Write("secrets.rc", "10");
    EXPECT_EQ(dialUp.GetPassword(), std::nullopt);
}

TEST_F(NmcliDialUpTest, TheDialProgressArrivesFromTheTimersOfTheWaitLoops)
{
    TNmcliDialUp dialUp(dir / "sys");
    Record(dialUp);
    dialUp.SetEntry("Mobile: Home");
    ASSERT_EQ(dialUp.Dial(), 0);
    // Here only DispatchTimers, not Poll, may drive the dial, and it must reach Connected within
    // about five seconds.
    for (int i = 0; i < 500 && events.back() != "async 8192 0 Connected"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        DispatchTimers();
    }
    EXPECT_EQ(events.back(), "async 8192 0 Connected");
    EXPECT_EQ(dialUp.Handle(), "2222");
}
// The detector looks several times a second: nmcli runs beside the caller, which never waits
// for it, and the online watch's counters come without asking nmcli again.
TEST_F(NmcliDialUpTest, TheOnlineDetectorNeverWaitsForNmcli)
{
    // Each active query sleeps one second, yet two polls must return in under 500 ms, still
    // offline and not Fresh. Later polls must pick up the answer with one change and one nmcli
    // call in all.
    Write("active.sleep", "1");
    TNmcliDialUp dialUp(dir / "sys");
    TOnLineDetect detect(dialUp);
    int changes = 0;
    detect.OnChange = [&](TOnLineDetect&) { ++changes; };

    const auto start = std::chrono::steady_clock::now();
    detect.Poll();
    detect.Poll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(detect.Online());
    EXPECT_FALSE(detect.Fresh());
    for (int i = 0; i < 500 && !detect.Online(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        detect.Poll();
    }
    EXPECT_TRUE(detect.Online());
    EXPECT_TRUE(detect.Fresh());
    EXPECT_EQ(changes, 1);
    // One look at a time, however often the detector is polled meanwhile.
    EXPECT_EQ(Calls().size(), 1u);

    // After one GetActiveConnection, three GetStatistics calls must read the counters from sys
    // without another nmcli call.
    ASSERT_TRUE(dialUp.GetActiveConnection());
    const std::size_t calls = Calls().size();
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_TRUE(dialUp.GetStatistics());
    EXPECT_EQ(dialUp.BytesRecv(), 987654321u);
    EXPECT_EQ(Calls().size(), calls);
}

// A failing look is told once, with nmcli's text, and changes nothing it did not see.
TEST_F(NmcliDialUpTest, AFailingLookIsToldOnceAndKeepsTheLastAnswer)
{
    TNmcliDialUp dialUp(dir / "sys");
    TOnLineDetect detect(dialUp);
    std::vector<std::string> errors;
    detect.OnError = [&](TOnLineDetect& sender) { errors.push_back(sender.LastError()); };
    // Polls until a new nmcli call has been logged and the detector is Fresh, then polls for half
    // a second more so that any repeat of the error would show.
    const auto answer = [&] {
        const std::size_t before = Calls().size();
        for (int i = 0; i < 500 && (Calls().size() == before || !detect.Fresh()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            detect.Poll();
        }
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            detect.Poll();
        }
    };
    answer();
    ASSERT_TRUE(detect.Online());
    // From here on every active query fails. Two more rounds must report the text exactly once and
    // keep Online true from the last good answer.
    Write("active.err", "Error: NetworkManager is confused.\n");
    Write("active.rc", "1");
    answer();
    answer();
    EXPECT_EQ(errors, std::vector<std::string>{"Error: NetworkManager is confused."});
    EXPECT_TRUE(detect.Online());
}

}  // namespace

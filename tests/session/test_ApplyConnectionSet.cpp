// Applying the active connection set to the clients, the outgoing message, the dial-up
// entry, the wait timers and the caption.
#include <gtest/gtest.h>

#include "../session/FakeMainWindow.h"
#include "platform/FakeDialUp.h"
#include "session/ApplyConnectionSet.h"

namespace {

// The host text carries port 2110, while the set's own POP3 port is 995, so the test shows which
// one wins.
TClientRec ASet()
{
    TClientRec client;
    client.Timeout = 45;
    client.IniDescript = "Home";
    client.POPServer = "pop.example.org:2110";
    client.POPPort = 995;
    client.UserName = "alice";
    client.Password = "secret";
    client.MailAddress = "alice@example.org";
    client.MailName = "Alice";
    client.SMTPServer = "smtp.example.org";
    client.SMTPPort = 2525;
    return client;
}

class ApplyConnectionSetTest : public testing::Test {
protected:
    // client is passed non-const because ApplyConnectionSet may correct RASService, as the
    // DialEntry cases check.
    void Apply(TClientRec& client) { ApplyConnectionSet(client, pop, smtp, outgoing, dialUp, window); }

    TmsPOPClient pop;
    TmsSMTPClient smtp;
    TmsMessage outgoing;
    TFakeDialUp dialUp;
    TFakeMainWindow window;
};

TEST_F(ApplyConnectionSetTest, ClientsSenderTimersAndCaption)
{
    TClientRec client = ASet();
    // The timer is enabled beforehand, to show that applying the set disables it.
    window.WaitSingle.SetEnabled(true);
    Apply(client);

    // The port in the host text is split off, and the set's own port, applied after it, wins.
    EXPECT_EQ("pop.example.org", pop.Host());
    EXPECT_EQ(995, pop.Port());
    EXPECT_EQ("alice", pop.UserName());
    EXPECT_EQ("secret", pop.Password());
    EXPECT_EQ("smtp.example.org", smtp.Host());
    EXPECT_EQ(2525, smtp.Port());
    EXPECT_EQ(45, pop.TimeOut());
    EXPECT_EQ(45, smtp.TimeOut());
    EXPECT_EQ("alice@example.org", outgoing.Sender().Address());
    EXPECT_EQ("Alice", outgoing.Sender().Name());
    for (TWaitTimer* timer : {&window.WaitSingle, &window.WaitMulti}) {
        // The interval is the timeout in seconds times 1000: 45 gives 45000.
        EXPECT_EQ(45000, timer->Interval());
        EXPECT_FALSE(timer->Enabled());
    }
    // The caption is "Brisko for: " followed by IniDescript.
    EXPECT_EQ("Brisko for: Home", window.Caption);
}

// The prefix is 12 characters long. 60 d's give 72 and fit; 70 d's would give 82, so the caption
// is cut to 78, leaving 66 d's.
TEST_F(ApplyConnectionSetTest, TheCaptionIsCutTo78Characters)
{
    TClientRec client = ASet();
    client.IniDescript = std::string(60, 'd');
    Apply(client);
    EXPECT_EQ("Brisko for: " + std::string(60, 'd'), window.Caption);
    client.IniDescript = std::string(70, 'd');
    Apply(client);
    EXPECT_EQ("Brisko for: " + std::string(66, 'd'), window.Caption);
    EXPECT_EQ(78u, window.Caption.size());
}

// The phone-book entries, the set's RAS index and LAN flag, and the index and entry name expected
// after applying.
struct EntryCase {
    const char* name;
    std::vector<std::string> entries;
    int rasService;
    bool lan;
    int index;
    std::string entry;
};

void PrintTo(const EntryCase& entryCase, std::ostream* out)
{
    *out << entryCase.name;
}

class DialEntry : public ApplyConnectionSetTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(DialEntry, IndexAndEntryName)
{
    dialUp.scriptEntries = GetParam().entries;
    // Loads the scripted entries into the fake phone book before the set is applied.
    dialUp.GetEntries();
    TClientRec client = ASet();
    client.RASService = GetParam().rasService;
    client.LANClient = GetParam().lan;
    Apply(client);
    EXPECT_EQ(GetParam().index, client.RASService);
    EXPECT_EQ(GetParam().entry, dialUp.Entry());
}

// Index 2 of three entries stays and selects "C". Index 7 and index -3 are both reset to 0,
// selecting "A". A LAN set gets -1 and no entry. An empty phone book keeps 0 with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Sets, DialEntry,
    testing::Values(EntryCase{"InRange", {"A", "B", "C"}, 2, false, 2, "C"},
                    EntryCase{"BeyondThePhoneBook", {"A", "B", "C"}, 7, false, 0, "A"},
                    EntryCase{"Negative", {"A", "B", "C"}, -3, false, 0, "A"},
                    EntryCase{"LanSet", {"A", "B", "C"}, 1, true, -1, ""},
                    EntryCase{"NoPhoneBook", {}, 0, false, 0, ""}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Apart from the description, timeout and ports, the set is left at its defaults. A timeout of 60
// gives a 60000 interval.
TEST_F(ApplyConnectionSetTest, AnEmptySetGivesTheDefaultsCaption)
{
    TClientRec client;
    client.IniDescript = "Empty";
    client.Timeout = 60;
    client.POPPort = 110;
    client.SMTPPort = 25;
    Apply(client);
    EXPECT_EQ("Brisko for: Empty", window.Caption);
    EXPECT_EQ(110, pop.Port());
    EXPECT_EQ(25, smtp.Port());
    EXPECT_EQ(60000, window.WaitSingle.Interval());
}

// 2,000,000,000 seconds in milliseconds is far beyond 32 bits. The test asks only for a positive
// interval, not a particular value.
TEST_F(ApplyConnectionSetTest, AHugeTimeOutStillGivesATimerInterval)
{
    TClientRec client = ASet();
    client.Timeout = 2'000'000'000;
    Apply(client);
    EXPECT_GT(window.WaitSingle.Interval(), 0);
}

}  // namespace

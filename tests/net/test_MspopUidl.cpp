// The unique ids of the waiting messages: read by message number, an empty id wherever the
// server's line is not a valid one, nothing at all (and nothing asked) from a server whose
// capabilities do not name UIDL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FakeServer.h"
#include "net/Mspop.h"

using testing::IsEmpty;

namespace {

struct UidlCase {
    const char* name;
    std::string capabilities;
    // With an empty answer no UIDL step is scripted, so a client that sends UIDL anyway leaves the
    // fake server with an error.
    std::string answer; // empty: UIDL is not asked
    std::vector<std::string> ids;
};

const std::string kUidl = "+OK\r\nUSER\r\nUIDL\r\n.\r\n";

void PrintTo(const UidlCase& item, std::ostream* out) { *out << item.name; }

class MspopUidl : public testing::TestWithParam<UidlCase> {};

// The script has no QUIT step and expects CAPA, then UIDL only when an answer is given, right
// after STAT; server.Errors then shows whether the client sent anything beyond it.
TEST_P(MspopUidl, ReadsTheIdsByMessageNumber)
{
    nettest::FakeServer server;
    server.Send("+OK ready\r\n")
        .Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("+OK\r\n")
        .Expect("STAT")
        .Send("+OK 3 300\r\n")
        .Expect("CAPA")
        .Send(GetParam().capabilities);
    if (!GetParam().answer.empty())
        server.Expect("UIDL").Send(GetParam().answer);
    server.Start();
    TmsPOPClient pop;
    pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    pop.SetUserName("tester");
    pop.SetPassword("secret");
    pop.SetTimeOut(10);
    pop.Login();
    // Index 0 holds message 1's id; with three messages from STAT an answered UIDL gives three
    // entries, while an unasked or refused one gives none.
    EXPECT_EQ(pop.UniqueIds(), GetParam().ids);
    pop.Disconnect();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

// In TwoIdsForOneMessage, message 1 is named three times and gets "", message 2 keeps "b" though
// message 1 also used it, and message 3 is absent, so "". In HostileLines, numbers 0, 4 and -1, a
// line without an id, a non-numeric number, a 71-character id and a tab leave all three ids empty.
INSTANTIATE_TEST_SUITE_P(
    Answers, MspopUidl,
    testing::Values(
        UidlCase{"EveryMessage", kUidl, "+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n3 x-3\r\n.\r\n",
                 {"whqtswO00WBw418f9t5JxYwZ", "QhdPYR:00WBw1Ph7x7", "x-3"}},
        UidlCase{"NoCapa", "-ERR unknown command\r\n", "", {}},
        UidlCase{"UidlNotOffered", "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n", "", {}},
        UidlCase{"UidlRefused", kUidl, "-ERR not now\r\n", {}},
        UidlCase{"OutOfOrderAndMissing", kUidl, "+OK\r\n3 c\r\n1 a\r\n.\r\n", {"a", "", "c"}},
        UidlCase{"HostileLines", kUidl,
                 "+OK\r\n0 zero\r\n4 four\r\n-1 minus\r\n1\r\nx 2\r\n2 " + std::string(71, 'l') +
                     "\r\n3 tab\there\r\n.\r\n",
                 {"", "", ""}},
        UidlCase{"TwoIdsForOneMessage", kUidl, "+OK\r\n1 a\r\n1 b\r\n1 c\r\n2 b\r\n.\r\n", {"", "b", ""}}),
    [](const testing::TestParamInfo<UidlCase>& info) { return info.param.name; });

}  // namespace

// The POP3 client against servers that break the protocol: a session whose replies no longer
// match its commands ends without QUIT, every answer is bounded, commands asked ahead go out
// in one write, and a server that closes leaves an error with a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "FakeServer.h"
#include "MspopFixture.h"
#include "mime/msExceptions.h"
#include "net/Mspop.h"

namespace {

// A session whose replies no longer match the commands.
struct DesyncCase {
    const char* name;
    // The server's side after the greeting; the server then expects the client to close
    // without another byte (no QUIT).
    void (*script)(nettest::FakeServer& server);
    void (*run)(TmsPOPClient& pop);
};

void PrintTo(const DesyncCase& item, std::ostream* out) { *out << item.name; }

class MspopDesynchronised : public Mspop, public testing::WithParamInterface<DesyncCase> {};

// Whatever path reached it, the session ends without QUIT (so the server commits no DELE),
// the error carries a text, and every later command is refused until the next login.
TEST_P(MspopDesynchronised, EndsTheSessionWithoutQuit)
{
    GetParam().script(server);
    server.ExpectClosed();
    StartServer();
    try {
        GetParam().run(pop);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message(), "");
    }
    EXPECT_TRUE(pop.Desynchronised());
    EXPECT_FALSE(pop.Connected());
    try {
        pop.Quit();
        FAIL() << "quit";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), kDesynchronisedText);
    }
    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(server.Unread(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, MspopDesynchronised,
    testing::Values(
        DesyncCase{"UnstuffedDotLineCutsTheMessageShort",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 1 80");
                       server.Expect("RETR 1").Send(
                           "+OK 80 octets\r\nSubject: a\r\n\r\nfirst\r\n.\r\nthe rest of the text\r\nmore\r\n.\r\n");
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.Retrieve();
                   }},
        DesyncCase{"UnstuffedDotLineNearTheEndLeavesTextBeforeDele",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 1 34");
                       server.Expect("RETR 1").Send(
                           "+OK 34 octets\r\nSubject: a\r\n\r\nfirst line of it\r\n.\r\nend\r\n.\r\n");
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.Retrieve();
                       pop.Delete();
                   }},
        DesyncCase{"ReplyThatIsNeitherPositiveNorNegative",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 1 10");
                       server.Expect("DELE 1").Send("hello there\r\n");
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.Delete();
                   }},
        DesyncCase{"UnsolicitedReplyAfterTheGreeting",
                   [](nettest::FakeServer& server) { server.Send("+OK POP3 ready\r\n+OK\r\n"); },
                   [](TmsPOPClient& pop) { pop.Login(); }},
        DesyncCase{"ServerClosesInsideTheMessage",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 1 100");
                       server.Expect("RETR 1").Send("+OK 100 octets\r\nSubject: cut\r\n").Close();
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.Retrieve();
                   }},
        DesyncCase{"TimeOutInsideTheMessage",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 1 100");
                       server.Expect("RETR 1").Send("+OK 100 octets\r\nSubject: slow\r\n").StaySilent(2500);
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.SetTimeOut(1);
                       pop.Retrieve();
                   }},
        DesyncCase{"GarbageForACommandAskedAhead",
                   [](nettest::FakeServer& server) {
                       LoginSteps(server, "+OK 2 20");
                       server.Expect("CAPA")
                           .Send("+OK\r\nPIPELINING\r\n.\r\n")
                           .ExpectBatch("RETR 1\r\nRETR 2\r\n")
                           .Send("+OK 3\r\nA\r\n.\r\n")
                           .Send("line of a message\r\n");
                   },
                   [](TmsPOPClient& pop) {
                       pop.Login();
                       pop.RequestMessage(0);
                       pop.RequestMessage(1);
                       pop.Retrieve();
                       pop.SetCurrentMessage(1);
                       pop.Retrieve();
                   }}),
    [](const testing::TestParamInfo<DesyncCase>& info) { return info.param.name; });

struct EndlessCase {
    const char* name;
    std::vector<std::string> steps;  // command, positive first line
    void (*run)(TmsPOPClient& pop);
    std::int64_t limit;
};

void PrintTo(const EndlessCase& item, std::ostream* out) { *out << item.name; }

class MspopEndlessAnswer : public Mspop, public testing::WithParamInterface<EndlessCase> {};

// An answer that never ends is given up at its bound, with the session, instead of filling
// the memory for as long as the server sends.
TEST_P(MspopEndlessAnswer, IsGivenUpAtItsBound)
{
    IgnoreServer();
    LoginSteps(server, "+OK 2 200");
    for (std::size_t i = 0; i + 1 < GetParam().steps.size(); i += 2)
        server.Expect(GetParam().steps[i]).Send(GetParam().steps[i + 1]);
    std::string lines;
    while (lines.size() < (256 << 10))
        lines += "X-Filler: " + std::string(60, 'y') + "\r\n";
    server.SetSendGap(0);
    const std::int64_t rounds = GetParam().limit / static_cast<std::int64_t>(lines.size()) + 4;
    for (std::int64_t i = 0; i < rounds; ++i)
        server.Send(lines);
    StartServer();
    try {
        GetParam().run(pop);
        FAIL() << "no error";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.Message(), testing::HasSubstr("grew past " + std::to_string(GetParam().limit)));
    }
    EXPECT_TRUE(pop.Desynchronised());
    EXPECT_FALSE(pop.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MspopEndlessAnswer,
    testing::Values(EndlessCase{"RetrBoundByItsSize",
                                {"RETR 1", "+OK 1000 octets\r\n"},
                                [](TmsPOPClient& pop) {
                                    pop.Login();
                                    pop.Retrieve();
                                },
                                2 * 1000 + (1 << 20)},
                    EndlessCase{"TopBoundToAFewMegabytes",
                                {"TOP 1 1", "+OK\r\n"},
                                [](TmsPOPClient& pop) {
                                    pop.Login();
                                    pop.RetrieveHeaders();
                                },
                                4 << 20},
                    EndlessCase{"CapaBoundByTheMessageCount",
                                {"CAPA", "+OK\r\n"},
                                [](TmsPOPClient& pop) {
                                    pop.Login();
                                    pop.Pipelining();
                                },
                                (64 << 10) + 2 * 80}),
    [](const testing::TestParamInfo<EndlessCase>& info) { return info.param.name; });

// Commands asked ahead go out as one write: a server that holds back small packets would
// otherwise answer each only after a delayed acknowledgement.
TEST_F(Mspop, CommandsAskedAheadGoOutInOneWrite)
{
    LoginSteps(server, "+OK 2 200");
    server.Expect("CAPA")
        .Send("+OK\r\nPIPELINING\r\n.\r\n")
        .ExpectBatch("TOP 1 1\r\nLIST 1\r\nTOP 2 1\r\nLIST 2\r\n")
        .Send("+OK\r\nSubject: one\r\n\r\n.\r\n+OK 1 100\r\n+OK\r\nSubject: two\r\n\r\n.\r\n+OK 2 100\r\n");
    QuitSteps(server);
    Login();
    for (long i = 0; i < 2; ++i) {
        pop.RequestHeaders(i);
        pop.RequestSize(i);
    }
    pop.RetrieveHeaders();
    EXPECT_EQ(message.Subject(), "one");
    EXPECT_EQ(pop.GetSize(), 100);
    pop.SetCurrentMessage(1);
    pop.RetrieveHeaders();
    EXPECT_EQ(message.Subject(), "two");
    pop.Quit();
}

struct ClosedCase {
    const char* name;
    void (*script)(nettest::FakeServer& server);
};

void PrintTo(const ClosedCase& item, std::ostream* out) { *out << item.name; }

class MspopServerCloses : public Mspop, public testing::WithParamInterface<ClosedCase> {};

// A server that closes instead of answering leaves an error that says so, never an empty one.
TEST_P(MspopServerCloses, ErrorCarriesAText)
{
    GetParam().script(server);
    server.Close();
    StartServer();
    try {
        pop.Login();
        FAIL() << "logged in";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "The server closed the connection");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, MspopServerCloses,
    testing::Values(ClosedCase{"InsteadOfTheGreeting", [](nettest::FakeServer&) {}},
                    ClosedCase{"InsteadOfThePasswordReply",
                               [](nettest::FakeServer& server) {
                                   server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret");
                               }},
                    ClosedCase{"InsteadOfTheStatReply",
                               [](nettest::FakeServer& server) {
                                   server.Send("+OK ready\r\n")
                                       .Expect("USER tester")
                                       .Send("+OK\r\n")
                                       .Expect("PASS secret")
                                       .Send("+OK\r\n")
                                       .Expect("STAT");
                               }}),
    [](const testing::TestParamInfo<ClosedCase>& info) { return info.param.name; });

// A session the server closed while it was idle is noticed; QUIT is not sent into it, and the
// error says what happened.
TEST_F(Mspop, IdleSessionClosedByTheServerIsNoticed)
{
    LoginSteps(server, "+OK 1 100");
    server.Close();
    Login();
    for (int i = 0; i < 250 && !pop.PeerHasClosed(); ++i)
        usleep(20000);
    EXPECT_TRUE(pop.PeerHasClosed());
    try {
        pop.Quit();
        FAIL() << "quit";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "The server closed the connection");
    }
    EXPECT_FALSE(pop.Connected());
}

}  // namespace

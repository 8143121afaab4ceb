// The scripted server that the protocol tests talk to, driven by a plain POSIX client: the
// protocol tests can only trust what this shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "FakeServer.h"
#include "LoopbackClient.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

using Client = nettest::LoopbackClient;

// Elapsed steady-clock time as a double count of seconds, so the timing tests can compare it with
// plain bounds such as 3.0.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(FakeServer, PlaysADialogueAndRecordsTheLines)
{
    nettest::FakeServer server;
    // ExpectAnyLine takes whatever line comes next. The assertions below expect it to record
    // "QUIT" in Lines like an Expect step, with no error.
    server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").ExpectAnyLine().Send("+OK bye\r\n");
    server.Start();

    Client client(server.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.ReadSome(), "+OK ready\r\n");
    EXPECT_TRUE(client.Write("USER tester\r\n"));
    EXPECT_EQ(client.ReadSome(), "+OK\r\n");
    EXPECT_TRUE(client.Write("QUIT\r\n"));
    // ReadToEnd can return here because the server ends the connection after its last Send.
    EXPECT_EQ(client.ReadToEnd(), "+OK bye\r\n");
    client.Close();

    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_THAT(server.Lines(), ElementsAre("USER tester", "QUIT"));
    // Unread is empty because every byte the client wrote was taken by a step.
    EXPECT_EQ(server.Unread(), "");
    EXPECT_EQ(server.Connections(), 1);
}

TEST(FakeServer, RecordsAWrongLineAndGoesOn)
{
    nettest::FakeServer server;
    server.Expect("USER tester").Expect("PASS secret").Send("+OK\r\n");
    server.Start();

    Client client(server.Port());
    // Both lines go in one write, so the server must split them at their line ends itself. The
    // second line ends in a bare LF.
    EXPECT_TRUE(client.Write("USER other\r\nPASS secret\n"));
    EXPECT_EQ(client.ReadToEnd(), "+OK\r\n");
    client.Close();

    ASSERT_TRUE(server.Wait());
    // The bare LF stays on the line, so a missing CR shows.
    EXPECT_THAT(server.Lines(), ElementsAre("USER other", "PASS secret\n"));
    // Errors are numbered by step from 1 and quote both texts. The mismatch on step 1 does not
    // stop step 2 or the Send that follows.
    EXPECT_THAT(server.Errors(), ElementsAre("step 1: expected \"USER tester\", got \"USER other\"",
                                             "step 2: expected \"PASS secret\", got \"PASS secret\\n\""));
}

TEST(FakeServer, ConsecutiveSendsArriveSeparately)
{
    nettest::FakeServer server;
    // With a send gap of 250 ms each Send reaches the client as its own read, so "+OK par" and
    // "tial\r\n" come back as two ReadSome results. The final empty ReadSome shows the connection
    // ended after the third Send.
    server.SetSendGap(250).Send("+OK par").Send("tial\r\n").Send("-ERR next\r\n");
    server.Start();

    Client client(server.Port());
    EXPECT_EQ(client.ReadSome(), "+OK par");
    EXPECT_EQ(client.ReadSome(), "tial\r\n");
    EXPECT_EQ(client.ReadSome(), "-ERR next\r\n");
    EXPECT_EQ(client.ReadSome(), "");
}

TEST(FakeServer, ReceivesATextUpToItsTerminatorAndReadsOnAfterIt)
{
    nettest::FakeServer server;
    server.Expect("DATA").Send("354 go ahead\r\n").ReceiveUntil("\r\n.\r\n").Expect("QUIT");
    server.Start();

    Client client(server.Port());
    EXPECT_TRUE(client.Write("DATA\r\n"));
    EXPECT_EQ(client.ReadSome(), "354 go ahead\r\n");
    // The terminator "\r\n.\r\n" starts at the beginning of the next write, and "QUIT\r\n" follows
    // it in the same write. The server must keep those bytes for the Expect("QUIT") step, and the
    // dot-stuffed "..dot" line must be received unchanged.
    EXPECT_TRUE(client.Write("Subject: x\r\n\r\n..dot\r\n"));
    EXPECT_TRUE(client.Write("\r\n.\r\nQUIT\r\n"));
    EXPECT_TRUE(client.Write("NOOP\r\n"));
    // The server sends nothing after its steps and ends the connection, so ReadToEnd returns "".
    EXPECT_EQ(client.ReadToEnd(), "");
    client.Close();

    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_THAT(server.Received(), ElementsAre("Subject: x\r\n\r\n..dot\r\n\r\n.\r\n"));
    EXPECT_THAT(server.Lines(), ElementsAre("DATA", "QUIT"));
    // The NOOP came after the last step and is reported as unread rather than as an error.
    EXPECT_EQ(server.Unread(), "NOOP\r\n");
}

TEST(FakeServer, AClientThatClosesEarlyEndsTheDialogueAtOnce)
{
    nettest::FakeServer server;
    server.Send("+OK\r\n").Expect("USER tester").Expect("PASS secret");
    server.Start();

    auto start = std::chrono::steady_clock::now();
    {
        Client client(server.Port());
        EXPECT_EQ(client.ReadSome(), "+OK\r\n");
        // The write ends inside a line ("PA"), and the client is destroyed at the end of the block
        // without sending the rest.
        EXPECT_TRUE(client.Write("USER tester\r\nPA"));
    }
    ASSERT_TRUE(server.Wait());
    // The close must end the waiting Expect at once, not after a step timeout, or the 3 s bound
    // fails.
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_THAT(server.Lines(), ElementsAre("USER tester", "PA"));
    // The partial "PA" appears both as a recorded line and in the error of step 3, the step it was
    // read for.
    EXPECT_THAT(server.Errors(),
                ElementsAre("step 3: expected \"PASS secret\", got \"PA\": the client closed the connection"));
}

TEST(FakeServer, CloseSendsEverythingThenTheEnd)
{
    nettest::FakeServer server;
    // Close ends the connection after what has been sent so far. The Send after it is never
    // played, and that counts as no error.
    server.Send("+OK partial li").Close().Send("never sent\r\n");
    server.Start();

    Client client(server.Port());
    EXPECT_EQ(client.ReadToEnd(), "+OK partial li");
    client.Close();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

TEST(FakeServer, StaysSilentUntilTheClientGivesUp)
{
    nettest::FakeServer server;
    // StaySilent asks for 20 s of silence. The 5 s bound on the test expects that silence to end
    // when the client closes.
    server.Send("220 hello\r\n").StaySilent(20000);
    server.Start();

    auto start = std::chrono::steady_clock::now();
    Client client(server.Port());
    EXPECT_EQ(client.ReadSome(), "220 hello\r\n");
    EXPECT_TRUE(client.Write("HELO me\r\n"));
    // ReadSome(300) gives nullopt when nothing arrives within 300 ms, as opposed to "" for a
    // connection that has ended.
    EXPECT_EQ(client.ReadSome(300), std::nullopt);
    client.Close();

    ASSERT_TRUE(server.Wait());
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_EQ(server.Unread(), "HELO me\r\n");
}

TEST(FakeServer, ExpectClosedTellsWhetherTheClientClosed)
{
    {
        nettest::FakeServer server;
        server.Expect("QUIT").ExpectClosed();
        server.Start();
        Client client(server.Port());
        EXPECT_TRUE(client.Write("QUIT\r\n"));
        client.Close();
        ASSERT_TRUE(server.Wait());
        EXPECT_THAT(server.Errors(), IsEmpty());
    }
    {
        nettest::FakeServer server;
        // The client neither writes nor closes, so ExpectClosed fails after the 300 ms step
        // timeout. ReadToEnd returning "" then shows the server ended the connection itself.
        server.SetStepTimeout(300).ExpectClosed();
        server.Start();
        Client client(server.Port());
        EXPECT_EQ(client.ReadToEnd(), "");
        ASSERT_TRUE(server.Wait());
        EXPECT_THAT(server.Errors(),
                    ElementsAre("step 1: expected the client to close: timed out waiting for the client"));
    }
}

TEST(FakeServer, AcceptNextServesTheFollowingConnection)
{
    nettest::FakeServer server;
    // AcceptNext ends the first connection, which lets ReadToEnd return, and plays the remaining
    // steps on the next connection accepted.
    server.Send("first\r\n").AcceptNext().Send("second\r\n").Expect("BYE");
    server.Start();

    Client first(server.Port());
    EXPECT_EQ(first.ReadToEnd(), "first\r\n");
    first.Close();
    Client second(server.Port());
    EXPECT_EQ(second.ReadSome(), "second\r\n");
    EXPECT_TRUE(second.Write("BYE\r\n"));
    second.Close();

    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_EQ(server.Connections(), 2);
}

TEST(FakeServer, ReportsAClientThatNeverCame)
{
    nettest::FakeServer server;
    // No client ever connects, so after 100 ms the server reports that and counts zero
    // connections.
    server.SetStepTimeout(100).Send("+OK\r\n");
    server.Start();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), ElementsAre("no client connected: timed out waiting for the client"));
    EXPECT_EQ(server.Connections(), 0);
}

TEST(FakeServer, EndsAtOnceWhenTheTestStopsEarly)
{
    auto start = std::chrono::steady_clock::now();
    {
        nettest::FakeServer server;
        // The 60 s timeout would hold the Expect step far beyond the 3 s bound. Destroying the
        // server must end the dialogue even though its client stays connected and silent.
        server.SetStepTimeout(60000).Send("+OK\r\n").Expect("never comes");
        server.Start();
        Client client(server.Port());
        EXPECT_EQ(client.ReadSome(), "+OK\r\n");
        // The server is destroyed here, its client still connected and silent.
    }
    EXPECT_LT(SecondsSince(start), 3.0);
}

TEST(FakeServer, SendsLargeTextsWhileTheClientReads)
{
    // 3 << 20 is 3,145,728 bytes. All of them must reach the client, which reads them while the
    // server is still sending.
    std::string text(3 << 20, 'x');
    nettest::FakeServer server;
    server.Send(text);
    server.Start();

    Client client(server.Port());
    EXPECT_THAT(client.ReadToEnd(), SizeIs(text.size()));
    client.Close();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

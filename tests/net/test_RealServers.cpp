// The real servers of the network tests, checked with plain protocol dialogues: the
// mailbox holds what was loaded, in order, and the sink keeps exactly what a client sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopbackClient.h"
#include "RealServers.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

namespace {

// Each test starts with an empty mailbox and an empty sink, so messages left by earlier tests
// cannot be counted.
class RealServersTest : public testing::Test {
protected:
    void SetUp() override
    {
        servers.ClearMailbox();
        servers.ClearSink();
    }

    // Sends a command line and returns the reply line with its CR LF.
    static std::string Command(nettest::LoopbackClient& client, const std::string& line)
    {
        // EXPECT rather than ASSERT lets the dialogue go on after a failed write, so later checks
        // still report.
        EXPECT_TRUE(client.Write(line + "\r\n"));
        return client.ReadUntil("\r\n");
    }

    nettest::RealServers servers;
};

// Messages with CR LF line ends, one holding a line that is a single ".".
const std::vector<std::string> kMessages = {
    "Subject: one\r\n\r\nfirst\r\n",
    "Subject: two\r\n\r\nbefore\r\n.\r\nafter\r\n",
    "Subject: three\r\n\r\nthird\r\n",
};

} // namespace

TEST_F(RealServersTest, DovecotServesTheLoadedMessagesInOrder)
{
    servers.LoadMessages(kMessages);
    const nettest::PopServer& pop = servers.Pop();
    nettest::LoopbackClient client(pop.port);
    ASSERT_TRUE(client.Connected());
    EXPECT_THAT(client.ReadUntil("\r\n"), StartsWith("+OK"));
    EXPECT_THAT(Command(client, "USER " + pop.user), StartsWith("+OK"));
    EXPECT_THAT(Command(client, "PASS " + pop.password), StartsWith("+OK"));
    // STAT must report the sizes of the messages exactly as loaded, CR LF line ends included.
    std::size_t size = kMessages[0].size() + kMessages[1].size() + kMessages[2].size();
    EXPECT_EQ(Command(client, "STAT"), "+OK 3 " + std::to_string(size) + "\r\n");

    EXPECT_THAT(Command(client, "RETR 2"), StartsWith("+OK"));
    // RETR sends the message dot-stuffed: the "." line arrives as "..", followed by the
    // terminator.
    EXPECT_EQ(client.ReadUntil("\r\n.\r\n"), "Subject: two\r\n\r\nbefore\r\n..\r\nafter\r\n.\r\n");
    EXPECT_THAT(Command(client, "DELE 1"), StartsWith("+OK"));
    EXPECT_THAT(Command(client, "QUIT"), StartsWith("+OK"));
    // After QUIT the server closes the connection, so nothing more arrives.
    EXPECT_EQ(client.ReadToEnd(), "");
    // The deletion takes effect at QUIT, leaving 2 of the 3 messages.
    EXPECT_EQ(servers.MailboxCount(), 2);
}

TEST_F(RealServersTest, DovecotStartsEmptyAndRefusesAWrongPassword)
{
    servers.LoadMessages(kMessages);
    // Clearing after a load must empty the mailbox that the next login sees.
    servers.ClearMailbox();
    const nettest::PopServer& pop = servers.Pop();
    nettest::LoopbackClient client(pop.port);
    EXPECT_THAT(client.ReadUntil("\r\n"), StartsWith("+OK"));
    EXPECT_THAT(Command(client, "USER " + pop.user), StartsWith("+OK"));
    // A wrong password is refused, and a new USER/PASS pair on the same connection still logs in.
    EXPECT_THAT(Command(client, "PASS wrong" + pop.password), StartsWith("-ERR"));
    EXPECT_THAT(Command(client, "USER " + pop.user), StartsWith("+OK"));
    EXPECT_THAT(Command(client, "PASS " + pop.password), StartsWith("+OK"));
    EXPECT_EQ(Command(client, "STAT"), "+OK 0 0\r\n");
    EXPECT_EQ(servers.MailboxCount(), 0);
}

TEST_F(RealServersTest, SinkKeepsTheTextExactlyAndTheAcceptedEnvelope)
{
    const nettest::SmtpServer& smtp = servers.Smtp();
    nettest::LoopbackClient client(smtp.port);
    ASSERT_TRUE(client.Connected());
    EXPECT_THAT(client.ReadUntil("\r\n"), StartsWith("220"));
    EXPECT_THAT(Command(client, "HELO client.example"), StartsWith("250"));
    EXPECT_THAT(Command(client, "MAIL FROM:<from@example.org>"), StartsWith("250"));
    EXPECT_THAT(Command(client, "RCPT TO:<to@example.org>"), StartsWith("250"));
    EXPECT_THAT(Command(client, "RCPT TO:<refused@example.org>"), StartsWith("550"));
    EXPECT_THAT(Command(client, "RCPT TO:<cc@example.org>"), StartsWith("250"));
    EXPECT_THAT(Command(client, "DATA"), StartsWith("354"));
    std::string longLine(5000, 'x');
    // The text and its terminating "." go as one command, and Command adds the final CR LF; it
    // holds stuffed dot lines, a bare LF, a 5000-byte line and an 8-bit byte.
    EXPECT_THAT(Command(client, "Subject: s\r\n\r\n..\r\n...two\r\nbare\nlf\r\n" + longLine + "\r\n\xff\r\n."),
                StartsWith("250"));
    EXPECT_THAT(Command(client, "QUIT"), StartsWith("221"));

    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_THAT(stored, SizeIs(1));
    // The sink stores the text unstuffed (".." becomes "." and "...two" becomes "..two"), keeps
    // the bare LF and drops the terminator.
    EXPECT_EQ(stored[0].text, "Subject: s\r\n\r\n.\r\n..two\r\nbare\nlf\r\n" + longLine + "\r\n\xff\r\n");
    EXPECT_EQ(stored[0].helo, "client.example");
    EXPECT_EQ(stored[0].mailFrom, "from@example.org");
    // The refused recipient does not appear in the stored envelope.
    EXPECT_THAT(stored[0].rcptTo, ElementsAre("to@example.org", "cc@example.org"));
}

TEST_F(RealServersTest, SinkCountsFromOneAfterClearing)
{
    const nettest::SmtpServer& smtp = servers.Smtp();
    auto send = [&](const std::string& subject) {
        // Each message uses its own connection.
        nettest::LoopbackClient client(smtp.port);
        client.ReadUntil("\r\n");
        Command(client, "HELO me");
        Command(client, "MAIL FROM:<a@example.org>");
        Command(client, "RCPT TO:<b@example.org>");
        Command(client, "DATA");
        // The queue number is 1 for both messages, so the count starts again after ClearSink.
        EXPECT_EQ(Command(client, "Subject: " + subject + "\r\n."), "250 2.0.0 Ok: queued as 1\r\n");
        Command(client, "QUIT");
    };
    send("first");
    servers.ClearSink();
    EXPECT_THAT(servers.SinkMessages(), IsEmpty());
    send("second");
    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_THAT(stored, SizeIs(1));
    EXPECT_EQ(stored[0].text, "Subject: second\r\n");
}

// The POP3 client: against a scripted server for the replies a real server will not give
// on demand, and against a private Dovecot for whole sessions over real messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "FakeServer.h"
#include "MspopFixture.h"
#include "RealServers.h"
#include "mime/msExceptions.h"
#include "mime/msmsg.h"
#include "net/Mspop.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The model as text, so two readings of one message compare in one assertion that shows
// where they differ.
std::string Describe(const TmsMessage& message)
{
    // Each field goes on its own labelled line, so a failed comparison of two descriptions points
    // at the line that differs.
    std::ostringstream out;
    auto address = [&](const char* role, const TmsMailAddress& item) {
        out << role << ": " << item.Name() << " <" << item.Address() << ">\n";
    };
    // Gives one line per address and nothing for an empty list.
    auto list = [&](const char* role, const TmsAddressList& items) {
        for (std::size_t i = 0; i < items.Count(); ++i)
            address(role, items.Items(i));
    };
    address("from", message.Sender());
    list("to", message.Recipients());
    list("cc", message.CC());
    list("bcc", message.BCC());
    // Enumerations are printed as integers, so a difference shows as a number.
    out << "subject: " << message.Subject() << "\n"
        << "type: " << message.ComputedContentType() << " encoding " << int(message.Encoding()) << " charset "
        << int(message.CharSet()) << " body charset " << message.BodyCharset() << "\n"
        << "priority " << int(message.Priority()) << " receipt " << message.ReturnReceipt() << "\n";
    for (const std::string& line : message.Headers())
        out << "header: " << line << "\n";
    for (const std::string& line : message.Body())
        out << "body: " << line << "\n";
    // Each attachment prints its name, type, encoding and size, followed by its raw bytes, so a
    // difference in the decoded data also shows.
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const TmsAttItem& item = message.Attachments().Items(i);
        out << "attachment: " << item.FileName() << " " << item.ContentType() << " " << int(item.Encoding()) << " "
            << item.Data().Bytes().size() << " bytes\n"
            << item.Data().Bytes() << "\n";
    }
    return out.str();
}


// Names the exception the second Login must throw; None means the login succeeds.
enum class StatError { None, Convert, Server };

struct StatCase {
    const char* name;
    const char* reply;
    long count;
    long size;
    long current;
    StatError error;
    // With the default -1, ServerMessageCount is expected to equal count.
    long serverCount = -1;  // when it differs from count
};

// Gives googletest the case name to print in failure messages instead of the raw struct bytes.
void PrintTo(const StatCase& item, std::ostream* out) { *out << item.name; }

class MspopStat : public Mspop, public testing::WithParamInterface<StatCase> {};

// A first session leaves 7 messages of 700 bytes; the second session's STAT reply decides. A
// reply without its two numbers is not the answer to STAT: the session ends without QUIT.
TEST_P(MspopStat, SetTheMailboxStatus)
{
    const bool fails = GetParam().error != StatError::None;
    LoginSteps(server, "+OK 7 700");
    QuitSteps(server);
    // The second Login opens a new connection, which AcceptNext lets the same scripted server
    // take.
    server.AcceptNext();
    LoginSteps(server, GetParam().reply);
    // A failing STAT reply makes the client drop the connection, so this dialogue waits for a
    // close instead of QUIT.
    if (fails)
        server.ExpectClosed();
    else
        QuitSteps(server);
    // The first session leaves 7 messages of 700 bytes behind. In the successful cases the values
    // checked below must therefore come from the second reply; for example, "+OK 0 0" must give
    // count 0 and current -1, not 7.
    Login();
    pop.Quit();
    if (GetParam().error == StatError::Convert) {
        EXPECT_THROW(pop.Login(), EConvertError);
    } else if (GetParam().error == StatError::Server) {
        EXPECT_THROW(pop.Login(), EmsServerError);
    } else {
        pop.Login();
        EXPECT_EQ(pop.MessageCount(), GetParam().count);
        EXPECT_EQ(pop.ServerMessageCount(), GetParam().serverCount < 0 ? GetParam().count : GetParam().serverCount);
        EXPECT_EQ(pop.MailboxSize(), GetParam().size);
        EXPECT_EQ(pop.CurrentMessage(), GetParam().current);
        pop.Quit();
        return;
    }
    // After either exception the client counts as desynchronised and has closed the connection.
    EXPECT_TRUE(pop.Desynchronised());
    EXPECT_FALSE(pop.Connected());
}

// "+OK 5" is a server error while "+OK x 1" is a conversion error, and words after the size are
// ignored. A count above kMaxMessages is clamped for MessageCount, while ServerMessageCount keeps
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Stat, MspopStat,
    testing::Values(StatCase{"CountAndSize", "+OK 3 1200", 3, 1200, 0, StatError::None},
                    StatCase{"EmptyMailbox", "+OK 0 0", 0, 0, -1, StatError::None},
                    StatCase{"BareOkIsNoStatus", "+OK", 0, 0, 0, StatError::Server},
                    StatCase{"CountWithoutSizeIsNoStatus", "+OK 5", 0, 0, 0, StatError::Server},
                    StatCase{"WordsAfterTheSize", "+OK 2 300 messages", 2, 300, 0, StatError::None},
                    StatCase{"CountThatIsNoNumber", "+OK x 1", 0, 0, 0, StatError::Convert},
                    StatCase{"SizeThatIsNoNumber", "+OK 1 y", 0, 0, 0, StatError::Convert},
                    StatCase{"MoreMessagesThanASessionLists", "+OK 2147483647 9000", TmsPOPClient::kMaxMessages,
                             9000, 0, StatError::None, 2147483647}),
    [](const testing::TestParamInfo<StatCase>& info) { return info.param.name; });

// With 3 messages the current index is clamped to 0..2: 10 and 3 become 2, and every negative
// value becomes 0.
TEST_F(Mspop, CurrentMessageIsClampedToTheMessagesWaiting)
{
    LoginSteps(server, "+OK 3 1200");
    QuitSteps(server);
    Login();
    struct {
        long assigned;
        long current;
    } cases[] = {{10, 2}, {3, 2}, {2, 2}, {1, 1}, {0, 0}, {-1, 0}, {-5, 0}};
    for (const auto& clamp : cases) {
        SCOPED_TRACE(clamp.assigned);
        pop.SetCurrentMessage(clamp.assigned);
        EXPECT_EQ(pop.CurrentMessage(), clamp.current);
    }
    pop.Quit();
}

// With an empty mailbox every assignment leaves the current message at -1, including 0.
TEST_F(Mspop, WithoutMessagesCurrentMessageStaysNone)
{
    LoginSteps(server, "+OK 0 0");
    QuitSteps(server);
    Login();
    for (long assigned : {0L, 1L, -1L}) {
        pop.SetCurrentMessage(assigned);
        EXPECT_EQ(pop.CurrentMessage(), -1);
    }
    pop.Quit();
}

// CurrentMessage is zero-based, and commands carry it plus one: index 0 sends LIST 1, index 2
// sends TOP 3 1 and DELE 3, and index 1 sends LIST 2.
TEST_F(Mspop, CommandsCarryTheNumberAfterCurrentMessage)
{
    LoginSteps(server, "+OK 3 1200");
    server.Expect("LIST 1")
        .Send("+OK 1 120\r\n")
        .Expect("TOP 3 1")
        .Send("+OK\r\nFrom: Third Sender <third@example.com>\r\nSubject: Third\r\n\r\nfirst body line\r\n.\r\n")
        .Expect("DELE 3")
        .Send("+OK deleted\r\n")
        .Expect("LIST 2")
        .Send("+OK 2\r\n");
    QuitSteps(server);
    Login();
    EXPECT_EQ(pop.CurrentMessage(), 0);
    // The size is the second number of the LIST reply "+OK 1 120".
    EXPECT_EQ(pop.GetSize(), 120);
    pop.SetCurrentMessage(2);
    // The TOP reply is parsed into the message set on the client, so Subject and Sender come from
    // its header lines.
    pop.RetrieveHeaders();
    EXPECT_EQ(message.Subject(), "Third");
    EXPECT_EQ(message.Sender().Address(), "third@example.com");
    pop.Delete();
    pop.SetCurrentMessage(1);
    // "+OK 2" carries no size; GetSize then gives -1 rather than throwing.
    EXPECT_EQ(pop.GetSize(), -1) << "a LIST reply without a size";
    pop.Quit();
    EXPECT_FALSE(pop.Connected());
}

// Commands asked ahead are answered in their order: a DELE issued after a RETR asked ahead
// reads and keeps that message first, and the later Retrieve returns the kept text. A refusal
// of a command asked ahead belongs to the call that needs its answer.
TEST_F(Mspop, AnswersToCommandsAskedAheadAreKeptForTheirCall)
{
    LoginSteps(server, "+OK 3 300");
    // The capability is written in lower case here, yet Pipelining() must be true. The three
    // Expects come before any Send, so all three commands must arrive before the first answer.
    server.Expect("CAPA")
        .Send("+OK\r\nUSER\r\npipelining\r\n.\r\n")
        .Expect("RETR 2")
        .Expect("RETR 3")
        .Expect("DELE 1")
        .Send("+OK 14 octets\r\nSubject: Two\r\n\r\n.\r\n")
        .Send("-ERR no such message\r\n")
        .Send("+OK deleted\r\n");
    QuitSteps(server);
    Login();
    ASSERT_TRUE(pop.Pipelining());
    // Index 1 sends RETR 2 and index 2 sends RETR 3. The dialogue expects nothing more before DELE
    // 1, so the repeated index 1 and index 7 (beyond the 3 messages) must send nothing.
    pop.RequestMessage(1);
    pop.RequestMessage(2);
    pop.RequestMessage(1);
    pop.RequestMessage(7);
    // DELE 1 is answered third, after the RETR 2 text and the RETR 3 refusal. Delete must read
    // both of those and keep them for their own calls.
    pop.Delete();
    EXPECT_EQ(pop.LastReply(), "+OK deleted");
    pop.SetCurrentMessage(1);
    // Index 1 returns the RETR 2 text already read; no command is sent.
    pop.Retrieve();
    EXPECT_EQ(pop.MessageText(), "Subject: Two\r\n\r\n");
    EXPECT_EQ(message.Subject(), "Two");
    pop.SetCurrentMessage(2);
    // The refusal of RETR 3 is raised only now, in the call that needs that answer, and it becomes
    // LastReply.
    EXPECT_THROW(pop.Retrieve(), EmsServerError);
    EXPECT_EQ(pop.LastReply(), "-ERR no such message");
    pop.Quit();
}

// A session that broke off with commands asked ahead leaves nothing behind: the next session
// asks for its messages anew and learns the capabilities anew.
TEST_F(Mspop, ANewSessionForgetsTheAnswersOfTheOldOne)
{
    LoginSteps(server, "+OK 2 200");
    server.Expect("CAPA").Send("+OK\r\nPIPELINING\r\n.\r\n").Expect("RETR 1").Expect("RETR 2");
    // The server sends only the start of the RETR 1 answer, then drops the connection. The
    // Retrieve that reads it must fail.
    server.Send("+OK\r\nSubject: cut").AcceptNext();
    LoginSteps(server, "+OK 2 200");
    server.Expect("RETR 2").Send("+OK\r\nSubject: Two\r\n\r\n.\r\n");
    QuitSteps(server);
    Login();
    ASSERT_TRUE(pop.Pipelining());
    pop.RequestMessage(0);
    pop.RequestMessage(1);
    EXPECT_ANY_THROW(pop.Retrieve());

    // Index 1 sends a single RETR 2 on the new connection: the cut answer and the pending RETR 2
    // of the old session are not reused.
    pop.Login();
    pop.SetCurrentMessage(1);
    pop.Retrieve();
    EXPECT_EQ(pop.MessageText(), "Subject: Two\r\n\r\n");
    pop.Quit();
}

// Without PIPELINING (or without CAPA) nothing is sent ahead and every command waits its turn.
TEST_F(Mspop, WithoutPipeliningNothingIsAskedAhead)
{
    LoginSteps(server, "+OK 2 200");
    // CAPA is refused, so Pipelining is false and the three requests send nothing. The only LIST
    // sent is LIST 1, from GetSize with current message 0.
    server.Expect("CAPA").Send("-ERR unknown command\r\n").Expect("LIST 1").Send("+OK 1 120\r\n");
    QuitSteps(server);
    Login();
    EXPECT_FALSE(pop.Pipelining());
    pop.RequestHeaders(0);
    pop.RequestSize(1);
    pop.RequestMessage(0);
    EXPECT_EQ(pop.GetSize(), 120);
    pop.Quit();
}

struct RetrCase {
    const char* name;
    const char* reply;
    // Whether the RETR reply carries an octet count.
    bool sized;
};

void PrintTo(const RetrCase& item, std::ostream* out) { *out << item.name; }

class MspopRetrieveProgress : public Mspop, public testing::WithParamInterface<RetrCase> {};

TEST_P(MspopRetrieveProgress, ReportsThePercentageOnlyWithASize)
{
    LoginSteps(server, "+OK 1 40");
    // The answer comes in three writes, so progress may be reported more than once.
    server.Expect("RETR 1").Send(std::string(GetParam().reply) + "\r\n").Send("Subject: s\r\n\r\nbody\r\n").Send(".\r\n");
    QuitSteps(server);
    std::vector<std::string> events;
    std::vector<int> percents;
    pop.OnRetrievingMessage = [&](TmsSocket&) { events.push_back("Retrieving"); };
    pop.OnMessageRetrieved = [&](TmsSocket&) { events.push_back("Retrieved"); };
    Login();
    // Set after Login, so only progress reports made during Retrieve are collected.
    pop.OnTransferProgress = [&](TmsSocket&, int perc, int, int) { percents.push_back(perc); };
    pop.Retrieve();
    EXPECT_THAT(events, ElementsAre("Retrieving", "Retrieved"));
    EXPECT_EQ(message.Subject(), "s");
    // The text excludes the ".\r\n" that ends the answer.
    EXPECT_EQ(pop.MessageText(), "Subject: s\r\n\r\nbody\r\n");
    ASSERT_FALSE(percents.empty());
    // With an octet count every percentage must lie in 0..100; without one every report must be
    // -1.
    for (int perc : percents) {
        if (GetParam().sized) {
            EXPECT_GE(perc, 0);
            EXPECT_LE(perc, 100);
        } else {
            EXPECT_EQ(perc, -1);
        }
    }
    pop.Quit();
}

INSTANTIATE_TEST_SUITE_P(Retr, MspopRetrieveProgress,
                         testing::Values(RetrCase{"WithoutSize", "+OK", false},
                                         RetrCase{"WithSize", "+OK 20 octets", true}),
                         [](const testing::TestParamInfo<RetrCase>& info) { return info.param.name; });

// The server stuffs every line that begins with "."; the client must give back the sender's
// lines, and a "." line must not end the fetch.
TEST_F(Mspop, DotLinesArriveAsTheSenderWroteThem)
{
    // The lines as the sender wrote them. The server below sends them dot-stuffed: every line
    // starting with "." gains one more.
    const std::string original = "Subject: dots\r\n\r\nline\r\n.\r\n..two\r\n.x\r\n.\r\nend\r\n";
    LoginSteps(server, "+OK 1 60");
    // The first write ends in a single "." that the next write turns into "..". The client must
    // not take it for the end of the answer before the following bytes arrive.
    server.Expect("RETR 1")
        .Send("+OK 45 octets\r\n")
        .Send("Subject: dots\r\n\r\nline\r\n.")
        .Send(".\r\n...two\r\n..x\r\n..\r\n")
        .Send("end\r\n.\r\n")
        .Expect("TOP 1 1")
        .Send("+OK\r\nSubject: dots\r\n\r\n..\r\n.\r\n");
    QuitSteps(server);
    Login();
    pop.Retrieve();
    EXPECT_EQ(pop.MessageText(), original);
    TmsMessage fromText;
    fromText.LoadFromBytes(original);
    // The retrieved message must parse the same as the original text parsed directly.
    EXPECT_EQ(Describe(message), Describe(fromText));
    EXPECT_THAT(message.Body(), ElementsAre("line", ".", "..two", ".x", ".", "end"));
    pop.RetrieveHeaders();
    EXPECT_EQ(message.Subject(), "dots");
    pop.Quit();
}

// The thrown text is the reply line without its CR LF.
TEST_F(Mspop, RefusedPasswordIsAServerErrorWithItsLine)
{
    server.Send("+OK POP3 ready\r\n")
        .Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("-ERR [AUTH] Authentication failed.\r\n");
    StartServer();
    try {
        pop.Login();
        FAIL() << "logged in";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "-ERR [AUTH] Authentication failed.");
    }
    EXPECT_TRUE(pop.Connected()) << "a refusal leaves closing to the caller";
}

TEST_F(Mspop, NegativeGreetingIsAServerError)
{
    // LastReply holds the greeting line without its CR LF.
    server.Send("-ERR too busy\r\n");
    StartServer();
    EXPECT_THROW(pop.Login(), EmsServerError);
    EXPECT_EQ(pop.LastReply(), "-ERR too busy");
}

TEST_F(Mspop, RefusedQuitKeepsTheSocketOpen)
{
    LoginSteps(server, "+OK 0 0");
    // The refusal is thrown with its line, and the connection stays open.
    server.Expect("QUIT").Send("-ERR not now\r\n");
    Login();
    try {
        pop.Quit();
        FAIL() << "quit";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "-ERR not now");
    }
    EXPECT_TRUE(pop.Connected());
}

struct UnsafeCase {
    const char* name;
    const char* user;
    std::string password;
    const char* host; // appended before the port
};

void PrintTo(const UnsafeCase& item, std::ostream* out) { *out << item.name; }

class MspopUnsafeLogin : public Mspop, public testing::WithParamInterface<UnsafeCase> {};

// Each case puts CR, LF or NUL into the user, password or host. Login must throw EmsError without
// connecting: zero connections means not even the TCP connect reached the server.
TEST_P(MspopUnsafeLogin, IsRefusedBeforeAnythingIsSent)
{
    IgnoreServer();
    // With no client coming, the server's wait ends after 300 ms, so Wait can return true.
    server.SetStepTimeout(300);
    StartServer();
    pop.SetUserName(GetParam().user);
    pop.SetPassword(GetParam().password);
    pop.SetHost(std::string(GetParam().host) + ":" + std::to_string(server.Port()));
    EXPECT_THROW(pop.Login(), EmsError);
    EXPECT_FALSE(pop.Connected());
    EXPECT_TRUE(server.Wait());
    EXPECT_EQ(server.Connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MspopUnsafeLogin,
    testing::Values(UnsafeCase{"UserWithCrLf", "tester\r\nDELE 1", "secret", "127.0.0.1"},
                    UnsafeCase{"UserWithLf", "tester\nQUIT", "secret", "127.0.0.1"},
                    UnsafeCase{"PasswordWithCr", "tester", "sec\rret", "127.0.0.1"},
                    UnsafeCase{"PasswordWithNul", "tester", std::string("sec\0ret", 7), "127.0.0.1"},
                    UnsafeCase{"HostWithLf", "tester", "secret", "127.0.0.1\nx"}),
    [](const testing::TestParamInfo<UnsafeCase>& info) { return info.param.name; });

// Whole sessions with a real server. The messages are stored with CR LF line ends, which is
// what a POP3 server sends whatever it stores; so what arrives must be the file, byte for byte.
class MspopOnDovecot : public testing::Test {
protected:
    // Empties the real mailbox and makes a folder for this process under TempDir, removing
    // anything a previous run left there.
    void SetUp() override
    {
        servers.ClearMailbox();
        folder = std::filesystem::path(testing::TempDir()) / ("pop-dovecot-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Disconnects a session that a failed assertion left open.
        if (pop.Connected())
            pop.Disconnect();
        std::filesystem::remove_all(folder);
    }

    void Login(const std::string& password)
    {
        pop.SetHost(servers.Pop().host);
        pop.SetPort(servers.Pop().port);
        pop.SetUserName(servers.Pop().user);
        pop.SetPassword(password);
        pop.SetTimeOut(30);
        pop.SetMailMessage(&message);
        pop.Login();
    }
    void Login() { Login(servers.Pop().password); }

    // Writes the texts as files and puts them into the mailbox in this order.
    void LoadMailbox(const std::vector<std::string>& texts)
    {
        std::vector<std::filesystem::path> added;
        for (const std::string& text : texts) {
            // File names continue numbering from files.size() + 1, so several LoadMailbox calls
            // never reuse a name and files[i] is always the i-th message loaded.
            files.push_back(folder / (std::to_string(files.size() + 1) + ".eml"));
            std::ofstream(files.back(), std::ios::binary) << text;
            added.push_back(files.back());
        }
        servers.LoadFiles(added);
    }

    nettest::RealServers servers;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
    TmsMessage message;
    TmsPOPClient pop;
};

// Turns every LF without a CR before it into CR LF, keeps existing CR LF pairs, and adds a final
// CR LF if the text lacks one. For example, "a\nb" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    // Reserves one extra byte per 16 input bytes, an estimate of the CRs to add.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    if (!out.ends_with("\r\n"))
        out += "\r\n";
    return out;
}

// The sample messages, and messages with the lines a dot-terminated answer must carry.
std::vector<std::string> SampleTexts()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(BRISKO_TEST_DATA) + "/corpus"))
        if (entry.path().extension() == ".eml")
            paths.push_back(entry.path());
    // directory_iterator gives no fixed order; sorting keeps the message numbers the same on every
    // run.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        texts.push_back(WithCrLf({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}));
    }
    const std::string head = "From: Dot Writer <dots@example.com>\r\nTo: reader@example.org\r\n";
    texts.push_back(head + "Subject: a dot line\r\n\r\nbefore\r\n.\r\nafter\r\n");
    texts.push_back(head + "Subject: dot first\r\n\r\n.\r\n..\r\n.hidden\r\n. x\r\n...\r\n");
    // A 5000-byte line followed by a line of 3001 dots.
    texts.push_back(head + "Subject: long line\r\n\r\n" + std::string(5000, 'L') + "\r\n." + std::string(3000, '.') +
                    "\r\nend\r\n");
    texts.push_back(head + "Subject: ends with a dot line\r\n\r\ntext\r\n.\r\n");
    return texts;
}

TEST_F(MspopOnDovecot, EmptyMailbox)
{
    Login();
    EXPECT_EQ(pop.MessageCount(), 0);
    EXPECT_EQ(pop.CurrentMessage(), -1);
    pop.Quit();
}

TEST_F(MspopOnDovecot, EveryMessageArrivesAsTheFileAndReadsAsTheFile)
{
    const std::vector<std::string> texts = SampleTexts();
    LoadMailbox(texts);
    Login();
    // The message count must equal the number of texts, and the mailbox size must equal the total
    // byte count of the stored CR LF texts.
    ASSERT_EQ(pop.MessageCount(), static_cast<long>(texts.size()));
    long total = 0;
    for (const std::string& text : texts)
        total += static_cast<long>(text.size());
    EXPECT_EQ(pop.MailboxSize(), total);

    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string() + " " + texts[i].substr(0, texts[i].find('\n')));
        TmsMessage fromFile;
        fromFile.LoadFromFile(files[i].string());

        // Index i is message i + 1, which matches files[i] because LoadMailbox kept the order.
        pop.SetCurrentMessage(static_cast<long>(i));
        EXPECT_EQ(pop.GetSize(), static_cast<long>(texts[i].size()));
        pop.RetrieveHeaders();
        EXPECT_EQ(message.Subject(), fromFile.Subject());
        EXPECT_EQ(message.Sender(), fromFile.Sender());

        pop.Retrieve();
        // Compared with == so a failure prints the short note, not two whole messages.
        EXPECT_TRUE(pop.MessageText() == texts[i]) << "the text differs from the file";
        EXPECT_EQ(Describe(message), Describe(fromFile));
    }
    pop.Quit();
}

// Dovecot pipelines: the whole listing and every message asked ahead arrive as asked one by one.
TEST_F(MspopOnDovecot, MessagesAskedAheadArriveAsTheFiles)
{
    const std::vector<std::string> texts = SampleTexts();
    LoadMailbox(texts);
    Login();
    ASSERT_TRUE(pop.Pipelining());
    const long count = pop.MessageCount();
    // Every header and size is asked ahead first, then read back message by message.
    for (long i = 0; i < count; ++i) {
        pop.RequestHeaders(i);
        pop.RequestSize(i);
    }
    for (long i = 0; i < count; ++i) {
        pop.SetCurrentMessage(i);
        pop.RetrieveHeaders();
        EXPECT_EQ(pop.GetSize(), static_cast<long>(texts[i].size()));
    }
    for (long i = 0; i < count; ++i) {
        // Asks ahead for the next message before retrieving the current one; on the last pass the
        // index is one past the last message.
        pop.RequestMessage(i + 1);
        pop.SetCurrentMessage(i);
        pop.Retrieve();
        EXPECT_TRUE(pop.MessageText() == texts[i]) << files[i].filename();
    }
    pop.Quit();
}

TEST_F(MspopOnDovecot, DeletedMessagesAreGoneInTheNextSession)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= 5; ++i)
        texts.push_back("From: a@example.com\r\nSubject: number " + std::to_string(i) + "\r\n\r\nbody " +
                        std::to_string(i) + "\r\n");
    LoadMailbox(texts);
    Login();
    ASSERT_EQ(pop.MessageCount(), 5);
    // Indexes 1 and 3 are "number 2" and "number 4", so three messages remain after QUIT.
    for (long index : {1L, 3L}) {
        pop.SetCurrentMessage(index);
        pop.Delete();
    }
    pop.Quit();
    EXPECT_EQ(servers.MailboxCount(), 3);

    Login();
    ASSERT_EQ(pop.MessageCount(), 3);
    std::vector<std::string> subjects;
    for (long index = 0; index < 3; ++index) {
        pop.SetCurrentMessage(index);
        pop.Retrieve();
        subjects.push_back(message.Subject());
    }
    EXPECT_THAT(subjects, ElementsAre("number 1", "number 3", "number 5"));
    pop.Quit();
}

TEST_F(MspopOnDovecot, WrongPasswordIsTheServersRefusal)
{
    try {
        // The wrong password must be refused by the server itself, and the thrown text must equal
        // LastReply.
        Login("not the password");
        FAIL() << "logged in";
    } catch (const EmsServerError& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("-ERR"));
        EXPECT_EQ(error.what(), pop.LastReply());
    }
}

}  // namespace

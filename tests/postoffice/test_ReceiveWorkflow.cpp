// The receive workflow against scripted POP3 servers: collecting, leaving, deleting and
// ignoring by mode and requirements, the size question, a failing list, a transfer error,
// the refusal when a new session finds another mailbox, and local rows and open modes.
#include <algorithm>
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "../net/FakeServer.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "PostofficeFiles.h"
#include "ReceiveSessionTest.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/ReceiveWorkflow.h"
#include "postoffice/TransList.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

struct ServerMessage {
    std::string text;  // as the sender wrote it, CR LF lines
};

// Keeps the header lines with the CR LF of the last one and drops the empty line after them; List
// puts that empty line back before the terminator. Every text built here has such an empty line.
std::string Header(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2); }

std::string Message(const std::string& from, const std::string& subject, std::size_t bodyBytes = 10)
{
    return "From: " + from + "\r\nSubject: " + subject + "\r\nDate: Mon, 5 Feb 2001 10:12:00 +0100\r\n\r\n"
           + std::string(bodyBytes, 'x') + "\r\n";
}

// Runs TReceiveWorkflow against the fixture's state, window, dialogs and stores. Each test scripts
// a FakeServer before Start and points the POP3 client at it, so every command the workflow sends
// must match the script in order.
class ReceiveWorkflowTest : public ReceiveSessionTest {
protected:
    ReceiveWorkflowTest() : ReceiveSessionTest("receive-workflow") {}

    void SetUp() override
    {
        ReceiveSessionTest::SetUp();
        // The workflow is built only after the base SetUp, because it takes the base's state,
        // window and dialogs and the objects behind mail, resources and store.
        flow = std::make_unique<TReceiveWorkflow>(state, window, dialogs, *mail, *resources, *store);
        // The separators are fixed so that formatted sizes can be compared with literal text, such
        // as 30085 shown as "  30,085".
        flow->GroupSeparator = ",";
        flow->DecimalPoint = ".";
    }

    void TearDown() override
    {
        // The workflow was built on the base fixture's objects, so it is destroyed before the base
        // tears them down.
        flow.reset();
        ReceiveSessionTest::TearDown();
    }

    // Points the client at the scripted server on loopback, with the user name and password that
    // Login expects after USER and PASS.
    void PointAt(const nettest::FakeServer& server)
    {
        mail->POPClient.SetHost("127.0.0.1");
        mail->POPClient.SetPort(server.Port());
        mail->POPClient.SetUserName("tester");
        mail->POPClient.SetPassword("secret");
        mail->POPClient.SetTimeOut(10);
    }

    static long Size(const std::string& text) { return static_cast<long>(text.size()); }

    // Greeting, login and a STAT for these messages.
    static void Login(nettest::FakeServer& server, const std::vector<std::string>& messages)
    {
        // STAT reports the message count and the sum of all sizes, so mail->TotalBytes can be
        // checked against that sum.
        long total = 0;
        for (const std::string& text : messages)
            total += Size(text);
        // The order is greeting, USER, PASS, STAT. A client that sends anything else at any step
        // breaks the script.
        server.Send("+OK ready\r\n")
            .Expect("USER tester")
            .Send("+OK\r\n")
            .Expect("PASS secret")
            .Send("+OK\r\n")
            .Expect("STAT")
            .Send("+OK " + std::to_string(messages.size()) + " " + std::to_string(total) + "\r\n");
    }

    // The capability question of a session's first list or transfer step, from a server
    // that knows no extensions.
    static void NoCapabilities(nettest::FakeServer& server) { server.Expect("CAPA").Send("-ERR\r\n"); }

    // TOP and LIST of every message, as the list step asks.
    static void List(nettest::FakeServer& server, const std::vector<std::string>& messages)
    {
        // Refusing CAPA leaves the client without pipelining, so it must wait for each answer: TOP
        // n 1 and then LIST n, one message after the other.
        NoCapabilities(server);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            server.Expect("TOP " + number + " 1")
                .Send("+OK\r\n" + Header(messages[i]) + "\r\n.\r\n")
                .Expect("LIST " + number)
                .Send("+OK " + number + " " + std::to_string(Size(messages[i])) + "\r\n");
        }
    }

    // The text dot-stuffed, as a server sends it.
    static void Retr(nettest::FakeServer& server, int number, const std::string& text)
    {
        // Doubles a leading dot on each line, so ".dotted" goes out as "..dotted" and the client
        // must undo that. The text must end in CR LF, because each line is cut at the next CR LF.
        std::string stuffed;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start) + 2;
            stuffed += (text[start] == '.' ? "." : "") + text.substr(start, end - start);
            start = end;
        }
        // The lone dot line after the stuffed text ends the multi-line answer.
        server.Expect("RETR " + std::to_string(number)).Send("+OK\r\n" + stuffed + ".\r\n");
    }

    static void Dele(nettest::FakeServer& server, int number)
    {
        // A positive answer to DELE only marks the message. The server removes it only after a
        // QUIT, which the tests below rely on.
        server.Expect("DELE " + std::to_string(number)).Send("+OK\r\n");
    }

    static void Quit(nettest::FakeServer& server) { server.Expect("QUIT").Send("+OK bye\r\n"); }

    bool Logged(const std::string& line) const
    {
        // The log line has to match exactly, spaces and separators included.
        const std::vector<std::string>& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> FiledTexts() const
    {
        std::vector<std::string> texts;
        // Reads each file the store lists as incoming, in the store's order.
        // CopyAndLeaveFilesEveryMessageOnce shows that this list holds only the latest collect's
        // files.
        for (const std::string& path : store->IncomingList)
            texts.push_back(ReadFile(path));
        return texts;
    }

    void ExpectServerDone(nettest::FakeServer& server)
    {
        // Wait must succeed before Errors and Unread are read. An empty Unread means the client
        // sent nothing beyond what the script expected.
        ASSERT_TRUE(server.Wait());
        EXPECT_EQ(std::vector<std::string>{}, server.Errors());
        EXPECT_EQ("", server.Unread());
    }

    std::unique_ptr<TReceiveWorkflow> flow;
};

TEST_F(ReceiveWorkflowTest, CollectAllActsOnEveryMessageByItsMode)
{
    // With collect-and-delete, every filed message also gets a DELE.
    state.Prog.RtrvMode = rmCollectDelete;
    // The block entry differs in case from the sender, so the match ignores case. The blocked
    // message is deleted without ever being fetched by RETR.
    state.BlockURL = {"Spam@Example.org"};
    const std::vector<std::string> messages = {Message("Ann <ann@example.org>", "First"),
                                               Message("spam@example.org", "Offer"),
                                               Message("Bob <bob@example.org>", "Second") + ".dotted\r\n"};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Dele(server, 1);
    // DELE 2 follows directly after DELE 1 with no RETR 2, because the blocked message is only
    // deleted.
    Dele(server, 2);
    Retr(server, 3, messages[2]);
    Dele(server, 3);
    Quit(server);
    server.Start();
    PointAt(server);

    EXPECT_TRUE(flow->CollectAll());

    ExpectServerDone(server);
    EXPECT_EQ((std::vector<std::string>{messages[0], messages[2]}), FiledTexts());
    EXPECT_EQ(2, flow->RetrievedCount());
    // The log line keeps the two spaces the workflow writes after the count.
    EXPECT_TRUE(Logged("3  eMail at: \"127.0.0.1\""));
    EXPECT_TRUE(Logged("\"Offer\"; eMail deleted at Server, or moved to quarantine"));
    EXPECT_TRUE(Logged("2 eMail downloaded"));
    // The label counts all three messages acted on, while RetrievedCount counts only the two
    // filed.
    EXPECT_EQ("3 eMail processed", window.Label);
    EXPECT_FALSE(flow->ServerListWaiting());
    // The view now shows what was filed.
    ASSERT_EQ(2u, flow->Rows.size());
    EXPECT_EQ("First", flow->Rows[0].Subject);
    // The sender column shows the display name without the address.
    EXPECT_EQ("Ann", flow->Rows[0].Sender);
    EXPECT_EQ(store->IncomingList[0], flow->Rows[0].FileName);
}

TEST_F(ReceiveWorkflowTest, DefaultModeCopiesAndLeavesAtTheServer)
{
    // RtrvMode is left as the fixture sets it. The script has no DELE, so the workflow must copy
    // the message and send nothing that deletes it.
    const std::vector<std::string> messages = {Message("ann@example.org", "Keep me")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Quit(server);
    server.Start();
    PointAt(server);

    EXPECT_TRUE(flow->CollectAll());

    ExpectServerDone(server);
    EXPECT_EQ(messages, FiledTexts());
}

TEST_F(ReceiveWorkflowTest, ListedRowsCarryModesAndTheirSizes)
{
    // The entry is in lower case, while the second sender's mailbox is in upper case.
    state.BlockURL = {"spam@example.org"};
    const std::vector<std::string> messages = {Message("Ann <ann@example.org>", "Big", 30000),
                                               Message("SPAM@example.org", "Offer")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Quit(server);
    server.Start();
    PointAt(server);

    // Lists without transferring. The script ends with QUIT, yet ServerListWaiting stays true, so
    // the rows wait for a later transfer.
    flow->ListServerMail(false);

    ExpectServerDone(server);
    ASSERT_EQ(2u, flow->Rows.size());
    EXPECT_TRUE(flow->StatePictures);
    EXPECT_TRUE(flow->ServerListWaiting());
    // The row that is not blocked takes copy-and-leave from the fixture's RtrvMode, and the
    // blocked one is marked rmBlocked despite the case difference.
    EXPECT_EQ(rmCopyLeave, flow->Rows[0].Mode);
    EXPECT_EQ(rmBlocked, flow->Rows[1].Mode);
    ASSERT_EQ(30085, Size(messages[0]));
    // The LIST size is shown grouped with the fixture's separator and padded at the front.
    EXPECT_EQ("  30,085", flow->Rows[0].Size);
    EXPECT_EQ(30085, flow->RowSize(flow->Rows[0]));
    // A listed row knows only the header, so its attachments column cannot be filled from the
    // body.
    EXPECT_EQ("?", flow->Rows[0].Attachments);
    EXPECT_EQ("!!", flow->Rows[0].Priority);
    EXPECT_EQ("", flow->Rows[0].FileName);
    // TotalBytes comes from the STAT total that Login sums.
    EXPECT_EQ(Size(messages[0]) + Size(messages[1]), mail->TotalBytes);
}

// A listed row keeps its header for "eMail Header", but a server that answers TOP with a
// header of megabytes cannot make every row hold them: the row keeps whole lines up to
// kMaxRowHeader.
TEST_F(ReceiveWorkflowTest, AServerRowKeepsItsHeaderUpToABound)
{
    std::string filler;
    // Fills until the filler reaches three times the bound. Each filler line is under 100 bytes,
    // so a cut made only between whole lines keeps more than kMaxRowHeader - 100.
    for (int line = 0; filler.size() < 3 * kMaxRowHeader; ++line)
        filler += "X-Filler-" + std::to_string(line) + ": " + std::string(70, 'y') + "\r\n";
    const std::vector<std::string> messages = {Message("ann@example.org", "Plain"),
                                               "From: bob@example.org\r\n" + filler + "Subject: Huge\r\n\r\nx\r\n"};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Quit(server);
    server.Start();
    PointAt(server);

    flow->ListServerMail(false);

    ExpectServerDone(server);
    ASSERT_EQ(2u, flow->Rows.size());
    // The row header holds LF line ends in place of CR LF and keeps the empty line at its end.
    EXPECT_EQ("From: ann@example.org\nSubject: Plain\nDate: Mon, 5 Feb 2001 10:12:00 +0100\n\n", flow->Rows[0].Header);
    const std::string& kept = flow->Rows[1].Header;
    // The subject line lies after the filler, beyond the bound, yet the row still shows it.
    EXPECT_EQ("Huge", flow->Rows[1].Subject);
    EXPECT_LE(kept.size(), kMaxRowHeader);
    EXPECT_GT(kept.size(), kMaxRowHeader - 100);
    EXPECT_TRUE(kept.starts_with("From: bob@example.org\nX-Filler-0: ")) << kept.substr(0, 80);
    // The kept text ends on a complete filler line, so no line is cut in half.
    EXPECT_TRUE(kept.ends_with(std::string(70, 'y') + "\n"));
}

TEST_F(ReceiveWorkflowTest, ListTransferAsksForLargeMessagesAndKeepsNeutralAndExcludedOnes)
{
    const std::vector<std::string> messages = {Message("a@example.org", "Big one", 30000),
                                               Message("b@example.org", "Big two", 30000),
                                               Message("c@example.org", "Later"),
                                               Message("d@example.org", "Invoice 12"),
                                               Message("e@example.org", "Invoice 13")};
    nettest::FakeServer server;
    Login(server, messages);
    // The list step is scripted first. Everything after it happens in the same connection, with no
    // second login.
    List(server, messages);
    // The transfer runs in the listing session: the program is online.
    Retr(server, 1, messages[0]);
    Dele(server, 1);
    Retr(server, 4, messages[3]);
    Quit(server);
    server.Start();
    PointAt(server);

    state.Prog.RtrvMode = rmCopyLeave;
    flow->GetList();
    ASSERT_EQ(5u, flow->Rows.size());
    // The label counts the listed messages.
    EXPECT_EQ("5 eMail waiting", window.Label);
    flow->SetModes({0}, rmCollectDelete);
    flow->SetModes({2}, rmNeutral);
    // Going by the expected outcome, the including pair here lets everything pass and the
    // excluding pair drops subjects that contain "13".
    flow->Requirements = {0, "All included", -1, "13"};
    // Answers are taken in the order asked: yes for "Big one" and no for "Big two". The two
    // smaller messages are not asked about.
    dialogs.Answer(mrYes);
    dialogs.Answer(mrNo);
    // The transfer may reuse the listing session only while online, which is why the script holds
    // a single login.
    ASSERT_TRUE(resources->Online);

    EXPECT_TRUE(flow->ListTransfer());

    ExpectServerDone(server);
    // The question shows the size grouped with the fixture's separators, so the expected text is
    // built the same way.
    const std::string big = FormatGrouped(Size(messages[0]), 2, ",", ".");
    EXPECT_EQ((std::vector<std::string>{"Shall \"Big one\" with size of " + big + " bytes be considered?",
                                        "Shall \"Big two\" with size of " + big + " bytes be considered?"}),
              dialogs.Texts("MessageDlg"));
    EXPECT_EQ((std::vector<std::string>{messages[0], messages[3]}), FiledTexts());
    EXPECT_TRUE(Logged("\"Big two\" unconsidered; exceeds the max size requirements"));
    EXPECT_TRUE(Logged("\"Later\"; eMail not considered (neutral)"));
    EXPECT_TRUE(Logged("\"Invoice 13\" unconsidered; complies not with the In- or Ex-cluding requirements"));
    EXPECT_TRUE(Logged("2 eMail downloaded"));
    // Once transferred, the list no longer waits for a transfer.
    EXPECT_FALSE(flow->ServerListWaiting());
}

// Header bytes of the listed messages are read by the display's rule, so a Latin-1 subject
// matches the including text the user typed.
TEST_F(ReceiveWorkflowTest, EightBitSubjectsListAsTheyAreShownAndMatchTypedTexts)
{
    // The same word arrives once as single 8-bit bytes, once already in the converted byte form,
    // and once as an encoded word in the third subject.
    const std::vector<std::string> messages = {Message("J\xFCrgen <j@example.org>", "Fr\xF6sche"),
                                               Message("j@example.org", "Kr\xC3\xB6ten"),
                                               Message("j@example.org", "=?iso-8859-1?Q?Fr=F6sche?= im Teich")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Retr(server, 3, messages[2]);
    Quit(server);
    server.Start();
    PointAt(server);

    state.Prog.RtrvMode = rmCopyLeave;
    flow->GetList();
    ASSERT_EQ(3u, flow->Rows.size());
    // The rows hold the converted bytes whatever form the header had, so the first and third rows
    // match the second's form.
    EXPECT_EQ("Fr\xC3\xB6sche", flow->Rows[0].Subject);
    EXPECT_EQ("J\xC3\xBCrgen", flow->Rows[0].Sender);
    EXPECT_EQ("Kr\xC3\xB6ten", flow->Rows[1].Subject);
    EXPECT_EQ("Fr\xC3\xB6sche im Teich", flow->Rows[2].Subject);
    // Only the including pair is active, with the converted text as typed. By the expected
    // outcome, the second message fails it and is logged as not complying.
    flow->Requirements = {-1, "Fr\xC3\xB6sche", 0, "Nothing excluded"};

    EXPECT_TRUE(flow->ListTransfer());

    ExpectServerDone(server);
    EXPECT_EQ((std::vector<std::string>{messages[0], messages[2]}), FiledTexts());
    EXPECT_TRUE(Logged("\"Kr\xC3\xB6ten\" unconsidered; complies not with the In- or Ex-cluding requirements"));
}

// A server that pipelines gets the listing's commands and the next message's RETR before it
// answered the earlier ones: a client that waited for each answer would stall this script.
// A message that needs the size question is not asked for ahead; DELE still waits its turn.
TEST_F(ReceiveWorkflowTest, APipeliningServerIsAskedAhead)
{
    // With collect-and-delete, each filed message also gets a DELE, and the script shows that each
    // DELE waits for its RETR answer.
    state.Prog.RtrvMode = rmCollectDelete;
    const std::vector<std::string> messages = {Message("a@example.org", "One"),
                                               Message("b@example.org", "Large", 30000),
                                               Message("c@example.org", "Three")};
    nettest::FakeServer server;
    Login(server, messages);
    // This CAPA answer names PIPELINING, which allows the client to send commands without waiting.
    server.Expect("CAPA").Send("+OK\r\nTOP\r\nPIPELINING\r\nUIDL\r\n.\r\n");
    // All six TOP and LIST commands must arrive before any answer is sent. A client that waited
    // for answers would stall this script until its timeout.
    for (int number = 1; number <= 3; ++number)
        server.Expect("TOP " + std::to_string(number) + " 1").Expect("LIST " + std::to_string(number));
    for (std::size_t i = 0; i < messages.size(); ++i)
        server.Send("+OK\r\n" + Header(messages[i]) + "\r\n.\r\n")
            .Send("+OK " + std::to_string(i + 1) + " " + std::to_string(Size(messages[i])) + "\r\n");
    // RETR 2 is not sent ahead. Message 2 is large enough to need the size question, and the
    // answer given is no.
    server.Expect("RETR 1").Expect("RETR 3");
    // These texts have no line starting with a dot, so they go out unstuffed, exactly as Retr
    // would send them.
    server.Send("+OK\r\n" + messages[0] + ".\r\n").Send("+OK\r\n" + messages[2] + ".\r\n");
    // Each DELE is expected only after both RETR answers, one at a time.
    Dele(server, 1);
    Dele(server, 3);
    Quit(server);
    server.Start();
    PointAt(server);
    // The single answer is for the large message, so exactly one question may be asked.
    dialogs.Answer(mrNo);

    EXPECT_TRUE(flow->CollectAll());

    ExpectServerDone(server);
    EXPECT_EQ((std::vector<std::string>{messages[0], messages[2]}), FiledTexts());
    EXPECT_EQ(1u, dialogs.Texts("MessageDlg").size());
    // The rows of the filed messages come from the texts just filed.
    ASSERT_EQ(2u, flow->Rows.size());
    EXPECT_EQ("One", flow->Rows[0].Subject);
    EXPECT_EQ("Three", flow->Rows[1].Subject);
    // Each row points at the file the store filed for its message.
    EXPECT_EQ(store->IncomingList[1], flow->Rows[1].FileName);
}

TEST_F(ReceiveWorkflowTest, ANewSessionWithAnotherMailboxRefusesTheTransfer)
{
    // Both texts have senders and subjects of equal length, so the two sizes are equal.
    const std::vector<std::string> listed = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    struct Change {
        const char* name;
        std::vector<std::string> now;
    };
    // These cases cover a smaller count, a larger count, and an equal count whose first size is 4
    // bytes longer because of "more".
    const Change changes[] = {
        {"one removed", {listed[1]}},
        {"one arrived", {listed[0], listed[1], Message("c@example.org", "Three")}},
        {"same count, other sizes", {listed[1] + "more", listed[0]}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        nettest::FakeServer server;
        Login(server, listed);
        List(server, listed);
        Quit(server);
        // The listing session ends with QUIT, and the transfer must then connect a second time.
        server.AcceptNext();
        Login(server, change.now);
        // Another count ends the check at once; the same count is checked size by size up to
        // the first that differs.
        if (change.now.size() == listed.size()) {
            NoCapabilities(server);
            for (std::size_t i = 0; i < change.now.size(); ++i) {
                server.Expect("LIST " + std::to_string(i + 1))
                    .Send("+OK " + std::to_string(i + 1) + " " + std::to_string(Size(change.now[i])) + "\r\n");
                if (change.now[i].size() != listed[i].size())
                    break;
            }
        }
        Quit(server);
        server.Start();
        PointAt(server);
        state.Prog.RtrvMode = rmCollectDelete;

        flow->ListServerMail(false);
        ASSERT_EQ(2u, flow->Rows.size());
        // The list closed its session, so the transfer has to open a new one and check the mailbox
        // first.
        ASSERT_FALSE(mail->POPClient.Connected());
        // The transfer refuses, clears the rows and files nothing, and the script expects QUIT
        // without any RETR.
        EXPECT_FALSE(flow->TransferServerMail());

        ExpectServerDone(server);
        EXPECT_EQ(kMailboxChangedText, window.Label);
        EXPECT_TRUE(flow->Rows.empty());
        EXPECT_FALSE(flow->ServerListWaiting());
        EXPECT_TRUE(store->IncomingList.empty());
    }
}

TEST_F(ReceiveWorkflowTest, ASessionThatStillMatchesTransfers)
{
    const std::vector<std::string> listed = {Message("a@example.org", "One")};
    nettest::FakeServer server;
    Login(server, listed);
    List(server, listed);
    Quit(server);
    server.AcceptNext();
    Login(server, listed);
    NoCapabilities(server);
    // LIST 1 reports the size that was listed, so the check passes and RETR follows in the same
    // session.
    server.Expect("LIST 1").Send("+OK 1 " + std::to_string(Size(listed[0])) + "\r\n");
    Retr(server, 1, listed[0]);
    Dele(server, 1);
    Quit(server);
    server.Start();
    PointAt(server);
    state.Prog.RtrvMode = rmCollectDelete;

    flow->ListServerMail(false);
    EXPECT_TRUE(flow->TransferServerMail());

    ExpectServerDone(server);
    EXPECT_EQ(listed, FiledTexts());
}

TEST_F(ReceiveWorkflowTest, AFailedLoginReportsTheListErrorAndShowsThePostoffice)
{
    // A local message file that the Postoffice view can show after the failure.
    WriteFile(fs::path(PostofficeFolder()) / "E1.eml", "Subject: waiting\r\n\r\nbody\r\n");
    nettest::FakeServer server;
    // PASS is refused. After that the script expects a QUIT, so the client still ends the session
    // properly.
    server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("-ERR no\r\n");
    server.Expect("QUIT").Send("+OK\r\n");
    server.Start();
    PointAt(server);

    EXPECT_FALSE(flow->CollectAll());

    ExpectServerDone(server);
    // The log holds the short text with a CR inside it, while the label carries the server's
    // reason.
    EXPECT_TRUE(Logged("Error when calling list\rSee protocol"));
    // The reason stays in the message line and the status panel after the Postoffice is shown.
    EXPECT_EQ("Error when calling list: -ERR no", window.Label);
    EXPECT_EQ("Error when calling list: -ERR no", window.StatusPanel(spMessage));
    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("waiting", flow->Rows[0].Subject);
    // The local rows are shown without the server state pictures.
    EXPECT_FALSE(flow->StatePictures);
}

TEST_F(ReceiveWorkflowTest, AnEmptyMailboxIsReportedAndClosed)
{
    nettest::FakeServer server;
    // With no messages, STAT answers with a zero count and zero bytes, and nothing but QUIT
    // follows.
    Login(server, {});
    Quit(server);
    server.Start();
    PointAt(server);

    flow->GetList();

    ExpectServerDone(server);
    EXPECT_TRUE(Logged("Postoffice is empty"));
    EXPECT_EQ("No new eMail", window.Label);
    EXPECT_FALSE(flow->ServerListWaiting());
    // The session is closed right away instead of waiting for a transfer.
    EXPECT_FALSE(mail->POPClient.Connected());
}

TEST_F(ReceiveWorkflowTest, AnErrorInTheTransferKeepsWhatWasFiledAndDeletesNothingElse)
{
    state.Prog.RtrvMode = rmCollectDelete;
    const std::vector<std::string> messages = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Dele(server, 1);
    // The failed RETR raises EmsServerError. The script still expects QUIT, so DELE 1 takes effect
    // and message 2 stays at the server.
    server.Expect("RETR 2").Send("-ERR gone\r\n");
    Quit(server);
    server.Start();
    PointAt(server);

    EXPECT_THROW(flow->CollectAll(), EmsServerError);

    ExpectServerDone(server);
    EXPECT_EQ(std::vector<std::string>{messages[0]}, FiledTexts());
    EXPECT_TRUE(Logged("1 eMail downloaded"));
    EXPECT_FALSE(flow->ServerListWaiting());
    // The progress bar is reset even though the transfer ended with an exception.
    EXPECT_EQ(0, window.ProgressValue);
}

TEST_F(ReceiveWorkflowTest, AConnectionDroppedInsideAMessageLosesNothingAndDeletesNothing)
{
    state.Prog.RtrvMode = rmCollectDelete;
    const std::vector<std::string> messages = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Dele(server, 1);
    // Half of message 2 is sent, then the connection is closed with no terminator. The client must
    // fail without filing anything of it.
    server.Expect("RETR 2").Send("+OK\r\n" + messages[1].substr(0, messages[1].size() / 2)).Close();
    server.Start();
    PointAt(server);

    EXPECT_ANY_THROW(flow->CollectAll());

    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(std::vector<std::string>{}, server.Errors());
    // The half message is neither filed nor deleted; no QUIT was sent, so the server keeps the
    // first one as well until a session ends properly.
    EXPECT_EQ(std::vector<std::string>{messages[0]}, FiledTexts());
    // Counts the files in the Postoffice folder itself. One file means the cut message left
    // nothing behind, not even a partial file.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(PostofficeFolder()))
        ++files;
    EXPECT_EQ(1u, files);
}

// One way a server can fall out of step while sending message 2, used to parameterize the test
// below.
struct DesyncTransferCase {
    const char* name;
    // The server's answers for the second message, whose text holds a "." line the server
    // did not stuff; after them the server expects the client to close without QUIT.
    void (*script)(nettest::FakeServer& server, const std::string& text);
    // Whether the second message arrived whole enough to be filed before the fault showed.
    bool secondFiled = false;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const DesyncTransferCase& item, std::ostream* out) { *out << item.name; }

class ReceiveWorkflowDesync : public ReceiveWorkflowTest, public testing::WithParamInterface<DesyncTransferCase> {};

// A transfer whose replies no longer match its commands ends without QUIT, so the server
// deletes nothing, not even the message filed whole before; the cut message is not filed.
TEST_P(ReceiveWorkflowDesync, EndsWithoutQuitAndFilesNoCutMessage)
{
    state.Prog.RtrvMode = rmCollectDelete;
    // The body ends in CR LF and is followed by an unstuffed "." line. A client reads that line as
    // the end of the message, and "the rest" is left over.
    const std::string cut = Message("b@example.org", "Two", 40) + ".\r\nthe rest\r\n";
    const std::vector<std::string> messages = {Message("a@example.org", "One"), cut};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    Dele(server, 1);
    GetParam().script(server, cut);
    // From here on, any command the client sends, QUIT included, is an error. The session may only
    // be closed.
    server.ExpectClosed();
    server.Start();
    PointAt(server);

    EXPECT_THROW(flow->CollectAll(), EmsServerError);

    ExpectServerDone(server);
    // Only the third case files message 2 whole. In every case message 1 comes first.
    EXPECT_EQ(GetParam().secondFiled ? 2u : 1u, FiledTexts().size());
    EXPECT_EQ(messages[0], FiledTexts().at(0));
    EXPECT_FALSE(mail->POPClient.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, ReceiveWorkflowDesync,
    testing::Values(
        DesyncTransferCase{"TextMuchShorterThanAnnounced",
                           [](nettest::FakeServer& server, const std::string& text) {
                               // The answer announces 400 more octets than it carries, so the
                               // client meets the terminator before the announced size is reached.
                               server.Expect("RETR 2").Send("+OK " + std::to_string(text.size() + 400) + " octets\r\n" +
                                                            text + ".\r\n");
                           }},
        DesyncTransferCase{"RestOfTheTextBeforeTheNextCommand",
                           [](nettest::FakeServer& server, const std::string& text) {
                               // Without a size, the client stops at the early "." line. "the
                               // rest" and the real terminator then arrive where the next answer
                               // is expected.
                               server.Expect("RETR 2").Send("+OK\r\n" + text + ".\r\n");
                           }},
        DesyncTransferCase{"UnexpectedReplyToDele",
                           [](nettest::FakeServer& server, const std::string& text) {
                               // Keeps the text up to the CR LF before the stray dot line, which
                               // is exactly the Message text, and sends it with a proper
                               // terminator so it can be filed whole. The leftover line then comes
                               // back as the reply to DELE 2, and it is neither +OK nor -ERR.
                               const std::string whole = text.substr(0, text.find("\r\n.\r\n") + 2);
                               server.Expect("RETR 2")
                                   .Send("+OK\r\n" + whole + ".\r\n")
                                   .Expect("DELE 2")
                                   .Send("the rest\r\n");
                           },
                           true}),
    [](const testing::TestParamInfo<DesyncTransferCase>& info) { return info.param.name; });

// The server closed the session a list left open; the next list notices it and logs in anew
// instead of failing on the dead connection.
TEST_F(ReceiveWorkflowTest, ASessionTheServerClosedIsOpenedAnew)
{
    // The first list leaves its session open, because its script has no QUIT, and the script then
    // goes on to a second connection.
    const std::vector<std::string> messages = {Message("a@example.org", "One")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    server.AcceptNext();
    Login(server, messages);
    List(server, messages);
    Quit(server);
    server.Start();
    PointAt(server);

    flow->GetList();
    ASSERT_EQ(1u, flow->Rows.size());
    // Waits at most 250 times 20 ms, about 5 seconds, until the client notices that the peer
    // closed.
    for (int i = 0; i < 250 && !mail->POPClient.PeerHasClosed(); ++i)
        usleep(20000);
    flow->GetList();

    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("One", flow->Rows[0].Subject);
    // The second list had to connect again rather than use the dead connection.
    EXPECT_EQ(2, server.Connections());
    // Ends the second session so the script's QUIT is met.
    mail->POPClient.Quit();
    ExpectServerDone(server);
}

TEST(ReceiveWorkflowText, AServerNamingMoreMessagesThanASessionListsIsSaidSo)
{
    // Both counts go into the text unchanged, even at the largest int value.
    EXPECT_EQ("The server names 2147483647 eMail: only the first 1000000 are listed",
              TooManyMessagesText(2147483647, 1000000));
}

TEST_F(ReceiveWorkflowTest, NoPasswordStopsBeforeAnyConnection)
{
    // An empty password has to stop the collect before any connection is made. No server is
    // started here.
    mail->POPClient.SetPassword("");
    EXPECT_FALSE(flow->CollectAll());
    EXPECT_TRUE(Logged("POP3 password not inserted!"));
    // The only dialog raised is the one asking for the password.
    EXPECT_EQ(std::vector<std::string>{"PasswordDialog"}, [&] {
        std::vector<std::string> kinds;
        for (const auto& call : dialogs.Calls())
            kinds.push_back(call.Kind);
        return kinds;
    }());
}

TEST_F(ReceiveWorkflowTest, LocalRowsShowMessageFilesAndSkipOthers)
{
    // The folder holds a multipart message with an image part, a plain message whose extension is
    // in upper case, and a text file that is not a message.
    const fs::path folder = PostofficeFolder();
    WriteFile(folder / "E1.eml",
              "From: \"Ann\" <ann@example.org>\r\nSubject: Photo\r\nX-Priority: 1\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
              "--b\r\nContent-Type: image/jpeg; name=\"cat.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              "AAAA\r\n--b--\r\n");
    // The upper-case extension still counts as a message file.
    WriteFile(folder / "E2.EML", "From: bob@example.org\r\nSubject: Plain\r\n\r\ntext\r\n");
    WriteFile(folder / "notes.txt", "Subject: not a message file\r\n\r\n");

    // The list also names a text file and a file that does not exist. Both are skipped without an
    // error, which leaves two rows.
    flow->ShowMailFiles(false, {(folder / "E1.eml").string(), (folder / "E2.EML").string(),
                                (folder / "notes.txt").string(), (folder / "missing.eml").string()});

    ASSERT_EQ(2u, flow->Rows.size());
    EXPECT_EQ("Photo", flow->Rows[0].Subject);
    // The quoted display name is shown without its quotes.
    EXPECT_EQ("Ann", flow->Rows[0].Sender);
    // The attachment column takes the name parameter of the image part, while the plain message
    // shows "None".
    EXPECT_EQ("cat.jpg", flow->Rows[0].Attachments);
    EXPECT_EQ(3, flow->Rows[0].Picture);
    EXPECT_EQ("bob@example.org", flow->Rows[1].Sender);
    EXPECT_EQ("None", flow->Rows[1].Attachments);
    EXPECT_EQ(1, flow->Rows[1].Picture);
    // For a local row, RowSize is the file's size on disk.
    EXPECT_EQ(static_cast<long long>(fs::file_size(folder / "E2.EML")), flow->RowSize(flow->Rows[1]));
    // Local rows carry no state picture.
    EXPECT_EQ(NoStatePicture, flow->Rows[1].Mode);
}

TEST_F(ReceiveWorkflowTest, MovingTakesTheSelectedFilesAndTheirRows)
{
    const fs::path folder = PostofficeFolder();
    const fs::path target = home.Folder() / "archive";
    fs::create_directories(target);
    WriteFile(folder / "E1.eml", "Subject: one\r\n\r\nx\r\n");
    WriteFile(folder / "E2.eml", "Subject: two\r\n\r\nx\r\n");
    flow->ShowMailFiles(true, {});
    ASSERT_EQ(2u, flow->Rows.size());
    // The folder is answered with a trailing slash, which the store keeps without that slash.
    dialogs.Answer(target.string() + "/");

    // Moves row index 1, which is E2. The file, its row and its store entry all go.
    flow->MoveRows({1});

    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("one", flow->Rows[0].Subject);
    EXPECT_EQ("Subject: two\r\n\r\nx\r\n", ReadFile(target / "E2.eml"));
    EXPECT_FALSE(fs::exists(folder / "E2.eml"));
    EXPECT_EQ(target.string(), store->LastMoveFolder());
    EXPECT_EQ(1u, store->IncomingList.size());
}

TEST_F(ReceiveWorkflowTest, TransListIsShownOnceAndRemoved)
{
    const fs::path folder = PostofficeFolder();
    WriteFile(folder / "E7.eml", "Subject: handed over\r\n\r\nx\r\n");
    // The hand-over list names one message file in the Postoffice and one path outside it.
    WriteFile(TransListPath(), (folder / "E7.eml").string() + "\r\n/etc/passwd\r\n");
    state.OpenMode = omTransList;

    flow->PerformOpenMode(true);

    // The label counts both lines of the list, while only the Postoffice message gets a row.
    EXPECT_EQ("2 new eMail at Postoffice", window.Label);
    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("handed over", flow->Rows[0].Subject);
    // The list file is removed once shown, so it is shown only once.
    EXPECT_FALSE(fs::exists(TransListPath()));
    EXPECT_FALSE(state.FirstShow);
}

TEST_F(ReceiveWorkflowTest, TheFirstShowAsksBeforeShowingThePostoffice)
{
    WriteFile(fs::path(PostofficeFolder()) / "E1.eml", "Subject: one\r\n\r\nx\r\n");
    state.OpenMode = omNone;
    // The first show asks first, and the answer is no, so no rows are shown.
    dialogs.Answer(mrNo);
    flow->PerformOpenMode(true);
    EXPECT_TRUE(dialogs.Asked("Open eMail at Postoffice?"));
    EXPECT_TRUE(flow->Rows.empty());

    dialogs.Clear();
    // The second call no longer asks and shows the Postoffice directly.
    flow->PerformOpenMode(true);
    EXPECT_FALSE(dialogs.Asked("Open eMail at Postoffice?"));
    EXPECT_EQ("1 eMail in Postoffice", window.Label);
    EXPECT_EQ(1u, flow->Rows.size());
}

// A hand-over is done once the view has shown it, and one meant for a view the user never
// reached is over once Postinput is on screen: coming back, the list follows the Postoffice
// again (a message destroyed elsewhere is gone, an emptied list is filled).
TEST_F(ReceiveWorkflowTest, TheViewFollowsThePostofficeAgainAfterAnyHandOver)
{
    const fs::path folder = PostofficeFolder();
    state.FirstShow = false;
    // Each open mode that hands something over to or from the view.
    const struct {
        const char* name;
        int openMode;
    } cases[] = {{"transfer list", omTransList},
                 {"load into the outgoing form", omLoadToSend},
                 {"new message to an address", omNewToAddress},
                 {"text for the editor", omHandOverText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each file's subject is its own name, so a row shows which file it came from.
        for (const char* name : {"E1.eml", "E2.eml", "E3.eml"})
            WriteFile(folder / name, std::string("Subject: ") + name + "\r\n\r\nx\r\n");
        state.OpenMode = c.openMode;
        flow->PerformOpenMode(true);
        // With the view on screen, the hand-over counts as done and the open mode goes back to
        // none.
        EXPECT_EQ(state.OpenMode, omNone);

        // After the list is cleared and E2 removed, the next show must read the folder anew.
        flow->ClearList();
        fs::remove(folder / "E2.eml");
        flow->PerformOpenMode(true);
        ASSERT_EQ(2u, flow->Rows.size());
        // E2 is gone, so the second of the two rows is E3.
        EXPECT_EQ("E3.eml", flow->Rows[1].Subject);
        // Empties the folder so the next case starts from the same three files.
        fs::remove_all(folder);
        fs::create_directories(folder);
        flow->ClearList();
    }
    // Not on screen, the view leaves another view's hand-over alone.
    state.OpenMode = omLoadToSend;
    // With the view not on screen, the hand-over is left for the view it was meant for.
    flow->PerformOpenMode(false);
    EXPECT_EQ(state.OpenMode, omLoadToSend);
}

// A list that cannot log in says why, in the message line and the status panel, and the
// Postoffice shown after it does not overwrite that.
enum class ListFailure { WrongPassword, RefusedConnection, NoServer };

// Gives each case its test name. The fallback is reached only for a value outside the enum.
std::string FailureName(ListFailure failure)
{
    switch (failure) {
    case ListFailure::WrongPassword: return "WrongPassword";
    case ListFailure::RefusedConnection: return "RefusedConnection";
    case ListFailure::NoServer: return "NoServer";
    }
    return "Unknown";
}

class ReceiveListFailureTest : public ReceiveWorkflowTest, public testing::WithParamInterface<ListFailure> {};

TEST_P(ReceiveListFailureTest, TheReasonStaysInTheMessageLine)
{
    WriteFile(fs::path(PostofficeFolder()) / "E1.eml", "Subject: waiting\r\n\r\nbody\r\n");
    // Kept in a unique_ptr so that two cases can destroy the server and free its port.
    std::unique_ptr<nettest::FakeServer> server = std::make_unique<nettest::FakeServer>();
    std::string reason;
    switch (GetParam()) {
    case ListFailure::WrongPassword:
        server->Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret");
        server->Send("-ERR [AUTH] Authentication failed.\r\n").Expect("QUIT").Send("+OK\r\n");
        server->Start();
        PointAt(*server);
        // The exact server reply the label must end with.
        reason = "-ERR [AUTH] Authentication failed.";
        break;
    case ListFailure::RefusedConnection:
        // A port that nothing listens on any more.
        PointAt(*server);
        // The server is destroyed after PointAt, so the client tries a port that nothing listens
        // on.
        server.reset();
        break;
    case ListFailure::NoServer:
        PointAt(*server);
        server.reset();
        // With an empty host, no connection can even be attempted.
        mail->POPClient.SetHost("");
        break;
    }

    EXPECT_FALSE(flow->CollectAll());
    // Lets queued events run, so that a late write over the label would be caught.
    PumpEventsFor(100);

    const std::string prefix = "Error when calling list: ";
    ASSERT_TRUE(window.Label.starts_with(prefix)) << window.Label;
    // After the prefix, the label must carry some reason text, whatever the failure.
    EXPECT_GT(window.Label.size(), prefix.size() + 3) << window.Label;
    if (!reason.empty()) {
        EXPECT_EQ(prefix + reason, window.Label);
    }
    EXPECT_EQ(window.Label, window.StatusPanel(spMessage));
    // The reason alone, without the prefix, is logged as its own line.
    EXPECT_TRUE(Logged(window.Label.substr(prefix.size())));
    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("waiting", flow->Rows[0].Subject);
    // Only the wrong-password case kept a server whose script can be checked.
    if (server) {
        ASSERT_TRUE(server->Wait());
        EXPECT_EQ(std::vector<std::string>{}, server->Errors());
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, ReceiveListFailureTest,
                         testing::Values(ListFailure::WrongPassword, ListFailure::RefusedConnection,
                                         ListFailure::NoServer),
                         [](const testing::TestParamInfo<ListFailure>& info) { return FailureName(info.param); });

// A server that goes away in the middle of the list: the list failed and says why, the part
// of it stands for nothing, and the next list logs in again instead of talking on the dead
// connection (which failed every later list until the program was restarted).
TEST_F(ReceiveWorkflowTest, AListBrokenOffEndsItsSessionAndTheNextListLogsInAgain)
{
    WriteFile(fs::path(PostofficeFolder()) / "E1.eml", "Subject: waiting\r\n\r\nbody\r\n");
    const std::vector<std::string> messages = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    nettest::FakeServer server;
    Login(server, messages);
    NoCapabilities(server);
    server.Expect("TOP 1 1").Send("+OK\r\n" + Header(messages[0]) + "\r\n.\r\n");
    server.Expect("LIST 1").Send("+OK 1 " + std::to_string(Size(messages[0])) + "\r\n");
    // After TOP 2 1 the first connection gets no answer, and the script goes on to a second
    // connection.
    server.Expect("TOP 2 1").AcceptNext();
    // The second session finds an empty mailbox and ends with QUIT.
    Login(server, {});
    Quit(server);
    server.Start();
    PointAt(server);

    flow->GetList();

    // The broken list ended its session instead of leaving it open.
    EXPECT_FALSE(mail->POPClient.Connected());
    EXPECT_FALSE(flow->ServerListWaiting());
    const std::string prefix = "Error when calling list: ";
    ASSERT_TRUE(window.Label.starts_with(prefix)) << window.Label;
    EXPECT_GT(window.Label.size(), prefix.size() + 3) << window.Label;
    EXPECT_EQ(window.Label, window.StatusPanel(spMessage));
    EXPECT_TRUE(Logged(window.Label.substr(prefix.size())));
    ASSERT_EQ(1u, flow->Rows.size());
    EXPECT_EQ("waiting", flow->Rows[0].Subject);
    // The local rows are shown without state pictures.
    EXPECT_FALSE(flow->StatePictures);

    // This second list must log in again, and its success shows as "No new eMail".
    flow->GetList();

    ExpectServerDone(server);
    EXPECT_EQ("No new eMail", window.Label);
}

// Stop on a LAN set, pressed while the list or the transfer waits inside a server's answer:
// the session ends without QUIT (so the server deletes nothing), the half-received message
// is not filed, and the list shows the Postoffice.
class ReceiveStopTest : public ReceiveWorkflowTest, public testing::WithParamInterface<bool> {
protected:
    // With this hook, the workflow's waits run Qt events, so the stop timer can fire while a step
    // is blocked.
    void SetUp() override
    {
        ReceiveWorkflowTest::SetUp();
        // As the program runs: the waits let the window's Stop act.
        SetPumpHook([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override
    {
        // The hook is removed so that later tests do not pump Qt events.
        SetPumpHook(nullptr);
        ReceiveWorkflowTest::TearDown();
    }
};

TEST_P(ReceiveStopTest, StopEndsTheSessionWithoutQuitAndFilesNoHalfMessage)
{
    const bool receiving = GetParam();
    state.Prog.RtrvMode = rmCollectDelete;
    const std::vector<std::string> messages = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    nettest::FakeServer server;
    Login(server, messages);
    if (receiving) {
        List(server, messages);
        Retr(server, 1, messages[0]);
        Dele(server, 1);
        // Only 20 bytes of message 2 arrive, with no terminator, so the client waits inside that
        // answer.
        server.Expect("RETR 2").Send("+OK\r\n" + messages[1].substr(0, 20));
    } else {
        NoCapabilities(server);
        server.Expect("TOP 1 1").Send("+OK\r\n" + Header(messages[0]) + "\r\n.\r\n");
        server.Expect("LIST 1").Send("+OK 1 " + std::to_string(Size(messages[0])) + "\r\n");
        // Only the start of the second header arrives, so the list waits inside the TOP 2 answer.
        server.Expect("TOP 2 1").Send("+OK\r\nFrom: b");
    }
    // Anything the client sends now (QUIT above all) is an error.
    server.ExpectClosed();
    server.Start();
    PointAt(server);

    // The user presses Stop once the step waits inside the last answer.
    bool busyAtStop = false;
    // Every 10 ms the timer checks whether the step now waits inside the last answer.
    QTimer stopper;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // In the transfer, the log line for the second message shows the wait. In the list, a
        // single row means the first message is done and TOP 2 is pending.
        const bool waiting = receiving ? Logged("eMail received 2 from 2") : flow->Rows.size() == 1;
        if (!waiting)
            return;
        stopper.stop();
        // Busy must be set when Stop comes, which shows the stop arrived during work.
        busyAtStop = resources->Busy;
        resources->ActionStop();
    });
    stopper.start();

    EXPECT_FALSE(flow->CollectAll());

    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(std::vector<std::string>{}, server.Errors());
    EXPECT_EQ("", server.Unread());
    EXPECT_TRUE(busyAtStop);
    EXPECT_TRUE(flow->Stopped());
    std::vector<std::string> filed;
    // Reads the folder itself, not the store's list, so a partial file would be counted too.
    for (const auto& entry : fs::directory_iterator(PostofficeFolder()))
        filed.push_back(ReadFile(entry.path().string()));
    EXPECT_EQ(receiving ? std::vector<std::string>{messages[0]} : std::vector<std::string>{}, filed);
    EXPECT_EQ("Cancelled", window.Label);
    EXPECT_FALSE(resources->Busy);
    EXPECT_FALSE(mail->POPClient.Connected());
    EXPECT_FALSE(flow->StatePictures);
    EXPECT_FALSE(flow->StepRunning());
    EXPECT_NE(std::find(window.DisplayStates.begin(), window.DisplayStates.end(), cdCancelled),
              window.DisplayStates.end());
    // Cancelled is reached on the way, and the last state shown is the end of the session.
    EXPECT_EQ(cdSessionEnded, window.DisplayStates.back());
}

INSTANTIATE_TEST_SUITE_P(Steps, ReceiveStopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Transfer" : "List"; });

// "Empty list", or the Postoffice shown in its place, ends the session a list left open,
// with QUIT (nothing was deleted in it), and "List transfer" has nothing left to act on.
enum class ListGoes { Emptied, ReplacedByThePostoffice, ReplacedByNothing };

class ReceiveListGoesTest : public ReceiveWorkflowTest, public testing::WithParamInterface<ListGoes> {};

TEST_P(ReceiveListGoesTest, AWaitingListThatGoesEndsItsSession)
{
    // Only this case has a local file to show in place of the list.
    if (GetParam() == ListGoes::ReplacedByThePostoffice)
        WriteFile(fs::path(PostofficeFolder()) / "E1.eml", "Subject: filed\r\n\r\nbody\r\n");
    const std::vector<std::string> messages = {Message("a@example.org", "One")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Quit(server);
    server.Start();
    PointAt(server);

    flow->GetList();
    // The list waits with its session still open, since its script holds no QUIT yet.
    ASSERT_TRUE(flow->ServerListWaiting());
    ASSERT_TRUE(mail->POPClient.Connected());
    if (GetParam() == ListGoes::Emptied)
        flow->ClearList();
    else
        flow->ReloadPostoffice();

    // The script's QUIT must arrive, which means the session was ended properly.
    ExpectServerDone(server);
    EXPECT_FALSE(mail->POPClient.Connected());
    EXPECT_FALSE(resources->Online);
    EXPECT_FALSE(flow->ServerListWaiting());
    if (GetParam() == ListGoes::Emptied) {
        EXPECT_EQ("", window.Label);
    }
    // State pictures may stay on only while there are no rows.
    EXPECT_FALSE(flow->StatePictures && !flow->Rows.empty());
    EXPECT_EQ(GetParam() == ListGoes::ReplacedByThePostoffice ? 1u : 0u, flow->Rows.size());
}

INSTANTIATE_TEST_SUITE_P(Ways, ReceiveListGoesTest,
                         testing::Values(ListGoes::Emptied, ListGoes::ReplacedByThePostoffice,
                                         ListGoes::ReplacedByNothing),
                         [](const testing::TestParamInfo<ListGoes>& info) {
                             // Names the cases for the test output.
                             return info.param == ListGoes::Emptied                   ? std::string("Emptied")
                                    : info.param == ListGoes::ReplacedByThePostoffice ? std::string("ReplacedByThePostoffice")
                                                                                       : std::string("ReplacedByNothing");
                         });

// A server that goes away between two messages leaves an empty reply; the error still has
// a text to show.
TEST_F(ReceiveWorkflowTest, AServerGoneBetweenMessagesGivesAnErrorWithItsText)
{
    const std::vector<std::string> messages = {Message("a@example.org", "One"), Message("b@example.org", "Two")};
    nettest::FakeServer server;
    Login(server, messages);
    List(server, messages);
    Retr(server, 1, messages[0]);
    // RETR 2 gets no reply at all before the connection closes.
    server.Expect("RETR 2").Close();
    server.Start();
    PointAt(server);

    // A sentinel that shows whether anything was raised.
    std::string raised = "nothing raised";
    std::string shown;
    try {
        flow->CollectAll();
    } catch (const Exception& error) {
        raised = error.Message();
        shown = ErrorText(error);
    }
    ASSERT_TRUE(server.Wait());
    EXPECT_NE("nothing raised", raised);
    EXPECT_FALSE(shown.empty());
    // The closed connection reads as an empty reply, whose error has no text of its own.
    if (raised.empty()) {
        EXPECT_EQ("The server sent no reply: the connection was closed", shown);
    }
    // The script has no DELE, so the default mode left message 1 at the server, and only message 1
    // is filed.
    EXPECT_EQ(std::vector<std::string>{messages[0]}, FiledTexts());
    // Once its error box is closed, the failure still says what happened.
    EXPECT_EQ("Error when transferring: " + shown, window.Label);
}

}  // namespace

namespace {
// The list step of a server that names UIDL among its capabilities, with these ids.
void ListWithIds(nettest::FakeServer& server, const std::vector<std::string>& messages,
                 const std::vector<std::string>& ids)
{
    // This CAPA answer names UIDL, so the client asks for the ids before TOP and LIST.
    server.Expect("CAPA").Send("+OK\r\nUSER\r\nUIDL\r\n.\r\n");
    std::string answer = "+OK\r\n";
    // Each line pairs a message number with its id, and a lone dot ends the answer.
    for (std::size_t i = 0; i < ids.size(); ++i)
        answer += std::to_string(i + 1) + " " + ids[i] + "\r\n";
    server.Expect("UIDL").Send(answer + ".\r\n");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        server.Expect("TOP " + number + " 1")
            .Send("+OK\r\n" + Header(messages[i]) + "\r\n.\r\n")
            .Expect("LIST " + number)
            .Send("+OK " + number + " " + std::to_string(messages[i].size()) + "\r\n");
    }
}
}  // namespace

// With "Copy + leave" the messages stay at the server; the second collect files only the new
// one, and the ids of messages gone from the server are forgotten.
TEST_F(ReceiveWorkflowTest, CopyAndLeaveFilesEveryMessageOnce)
{
    // The id store is keyed by this name and is read back through UidlStorePath("Office").
    state.Prog.DFUIniName = "Office";
    const std::string one = Message("a@example.org", "One"), two = Message("b@example.org", "Two"),
                      three = Message("c@example.org", "Three");
    nettest::FakeServer server;
    Login(server, {one, two});
    ListWithIds(server, {one, two}, {"id-a", "id-b"});
    Retr(server, 1, one);
    Retr(server, 2, two);
    Quit(server);
    server.AcceptNext();
    Login(server, {two, three});
    ListWithIds(server, {two, three}, {"id-b", "id-c"});
    // Only RETR 2 follows, because message 1 carries id-b, which the first collect filed already.
    Retr(server, 2, three);
    Quit(server);
    server.Start();
    PointAt(server);

    EXPECT_TRUE(flow->CollectAll());
    EXPECT_EQ((std::vector<std::string>{one, two}), FiledTexts());
    EXPECT_TRUE(flow->CollectAll());
    // The store's incoming list now holds only this collect's file.
    EXPECT_EQ(std::vector<std::string>{three}, FiledTexts());

    ExpectServerDone(server);
    // The store is read back from its file, which holds the ids saved by the second collect.
    TUidlStore filed(UidlStorePath("Office"));
    // id-a is no longer at the server, so it was dropped from the store.
    EXPECT_FALSE(filed.Contains("id-a"));
    EXPECT_TRUE(filed.Contains("id-b"));
    EXPECT_TRUE(filed.Contains("id-c"));
}

// The list marks what is in the Postoffice already; the user may still pick it.
TEST_F(ReceiveWorkflowTest, AFiledMessageIsMarkedAndCollectedOnlyWhenPicked)
{
    state.Prog.DFUIniName = "Office";
    {
        // The scope ends the store after Save, so the file is written before the workflow reads
        // it.
        TUidlStore filed(UidlStorePath("Office"));
        filed.Add("id-a");
        filed.Save();
    }
    const std::vector<std::string> messages = {Message("a@example.org", "Old"), Message("b@example.org", "New")};
    nettest::FakeServer server;
    Login(server, messages);
    ListWithIds(server, messages, {"id-a", "id-b"});
    Retr(server, 1, messages[0]);
    Retr(server, 2, messages[1]);
    Quit(server);
    server.Start();
    PointAt(server);

    flow->GetList();
    ASSERT_EQ(2u, flow->Rows.size());
    // A message whose id is in the store is marked and set to neutral, so it would not be fetched.
    EXPECT_TRUE(flow->Rows[0].InPostoffice);
    EXPECT_EQ(rmNeutral, flow->Rows[0].Mode);
    EXPECT_FALSE(flow->Rows[1].InPostoffice);
    EXPECT_EQ(rmCopyLeave, flow->Rows[1].Mode);
    // The user picks the marked message, which is then fetched like the new one.
    flow->SetModes({0}, rmCopyLeave);
    EXPECT_TRUE(flow->ListTransfer());

    ExpectServerDone(server);
    EXPECT_EQ(messages, FiledTexts());
}

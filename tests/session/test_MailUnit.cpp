// The session module with its connection controller: creation, the POP3 password, the client
// events against scripted servers on loopback, the log files and the sending connection.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "../net/FakeServer.h"
#include "../platform/TestHome.h"
#include "FakeMainWindow.h"
#include "mime/msExceptions.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

namespace {

// A sound player that does nothing, so the controller can be built without audio.
class SilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

// Keeps every text of the message panel and every progress value, in order.
class RecordingWindow : public TFakeMainWindow {
public:
    // Only texts for the spMessage panel are kept. Texts for other panels reach the base class
    // alone.
    std::vector<std::string> MessagePanel;
    std::vector<int> ProgressValues;

    void SetStatusPanel(int index, const std::string& text) override
    {
        // The base is called first, so the fake window still stores the text as usual.
        TFakeMainWindow::SetStatusPanel(index, text);
        if (index == spMessage)
            MessagePanel.push_back(text);
    }
    void SetProgress(int percent) override
    {
        TFakeMainWindow::SetProgress(percent);
        ProgressValues.push_back(percent);
    }
};

// Reads the whole file as bytes. A missing file yields an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overlapping matches are counted too, because the search restarts one character after each hit.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class MailModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The rate panel's label is set before the module exists. The rate line logged after a
        // session starts with it, as in "Rate: 1,5 kb/s".
        window.Panels[4] = "Rate:";
        mail = std::make_unique<TMailModule>(state, window, dialogs);
    }

    // Detaches the resources from the module, destroys the resources, and only then destroys the
    // module, so the module never points at freed resources.
    void TearDown() override
    {
        if (mail)
            mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
    }

    // The controller as the program creates it: no phone-book entry, so sockets only.
    void StartController()
    {
        // Uses a fake dial-up and silent sounds. Attaching the controller to the module makes
        // sessions report through it.
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::make_unique<TFakeDialUp>(),
                                                 std::make_unique<SilentSounds>());
        mail->AttachResources(resources.get());
    }

    void PointPOPAt(const nettest::FakeServer& server)
    {
        mail->POPClient.SetHost("127.0.0.1");
        mail->POPClient.SetPort(server.Port());
        mail->POPClient.SetUserName("tester");
        mail->POPClient.SetPassword("secret");
        mail->POPClient.SetTimeOut(10);
    }

    void PointSMTPAt(const nettest::FakeServer& server)
    {
        mail->SMTPClient.SetHost("127.0.0.1");
        mail->SMTPClient.SetPort(server.Port());
        mail->SMTPClient.SetTimeOut(10);
        mail->MessageMail.Sender().SetAddress("alice@example.org");
        mail->MessageMail.SetSubject("Hello");
        mail->MessageMail.Recipients().AddAddress("bob@example.org", "Bob");
        mail->MessageMail.Body() = {"Hi Bob"};
    }

    // Scripts the greeting, USER, PASS and STAT exchange. stat is the server's whole STAT reply,
    // and the returned server lets callers chain the rest of the script.
    static nettest::FakeServer& Login(nettest::FakeServer& server, const std::string& stat)
    {
        return server.Send("+OK ready\r\n")
            .Expect("USER tester")
            .Send("+OK\r\n")
            .Expect("PASS secret")
            .Send("+OK\r\n")
            .Expect("STAT")
            .Send(stat + "\r\n");
    }

    // True when the session log holds exactly this line.
    bool Logged(const std::string& line) const
    {
        const std::vector<std::string>& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestHome home{"mailunit"};
    TAppState state;
    RecordingWindow window;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
};

TEST_F(MailModuleTest, CreationSwitchesTheTranscriptsOnAndOpensTheTables)
{
    // Creation switches the transcripts on, each to its own file in the data root.
    EXPECT_EQ(DataRootFile("POPLog.TXT"), mail->POPClient.TranscriptFile());
    EXPECT_EQ(DataRootFile("SMTPLog.TXT"), mail->SMTPClient.TranscriptFile());
    EXPECT_EQ(&mail->MessageMail, mail->POPClient.MailMessage());
    EXPECT_EQ(&mail->MessageMail, mail->SMTPClient.MailMessage());
    EXPECT_FALSE(mail->MessageMail.ReturnReceipt());
    for (TMailTable table : {mtIncl, mtExcl, mtAdrType, mtAdr})
        EXPECT_TRUE(mail->Tables().IsOpen(table));
    // A clean start writes nothing to the message panel.
    EXPECT_TRUE(window.MessagePanel.empty());
}

TEST_F(MailModuleTest, ATableErrorPassedOnReachesTheMessagePanel)
{
    // The module is rebuilt after the exclude file is damaged, because the tables are opened when
    // the module is constructed.
    mail.reset();
    std::ofstream(TMailTables::Path(mtExcl), std::ios::binary | std::ios::trunc) << std::string(3000, 'x');
    // Cancels the single retry prompt, so the error is passed on.
    dialogs.Answer(mrCancel);
    mail = std::make_unique<TMailModule>(state, window, dialogs);
    EXPECT_FALSE(mail->Tables().IsOpen(mtExcl));
    ASSERT_FALSE(window.MessagePanel.empty());
    EXPECT_NE(std::string::npos, window.MessagePanel.back().find("not a database")) << window.MessagePanel.back();
}

// answer is the dialog's reply: a typed string, or monostate for cancel. after is the password the
// client holds afterwards.
struct PasswordCase {
    const char* name;
    std::string password;
    TScriptedDialogs::TAnswer answer;
    bool asked;
    bool result;
    std::string after;
};

void PrintTo(const PasswordCase& passwordCase, std::ostream* out)
{
    *out << passwordCase.name;
}

class EnsurePassword : public MailModuleTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(EnsurePassword, AsksOnlyWithoutOne)
{
    mail->POPClient.SetPassword(GetParam().password);
    dialogs.Answer(GetParam().answer);
    EXPECT_EQ(GetParam().result, mail->EnsurePOPPassword());
    EXPECT_EQ(GetParam().asked, dialogs.Asked("") || !dialogs.Texts("PasswordDialog").empty());
    EXPECT_EQ(GetParam().after, mail->POPClient.Password());
}

// An existing password is kept without asking, so the queued answer goes unused. An empty typed
// password counts as failure and is not stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnsurePassword,
    testing::Values(PasswordCase{"AlreadySet", "secret", std::string("other"), false, true, "secret"},
                    PasswordCase{"Typed", "", std::string("typed"), true, true, "typed"},
                    PasswordCase{"Cancelled", "", std::monostate{}, true, false, ""},
                    PasswordCase{"LeftEmpty", "", std::string(""), true, false, ""}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_F(MailModuleTest, TwoPOP3SessionsLeaveBothBlocksInTheLogFile)
{
    StartController();
    // Two full sessions against fresh servers, so the log file must gain a second block rather
    // than be overwritten.
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        nettest::FakeServer server;
        Login(server, "+OK 0 0").Expect("QUIT").Send("+OK bye\r\n").Start();
        PointPOPAt(server);
        mail->POPClient.Login();
        mail->POPClient.Quit();
        EXPECT_TRUE(server.Wait());
        EXPECT_TRUE(server.Errors().empty());
    }
    EXPECT_TRUE(Logged("Connect to 127.0.0.1"));
    EXPECT_TRUE(Logged("POP3 connection opened"));
    EXPECT_TRUE(Logged("127.0.0.1 is online"));
    // Without a set file and a dial-up entry the set is a LAN one: offline after its session.
    EXPECT_TRUE(state.Client.LANClient);
    EXPECT_FALSE(resources->Online);

    const std::vector<std::string>& lines = state.SessionLog.Lines();
    auto terminated = std::find(lines.begin(), lines.end(), "POP3 connection terminated");
    ASSERT_NE(lines.end(), terminated);
    // 13 lines starting at the termination message: the begin marker, nine lines of exchange, the
    // end marker and the rate line.
    const std::vector<std::string> block(terminated, terminated + 13);
    EXPECT_EQ((std::vector<std::string>{"POP3 connection terminated", "------- POP3-Transfer protocol, begin -------",
                                        "+OK ready", "USER tester", "+OK", "PASS *Hidden*", "+OK", "STAT", "+OK 0 0",
                                        "QUIT", "+OK bye", "------- POP3-Transfer protocol, end -------", "Rate:"}),
              block);

    const std::string file = ReadFile(DataRootFile("POP3-Log.TXT"));
    EXPECT_EQ(2u, Occurrences(file, "------- POP3-Transfer protocol, begin -------\r\n"));
    // The password is masked in the file as well, and the real password never appears there.
    EXPECT_EQ(2u, Occurrences(file, "PASS *Hidden*\r\n"));
    EXPECT_EQ(std::string::npos, file.find("secret"));
    // The client's transcript is emptied once it has been copied into the log.
    EXPECT_TRUE(mail->POPClient.Transcript().empty());
}

// The client sends the next commands before it reads the first reply; the log still shows
// every reply under its own command.
TEST_F(MailModuleTest, APipelinedListingLogsEachReplyUnderItsCommand)
{
    StartController();
    nettest::FakeServer server;
    // TOP and LIST are expected back to back before any reply, and both replies then arrive in one
    // write.
    Login(server, "+OK 1 300")
        .Expect("CAPA")
        .Send("+OK\r\nPIPELINING\r\n.\r\n")
        .Expect("TOP 1 1")
        .Expect("LIST 1")
        .Send("+OK top\r\nSubject: a\r\n\r\n.\r\n+OK 1 300\r\n")
        .Expect("QUIT")
        .Send("+OK bye\r\n")
        .Start();
    PointPOPAt(server);
    mail->POPClient.Login();
    mail->POPClient.RequestHeaders(0);
    mail->POPClient.RequestSize(0);
    mail->POPClient.RetrieveHeaders();
    EXPECT_EQ(mail->POPClient.GetSize(), 300);
    // Sets the rate as a session would. Quit writes it into the log block and resets the panel.
    window.SetStatusPanel(spRate, "1,5");
    mail->POPClient.Quit();
    EXPECT_TRUE(server.Wait());
    EXPECT_TRUE(server.Errors().empty());

    const std::vector<std::string>& lines = state.SessionLog.Lines();
    auto begin = std::find(lines.begin(), lines.end(), "------- POP3-Transfer protocol, begin -------");
    auto end = std::find(lines.begin(), lines.end(), "------- POP3-Transfer protocol, end -------");
    ASSERT_NE(lines.end(), end);
    EXPECT_EQ((std::vector<std::string>{"+OK ready", "USER tester", "+OK", "PASS *Hidden*", "+OK", "STAT",
                                        "+OK 1 300", "CAPA", "+OK", "TOP 1 1", "+OK top", "LIST 1", "+OK 1 300",
                                        "QUIT", "+OK bye"}),
              std::vector<std::string>(begin + 1, end));
    // The block keeps the session's rate; the label goes back to its idle text.
    EXPECT_EQ(*(end + 2), "Rate: 1,5 kb/s");
    EXPECT_EQ(window.StatusPanel(spRate), "0,00");
}

TEST_F(MailModuleTest, ALanSessionEndsOfflineSoTheNextOneOpensAgain)
{
    StartController();
    // Forces a LAN client: each session goes online at login and offline after Quit, and the
    // progress stays on screen.
    state.Client.LANClient = true;
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        nettest::FakeServer server;
        Login(server, "+OK 0 0").Expect("QUIT").Send("+OK bye\r\n").Start();
        PointPOPAt(server);
        mail->POPClient.Login();
        EXPECT_TRUE(resources->Online);
        mail->POPClient.Quit();
        EXPECT_TRUE(server.Wait());
        EXPECT_FALSE(resources->Online);
        EXPECT_EQ(cdOfflineKeepProgress, window.DisplayStates.back());
    }
    const std::vector<std::string>& lines = state.SessionLog.Lines();
    // Each session opened its own connection, so the second session did not find the client still
    // online.
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(), "POP3 connection opened"));
}

TEST_F(MailModuleTest, RetrievalTextsAndProgress)
{
    StartController();
    // "Subject: third" plus CR LF, a blank line, and 100 'x' characters with CR LF make 16 + 2 +
    // 102 = 120 bytes, so the reply announces 120 octets.
    const std::string message = "Subject: third\r\n\r\n" + std::string(100, 'x') + "\r\n";
    const std::string answer = "+OK " + std::to_string(message.size()) + " octets\r\n" + message + ".\r\n";
    nettest::FakeServer server;
    // STAT reports 5 messages. Message 3 is fetched twice, first for the header listing and then
    // for real, and message 5 once.
    Login(server, "+OK 5 1000")
        .Expect("RETR 3").Send(answer)
        .Expect("RETR 3").Send(answer)
        .Expect("RETR 5").Send(answer)
        .Expect("QUIT").Send("+OK\r\n")
        .Start();
    PointPOPAt(server);
    mail->POPClient.Login();
    window.ProgressValues.clear();

    mail->ListingHeaders = true;
    // Message numbers are zero based: 2 sends RETR 3, and 4 sends RETR 5.
    mail->POPClient.SetCurrentMessage(2);
    mail->POPClient.Retrieve();
    EXPECT_TRUE(window.ProgressValues.empty()) << "the header listing does not move the progress bar";
    EXPECT_EQ(0, mail->BytesDone);

    mail->ListingHeaders = false;
    mail->TotalBytes = 50;  // less than arrives: the bar stops at 100
    window.MessagePanel.clear();
    mail->POPClient.Retrieve();
    // While the message arrives the panel names it, then shows the progress.
    ASSERT_GE(window.MessagePanel.size(), 4u);
    EXPECT_EQ("eMail received 3 from 5", window.MessagePanel[0]);
    EXPECT_EQ("Transfer of eMail3 from 5", window.MessagePanel[1]);
    // The panel shows the socket's share of this message, the bar the share of the transfer.
    EXPECT_EQ(0u, window.MessagePanel[window.MessagePanel.size() - 2].rfind("Transfer 3, so far: ", 0));
    EXPECT_EQ("3 eMail from 5 handled", window.MessagePanel.back());
    // At least the 120 bytes of the message are counted.
    EXPECT_GE(mail->BytesDone, static_cast<int>(message.size()));
    EXPECT_EQ(100, window.ProgressValues.back());
    EXPECT_TRUE(Logged("eMail received 3 from 5"));
    EXPECT_TRUE(Logged("3 eMail from 5 handled"));
    // Message 3 of 5 is not the last. The flag turns on only after message 5.
    EXPECT_FALSE(mail->LastMessageHandled);

    mail->POPClient.SetCurrentMessage(4);
    mail->POPClient.Retrieve();
    EXPECT_TRUE(Logged("5 eMail from 5 handled"));
    EXPECT_TRUE(mail->LastMessageHandled);
    mail->POPClient.Quit();
    EXPECT_TRUE(server.Wait());
    EXPECT_TRUE(server.Errors().empty());
}

TEST_F(MailModuleTest, ASentMessage)
{
    StartController();
    nettest::FakeServer server;
    server.Send("220 sink\r\n").ExpectAnyLine().Send("250 hello\r\n")
        .Expect("MAIL FROM:<alice@example.org>").Send("250 ok\r\n")
        .Expect("RCPT TO:<bob@example.org>").Send("250 ok\r\n")
        .Expect("DATA").Send("354 go ahead\r\n")
        .ReceiveUntil("\r\n.\r\n").Send("250 queued\r\n")
        .Expect("QUIT").Send("221 bye\r\n")
        .Start();
    PointSMTPAt(server);
    // 4000 expected bytes. After the send, BytesDone equals this total and the bar returns to 0.
    mail->TotalBytes = 4000;
    // A leftover remaining-time text, which the finished send resets to zero.
    window.Panels[spRemaining] = "00:01:10";

    mail->SMTPClient.Send();

    EXPECT_TRUE(server.Wait());
    EXPECT_TRUE(server.Errors().empty());
    EXPECT_TRUE(Logged("SMTP connection opened"));
    EXPECT_TRUE(Logged("eMail preparatinon, please wait"));
    // The log line joins the action and the subject with a CR.
    EXPECT_TRUE(Logged("Send eMail\rHello"));
    EXPECT_TRUE(state.MessageSent);
    EXPECT_FALSE(dialogs.Texts("Beep").empty());
    EXPECT_EQ("00:00:00", window.Panels[spRemaining]);
    EXPECT_EQ(0, window.ProgressValues.back());
    EXPECT_EQ(4000, mail->BytesDone);
    EXPECT_NE(window.MessagePanel.end(),
              std::find(window.MessagePanel.begin(), window.MessagePanel.end(), "Transfer 1, so far: 100%"));
    // The estimate timer is stopped once the send finishes.
    EXPECT_FALSE(resources->msEstTimer().Enabled());
    EXPECT_EQ("SMTP connection terminated", state.SessionLog.Lines().back());

    const std::string file = ReadFile(DataRootFile("SMTP-Log.TXT"));
    EXPECT_NE(std::string::npos, file.find("------- SMTP-Transfer protocol, begin -------\r\n220 sink\r\n"));
    EXPECT_NE(std::string::npos, file.find("SMTP connection opened\r\n"));
    // The termination line is written to the file exactly once.
    EXPECT_EQ(1u, Occurrences(file, "SMTP connection terminated"));
}

TEST_F(MailModuleTest, ARefusedRecipientIsLoggedWithTheServersReply)
{
    StartController();
    nettest::FakeServer server;
    server.Send("220 sink\r\n").ExpectAnyLine().Send("250 hello\r\n")
        .Expect("MAIL FROM:<alice@example.org>").Send("250 ok\r\n")
        .Expect("RCPT TO:<bob@example.org>").Send("550 5.1.1 No such user\r\n")
        .Expect("QUIT").Send("221 bye\r\n")
        .Start();
    PointSMTPAt(server);
    // WaitSingle is running before the send, and the failed send must stop it.
    window.WaitSingle.SetInterval(60000);
    window.WaitSingle.SetEnabled(true);

    // A 550 reply to RCPT ends the send with EmsServerError, yet QUIT is still sent, because the
    // server script completes.
    EXPECT_THROW(mail->SMTPClient.Send(), EmsServerError);

    EXPECT_TRUE(server.Wait());
    // The server's reply is logged with the refused recipient appended after " - ".
    EXPECT_TRUE(Logged("550 5.1.1 No such user - bob@example.org"));
    EXPECT_FALSE(window.WaitSingle.Enabled());
    EXPECT_FALSE(state.MessageSent);
}

TEST_F(MailModuleTest, SendConnectionWithoutPasswordStops)
{
    StartController();
    mail->POPClient.SetPassword("");
    // monostate answers the password prompt with cancel.
    dialogs.Answer(std::monostate{});
    mail->SendConnection(true);
    EXPECT_EQ(std::vector<std::string>{"No POP3 password inserted!"}, dialogs.Texts("ShowMessage"));
    EXPECT_FALSE(mail->SMTPClient.Connected());
}

TEST_F(MailModuleTest, SendConnectionOpensTheSMTPConnectionAndClosesIt)
{
    StartController();
    nettest::FakeServer server;
    // Only the final QUIT is scripted, and the server sends no greeting before it.
    server.Expect("QUIT").Send("221 bye\r\n").Start();
    PointSMTPAt(server);
    mail->POPClient.SetPassword("secret");
    window.View = vmSend;

    // true opens the connection and goes online. false closes it again.
    mail->SendConnection(true);
    EXPECT_TRUE(resources->Online);
    EXPECT_TRUE(mail->SMTPClient.Connected());
    EXPECT_FALSE(window.WaitSingle.Enabled());

    mail->SendConnection(false);
    EXPECT_FALSE(mail->SMTPClient.Connected());
    EXPECT_TRUE(server.Wait());
    EXPECT_TRUE(server.Errors().empty());
}

}  // namespace

// The session module against the real servers of the network tests (a private Dovecot POP3
// server and the SMTP sink): a collection and a send leave their blocks in both log files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "FakeMainWindow.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

namespace {

// Plays nothing, so TResources can be built in a test.
class SilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

// Reads the whole file in binary, keeping its CRLF line ends. A file that cannot be opened gives
// an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MailModuleOnRealServers : public testing::Test {
protected:
    void SetUp() override
    {
        // The mailbox and the SMTP sink are emptied first, so the message counts below start from
        // zero.
        servers.ClearMailbox();
        servers.ClearSink();
        window.Panels[4] = "Rate:";
        mail = std::make_unique<TMailModule>(state, window, dialogs);
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::make_unique<TFakeDialUp>(),
                                                 std::make_unique<SilentSounds>());
        mail->AttachResources(resources.get());
    }

    void TearDown() override
    {
        mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
    }

    // True only for a session-log line that matches exactly.
    bool Logged(const std::string& line) const
    {
        const std::vector<std::string>& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    nettest::RealServers servers;
    TestHome home{"mailunit-real"};
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
};

TEST_F(MailModuleOnRealServers, ACollectionAndASendLeaveTheirLogs)
{
    servers.LoadMessages({"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond\r\n"});
    TmsPOPClient& pop = mail->POPClient;
    pop.SetHost(servers.Pop().host);
    pop.SetPort(servers.Pop().port);
    pop.SetUserName(servers.Pop().user);
    pop.SetPassword(servers.Pop().password);
    pop.SetTimeOut(20);

    pop.Login();
    EXPECT_TRUE(Logged("POP3 connection opened"));
    EXPECT_TRUE(Logged(servers.Pop().host + " is online"));
    ASSERT_EQ(2, pop.MessageCount());
    // The total is set from the mailbox size before any retrieval, so the progress reaches 100
    // once the last message is in.
    mail->TotalBytes = static_cast<std::int32_t>(pop.MailboxSize());
    // Indices start at 0 here, while the server counts from 1: message index 1 appears in the log
    // as "RETR 2".
    for (long message = 0; message < pop.MessageCount(); ++message) {
        pop.SetCurrentMessage(message);
        pop.Retrieve();
    }
    // MessageMail holds the last message retrieved, so its subject is "two".
    EXPECT_EQ("two", mail->MessageMail.Subject());
    EXPECT_TRUE(mail->LastMessageHandled);
    EXPECT_EQ(100, window.ProgressValue);
    pop.Quit();

    const std::string popLog = ReadFile(DataRootFile("POP3-Log.TXT"));
    EXPECT_NE(std::string::npos, popLog.find("POP3 connection opened\r\n"));
    EXPECT_NE(std::string::npos, popLog.find("POP3 connection terminated\r\n------- POP3-Transfer protocol, begin -------\r\n+OK"));
    EXPECT_NE(std::string::npos, popLog.find("USER " + servers.Pop().user + "\r\n"));
    // The log shows the PASS command with a placeholder, and the check after it confirms the real
    // password appears nowhere in the log.
    EXPECT_NE(std::string::npos, popLog.find("PASS *Hidden*\r\n"));
    EXPECT_NE(std::string::npos, popLog.find("RETR 2\r\n"));
    EXPECT_EQ(std::string::npos, popLog.find(servers.Pop().password));

    TmsSMTPClient& smtp = mail->SMTPClient;
    smtp.SetHost(servers.Smtp().host);
    smtp.SetPort(servers.Smtp().port);
    smtp.SetTimeOut(20);
    // Cleared first, because MessageMail still holds the retrieved message "two".
    mail->MessageMail.Clear();
    mail->MessageMail.Sender().SetAddress("alice@example.org");
    mail->MessageMail.Recipients().AddAddress("bob@example.org", "Bob");
    mail->MessageMail.SetSubject("Hello");
    mail->MessageMail.Body() = {"Hi Bob"};
    smtp.Send();

    EXPECT_TRUE(state.MessageSent);
    ASSERT_EQ(1u, servers.SinkMessages().size());
    const std::string smtpLog = ReadFile(DataRootFile("SMTP-Log.TXT"));
    // The whole log of the run so far: the POP3 session too.
    EXPECT_NE(std::string::npos, smtpLog.find("------- POP3-Transfer protocol, end -------\r\n"));
    // The begin marker is followed directly by the server's 220 greeting.
    EXPECT_NE(std::string::npos, smtpLog.find("------- SMTP-Transfer protocol, begin -------\r\n220"));
    EXPECT_NE(std::string::npos, smtpLog.find("RCPT TO:<bob@example.org>\r\n"));
    EXPECT_NE(std::string::npos, smtpLog.find("SMTP connection terminated\r\n"));
}

}  // namespace

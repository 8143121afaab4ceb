// The mailing against the private SMTP server of the network tests: one transaction per To
// address over one connection, Cc on every send, a refused address ending the mailing with
// the rest listed as not tried, Stop, an empty body, and the protocol window.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../app/WindowTestSupport.h"
#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "send/MailingUnit.h"
#include "app/FormHelp.h"
#include "mime/msExceptions.h"
#include "mime/msaddred.h"
#include "session/ScriptedDialogs.h"

namespace {

using Strings = std::vector<std::string>;

// Drives TMailing directly with its own SMTP and POP clients and client record, without the
// session module or the send form.
class MailingOnRealServer : public testing::Test {
protected:
    void SetUp() override
    {
        servers.ClearSink();
        smtp.SetHost(servers.Smtp().host);
        smtp.SetPort(servers.Smtp().port);
        smtp.SetTimeOut(30);
        client.Timeout = 30;
        composed.Sender().SetAddress("me@example.org");
        composed.Sender().SetName("Me");
        composed.SetSubject("Newsletter");
        // The body has a line that begins with "."; the tests expect it on the wire unchanged in
        // the received text.
        composed.SetBody({"Dear reader,", ".a line with a dot", "bye"});
        sent = home.Folder() / "Sent";
        std::filesystem::create_directories(sent);
        // The folder is given with a trailing separator; SentFiles counts what the mailing filed
        // there.
        mailing.SentFolder = sent.string() + "/";
        // Each status text is recorded in order, so tests can check the first, second and last
        // ones.
        mailing.ShowStatus = [this](const std::string& text) { status.push_back(text); };
    }

    // Each entry is split into address and name for the composed recipients, and the raw entries
    // are also kept, because Run and the protocol work from the entries as typed.
    void To(const Strings& entries)
    {
        for (const std::string& entry : entries) {
            std::string address, name;
            SplitAddress(entry, address, name);
            composed.Recipients().AddAddress(address, name);
        }
        entries_ = entries;
    }

    void Run()
    {
        mailing.Run(entries_);
    }

    // The protocol from the line after the sending time on.
    Strings ProtocolAfterTime() const
    {
        // The first three protocol lines are the heading, a blank line and a sending time that
        // varies per run, so they are checked here and the rest is returned from index 3 on.
        const TStringList& protocol = mailing.Result().Protocol;
        EXPECT_EQ((Strings{"MAILING PROTOCOL", " "}), Strings(protocol.begin(), protocol.begin() + 2));
        EXPECT_EQ(0u, protocol.at(2).find("This Mailing was sent at: "));
        return {protocol.begin() + 3, protocol.end()};
    }

    std::size_t SentFiles() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(sent), std::filesystem::directory_iterator()));
    }

    TestHome home{"mailing"};
    nettest::RealServers servers;
    TmsSMTPClient smtp;
    TmsPOPClient pop;
    TClientRec client;
    TmsMessage composed;
    TmsMessage transfer;
    // Members initialize in declaration order, so smtp, pop, client, composed and transfer must
    // stay declared above mailing, which is built from references to them.
    TMailing mailing{smtp, pop, client, composed, transfer};
    std::filesystem::path sent;
    Strings status;
    Strings entries_;
};

TEST_F(MailingOnRealServer, ThreeAddressesAllAcceptedOverOneConnection)
{
    // The second entry has no space after the comma and the third has no name; the protocol shows
    // "Bob" and an empty name column for them.
    To({"anna@example.com, Anna Berg", "bob@example.com,Bob", "carl@example.com"});
    int connections = 0;
    // Counting connection attempts shows all three transactions share one SMTP connection.
    smtp.OnConnecting = [&connections](TmsSocket&) { ++connections; };
    Run();
    EXPECT_EQ(1, connections);
    // The separator line is 72 '=' signs followed by a space, as the protocol writes it.
    const std::string separator(72, '=');
    const std::string filed = mailing.Result().FiledAs;
    EXPECT_EQ((Strings{"Content of Mailing:", separator + " ", "Dear reader,", ".a line with a dot", "bye",
                       separator + " ", " ", "Mailing was sent to:", " ", " ",
                       "OK for:\tanna@example.com\t\t\tAnna Berg", "OK for:\tbob@example.com\t\t\tBob",
                       "OK for:\tcarl@example.com\t\t\t", " ", "3 eMail from 3 sent as MAILING",
                       "Mailing filed as \"" + filed + "\""}),
              ProtocolAfterTime());
    const std::vector<nettest::SinkMessage> messages = servers.SinkMessages();
    ASSERT_EQ(3u, messages.size());
    const Strings expected[] = {{"anna@example.com"}, {"bob@example.com"}, {"carl@example.com"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], messages[i].rcptTo);
        EXPECT_NE(std::string::npos, messages[i].text.find("\r\n.a line with a dot\r\n"));
        EXPECT_NE(std::string::npos, messages[i].text.find("\r\nMessage-ID: <"));
        EXPECT_NE(std::string::npos, messages[i].text.find("\r\nDate: "));
    }
    EXPECT_EQ(1u, SentFiles());
    // After the run the composed message still lists all three To recipients and is the SMTP
    // client's message again.
    EXPECT_EQ(3u, composed.Recipients().Count());
    EXPECT_EQ(&composed, smtp.MailMessage());
    EXPECT_FALSE(smtp.Connected());
    // The final status joins the count and the offline note with a '\r'.
    EXPECT_EQ("3 eMail from 3 sent as MAILING\rConnection offline!", status.back());
    // Status entry 1 belongs to the second address and shows "address, name" with a space,
    // although the entry was typed without one.
    EXPECT_EQ("MAILING sent to: bob@example.com, Bob", status.at(1));
}

TEST_F(MailingOnRealServer, ARefusedAddressEndsTheMailingAndTheRestIsListedAsNotTried)
{
    To({"anna@example.com, Anna", "refuse-me@example.com, Refused", "carl@example.com, Carl", "dora@example.com"});
    // The refusal throws out of Run, yet the protocol is built and the message filed, as the
    // checks below show.
    EXPECT_THROW(Run(), EmsServerError);
    const Strings protocol = ProtocolAfterTime();
    // The last eight protocol lines are taken and the first of them is skipped, so the final seven
    // are compared.
    const Strings tail(protocol.end() - 8, protocol.end());
    EXPECT_EQ((Strings{"OK for:\tanna@example.com\t\t\tAnna", "Failed for:\trefuse-me@example.com\t\t\tRefused",
                       "Not tried:\tcarl@example.com\t\t\tCarl", "Not tried:\tdora@example.com\t\t\t",
                       " ", "1 eMail from 4 sent as MAILING", "Mailing filed as \"" + mailing.Result().FiledAs + "\""}),
              Strings(tail.begin() + 1, tail.end()));
    // Addresses after the refused one are kept as the raw entries, in order, for the caller.
    EXPECT_EQ((Strings{"carl@example.com, Carl", "dora@example.com"}), mailing.Result().NotTried);
    ASSERT_EQ(1u, servers.SinkMessages().size());
    EXPECT_EQ(1u, SentFiles());
    EXPECT_FALSE(smtp.Connected());
}

TEST_F(MailingOnRealServer, CcAndBccGetOneCopyPerToAddress)
{
    composed.CC().AddAddress("cc@example.com", "Copy");
    composed.BCC().AddAddress("bcc@example.com", "Hidden");
    To({"anna@example.com, Anna", "bob@example.com, Bob"});
    Run();
    const std::vector<nettest::SinkMessage> messages = servers.SinkMessages();
    ASSERT_EQ(2u, messages.size());
    // Each transaction lists its own To address first, then the Cc, then the Bcc address.
    EXPECT_EQ((Strings{"anna@example.com", "cc@example.com", "bcc@example.com"}), messages[0].rcptTo);
    EXPECT_EQ((Strings{"bob@example.com", "cc@example.com", "bcc@example.com"}), messages[1].rcptTo);
    // Each copy shows only its own To address, and the Bcc address never appears in the text.
    EXPECT_EQ(std::string::npos, messages[0].text.find("bob@example.com"));
    EXPECT_EQ(std::string::npos, messages[0].text.find("bcc@example.com"));
}

TEST_F(MailingOnRealServer, AnEmptyBodySendsNothingAndFilesTheMessage)
{
    composed.SetBody({});
    To({"anna@example.com, Anna", "bob@example.com, Bob"});
    Run();
    // With an empty body the protocol shows NoMailingTextLine and no "sent to" section, and no
    // transaction is made.
    EXPECT_EQ((Strings{"Content of Mailing:", std::string(72, '=') + " ", NoMailingTextLine, " ",
                       "0 eMail from 2 sent as MAILING", "Mailing filed as \"" + mailing.Result().FiledAs + "\""}),
              ProtocolAfterTime());
    EXPECT_TRUE(servers.SinkMessages().empty());
    EXPECT_EQ(1u, SentFiles());
}

TEST_F(MailingOnRealServer, StopEndsTheMailingWithAFailedLineAndTwoMailingsHaveTwoProtocols)
{
    To({"anna@example.com, Anna", "bob@example.com, Bob", "carl@example.com, Carl"});
    // Stop is called from the status callback right after the first address is reported, so the
    // run ends before the second transaction completes.
    mailing.ShowStatus = [this](const std::string& text) {
        if (text.starts_with("MAILING sent to: anna"))
            mailing.Stop();
    };
    Run();
    const Strings protocol = ProtocolAfterTime();
    // Counting back from the end: the filed line, the count line and a blank line come last, so
    // size-4 is the not-tried address and size-5 the one that was stopped.
    EXPECT_EQ("Failed for:\tbob@example.com\t\t\tBob", protocol.at(protocol.size() - 5));
    EXPECT_EQ("Not tried:\tcarl@example.com\t\t\tCarl", protocol.at(protocol.size() - 4));
    EXPECT_EQ(1u, servers.SinkMessages().size());

    // The same TMailing is run again without the callback; all three go, the sink then holds 1 + 3
    // = 4 messages, and each run files its own copy, giving 2 files.
    mailing.ShowStatus = nullptr;
    Run();
    EXPECT_EQ(3, mailing.Result().Sent);
    EXPECT_EQ(4u, servers.SinkMessages().size());
    EXPECT_EQ(2u, SentFiles());
}

TEST_F(MailingOnRealServer, TheProtocolIsShownInTheTextWindow)
{
    To({"anna@example.com, Anna", "refuse@example.com, Refused", "carl@example.com, Carl"});
    TScriptedDialogs dialogs;
    // The refusal does not escape RunMailingWithProtocol: it shows one error message containing
    // the server's 550 reply and then the protocol text as the last dialog.
    const TMailingResult result = RunMailingWithProtocol(mailing, entries_, dialogs);
    EXPECT_EQ(1, result.Sent);
    ASSERT_EQ(1u, dialogs.Texts("MessageDlg").size());
    EXPECT_NE(std::string::npos, dialogs.Texts("MessageDlg")[0].find("550"));
    ASSERT_EQ(1u, dialogs.Texts("ShowText").size());
    EXPECT_EQ(MailingProtocolCaption, dialogs.Calls().back().Caption);
    // The window is built from the same protocol text to check its content and save a screenshot
    // of it.
    TFormHelp window(MailingProtocolCaption, MailingProtocolText(result.Protocol), dialogs);
    window.resize(640, 480);
    window.show();
    EXPECT_NE(std::string::npos, window.Text().toStdString().find("Not tried:"));
    SaveScreenshot(window, "send_MailingProtocol");
}

}  // namespace

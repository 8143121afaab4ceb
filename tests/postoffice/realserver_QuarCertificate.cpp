// The quarantine letter over an SMTP server with a self-signed certificate: the user is asked
// as on the POP3 side; Yes keeps exactly that certificate for the set's SMTP server and the
// letter goes on the next try, No leaves the letter unsent and the set as it was.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/TestCertificates.h"
#include "../net/TlsServer.h"
#include "../platform/TestHome.h"
#include "platform/ConnectionSets.h"
#include "platform/SetSecurity.h"
#include "net/msWinsock.h"
#include "postoffice/QuarRules.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// The held letter is the file the quarantine rules send. Serve expects the set's own address in
// MAIL FROM and this letter's From address as the only RCPT TO, so the send goes back to the
// letter's sender.
const char* const HeldMail = "From: \"Mallory Sender\" <mallory@example.org>\r\n"
                             "To: \"Alice A\" <alice@example.com>\r\n"
                             "Subject: Invoice\r\n"
                             "\r\n"
                             "Open the attachment.\r\n";

class QuarCertificateTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home_.Folder() / "home");
        // With only the test authority trusted, the self-signed certificate fails the check, and
        // that failure is what brings up the question to the user.
        certs_.TrustOnlyTheTestAuthority();
        held_ = home_.Folder() / "E1000.EML";
        std::FILE* file = std::fopen(held_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(HeldMail, file);
        std::fclose(file);
        // Both fields name the set "Office". The tests read the saved set back under that name to
        // see what the answer stored.
        state_.Prog.DFUIniName = "Office";
        state_.Client.IniDescript = "Office";
        state_.Client.MailAddress = "alice@example.com";
        state_.Client.SMTPServer = "127.0.0.1";
        // With SSL/TLS from the first byte, the server starts TLS as soon as a client connects,
        // before any greeting. Serve sets it up that way.
        state_.Client.SMTPSecurity = ssSslTls;
        state_.Client.Timeout = 10;
        // The set is written before any test runs, with no trusted SMTP certificate. Reading it
        // back afterwards then shows only what the answer changed.
        WriteConnectionSet(ConnectionSetPath("Office"), state_.Client, state_.MailMaxSize);
    }

    // The first client meets the self-signed certificate and refuses it; with `again` a second
    // one (the try after Yes) is served the letter.
    void Serve(bool again)
    {
        // The first client meets the self-signed certificate and refuses it. It closes the
        // connection without sending any command, which ExpectClosed requires.
        server_.StartTls(certs_.Pem("selfsigned"), certs_.Key("selfsigned")).ExpectClosed();
        if (again) {
            server_.NextClient().StartTls(certs_.Pem("selfsigned"), certs_.Key("selfsigned"));
            // The client greets with the local host name, so the expected HELO is built from that
            // name and not from a fixed string.
            server_.Send("220 tls\r\n").Expect("HELO " + Winsock().LocalHostName()).Send("250 fine\r\n");
            server_.Expect("MAIL FROM:<alice@example.com>").Send("250 ok\r\n");
            server_.Expect("RCPT TO:<mallory@example.org>").Send("250 ok\r\n");
            // The letter data is taken up to the CR LF "." CR LF that ends DATA, and only then is
            // the reply sent.
            server_.Expect("DATA").Send("354 go\r\n").ReceiveUntil("\r\n.\r\n").Send("250 queued\r\n");
            server_.Expect("QUIT").Send("221 bye\r\n");
        }
        // The port is known only after Start. Serve must therefore run before Rules(), because the
        // rules read SMTPPort from state_.
        server_.Start();
        state_.Client.SMTPPort = server_.Port();
    }

    // Each call builds a new TQuarRules over the current state and replaces the last one. Activate
    // runs before the rules are used.
    TQuarRules& Rules()
    {
        rules_ = std::make_unique<TQuarRules>(state_, dialogs_, pop_, held_.string());
        rules_->Activate();
        return *rules_;
    }

    TestHome home_{"quar-certificate"};
    nettest::TestCertificates certs_;
    nettest::TlsServer server_;
    fs::path held_;
    TAppState state_;
    TScriptedDialogs dialogs_;
    // The POP3 client is given to the rules, but no POP3 server is served in these tests.
    TmsPOPClient pop_;
    std::unique_ptr<TQuarRules> rules_;
};

}  // namespace

TEST_F(QuarCertificateTest, YesTrustsTheSmtpCertificateAndTheLetterGoesOnTheNextTry)
{
    Serve(true);
    dialogs_.Answer(mrYes);
    // SendMail returns true only because the try after Yes gets through. The first connection was
    // refused.
    EXPECT_TRUE(Rules().SendMail());
    ASSERT_TRUE(server_.Wait());
    // Exactly one letter arrives, and it comes from the second client.
    EXPECT_THAT(server_.Received(), SizeIs(1));

    const std::vector<std::string> asked = dialogs_.Texts("MessageDlg");
    // There are two dialogs: the certificate question, then the success message. Once the
    // certificate is kept, the retry asks nothing.
    ASSERT_THAT(asked, SizeIs(2));
    EXPECT_THAT(asked[0], HasSubstr("(self-signed)"));
    EXPECT_THAT(asked[0], HasSubstr("Subject: O=Self-signed,CN=localhost"));
    EXPECT_THAT(asked[0], HasSubstr("SHA-256 fingerprint: " + certs_.Fingerprint("selfsigned")));
    EXPECT_EQ(asked[1], "eMail sent successful\rTerminate connection at Status-Bar!");
    // The fingerprint is stored both in memory and in the saved set. It is stored only for SMTP;
    // the POP3 trust stays empty.
    EXPECT_EQ(state_.Client.SMTPTrustedCert, certs_.Fingerprint("selfsigned"));
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), saved, maxSize);
    EXPECT_EQ(saved.SMTPTrustedCert, certs_.Fingerprint("selfsigned"));
    EXPECT_EQ(saved.POPTrustedCert, "");
}

TEST_F(QuarCertificateTest, NoLeavesTheLetterUnsentAndTheSetAsItWas)
{
    Serve(false);
    dialogs_.Answer(mrNo);
    EXPECT_FALSE(Rules().SendMail());
    ASSERT_TRUE(server_.Wait());
    // Nothing reaches the server, because the only client closed during the TLS setup.
    EXPECT_THAT(server_.Received(), IsEmpty());

    const std::vector<std::string> asked = dialogs_.Texts("MessageDlg");
    // There are three dialogs: the question, the failure message, and then the certificate
    // question once more.
    ASSERT_THAT(asked, SizeIs(3));
    EXPECT_THAT(asked[0], HasSubstr("(self-signed)"));
    EXPECT_EQ(asked[1], "eMail sending failed\rTerminate connection at Status-Bar!");
    EXPECT_THAT(asked[2], HasSubstr("(self-signed)"));
    // After No, neither the state in memory nor the saved set holds a certificate.
    EXPECT_EQ(state_.Client.SMTPTrustedCert, "");
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), saved, maxSize);
    EXPECT_EQ(saved.SMTPTrustedCert, "");
}

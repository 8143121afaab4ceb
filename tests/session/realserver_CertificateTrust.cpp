// The question about a refused certificate: it shows what the certificate says, and on Yes
// the active set keeps exactly that certificate, so the next connection passes; No and other
// failures change nothing. The status bar's connect and the dial-up login ask it too.
#include <filesystem>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/TestCertificates.h"
#include "../net/TlsServer.h"
#include "../platform/TestHome.h"
#include "FakeMainWindow.h"
#include "mime/msExceptions.h"
#include "net/Mspop.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/ProgramSettings.h"
#include "session/CertificateTrust.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

using testing::HasSubstr;

namespace {

// Trusts only the test authority, so the self-signed certificate is refused. Writes the connection
// set "Office" to disk, where an accepted fingerprint can be read back. Sets up the POP3 client
// for implicit TLS with the credentials the server scripts expect.
class CertificateTrustTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home_.Folder() / "home");
        // Trusting only the test authority makes the self-signed certificate fail verification,
        // and that failure is what raises the question.
        certs.TrustOnlyTheTestAuthority();
        // The program settings and the set both name "Office", and the set file is written now, so
        // the tests can read back what a Yes saved.
        state.Prog.DFUIniName = "Office";
        state.Client.IniDescript = "Office";
        WriteConnectionSet(ConnectionSetPath("Office"), state.Client, state.MailMaxSize);
        pop.SetUserName("tester");
        pop.SetPassword("secret");
        // Implicit security starts TLS with the first byte, so the certificate is checked before
        // any POP3 greeting.
        pop.SetSecurity(TmsSecurity::Implicit);
        pop.SetTimeOut(10);
    }

    // A server with the self-signed certificate that greets and logs in whoever passes.
    void Serve(nettest::TlsServer& server, bool loginSteps)
    {
        // With loginSteps false, the server only expects the client to close after refusing the
        // certificate. With true, it plays the greeting and answers USER, PASS and STAT.
        server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned"));
        if (loginSteps)
            server.Send("+OK\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n")
                .Expect("STAT").Send("+OK 0 0\r\n");
        else
            server.ExpectClosed();
        server.Start();
        // The port goes into the host text after a colon. It is known only once Start has run.
        pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    }

    // Returns the message of the refused login, which AskToTrustCertificate needs. If the login
    // succeeds, the certificate was accepted: a test failure is recorded and an empty string
    // returned.
    std::string RefusedLogin()
    {
        try {
            pop.Login();
        } catch (const EmsError& error) {
            return error.Message();
        }
        ADD_FAILURE() << "the certificate was accepted";
        return {};
    }

    TestHome home_{"certificate-trust"};
    nettest::TestCertificates certs;
    TAppState state;
    TScriptedDialogs dialogs;
    TmsPOPClient pop;
};

// The refused login gives the failure text, and a Yes answer makes AskToTrustCertificate return
// true. There is exactly one question, showing the self-signed mark, subject, validity and
// fingerprint. The fingerprint goes into POPTrustedCert in memory and on disk, and the SMTP entry
// stays empty.
TEST_F(CertificateTrustTest, YesKeepsExactlyThisCertificateAndTheNextLoginPasses)
{
    nettest::TlsServer refusing;
    Serve(refusing, false);
    const std::string failure = RefusedLogin();
    // The answer is queued before the call, and the scripted dialogs reply to the next question
    // with it.
    dialogs.Answer(mrYes);
    ASSERT_TRUE(AskToTrustCertificate(dialogs, state, pop, TTrustedServer::Pop3, failure));

    const std::vector<std::string> asked = dialogs.Texts("MessageDlg");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_THAT(asked[0], HasSubstr("(self-signed)"));
    EXPECT_THAT(asked[0], HasSubstr("Subject: O=Self-signed,CN=localhost"));
    EXPECT_THAT(asked[0], HasSubstr("Valid until: "));
    EXPECT_THAT(asked[0], HasSubstr("SHA-256 fingerprint: " + certs.Fingerprint("selfsigned")));
    EXPECT_EQ(state.Client.POPTrustedCert, certs.Fingerprint("selfsigned"));
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), saved, maxSize);
    EXPECT_EQ(saved.POPTrustedCert, certs.Fingerprint("selfsigned"));
    EXPECT_EQ(saved.SMTPTrustedCert, "");

    // A second server with the same certificate: the first one only expected a close. It must now
    // pass the whole login over TLS.
    nettest::TlsServer accepting;
    Serve(accepting, true);
    pop.Login();
    EXPECT_TRUE(pop.Secure());
}

// With No the call returns false, the set keeps no fingerprint, and the POP3 client trusts none.
TEST_F(CertificateTrustTest, NoChangesNothing)
{
    nettest::TlsServer refusing;
    Serve(refusing, false);
    const std::string failure = RefusedLogin();
    dialogs.Answer(mrNo);
    EXPECT_FALSE(AskToTrustCertificate(dialogs, state, pop, TTrustedServer::Pop3, failure));
    EXPECT_EQ(state.Client.POPTrustedCert, "");
    EXPECT_EQ(pop.TrustedFingerprint(), "");
}

// Port 1 on localhost without TLS fails for a reason that has nothing to do with a certificate.
// The failure text is passed on as before, but no question is asked and false comes back.
TEST_F(CertificateTrustTest, AnotherFailureAsksNothing)
{
    pop.SetHost("127.0.0.1:1");
    pop.SetSecurity(TmsSecurity::None);
    std::string failure;
    try {
        pop.Login();
    } catch (const Exception& error) {
        failure = error.Message();
    }
    EXPECT_FALSE(AskToTrustCertificate(dialogs, state, pop, TTrustedServer::Pop3, failure));
    EXPECT_TRUE(dialogs.Texts("MessageDlg").empty());
}

// Plays nothing, so TResources can be built in a test.
class SilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

// A connect path of the connection controller and the server whose certificate it meets.
struct ConnectPathCase {
    const char* Name;
    bool DialUp;
    int View;
    TTrustedServer Server;
    // Runs the connect command under test against the resources.
    void (*Open)(TResources& resources);
};

// Lets gtest print the case name in failure messages.
void PrintTo(const ConnectPathCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Builds the whole mail module and resources around the fake window. The fake dial-up has one
// phone-book entry, "Provider", and its dial opens the port and connects, both with code 0.
class ConnectPathTrust : public CertificateTrustTest, public testing::WithParamInterface<ConnectPathCase> {
protected:
    void SetUp() override
    {
        CertificateTrustTest::SetUp();
        // The set is written again, so the saved copy also carries a timeout of 45.
        state.Client.Timeout = 45;
        WriteConnectionSet(ConnectionSetPath("Office"), state.Client, state.MailMaxSize);
        TProgRec prog;
        prog.DFUIniName = "Office";
        // Only the dial-up case turns on automatic dialling in the program settings.
        prog.AutoDial = GetParam().DialUp;
        WriteProgramSettings(prog, TProgComponents{});
        auto dialUp = std::make_unique<TFakeDialUp>();
        dialUp->scriptEntries = {"Provider"};
        dialUp->dialSteps = {{rasOpenPort, 0, ""}, {rasConnected, 0, ""}};
        mail = std::make_unique<TMailModule>(state, window, dialogs);
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::move(dialUp),
                                                 std::make_unique<SilentSounds>());
        // Attached once both objects exist. TearDown detaches first, then destroys resources
        // before mail, so the module never points at a destroyed resources object.
        mail->AttachResources(resources.get());
        // The view decides which server the status-bar connect goes to: the receive view uses
        // POP3, the send view SMTP.
        window.View = GetParam().View;
    }

    void TearDown() override
    {
        mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
    }

    TmsClientSocket& Client()
    {
        // The socket of the case's server, which the test aims and checks.
        if (GetParam().Server == TTrustedServer::Smtp)
            return mail->SMTPClient;
        return mail->POPClient;
    }

    // The client of the path against `server`, over TLS from the first byte.
    void Aim(nettest::TlsServer& server)
    {
        server.Start();
        TmsClientSocket& client = Client();
        client.SetHost("127.0.0.1:" + std::to_string(server.Port()));
        client.SetSecurity(TmsSecurity::Implicit);
        client.SetTimeOut(10);
        // The credentials always go to the POP3 client, because the path that logs in, the dial-up
        // login, does so over POP3.
        mail->POPClient.SetUserName("tester");
        mail->POPClient.SetPassword("secret");
    }

    // What the server plays to a client that passes; the login only when the path logs in.
    void Accept(nettest::TlsServer& server)
    {
        server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned"));
        // The status-bar connect only connects, so for those cases the second connection ends
        // after the handshake.
        if (GetParam().DialUp)
            server.Send("+OK\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n")
                .Expect("STAT").Send("+OK 0 0\r\n");
    }

    TFakeMainWindow window;
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
};

// Yes keeps the certificate in the set of the server the path connects to, and the same
// command connects at once over TLS without asking again.
TEST_P(ConnectPathTrust, YesConnectsAtOnce)
{
    // The first client is refused and expected to close. NextClient starts the script for the
    // second connection, which Accept then fills with a passing handshake.
    nettest::TlsServer server;
    server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned")).ExpectClosed().NextClient();
    Accept(server);
    Aim(server);
    dialogs.Answer(mrYes);

    // One call covers the refusal, the question, and the second connection made after Yes.
    GetParam().Open(*resources);

    EXPECT_TRUE(Client().Secure());
    const std::vector<std::string> asked = dialogs.Texts("MessageDlg");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_THAT(asked[0], HasSubstr("SHA-256 fingerprint: " + certs.Fingerprint("selfsigned")));
    const bool smtp = GetParam().Server == TTrustedServer::Smtp;
    EXPECT_EQ(smtp ? state.Client.SMTPTrustedCert : state.Client.POPTrustedCert, certs.Fingerprint("selfsigned"));
    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("Office"), saved, maxSize);
    EXPECT_EQ(smtp ? saved.SMTPTrustedCert : saved.POPTrustedCert, certs.Fingerprint("selfsigned"));
    // Only the entry of the path's own server is kept; the other stays empty.
    EXPECT_EQ(smtp ? saved.POPTrustedCert : saved.SMTPTrustedCert, "");
    // Disconnecting lets the server finish its script. Wait returning true and no errors show that
    // the server saw exactly the two connections it expected.
    Client().Disconnect();
    EXPECT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), testing::IsEmpty());
}

// No leaves the failure standing, connects no more and keeps nothing.
TEST_P(ConnectPathTrust, NoFailsAndKeepsNothing)
{
    nettest::TlsServer server;
    // Only one client is scripted, and it is expected to close after refusing the certificate.
    server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned")).ExpectClosed();
    Aim(server);
    dialogs.Answer(mrNo);

    // After No, the refusal reaches the caller as EmsError.
    EXPECT_THROW(GetParam().Open(*resources), EmsError);

    EXPECT_FALSE(Client().Connected());
    EXPECT_EQ(dialogs.Texts("MessageDlg").size(), 1u);
    EXPECT_EQ(state.Client.POPTrustedCert, "");
    EXPECT_EQ(state.Client.SMTPTrustedCert, "");
    EXPECT_TRUE(server.Wait());
}

// Two status-bar connects that differ only in the view, and hence the server, plus the dial-up
// login, which connects to POP3 and logs in.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConnectPathTrust,
    testing::Values(
        ConnectPathCase{"StatusBarConnectOfTheReceiveView", false, vmReceive, TTrustedServer::Pop3,
                        [](TResources& resources) { resources.ActionSockConnect(); }},
        ConnectPathCase{"StatusBarConnectOfTheSendView", false, vmSend, TTrustedServer::Smtp,
                        [](TResources& resources) { resources.ActionSockConnect(); }},
        ConnectPathCase{"DialUpLogin", true, vmReceive, TTrustedServer::Pop3,
                        [](TResources& resources) { EXPECT_TRUE(resources.DialAndLogin()); }}),
    [](const testing::TestParamInfo<ConnectPathCase>& info) { return info.param.Name; });

}  // namespace

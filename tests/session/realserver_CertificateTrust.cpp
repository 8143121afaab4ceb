// The question about a refused certificate: it shows what the certificate says, and on Yes
// the active set keeps exactly that certificate, so the next connection passes; No and other
// failures change nothing.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/TestCertificates.h"
#include "../net/TlsServer.h"
#include "../platform/TestHome.h"
#include "mime/msExceptions.h"
#include "net/Mspop.h"
#include "platform/ConnectionSets.h"
#include "session/CertificateTrust.h"
#include "session/ScriptedDialogs.h"

using testing::HasSubstr;

namespace {

class CertificateTrustTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home_.Folder() / "home");
        certs.TrustOnlyTheTestAuthority();
        state.Prog.DFUIniName = "Office";
        state.Client.IniDescript = "Office";
        WriteConnectionSet(ConnectionSetPath("Office"), state.Client, state.MailMaxSize);
        pop.SetUserName("tester");
        pop.SetPassword("secret");
        pop.SetSecurity(TmsSecurity::Implicit);
        pop.SetTimeOut(10);
    }

    // A server with the self-signed certificate that greets and logs in whoever passes.
    void Serve(nettest::TlsServer& server, bool loginSteps)
    {
        server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned"));
        if (loginSteps)
            server.Send("+OK\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n")
                .Expect("STAT").Send("+OK 0 0\r\n");
        else
            server.ExpectClosed();
        server.Start();
        pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    }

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

TEST_F(CertificateTrustTest, YesKeepsExactlyThisCertificateAndTheNextLoginPasses)
{
    nettest::TlsServer refusing;
    Serve(refusing, false);
    const std::string failure = RefusedLogin();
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

    nettest::TlsServer accepting;
    Serve(accepting, true);
    pop.Login();
    EXPECT_TRUE(pop.Secure());
}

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

}  // namespace

// POP3 over TLS: the STLS upgrade before the user name and password, no session when the
// server does not offer or refuses it, text injected before the handshake dropped, the
// capabilities asked again over TLS, and POP3S from the first byte; then both against the
// private Dovecot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RealServers.h"
#include "TestCertificates.h"
#include "TlsServer.h"
#include "mime/msExceptions.h"
#include "net/Mspop.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

void LoginSteps(nettest::TlsServer& server, const std::string& statReply = "+OK 2 320")
{
    server.Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("+OK logged in\r\n")
        .Expect("STAT")
        .Send(statReply + "\r\n");
}

class MspopTls : public testing::Test {
protected:
    void SetUp() override
    {
        certs.TrustOnlyTheTestAuthority();
        pop.SetUserName("tester");
        pop.SetPassword("secret");
        pop.SetTimeOut(10);
        pop.SetSecurity(TmsSecurity::StartTls);
        pop.SetTranscriptFile("pop3.log");
    }

    void Login()
    {
        server.Start();
        pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
        pop.Login();
    }

    void TearDown() override { pop.Disconnect(); }

    // The plain part up to the handshake, with this answer to STLS.
    void UpgradeSteps(const std::string& stlsAnswer = "+OK begin TLS\r\n")
    {
        server.Send("+OK POP3 ready\r\n")
            .Expect("CAPA")
            .Send("+OK\r\nUSER\r\nSTLS\r\nPIPELINING\r\n.\r\n")
            .Expect("STLS")
            .Send(stlsAnswer)
            .StartTls(certs.Pem("good"), certs.Key("good"));
    }

    nettest::TestCertificates certs;
    nettest::TlsServer server;
    TmsPOPClient pop;
};

TEST_F(MspopTls, UpgradesBeforeTheUserNameAndPassword)
{
    UpgradeSteps();
    LoginSteps(server);
    server.Expect("QUIT").Send("+OK bye\r\n");
    Login();
    EXPECT_TRUE(pop.Secure());
    EXPECT_EQ(pop.MessageCount(), 2);
    pop.Quit();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_THAT(pop.Transcript(), testing::Contains("PASS *Hidden*"));
    EXPECT_THAT(pop.Transcript(), testing::Not(testing::Contains(HasSubstr("secret"))));
}

// Taken for the secured server's answers, the injected line would answer USER, and every
// later answer would belong to the command before.
TEST_F(MspopTls, TextInjectedBeforeTheHandshakeIsDropped)
{
    UpgradeSteps("+OK begin TLS\r\n+OK 7 700\r\n");
    LoginSteps(server);
    Login();
    EXPECT_EQ(pop.MessageCount(), 2);
    EXPECT_EQ(pop.MailboxSize(), 320);
}

// What the server said about itself in plain text may have been changed on the way.
TEST_F(MspopTls, CapabilitiesAreAskedAgainOverTls)
{
    UpgradeSteps();
    LoginSteps(server);
    server.Expect("CAPA").Send("+OK\r\nUSER\r\n.\r\n");
    Login();
    EXPECT_FALSE(pop.Pipelining());
    pop.Disconnect();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

struct NoUpgradeCase {
    const char* name;
    const char* capaAnswer;
    const char* stlsAnswer; // nullptr: STLS is not sent
    const char* error;
};

void PrintTo(const NoUpgradeCase& item, std::ostream* out) { *out << item.name; }

class MspopNoUpgrade : public MspopTls, public testing::WithParamInterface<NoUpgradeCase> {};

TEST_P(MspopNoUpgrade, EndsTheSessionBeforeTheUserName)
{
    const NoUpgradeCase& item = GetParam();
    server.Send("+OK POP3 ready\r\n").Expect("CAPA").Send(item.capaAnswer);
    if (item.stlsAnswer)
        server.Expect("STLS").Send(item.stlsAnswer);
    server.ExpectClosed();
    try {
        Login();
        FAIL() << "the session went on";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.what(), HasSubstr(item.error));
        EXPECT_THAT(error.what(), HasSubstr("before the user name and password were sent"));
    }
    EXPECT_FALSE(pop.Connected());
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, MspopNoUpgrade,
    testing::Values(NoUpgradeCase{"StlsNotOffered", "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n", nullptr,
                                  "does not offer STLS"},
                    NoUpgradeCase{"NoCapa", "-ERR unknown command\r\n", nullptr, "does not offer STLS"},
                    NoUpgradeCase{"StlsRefused", "+OK\r\nSTLS\r\n.\r\n", "-ERR not now\r\n",
                                  "refused STLS (-ERR not now)"}),
    [](const testing::TestParamInfo<NoUpgradeCase>& info) { return info.param.name; });

TEST_F(MspopTls, ImplicitTlsGreetsOverTls)
{
    pop.SetSecurity(TmsSecurity::Implicit);
    server.StartTls(certs.Pem("good"), certs.Key("good")).Send("+OK POP3S ready\r\n");
    LoginSteps(server, "+OK 0 0");
    Login();
    EXPECT_TRUE(pop.Secure());
    EXPECT_EQ(pop.MessageCount(), 0);
}

TEST_F(MspopTls, RefusedCertificateSendsNoUserName)
{
    pop.SetSecurity(TmsSecurity::Implicit);
    server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned")).ExpectClosed();
    EXPECT_THROW(Login(), EmsError);
    EXPECT_TRUE(pop.CertificateRefused());
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

}  // namespace

namespace {

// The private Dovecot with the test certificate: POP3S on its own port, STLS on the plain one.
class MspopTlsOnDovecot : public testing::TestWithParam<TmsSecurity> {
protected:
    void SetUp() override
    {
        certs.TrustOnlyTheTestAuthority();
        servers.ClearMailbox();
        ASSERT_NE(servers.Pop().tlsPort, 0) << "the fixture started Dovecot without TLS";
        const bool implicit = GetParam() == TmsSecurity::Implicit;
        pop.SetHost(servers.Pop().host);
        pop.SetPort(implicit ? servers.Pop().tlsPort : servers.Pop().port);
        pop.SetUserName(servers.Pop().user);
        pop.SetPassword(servers.Pop().password);
        pop.SetSecurity(GetParam());
        pop.SetTimeOut(20);
    }

    void TearDown() override { pop.Disconnect(); }

    nettest::TestCertificates certs;
    nettest::RealServers servers;
    TmsPOPClient pop;
};

TEST_P(MspopTlsOnDovecot, MessagesArriveOverTlsAsTheFiles)
{
    const std::vector<std::string> texts = {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\n.dot\r\nsecond\r\n"};
    servers.LoadMessages(texts);
    pop.Login();
    EXPECT_TRUE(pop.Secure());
    ASSERT_EQ(pop.MessageCount(), 2);
    for (long i = 0; i < 2; ++i) {
        pop.SetCurrentMessage(i);
        pop.Retrieve();
        EXPECT_EQ(pop.MessageText(), texts[static_cast<std::size_t>(i)]);
    }
    pop.Quit();
}

// A certificate from an authority the client does not trust is refused before the login,
// until the user trusts exactly this certificate.
TEST_P(MspopTlsOnDovecot, UntrustedIssuerIsRefusedUnlessTheCertificateIsTrusted)
{
    ::setenv("SSL_CERT_FILE", certs.Pem("otherca").c_str(), 1);
    try {
        pop.Login();
        FAIL() << "the certificate was accepted";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.what(), HasSubstr("issuer not trusted"));
        EXPECT_THAT(error.what(), HasSubstr(certs.Fingerprint("good")));
    }
    EXPECT_FALSE(pop.Connected());
    pop.SetTrustedFingerprint(certs.Fingerprint("good"));
    pop.Login();
    EXPECT_TRUE(pop.Secure());
    pop.Quit();
}

INSTANTIATE_TEST_SUITE_P(Security, MspopTlsOnDovecot, testing::Values(TmsSecurity::Implicit, TmsSecurity::StartTls),
                         [](const testing::TestParamInfo<TmsSecurity>& info) {
                             return info.param == TmsSecurity::Implicit ? "Pop3s" : "Stls";
                         });

}  // namespace

// The extended SMTP session: STARTTLS before anything of the message or the password, the
// keywords asked again over TLS, AUTH PLAIN and AUTH LOGIN hidden in the logs, "535" as a
// wrong password, no password over plain text unless allowed, and SMTPS from the first byte;
// then both against the SMTP sink's TLS servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../mime/MessageSamples.h"
#include "RealServers.h"
#include "TestCertificates.h"
#include "TlsServer.h"
#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msmsg.h"
#include "net/msSmtp.h"
#include "net/msWinsock.h"

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Builds the greeting the scripted server expects from the local host name, so the script matches
// this machine without a fixed name.
std::string Ehlo() { return "EHLO " + Winsock().LocalHostName(); }

// The explicit length of 14 (1 + 6 + 1 + 6) is needed because the literal starts with and contains
// NUL bytes, and a plain char pointer would stop at the first one; the token is an empty
// authorization identity, the user and the password, NUL-separated, in one Base64 line.
const std::string kPlainToken = Base64EncodeLine(std::string("\0tester\0secret", 14));

class msSmtpAuth : public testing::Test {
protected:
    // Trusting only the test authority makes the "good" certificate pass; validation then cannot
    // rest on any other root.
    void SetUp() override
    {
        certs.TrustOnlyTheTestAuthority();
        smtp.SetMailMessage(message.get());
        smtp.SetUserName("tester");
        smtp.SetPassword("secret");
        smtp.SetSecurity(TmsSecurity::StartTls);
        smtp.SetTimeOut(10);
        smtp.SetTranscriptFile("smtp.log");
    }

    void TearDown() override { smtp.Disconnect(); }

    // The port is known only once the server runs, so the host is set after Start; every test
    // queues its whole script before calling this.
    void StartServer()
    {
        server.Start();
        smtp.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    }

    // The plain greeting and EHLO, which offers STARTTLS but no AUTH yet, and the upgrade.
    void UpgradeSteps(const std::string& startTlsAnswer = "220 go ahead\r\n")
    {
        // The first EHLO answer has no AUTH, so a client that logs in here has not waited for TLS;
        // after StartTls the script expects a second EHLO, so keywords from the plain session are
        // not reused; startTlsAnswer lets a test append extra lines to the 220.
        server.Send("220 fake ESMTP\r\n")
            .Expect(Ehlo())
            .Send("250-fake\r\n250-STARTTLS\r\n250 SIZE 1000000\r\n")
            .Expect("STARTTLS")
            .Send(startTlsAnswer)
            .StartTls(certs.Pem("good"), certs.Key("good"))
            .Expect(Ehlo());
    }

    void MessageSteps()
    {
        // ReceiveUntil takes the message body up to the CRLF.CRLF terminator; the envelope
        // addresses are the ones in the simple sample message.
        server.Expect("MAIL FROM:<sender@example.com>")
            .Send("250 ok\r\n")
            .Expect("RCPT TO:<to@example.org>")
            .Send("250 ok\r\n")
            .Expect("DATA")
            .Send("354 go ahead\r\n")
            .ReceiveUntil("\r\n.\r\n")
            .Send("250 queued\r\n")
            .Expect("QUIT")
            .Send("221 bye\r\n");
    }

    void ExpectServerContent()
    {
        // Asserting first stops the test if the server never reached the end of its script, before
        // its error list is read.
        ASSERT_TRUE(server.Wait());
        EXPECT_THAT(server.Errors(), IsEmpty());
    }

    nettest::TestCertificates certs;
    nettest::TlsServer server;
    // Declared before smtp, so the message is destroyed after the client that holds a pointer to
    // it.
    std::unique_ptr<TmsMessage> message = samples::SimpleMessage({"Hello"});
    TmsSMTPClient smtp;
};

TEST_F(msSmtpAuth, StartTlsThenAuthPlainThenTheMessage)
{
    UpgradeSteps();
    server.Send("250-fake\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 1000000\r\n")
        .Expect("AUTH PLAIN " + kPlainToken)
        .Send("235 2.7.0 Authentication successful\r\n");
    MessageSteps();
    StartServer();
    smtp.Send();
    ExpectServerContent();
    EXPECT_THAT(smtp.Transcript(), Contains("AUTH PLAIN *Hidden*"));
    EXPECT_THAT(smtp.Transcript(), Not(Contains(HasSubstr(kPlainToken))));
}

TEST_F(msSmtpAuth, AuthLoginWhenThatIsAllTheServerKnows)
{
    UpgradeSteps();
    // Only LOGIN is offered, here in the "AUTH=" form; the client answers each 334 prompt with one
    // Base64 line, user first, then password.
    server.Send("250-fake\r\n250 AUTH=LOGIN\r\n")
        .Expect("AUTH LOGIN")
        .Send("334 VXNlcm5hbWU6\r\n")
        .Expect(Base64EncodeLine("tester"))
        .Send("334 UGFzc3dvcmQ6\r\n")
        .Expect(Base64EncodeLine("secret"))
        .Send("235 ok\r\n");
    MessageSteps();
    StartServer();
    smtp.Send();
    ExpectServerContent();
    // Each encoded line must be absent from the transcript, not just the password.
    EXPECT_THAT(smtp.Transcript(), Not(Contains(Base64EncodeLine("secret"))));
    EXPECT_THAT(smtp.Transcript(), Not(Contains(Base64EncodeLine("tester"))));
}

TEST_F(msSmtpAuth, RefusedPasswordIsAWrongSmtpPassword)
{
    UpgradeSteps();
    // ExpectClosed means the client must drop the connection after the 535 and send nothing more.
    server.Send("250-fake\r\n250 AUTH PLAIN\r\n")
        .Expect("AUTH PLAIN " + kPlainToken)
        .Send("535 5.7.8 Authentication credentials invalid\r\n")
        .ExpectClosed();
    StartServer();
    try {
        smtp.Open();
        FAIL() << "the login was taken";
    } catch (const EmsServerError& error) {
        // The exact text checks that 535 becomes the wrong-password message carrying the server's
        // reply.
        EXPECT_STREQ(error.what(), "Wrong SMTP user name or password: 535 5.7.8 Authentication credentials invalid");
    }
    smtp.Disconnect();
    ExpectServerContent();
}

// Text that an attacker adds to the plain answer would be read as the answer to EHLO: one
// without AUTH, and the login would fail; or worse, any answer of his choosing.
TEST_F(msSmtpAuth, TextInjectedBeforeTheHandshakeIsDropped)
{
    // The extra line comes in the same plain-text answer as the 220; if the client read it after
    // the handshake, Extensions would lack AUTH PLAIN.
    UpgradeSteps("220 go ahead\r\n250 injected\r\n");
    server.Send("250-fake\r\n250 AUTH PLAIN\r\n").Expect("AUTH PLAIN " + kPlainToken).Send("235 ok\r\n");
    StartServer();
    smtp.Open();
    EXPECT_TRUE(smtp.Secure());
    EXPECT_THAT(smtp.Extensions(), Contains("AUTH PLAIN"));
}

struct NoUpgradeCase {
    const char* name;
    const char* ehloAnswer;
    // Set for a case whose EHLO answer offers STARTTLS and the server then refuses it.
    const char* startTlsAnswer; // nullptr: STARTTLS is not sent
    const char* error;
};

// Gives gtest the case name instead of a byte dump of the struct when a parameter is printed.
void PrintTo(const NoUpgradeCase& item, std::ostream* out) { *out << item.name; }

class msSmtpNoUpgrade : public msSmtpAuth, public testing::WithParamInterface<NoUpgradeCase> {};

TEST_P(msSmtpNoUpgrade, EndsTheSessionBeforeSenderAndPassword)
{
    const NoUpgradeCase& item = GetParam();
    // No AUTH or MAIL line is scripted, so any such line the client sends shows up in Errors.
    server.Send("220 fake ESMTP\r\n").Expect(Ehlo()).Send(item.ehloAnswer);
    if (item.startTlsAnswer)
        server.Expect("STARTTLS").Send(item.startTlsAnswer);
    server.ExpectClosed();
    StartServer();
    try {
        smtp.Send();
        FAIL() << "the session went on";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.what(), HasSubstr(item.error));
        // Both cases must also say the session ended before anything sensitive went out.
        EXPECT_THAT(error.what(), HasSubstr("before the sender and the password were sent"));
    }
    // The client must have closed the connection itself, not just thrown.
    EXPECT_FALSE(smtp.Connected());
    ExpectServerContent();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, msSmtpNoUpgrade,
    testing::Values(NoUpgradeCase{"StartTlsNotOffered", "250-fake\r\n250 AUTH PLAIN LOGIN\r\n", nullptr,
                                  "does not offer STARTTLS"},
                    NoUpgradeCase{"StartTlsRefused", "250-fake\r\n250 STARTTLS\r\n", "454 TLS not available\r\n",
                                  "refused STARTTLS (454 TLS not available)"}),
    [](const testing::TestParamInfo<NoUpgradeCase>& info) { return info.param.name; });

struct PlainAuthCase {
    const char* name;
    bool allowed;
};

void PrintTo(const PlainAuthCase& item, std::ostream* out) { *out << item.name; }

class msSmtpPlainAuth : public msSmtpAuth, public testing::WithParamInterface<PlainAuthCase> {};

// Without TLS the password goes out only when the set says so explicitly.
TEST_P(msSmtpPlainAuth, PasswordOverPlainTextOnlyWhenAllowed)
{
    // With no TLS at all, only SetAuthWithoutTls decides whether the AUTH line may be sent.
    smtp.SetSecurity(TmsSecurity::None);
    smtp.SetAuthWithoutTls(GetParam().allowed);
    server.Send("220 fake ESMTP\r\n").Expect(Ehlo()).Send("250-fake\r\n250 AUTH PLAIN\r\n");
    // When not allowed, no AUTH step is scripted, so the password going out would be a mismatch as
    // well as a missed exception.
    if (GetParam().allowed)
        server.Expect("AUTH PLAIN " + kPlainToken).Send("235 ok\r\n");
    server.ExpectClosed();
    StartServer();
    if (GetParam().allowed) {
        smtp.Open();
    } else {
        try {
            smtp.Open();
            FAIL() << "the password went out in plain text";
        } catch (const EmsError& error) {
            EXPECT_THAT(error.what(), HasSubstr("over TLS only"));
        }
    }
    // Closing explicitly lets the server see the connection end before Wait.
    smtp.Disconnect();
    ExpectServerContent();
}

INSTANTIATE_TEST_SUITE_P(Sets, msSmtpPlainAuth,
                         testing::Values(PlainAuthCase{"NotAllowed", false}, PlainAuthCase{"Allowed", true}),
                         [](const testing::TestParamInfo<PlainAuthCase>& info) { return info.param.name; });

TEST_F(msSmtpAuth, ServerWithoutAuthIsReportedAsSuch)
{
    UpgradeSteps();
    // After a working upgrade the answer has no AUTH keyword, while a user name is set, so the
    // client must stop rather than send unauthenticated.
    server.Send("250-fake\r\n250 SIZE 1000\r\n").ExpectClosed();
    StartServer();
    try {
        smtp.Open();
        FAIL() << "the session went on without the login";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.what(), HasSubstr("does not offer authentication"));
    }
    smtp.Disconnect();
    ExpectServerContent();
}

TEST_F(msSmtpAuth, ImplicitTlsAuthenticatesAndSends)
{
    smtp.SetSecurity(TmsSecurity::Implicit);
    // With Implicit the handshake comes before the greeting and no STARTTLS exchange follows.
    server.StartTls(certs.Pem("good"), certs.Key("good"))
        .Send("220 fake ESMTPS\r\n")
        .Expect(Ehlo())
        .Send("250-fake\r\n250 AUTH LOGIN PLAIN\r\n")
        .Expect("AUTH PLAIN " + kPlainToken)
        .Send("235 ok\r\n");
    MessageSteps();
    StartServer();
    smtp.Send();
    ExpectServerContent();
}

// Without a user name and without STARTTLS the session stays the plain HELO one.
TEST_F(msSmtpAuth, ImplicitTlsWithoutUserGreetsWithHelo)
{
    // An empty user name means no login is needed, so the client greets with HELO and never asks
    // for keywords.
    smtp.SetSecurity(TmsSecurity::Implicit);
    smtp.SetUserName("");
    server.StartTls(certs.Pem("good"), certs.Key("good"))
        .Send("220 fake ESMTPS\r\n")
        .Expect("HELO " + Winsock().LocalHostName())
        .Send("250 fake\r\n");
    MessageSteps();
    StartServer();
    smtp.Send();
    ExpectServerContent();
}

}  // namespace

namespace {

// The SMTP sink's servers with the test certificate: STARTTLS with AUTH offered only after it,
// and TLS from the first byte; both take only their one user and password.
class msSmtpAuthOnSink : public testing::TestWithParam<TmsSecurity> {
protected:
    void SetUp() override
    {
        certs.TrustOnlyTheTestAuthority();
        // Clearing first makes the sink's store hold only this test's messages, so the count of
        // one below holds.
        servers.ClearSink();
        // A zero TLS port means the sink has no TLS listener, and every case would fail for that
        // reason alone.
        ASSERT_NE(servers.Smtp().tlsPort, 0) << "the fixture started the sink without TLS";
        smtp.SetMailMessage(message.get());
        smtp.SetHost(servers.Smtp().host);
        // SMTPS and STARTTLS listen on separate sink ports, chosen by the parameter.
        smtp.SetPort(GetParam() == TmsSecurity::Implicit ? servers.Smtp().tlsPort : servers.Smtp().startTlsPort);
        smtp.SetSecurity(GetParam());
        smtp.SetUserName(servers.Smtp().user);
        smtp.SetPassword(servers.Smtp().password);
        smtp.SetTimeOut(20);
    }

    void TearDown() override { smtp.Disconnect(); }

    nettest::TestCertificates certs;
    nettest::RealServers servers;
    std::unique_ptr<TmsMessage> message = samples::SimpleMessage({"Hello over TLS"});
    TmsSMTPClient smtp;
};

TEST_P(msSmtpAuthOnSink, SendsAuthenticated)
{
    smtp.Send();
    const std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_EQ(stored.size(), 1u);
    // The sink records the user that logged in, which shows AUTH really took place.
    EXPECT_EQ(stored[0].auth, servers.Smtp().user);
    EXPECT_EQ(stored[0].rcptTo, std::vector<std::string>{"to@example.org"});
    EXPECT_THAT(stored[0].text, HasSubstr("Hello over TLS"));
}

TEST_P(msSmtpAuthOnSink, WrongPasswordIsReportedAsSuch)
{
    smtp.SetPassword("not the password");
    try {
        smtp.Send();
        FAIL() << "the login was taken";
    } catch (const EmsServerError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Wrong SMTP user name or password: 535"));
    }
    // A rejected login must leave the sink empty.
    EXPECT_THAT(servers.SinkMessages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Security, msSmtpAuthOnSink, testing::Values(TmsSecurity::StartTls, TmsSecurity::Implicit),
                         [](const testing::TestParamInfo<TmsSecurity>& info) {
                             // The names tell the two security modes apart in test output.
                             return info.param == TmsSecurity::Implicit ? "Smtps" : "StartTls";
                         });

}  // namespace

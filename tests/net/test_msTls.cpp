// TLS under the client socket: which certificates are refused and why, the one trusted by
// its fingerprint, that nothing goes out before the certificate passed, the upgrade of a
// plain connection dropping what came before it, and the handshake waiting like every other
// operation (time-out, Stop, the window's pumping).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/tls1.h>
#include <ostream>
#include <string>

#include "FakeServer.h"
#include "TestCertificates.h"
#include "TlsServer.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "mime/msStreams.h"
#include "net/Mssocket.h"
#include "net/msTls.h"
#include "net/msWinsock.h"

using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Each test gets its own certificate set and client socket; the parametrised suites below derive
// from this fixture, so every case shares the same setup and teardown.
class msTls : public testing::Test {
protected:
    void SetUp() override
    {
        // Trust is fixed before any test connects, which is what the untrusted-issuer and
        // self-signed cases rely on to be refused.
        certs.TrustOnlyTheTestAuthority();
        // The time-out tests below shorten this limit in the same units; ten keeps a broken
        // handshake from stalling the run.
        socket.SetTimeOut(10);
    }

    void TearDown() override
    {
        // The hook is cleared before Disconnect because a hook may capture the test body's locals
        // by reference (as the Stop test does), and those are gone by the time TearDown runs.
        SetPumpHook(nullptr);
        socket.Disconnect();
    }

    // Connects with TLS from the first byte to the scripted server.
    void ConnectImplicit(nettest::TlsServer& server, const std::string& host = "127.0.0.1")
    {
        // Start comes before Port() is read, so the host string carries the port the server really
        // listens on.
        server.Start();
        socket.SetHost(host + ":" + std::to_string(server.Port()));
        // With implicit security, Connect runs the handshake itself, so a refused certificate or a
        // failed handshake surfaces as an exception from Connect.
        socket.SetSecurity(TmsSecurity::Implicit);
        socket.Connect();
    }

    nettest::TestCertificates certs;
    TmsClientSocket socket;
};

TEST_F(msTls, VerifiedServerCarriesTheLinesAndTheLogNamesTheSession)
{
    nettest::TlsServer server;
    // The server's script runs in order: handshake with the good certificate, greet, wait for
    // QUIT, say goodbye; Wait() later reports whether the whole script was played.
    server.StartTls(certs.Pem("good"), certs.Key("good")).Send("+OK secured\r\n").Expect("QUIT").Send("+OK bye\r\n");
    // The transcript file is set before connecting, so the session line from the handshake is the
    // transcript's first entry.
    socket.SetTranscriptFile("pop3.log");
    ConnectImplicit(server);
    EXPECT_TRUE(socket.Secure());
    EXPECT_EQ(socket.ReadLine(), "+OK secured");
    socket.SendLine("QUIT");
    EXPECT_EQ(socket.ReadLine(), "+OK bye");
    socket.Disconnect();
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
    EXPECT_EQ(socket.Certificate().Fingerprint, certs.Fingerprint("good"));
    ASSERT_FALSE(socket.Transcript().empty());
    // The first entry names the negotiated protocol, and either TLS 1.2 or 1.3 is accepted.
    EXPECT_THAT(socket.Transcript().front(), testing::MatchesRegex("TLS connection: TLSv1\\.[23], .+"));
}

TEST_F(msTls, HostNameIsCheckedAsANameToo)
{
    nettest::TlsServer server;
    server.StartTls(certs.Pem("good"), certs.Key("good")).Send("+OK\r\n");
    // Connecting by name rather than by address checks the certificate's subject against the name,
    // here CN=localhost.
    ConnectImplicit(server, "localhost");
    EXPECT_EQ(socket.ReadLine(), "+OK");
    EXPECT_EQ(socket.Certificate().Subject, "CN=localhost");
    EXPECT_THAT(socket.Certificate().Issuer, HasSubstr("Brisko Test CA"));
    EXPECT_THAT(socket.Certificate().ValidUntil, testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9] .* UTC"));
}

// One certificate that must be refused; reason is the text expected in parentheses in the error,
// and an empty trusted means no fingerprint is trusted.
struct RefusalCase {
    const char* name;
    const char* certificate;
    const char* reason;
    const char* trusted; // the certificate whose fingerprint the set keeps, or ""
};

// Prints only the case name, so a failure names the case instead of dumping raw pointers.
void PrintTo(const RefusalCase& item, std::ostream* out) { *out << item.name; }

class msTlsRefusal : public msTls, public testing::WithParamInterface<RefusalCase> {};

// The refusal names the reason and the fingerprint, nothing is sent after the handshake, and
// the socket is closed, so no later command can go out in plain text.
TEST_P(msTlsRefusal, NamesTheReasonAndTheFingerprintAndSendsNothing)
{
    const RefusalCase& refusal = GetParam();
    nettest::TlsServer server;
    // ExpectClosed makes the server fail its script if the client sends anything after the
    // handshake instead of closing.
    server.StartTls(certs.Pem(refusal.certificate), certs.Key(refusal.certificate)).ExpectClosed();
    if (*refusal.trusted)
        socket.SetTrustedFingerprint(certs.Fingerprint(refusal.trusted));
    try {
        ConnectImplicit(server);
        FAIL() << "the certificate was accepted";
    } catch (const EmsError& error) {
        // The reason must follow an opening parenthesis, so it is matched as the stated cause and
        // not as a stray word.
        EXPECT_THAT(error.what(), HasSubstr("(" + std::string(refusal.reason)));
        EXPECT_THAT(error.what(), HasSubstr(certs.Fingerprint(refusal.certificate)));
    }
    EXPECT_FALSE(socket.Connected());
    EXPECT_TRUE(socket.CertificateRefused());
    // The refused certificate is still reported, so its fingerprint is available after the
    // failure.
    EXPECT_EQ(socket.Certificate().Fingerprint, certs.Fingerprint(refusal.certificate));
    // After a refusal, sending throws instead of writing the password over the closed socket.
    EXPECT_THROW(socket.SendLine("PASS secret"), EWinsockError);
    ASSERT_TRUE(server.Wait());
    EXPECT_THAT(server.Errors(), IsEmpty());
}

// The last two cases show that a trusted fingerprint helps only the certificate that has it:
// "changed" is refused although "selfsigned" is trusted, and "expired" is refused although "good"
// is trusted.
INSTANTIATE_TEST_SUITE_P(
    Certificates, msTlsRefusal,
    testing::Values(RefusalCase{"Expired", "expired", "expired", ""},
                    RefusalCase{"WrongHost", "wronghost", "not valid for the host name", ""},
                    RefusalCase{"UntrustedIssuer", "untrusted", "issuer not trusted", ""},
                    RefusalCase{"SelfSigned", "selfsigned", "self-signed", ""},
                    RefusalCase{"SelfSignedButAnotherIsTrusted", "changed", "self-signed", "selfsigned"},
                    RefusalCase{"TrustedOneOfAnotherServer", "expired", "expired", "good"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

struct TrustCase {
    const char* name;
    const char* certificate;
};

void PrintTo(const TrustCase& item, std::ostream* out) { *out << item.name; }

class msTlsTrusted : public msTls, public testing::WithParamInterface<TrustCase> {};

// What the user saw and trusted passes, whatever verification says about it.
TEST_P(msTlsTrusted, CertificateWithTheTrustedFingerprintPasses)
{
    nettest::TlsServer server;
    server.StartTls(certs.Pem(GetParam().certificate), certs.Key(GetParam().certificate)).Send("+OK\r\n");
    // The fingerprint is set before connecting, since the check happens inside Connect.
    socket.SetTrustedFingerprint(certs.Fingerprint(GetParam().certificate));
    ConnectImplicit(server);
    EXPECT_EQ(socket.ReadLine(), "+OK");
    EXPECT_FALSE(socket.CertificateRefused());
}

// Each case fails verification in a different way (issuer, host name, date), and all three pass on
// the fingerprint alone.
INSTANTIATE_TEST_SUITE_P(Certificates, msTlsTrusted,
                         testing::Values(TrustCase{"SelfSigned", "selfsigned"}, TrustCase{"WrongHost", "wronghost"},
                                         TrustCase{"Expired", "expired"}),
                         [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

// The comparison ignores case and colons. Empty strings never match, and neither do non-hex digits
// such as "zz", so two unset fingerprints never count as the same.
TEST(msTlsFingerprint, ComparesTheDigitsOnly)
{
    EXPECT_TRUE(SameFingerprint("AB:CD:01", "ab:cd:01"));
    EXPECT_TRUE(SameFingerprint("ABCD01", "AB:CD:01"));
    EXPECT_FALSE(SameFingerprint("AB:CD:01", "AB:CD:02"));
    EXPECT_FALSE(SameFingerprint("", ""));
    EXPECT_FALSE(SameFingerprint("zz", "zz"));
}

TEST_F(msTls, ServerOfferingOnlyTls11IsRefused)
{
    nettest::TlsServer server;
    // The third argument limits the server to TLS 1.1, which the client must refuse with a generic
    // handshake failure.
    server.StartTls(certs.Pem("good"), certs.Key("good"), TLS1_1_VERSION);
    try {
        ConnectImplicit(server);
        FAIL() << "TLS 1.1 was accepted";
    } catch (const EmsError& error) {
        EXPECT_THAT(error.what(), HasSubstr("TLS handshake failed"));
    }
    EXPECT_FALSE(socket.Connected());
}

TEST_F(msTls, PlainServerFailsTheHandshakeInsteadOfHanging)
{
    nettest::FakeServer server;
    // The greeting is long plain text that cannot be read as a TLS record, and the 3000 of silence
    // that follows outlasts the 2-second limit set below, so only a failed parse can end Connect
    // early.
    server.Send("+OK plain greeting, and more: " + std::string(200, 'x') + "\r\n").StaySilent(3000);
    server.Start();
    socket.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    socket.SetSecurity(TmsSecurity::Implicit);
    socket.SetTimeOut(2);
    EXPECT_THROW(socket.Connect(), EmsError);
    EXPECT_FALSE(socket.Connected());
}

// A man in the middle can add text to the plain answer that invites the upgrade; taken for
// the secured server's answer, it would be believed.
TEST_F(msTls, UpgradeDropsWhatCameBeforeTheHandshake)
{
    nettest::TlsServer server;
    server.Send("+OK\r\n")
        .Expect("STLS")
        .Send("+OK begin TLS\r\n-ERR injected before the handshake\r\n")
        .StartTls(certs.Pem("good"), certs.Key("good"))
        .Send("+OK secured\r\n");
    server.Start();
    socket.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    socket.Connect();
    EXPECT_EQ(socket.ReadLine(), "+OK");
    socket.SendLine("STLS");
    // ReadLine returns only the first line; the injected one is still buffered when the upgrade
    // begins.
    EXPECT_EQ(socket.ReadLine(), "+OK begin TLS");
    socket.StartTls();
    EXPECT_TRUE(socket.Secure());
    // The first line after the handshake is the secured greeting, not the buffered "-ERR", so
    // StartTls discarded it.
    EXPECT_EQ(socket.ReadLine(), "+OK secured");
}

TEST_F(msTls, LargeTextsCrossInBothDirections)
{
    std::string text;
    // About 3 MiB (3 << 20 bytes), with line lengths cycling from 0 to 299, so lines straddle TLS
    // records of at most 16 KiB at ever-changing offsets.
    for (int line = 0; text.size() < (3 << 20); ++line)
        text += "line " + std::to_string(line) + " " + std::string(line % 300, 'x') + "\r\n";
    nettest::TlsServer server;
    // The server sends the text with its terminating dot line, then collects whatever the client
    // sends until the client's own terminator.
    server.StartTls(certs.Pem("good"), certs.Key("good")).Send(text + ".\r\n").ReceiveUntil("\r\n.\r\n");
    ConnectImplicit(server);
    TmsMemoryStream received;
    socket.ReceiveDotTerminated(received, -1);
    // The received bytes keep the terminator line ".\r\n" after the text.
    EXPECT_EQ(received.Bytes(), text + ".\r\n");
    TmsMemoryStream sent;
    sent.Write(text.data(), text.size());
    socket.SendStream(sent, 0);
    socket.SendLine(".");
    socket.Disconnect();
    ASSERT_TRUE(server.Wait());
    // Exactly one collected message equal to text plus ".\r\n" shows the upload arrived whole and
    // in order.
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0], text + ".\r\n");
}

TEST_F(msTls, SilentServerTimesOutInTheHandshake)
{
    nettest::FakeServer server;
    // The server accepts but never answers, so the client waits for a ServerHello that never
    // comes.
    server.StaySilent(4000);
    server.Start();
    socket.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    socket.SetSecurity(TmsSecurity::Implicit);
    socket.SetTimeOut(1);
    // With a 1-second limit against 4000 of silence, the failure must be the time-out error
    // specifically.
    EXPECT_THROW(socket.Connect(), EmsTimedOutError);
    EXPECT_FALSE(socket.Connected());
}

// The Stop button runs inside the handshake's wait, as inside every other.
TEST_F(msTls, StopDuringTheHandshakeCancels)
{
    nettest::FakeServer server;
    server.StaySilent(4000);
    server.Start();
    socket.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    socket.SetSecurity(TmsSecurity::Implicit);
    int calls = 0;
    // The hook runs on each pump of the handshake's wait, and the third call presses Stop.
    SetPumpHook([&] {
        if (++calls == 3)
            socket.Cancel();
    });
    EXPECT_THROW(socket.Connect(), EmsCanceledError);
    // At least three calls proves the cancel came from pumping inside the handshake.
    EXPECT_GE(calls, 3);
    EXPECT_FALSE(socket.Connected());
}

}  // namespace

/*
 * Offers to trust a server certificate that a connection refused, and connects once more after the
 * user agrees. OpenAskingTrust runs the open callback and passes an EmsError on to
 * AskToTrustCertificate. On Yes, that function stores the fingerprint in the active set's record,
 * in its file and in the socket, before the second attempt.
 */
#include "session/CertificateTrust.h"

#include "mime/msExceptions.h"
#include "platform/ConnectionSets.h"

std::string CertificateQuestionText(const TmsClientSocket& client, const std::string& failure)
{
    const TmsCertificate certificate = client.Certificate();
    return failure + "\r\n\r\nSubject: " + certificate.Subject + "\r\nIssuer: " + certificate.Issuer +
           "\r\nValid from: " + certificate.ValidFrom + "\r\nValid until: " + certificate.ValidUntil +
           "\r\nSHA-256 fingerprint: " + certificate.Fingerprint + "\r\n\r\nTrust exactly this certificate for " +
           client.Host() + " in this connection set?";
}

bool AskToTrustCertificate(TDialogs& dialogs, TAppState& state, TmsClientSocket& client, TTrustedServer server,
                           const std::string& failure)
{
    // Without a refusal or a fingerprint there is nothing exact to trust, so the caller keeps the
    // original failure.
    if (!client.CertificateRefused() || client.Certificate().Fingerprint.empty())
        return false;
    if (dialogs.MessageDlg(CertificateQuestionText(client, failure), mtWarning, mbYesNo) != mrYes)
        return false;
    const std::string fingerprint = client.Certificate().Fingerprint;
    const bool pop3 = server == TTrustedServer::Pop3;
    (pop3 ? state.Client.POPTrustedCert : state.Client.SMTPTrustedCert) = fingerprint;
    WriteTrustedCertificate(ConnectionSetPath(state.Prog.DFUIniName), pop3 ? "POPTrustedCert" : "SMTPTrustedCert",
                            fingerprint);
    // The socket gets the fingerprint too, for the open that follows.
    client.SetTrustedFingerprint(fingerprint);
    return true;
}

void OpenAskingTrust(TDialogs& dialogs, TAppState& state, TmsClientSocket& client, TTrustedServer server,
                     const std::function<void()>& open)
{
    try {
        open();
    } catch (const EmsError& error) {
        if (!AskToTrustCertificate(dialogs, state, client, server, error.Message()))
            throw;
        // A second failure, even on a certificate, propagates without a new question.
        open();
    }
}

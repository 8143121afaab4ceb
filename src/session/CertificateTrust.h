// The question after a connection failed on the server's certificate: the user sees what the
// certificate says (subject, issuer, validity, fingerprint) and may trust exactly this one for
// the active connection set. A different certificate later fails and asks again.
#pragma once

#include <functional>
#include <string>

#include "net/Mssocket.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

enum class TTrustedServer { Pop3, Smtp };

// The text of the question for the certificate `client` refused with `failure`.
std::string CertificateQuestionText(const TmsClientSocket& client, const std::string& failure);

// When `client` refused its server's certificate: asks; on Yes keeps the fingerprint in the
// active set (record and file) and in the client and returns true, so the caller connects once
// more. False when the failure was another one or the user said No.
bool AskToTrustCertificate(TDialogs& dialogs, TAppState& state, TmsClientSocket& client, TTrustedServer server,
                           const std::string& failure);

// Runs `open`, a connect or login of `client`; when it fails on a certificate that the user
// then trusts, runs it once more. Every other failure, and a No, raise as they came.
void OpenAskingTrust(TDialogs& dialogs, TAppState& state, TmsClientSocket& client, TTrustedServer server,
                     const std::function<void()>& open);

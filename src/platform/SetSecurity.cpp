/*
 * Turns a connection set's integer security choice into the socket mode and the usual POP3 or SMTP
 * port, and copies a client record's security and login settings into the mail clients. Any value
 * other than StartTLS or SSL/TLS counts as no security.
 */
#include "platform/SetSecurity.h"

TmsSecurity SocketSecurity(int choice)
{
    switch (choice) {
    case ssStartTls:
        return TmsSecurity::StartTls;
    case ssSslTls:
        return TmsSecurity::Implicit;
    default:
        return TmsSecurity::None;
    }
}

int UsualPopPort(int choice) { return choice == ssSslTls ? 995 : 110; }

int UsualSmtpPort(int choice)
{
    switch (choice) {
    case ssStartTls:
        return 587;
    case ssSslTls:
        return 465;
    default:
        return 25;
    }
}

// Example: the field is "110", the choice is SSL/TLS and `usual` is UsualPopPort. "110" is the
// usual port of another choice, so the result is "995". A field of "2110" would stay as it is.
std::string ProposedPort(const std::string& field, int choice, int (*usual)(int))
{
    bool usualOne = field.empty();
    for (int other : {ssNone, ssStartTls, ssSslTls})
        usualOne = usualOne || field == std::to_string(usual(other));
    return usualOne ? std::to_string(usual(choice)) : field;
}

void ApplyPopSecurity(const TClientRec& client, TmsPOPClient& pop)
{
    pop.SetSecurity(SocketSecurity(client.POPSecurity));
    pop.SetTrustedFingerprint(client.POPTrustedCert);
}

void ApplySmtpLogin(const TClientRec& client, TmsSMTPClient& smtp)
{
    smtp.SetSecurity(SocketSecurity(client.SMTPSecurity));
    smtp.SetTrustedFingerprint(client.SMTPTrustedCert);
    smtp.SetUserName(client.SMTPUser);
    smtp.SetPassword(client.SMTPPassword);
    smtp.SetAuthWithoutTls(client.SMTPAuthWithoutTLS);
}

/*
 * Copies the active connection set into the POP3 and SMTP clients, the outgoing sender, the
 * dial-up component, both wait timers and the window caption.
 */
#include "session/ApplyConnectionSet.h"

#include <algorithm>
#include <limits>

#include "platform/SetSecurity.h"

void ApplyConnectionSet(TClientRec& client, TmsPOPClient& pop, TmsSMTPClient& smtp, TmsMessage& outgoing,
                        TDialUp& dialUp, TMainWindowPort& window)
{
    pop.SetPassword(client.Password);
    pop.SetHost(client.POPServer);
    pop.SetPort(client.POPPort);
    pop.SetUserName(client.UserName);
    ApplyPopSecurity(client, pop);

    outgoing.Sender().SetAddress(client.MailAddress);
    outgoing.Sender().SetName(client.MailName);

    smtp.SetHost(client.SMTPServer);
    smtp.SetPort(client.SMTPPort);
    ApplySmtpLogin(client, smtp);

    pop.SetTimeOut(client.Timeout);
    smtp.SetTimeOut(client.Timeout);

    const int entryCount = static_cast<int>(dialUp.Entries().size());
    // The index is written back into the record, so later uses of the set read the corrected
    // value.
    client.RASService = DialEntryIndex(client, entryCount);

    // A set file may hold any number; the interval in milliseconds must still fit.
    const int seconds = std::clamp(client.Timeout, 0, std::numeric_limits<int>::max() / 1000);
    for (TWaitTimer* timer : {&window.TimerWaitSingle(), &window.TimerWaitMulti()}) {
        timer->SetInterval(seconds * 1000);
        // The timers are only given their interval here and are left stopped.
        timer->SetEnabled(false);
    }

    // The entryCount test keeps the lookup below off an empty phone book, where the index can be 0
    // without an entry.
    const bool noEntry = client.RASService < 0 || entryCount == 0;
    dialUp.SetEntry(noEntry ? std::string() : dialUp.Entries()[client.RASService]);

    window.SetCaption(ConnectionSetCaption(client));
}

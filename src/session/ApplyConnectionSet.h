// Hands the active connection set to the rest of the program: the POP3 and SMTP clients, the
// sender of the outgoing message, the dial-up entry, the wait timers and the caption.
#pragma once

#include "mime/msmsg.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"
#include "platform/ConnectionSets.h"
#include "platform/DialUp.h"
#include "session/MailUnit.h"
#include "session/MainWindowPort.h"

// In this order: POP3 password, host (which may carry a port), port and user; the sender's
// address and name; SMTP host and port; both time-outs; the dial-up entry index (out of
// range: 0; a LAN set: -1, stored back into `client`); the two wait timers get the time-out
// and stop; the dial-up entry to dial (empty for -1 or an empty phone book); the caption.
void ApplyConnectionSet(TClientRec& client, TmsPOPClient& pop, TmsSMTPClient& smtp, TmsMessage& outgoing,
                        TDialUp& dialUp, TMainWindowPort& window);

inline void ApplyConnectionSet(TClientRec& client, TMailModule& mail, TDialUp& dialUp, TMainWindowPort& window)
{
    ApplyConnectionSet(client, mail.POPClient, mail.SMTPClient, mail.MessageMail, dialUp, window);
}

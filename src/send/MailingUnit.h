// The mailing as the outgoing form runs it: over the session module's clients and messages
// and the connection controller, with the protocol shown in the text window afterwards.
#pragma once

#include <string>
#include <vector>

#include "send/Mailing.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

class TMailModule;
class TResources;

// The caption of the text window that shows the protocol.
inline const std::string MailingProtocolCaption = "Textanzeige";

// A mailing of the session module's composed message (MessageMail) through its transfer
// message (MessageTrans) and SMTP client, opening the sending connection through the module
// and reporting through the controller.
struct TSessionMailing {
    TSessionMailing(TMailModule& mail, TResources& resources, TAppState& state);
    TMailing Mailing;
};

// The protocol as the text window shows it: one line per entry.
std::string MailingProtocolText(const TStringList& protocol);

// Runs the mailing to `toEntries`; an error that ended it is shown in an error box, then the
// protocol in the text window, modally. What the mailing did.
TMailingResult RunMailingWithProtocol(TMailing& mailing, const std::vector<std::string>& toEntries, TDialogs& dialogs);

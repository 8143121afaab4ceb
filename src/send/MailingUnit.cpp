/*
 * Wires a TMailing to the session's mail module and resources, and runs it with the protocol shown
 * afterwards. The lambdas hold references to `mail` and `resources`, which must outlive the
 * TSessionMailing.
 */
#include "send/MailingUnit.h"

#include "mime/msExceptions.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

TSessionMailing::TSessionMailing(TMailModule& mail, TResources& resources, TAppState& state)
    : Mailing(mail.SMTPClient, mail.POPClient, state.Client, mail.MessageMail, mail.MessageTrans)
{
    Mailing.SendConnection = [&mail](bool open) { mail.SendConnection(open); };
    Mailing.ShowStatus = [&resources](const std::string& text) { resources.ShowStatus(text); };
    Mailing.Online = [&resources] { return resources.Online || resources.ExternalConnection; };
}

std::string MailingProtocolText(const TStringList& protocol)
{
    std::string text;
    for (const std::string& line : protocol)
        text += line + "\r\n";
    return text;
}

TMailingResult RunMailingWithProtocol(TMailing& mailing, const std::vector<std::string>& toEntries, TDialogs& dialogs)
{
    // An error from Run is shown first; Result() holds the protocol either way, so the text window
    // follows.
    RunShowingError(dialogs, [&] { mailing.Run(toEntries); });
    dialogs.ShowText(MailingProtocolCaption, MailingProtocolText(mailing.Result().Protocol));
    return mailing.Result();
}

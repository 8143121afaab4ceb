#include "session/MailUnit.h"

#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "session/ResourceUnit.h"

TMailModule::TMailModule(TAppState& state, TMainWindowPort& window, TDialogs& dialogs)
    : state_(state), window_(window), dialogs_(dialogs)
{
    // The names only switch the recording on; the session log carries the transcripts.
    POPClient.SetTranscriptFile(DataRootFile("POPLog.TXT"));
    SMTPClient.SetTranscriptFile(DataRootFile("SMTPLog.TXT"));
    POPClient.SetMailMessage(&MessageMail);
    SMTPClient.SetMailMessage(&MessageMail);
    for (TmsMessage* message : {&MessageMail, &MessageTrans}) {
        message->SetContentType("text/plain");
        message->SetReturnReceipt(false);
    }
    ConnectClientEvents();

    tables_ = std::make_unique<TMailTables>(dialogs_);
    std::string errors;
    for (const std::string& error : tables_->OpenTables())
        errors += (errors.empty() ? "" : "; ") + error;
    if (!errors.empty())
        window_.SetStatusPanel(spMessage, errors);
}

TMailModule::~TMailModule()
{
    DisconnectClientEvents();
}

bool TMailModule::EnsurePOPPassword()
{
    if (POPClient.Password().empty()) {
        if (std::optional<std::string> typed = dialogs_.PasswordDialog())
            POPClient.SetPassword(*typed);
    }
    return !POPClient.Password().empty();
}

void TMailModule::SendConnection(bool open)
{
    if (!resources_)
        throw EmsError("No connection controller for the sending connection");
    if (!open) {
        if (POPClient.Connected())
            POPClient.Quit();
        if (SMTPClient.Connected())
            SMTPClient.Quit();
        if (resources_->UseDialUp)
            resources_->ActionRASDisconnect();
        else
            resources_->ActionSockDisConnect();
        return;
    }
    if (!EnsurePOPPassword()) {
        dialogs_.ShowMessage("No POP3 password inserted!");
        return;
    }
    if (resources_->Online || resources_->ExternalConnection)
        return;
    TWaitTimer& wait = window_.TimerWaitSingle();
    wait.SetEnabled(true);
    // While the connection opens, Stop cancels it: a client asked to QUIT in the middle of
    // its connect would answer out of step.
    const bool wasBusy = resources_->Busy;
    resources_->Busy = true;
    try {
        // Dial-up is only in use for a set that is not a LAN one (the controller sees to that).
        if (resources_->UseDialUp)
            resources_->ActionRASConnect();
        else
            resources_->ActionSockConnect();
        while (!resources_->Online && wait.Enabled())
            PumpEventsFor(20);
    } catch (...) {
        resources_->Busy = wasBusy;
        throw;
    }
    resources_->Busy = wasBusy;
}

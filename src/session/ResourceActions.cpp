// The connection commands of the main window and the receive workflow: dial, hang up, stop,
// the connection password, the session log window and the question when the program closes.
#include "session/ResourceUnit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "session/CertificateTrust.h"
#include "session/MailUnit.h"

namespace {

// The slice of a wait between two looks at its condition.
constexpr int waitSliceMs = 20;

// EFOpenError when the file is there but cannot be read.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing file is not expected here, because the caller checks that the path exists first.
    if (!file)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

bool TResources::CheckConnectionPassword()
{
    // Without dial-up, or with the password question switched off, there is nothing to check and
    // connecting may go on.
    if (!UseDialUp || !state_.Prog.AskPassword)
        return true;
    const std::optional<std::string> stored = dialUp_->GetPassword();
    if (!stored || stored->empty()) {
        dialogs_.ShowMessage("No password filed for connection");
        return false;
    }
    // A cancelled dialog counts as an empty entry, which can never match the stored password
    // because an empty one was already refused above.
    const std::string typed = dialogs_.PasswordDialog().value_or("");
    if (typed == *stored)
        return true;
    dialogs_.ShowMessage("Wrong password inserted!");
    return false;
}

void TResources::ActionConnect()
{
    // A LAN set has no line to open, so Connect does nothing; its sessions open from the
    // workflows.
    if (LanSet())
        return;
    // Event 1 sounds only in wave mode; PlaySound has no standard sound for it.
    PlaySound(1);
    if (UseDialUp)
        ActionRASConnect();
    else
        ActionSockConnect();
}

void TResources::ActionRASConnect()
{
    if (!CheckConnectionPassword())
        return;
    const std::string entry = dialUp_->Entry();
    ShowStatus("Start RAS entry \r" + entry);
    // Polling must run before Dial, so that the dial-up component's notifications during the dial
    // reach DialUpDialing and DialUpAsyncEvent. Dial returns 0 when dialling started.
    StartDialPolling();
    if (dialUp_->Dial() == 0)
        return;
    // Dialling could not start: polling, the wait timer and any half-opened line are cleaned up
    // before the user is told.
    StopDialPolling();
    window_.TimerWaitSingle().SetEnabled(false);
    dialUp_->HangUp();
    ShowStatus("Opening of " + entry + " failed");
    dialogs_.ShowMessage("Connection via " + entry + " could not been opened");
}

bool TResources::CancelRunning()
{
    bool running = false;
    // The POP3 client is looked at first, then the SMTP client. Both are cancelled if both are
    // waiting.
    for (TmsClientSocket* client : {static_cast<TmsClientSocket*>(&mail_.POPClient),
                                    static_cast<TmsClientSocket*>(&mail_.SMTPClient)})
        if (client->Waiting()) {
            client->Cancel();
            running = true;
        }
    return running;
}

void TResources::ActionSockConnect()
{
    // A connection opened now would replace the one a running command reads from.
    if (CancelRunning() || onLineDetect_.Online())
        return;
    // The Send view opens the SMTP server and every other view opens the POP3 server, each after
    // the trust question for its certificate.
    if (window_.CurrentView() == vmSend) {
        TmsSMTPClient& smtp = mail_.SMTPClient;
        OpenAskingTrust(dialogs_, state_, smtp, TTrustedServer::Smtp, [&smtp] { smtp.Connect(); });
    } else {
        TmsPOPClient& pop = mail_.POPClient;
        OpenAskingTrust(dialogs_, state_, pop, TTrustedServer::Pop3, [&pop] { pop.Connect(); });
    }
}

void TResources::EndMailSessions()
{
    for (TmsClientSocket* client : {static_cast<TmsClientSocket*>(&mail_.POPClient),
                                    static_cast<TmsClientSocket*>(&mail_.SMTPClient)}) {
        if (!client->Connected())
            continue;
        // A client inside a running step is cancelled rather than sent QUIT. StopRequested makes
        // the step end when it next looks.
        if (Busy) {
            StopRequested = true;
            client->Cancel();
            continue;
        }
        try {
            if (client == &mail_.POPClient)
                mail_.POPClient.Quit();
            else
                mail_.SMTPClient.Quit();
        } catch (const Exception& error) {
            // The session is over either way; the log keeps why it did not end politely.
            state_.SessionLog.Add(error.Message());
            // A failed QUIT still leaves the socket closed, so the client no longer counts as
            // connected.
            client->Disconnect();
        }
    }
}

void TResources::EndLanSessions()
{
    // Without a session there is nothing to end, and the commands stay inert.
    if (!Busy && !mail_.POPClient.Connected() && !mail_.SMTPClient.Connected())
        return;
    window_.TimerWaitSingle().SetEnabled(false);
    window_.TimerWaitMulti().SetEnabled(false);
    if (Busy)
        StopRequested = true;
    EndMailSessions();
    // Reached only when a session existed, so an idle LAN set never shows the cancelled state.
    window_.SetConnectionDisplay(cdCancelled);
}

void TResources::ActionDisconnect()
{
    if (LanSet()) {
        EndLanSessions();
        return;
    }
    PlaySound(1);
    // The message is only a hint: the disconnect below still runs.
    if (ExternalConnection)
        dialogs_.ShowMessage("Close external connection from external application!");
    if (UseDialUp)
        ActionRASDisconnect();
    else
        ActionSockDisConnect();
}

void TResources::ActionRASDisconnect()
{
    if (mail_.POPClient.Connected())
        mail_.POPClient.Cancel();
    if (mail_.SMTPClient.Connected())
        mail_.SMTPClient.Cancel();
    StopDialPolling();
    dialUp_->HangUp();
    // ApplySettings recomputes UseDialUp from the check box and restarts or stops the connection
    // watch.
    ApplySettings();
}

void TResources::ActionSockDisConnect()
{
    EndMailSessions();
    dialogs_.ShowMessage("Close active socket connection at status bar");
}

void TResources::ActionStop()
{
    if (LanSet()) {
        EndLanSessions();
        return;
    }
    // Event 9 is the stop sound, wave 3 or standard sound 1.
    PlaySound(9);
    window_.TimerWaitSingle().SetEnabled(false);
    window_.TimerWaitMulti().SetEnabled(false);
    // The running step sees StopRequested before the line goes down below.
    if (Busy)
        StopRequested = true;
    if (UseDialUp)
        ActionRASStop();
    else
        ActionSockStop();
}

void TResources::ActionRASStop()
{
    ActionRASDisconnect();
    window_.SetConnectionDisplay(cdCancelled);
}

void TResources::ActionSockStop()
{
    ActionSockDisConnect();
}

bool TResources::DialAndLogin()
{
    // Both flags are reset here and set only by the dial-up events, so the wait loop below sees
    // only news of this dial.
    RasConnected = false;
    DialError = false;
    window_.SetBusyCursor(true);
    StartDialPolling();
    const int result = dialUp_->Dial();
    window_.SetBusyCursor(false);

    // Applying the set gave the wait timer the set's time-out.
    TWaitTimer& wait = window_.TimerWaitSingle();
    // The loop ends on RasConnected or DialError from the dial-up events, or once the wait timer
    // is no longer enabled. A dial that did not start (result not 0) never enters it.
    wait.SetEnabled(true);
    // A dial that failed will not connect any more: waiting out the time-out would only
    // keep the user looking at a dead line.
    while (!RasConnected && wait.Enabled() && result == 0 && !DialError)
        PumpEventsFor(waitSliceMs);
    wait.SetEnabled(false);

    if (result != 0)
        ActionStop();
    else
        dialUp_->GetConnections();
    // Login happens only once the line is up and POP3 is not already connected, so a second call
    // does not log in twice.
    if (RasConnected && !mail_.POPClient.Connected())
        OpenAskingTrust(dialogs_, state_, mail_.POPClient, TTrustedServer::Pop3, [this] { mail_.POPClient.Login(); });
    return result == 0;
}

void TResources::HangUpNow()
{
    if (mail_.POPClient.Connected())
        mail_.POPClient.Cancel();
    if (mail_.SMTPClient.Connected())
        mail_.SMTPClient.Cancel();
    StopDialPolling();
    dialUp_->HangUp();
    // The pause lets the hang-up notifications arrive before RasConnected is cleared.
    PumpEventsFor(2000);
    RasConnected = false;
}

void TResources::ActionShowLog()
{
    const std::string path = DataRootFile("Brisko-Log.TXT");
    // Writing the log first makes the file show the current session rather than an earlier one.
    if (!state_.SessionLog.Empty())
        state_.SessionLog.SaveToFile(path);
    std::error_code error;
    // The error code keeps a failing exists check from throwing; it then counts as no file and
    // shows the placeholder.
    const std::string text =
        std::filesystem::exists(path, error) ? ReadWholeFile(path) : "Protocol not yet reported!";
    dialogs_.ShowText("Textanzeige", text);
}

bool TResources::CloseConnectionOnExit()
{
    // A LAN set is never considered online here, so only an external connection or an open dial-up
    // handle leads to the question.
    if (LanSet())
        Online = false;
    if (!ExternalConnection && !Online && dialUp_->Handle().empty())
        return true;

    const int answer = dialogs_.RasDoneDialog(!ExternalConnection);
    // No closes the program and leaves the connection as it is; any answer other than Yes or No
    // keeps the program open.
    if (answer == mrNo)
        return true;
    if (answer != mrYes)
        return false;

    TimerOnline.stop();
    window_.TimerWaitSingle().SetEnabled(false);
    window_.TimerWaitMulti().SetEnabled(false);
    if (Online && UseDialUp) {
        if (ExternalConnection) {
            dialogs_.ShowMessage("Extern connection stays online!");
            return true;
        }
        ActionRASDisconnect();
        PumpEventsFor(1000);
        // After a one-second pause, the line counts as ended once Online is false and no handle is
        // left. Otherwise the handle is hung up directly, with a second try only while it still
        // reports as connected.
        bool ended = !Online && dialUp_->Handle().empty();
        if (!ended) {
            const TRasHandle handle = dialUp_->Handle();
            ended = dialUp_->HangUpConnection(handle);
            if (!ended && dialUp_->IsConnected())
                ended = dialUp_->HangUpConnection(handle);
        }
        if (ended)
            return true;
    }
    // Reached for an online LAN or an external connection without dial-up, and when hanging up
    // failed; the program closes anyway.
    dialogs_.ShowMessage("Terminate actual connection at Windows status bar");
    return true;
}

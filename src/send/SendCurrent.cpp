#include "send/SendQueue.h"

#include <filesystem>

#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "postoffice/MailFileWriter.h"
#include "send/OutgoingMessage.h"
#include "session/CertificateTrust.h"
#include "session/ResourceUnit.h"

namespace fs = std::filesystem;

namespace {

void RemoveFile(const std::string& path)
{
    std::error_code error;
    fs::remove(path, error);
}

}  // namespace

void TSendQueue::OpenSmtpSession()
{
    try {
        mail_.SMTPClient.Open();
    } catch (const EmsError& error) {
        if (!mail_.SMTPClient.CertificateRefused() ||
            !AskToTrustCertificate(dialogs_, state_, mail_.SMTPClient, TTrustedServer::Smtp, error.Message()))
            throw;
        mail_.SMTPClient.Open();
    }
}

void TSendQueue::SendOverOwnSession()
{
    mail_.SendConnection(true);
    if (state_.Client.SMTPIdent && !mail_.POPClient.Connected())
        mail_.POPClient.Login();
    try {
        mail_.SMTPClient.Send();
    } catch (const EmsError& error) {
        if (!mail_.SMTPClient.CertificateRefused() ||
            !AskToTrustCertificate(dialogs_, state_, mail_.SMTPClient, TTrustedServer::Smtp, error.Message()))
            throw;
        mail_.SMTPClient.Send();
    }
}

void TSendQueue::FileSent(const std::string& text, std::time_t now, bool batch)
{
    try {
        // The copies of a queue run reach the disk together before the queue files go.
        const std::string path = WriteNewMailFile(SentFolder(), "S", text, now, !batch, &sentNames_);
        if (batch)
            unflushed_.push_back(path);
    } catch (const Exception& error) {
        // The server has the message; only the copy is missing, and the user must know that.
        mail_.ShowStatus(error.Message());
        window_.SetStatusPanel(spMessage, error.Message());
    }
}

bool TSendQueue::SendCurrent(bool batch)
{
    state_.MessageSent = false;
    mail_.BytesDone = 0;
    mail_.TotalBytes = 1000;
    ComposeMessage(form_.Fields(), state_.Client, mail_.MessageMail, mail_.TotalBytes);
    return Transfer(batch);
}

bool TSendQueue::Transfer(bool batch, std::string prepared)
{
    bool listCheck = false;
    bool sent = false;
    {
        TSendStep step(*this, true);
        TWaitTimer& wait = window_.TimerWaitSingle();
        wait.SetEnabled(true);
        const std::time_t now = Clock();
        std::string text;
        try {
            if (prepared.empty()) {
                StampForSending(mail_.MessageMail, now);
                prepared = MessageText(mail_.MessageMail);
            }
            mail_.SMTPClient.SetPreparedText(std::move(prepared));
            try {
                if (batch)
                    mail_.SMTPClient.SendMessage();
                else
                    SendOverOwnSession();
            } catch (const EmsServerError& refusal) {
                // The server said no to this message: a failed send, not a broken session.
                mail_.ShowStatus(refusal.Message());
                if (batch && mail_.SMTPClient.Connected())
                    mail_.SMTPClient.Reset();
            }
            text = mail_.SMTPClient.TakePreparedText();
            while (!state_.MessageSent && wait.Enabled())
                PumpEventsFor(20);
        } catch (const EMessageError& error) {
            mail_.SMTPClient.SetPreparedText({});
            wait.SetEnabled(false);
            // In a queue run the message fails alone: the session goes on with the next one.
            if (batch) {
                mail_.ShowStatus(error.Message());
                return false;
            }
            dialogs_.MessageDlg(InsufficientSenderText, mtError, mbCancel);
            if (mail_.POPClient.Connected())
                mail_.POPClient.Quit();
            if (mail_.SMTPClient.Connected())
                mail_.SMTPClient.Quit();
            ParkUnsentForm(batch);
            return false;
        } catch (...) {
            mail_.SMTPClient.SetPreparedText({});
            wait.SetEnabled(false);
            ParkUnsentForm(batch);
            throw;
        }
        wait.SetEnabled(false);
        dialogs_.Beep();
        sent = state_.MessageSent;
        if (sent) {
            FileSent(text, now, batch);
            mail_.ShowStatus(SendSucceededText);
            window_.SetProgress(0);
            // The queue file the form's message came from has done its part. The whole
            // queue is sent without the form.
            if (!batch) {
                if (!formFile_.empty())
                    RemoveFile(formFile_);
                formFile_.clear();
                form_.ClearForm();
            }
        } else {
            mail_.ShowStatus(SendFailedText);
            ParkUnsentForm(batch);
        }
        if (!batch) {
            if (sent && state_.Prog.CheckPostIn)
                listCheck = dialogs_.MessageDlg(ListCheckQuestion, mtConfirmation, mbYesNo) == mrYes;
            if (!listCheck && state_.Client.SMTPIdent && mail_.POPClient.Connected())
                mail_.POPClient.Quit();
        }
    }
    if (!batch) {
        if (listCheck) {
            state_.OpenMode = omGetList;
            window_.SwitchView(vmReceive);
        } else {
            mail_.SendConnection(false);
        }
    }
    return sent;
}

void TSendQueue::ParkUnsentForm(bool batch)
{
    // A message that exists only in the form would vanish with the next change of view:
    // it waits in the queue until it is sent or stored again.
    if (batch || !formFile_.empty())
        return;
    try {
        formFile_ = WriteNewMailFile(PostofficeFolder(), "S", QueueFileText(mail_.MessageMail), Clock());
    } catch (const Exception& error) {
        // The message is still in the form; the user must know it has no file.
        mail_.ShowStatus(error.Message());
        return;
    }
    ReloadQueue();
}

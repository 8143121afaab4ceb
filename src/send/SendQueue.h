// The outgoing queue of the Postoffice ("S*.eml" files) and the send commands of the outgoing
// view: store the form, send it, send one queued message or the whole queue, reopen a queued
// message, delete one. Every sent message is filed in "Sent" as the bytes the server got.
// The form may call every public member: it shows Rows() in ListViewPO (state pictures
// qpSent and qpFailed), runs a command with the selected row, and re-shows the list on
// OnRowsChanged. Questions go through the dialogs service; errors that the commands pass on
// belong to the caller's error handling (RunShowingError or the status panel).
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "postoffice/MailStore.h"
#include "send/SendFormPort.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MailUnit.h"
#include "session/MainWindowPort.h"

// State pictures of a queue row.
inline constexpr int qpNone = -1;
inline constexpr int qpSent = 0;
inline constexpr int qpFailed = 2;

struct TQueueRow {
    std::string Caption;  // display name of the first recipient
    std::string Subject;
    std::string Path;     // full path of the queue file
    int StatePicture = qpNone;
};

// The choice of the "Multi-Mail method" dialog (TFormAsk).
enum TMultiMailChoice { mmNone = 0, mmMailing = 1, mmMemo = 2 };

// Texts of the commands.
inline constexpr const char* SendSucceededText = "eMail sent successful";
inline constexpr const char* SendFailedText = "eMail sending failed";
inline constexpr const char* InsufficientSenderText = "Insufficient data for Sender!";
inline constexpr const char* MalfunctionText = "Malfunction when sending eMail!";
inline constexpr const char* SelectedMultipleText = "Send eMail to mutiple receivers\rby using button \"Send eMail\"";
inline constexpr const char* AllMultipleText = "Send eMail for multiple receiver\rby using button \"Send eMail\"!";
inline constexpr const char* ListCheckQuestion = "Check for waiting eMail (List Checking)?";
inline constexpr const char* SaveOpenQuestion = "Save open eMail into Postoffice/Postoutput?";
inline constexpr const char* NoEmailSelectedText = "No eMail selected";

class TSendQueue {
public:
    TSendQueue(TAppState& state, TMailModule& mail, TMailStore& store, TMainWindowPort& window, TDialogs& dialogs,
               TSendFormPort& form);

    const std::vector<TQueueRow>& Rows() const { return rows_; }
    // The queue file whose message the form holds (reopened, or one that could not be sent
    // from the queue); it stays in the queue until that message is sent or stored again.
    // Empty when the form's message has no file.
    const std::string& FormFile() const { return formFile_; }
    // The form calls this when it is cleared or loads another file on the user's command:
    // its message no longer belongs to the remembered queue file, which stays queued.
    void ForgetFormFile() { formFile_.clear(); }

    // After every change of the rows (their number, order or pictures).
    std::function<void()> OnRowsChanged;
    // The clock that names filed messages and dates sent ones.
    std::function<std::time_t()> Clock = [] { return std::time(nullptr); };

    // ReloadQueue: the rows of the queue files in filing order, without pictures.
    void ReloadQueue();
    // "&Store eMail at outgoing postoffice": composes the form into a new queue file, written
    // atomically; clears the form and reloads the queue. Returns the file's path. Raises
    // EMessageError (missing sender or recipients, a line break in a field) before anything
    // is written.
    std::string StoreForm();
    // "&Send\r\neMail": nothing without an SMTP host; one To entry or none sends at once;
    // more ask `askMethod` (TFormAsk). Returns what was chosen (mmMemo also for the plain
    // send); mmMailing is the caller's to run.
    TMultiMailChoice SendFromForm(const std::function<TMultiMailChoice()>& askMethod);
    // SendCurrent: sends the form's message, over the open connection when `batch`, else over
    // a sending connection of its own; files the bytes the server got in "Sent". Whether it
    // went. A server's refusal is a failed send; a message that fails from the form waits in
    // the queue (FormFile). EMessageError from composing passes on before anything is sent.
    bool SendCurrent(bool batch);
    // "&Send selected eMail" for the row at `index`: loads it into the form and sends it; a
    // sent row goes with its file, a failed one keeps picture 2 and its file. A message for
    // several recipients stays in the form for the send command, and its file stays queued
    // (FormFile) until the form's message is sent or stored. A message of the user's own in
    // the form is offered for storing first.
    void SendSelected(std::size_t index);
    // "Send &all eMail at outgoing Postoffice": every row over one connection, without the
    // form. Sent rows go with their files (their "Sent" copies are on disk first, flushed in
    // batches while the next messages are sent), failed ones keep picture 2; a message for
    // several recipients is shown once and stays queued, and the others still go. Status:
    // count + " eMail from " + rows + " submitted". An error that ends the run (time-out,
    // Stop) still removes the rows that went, then passes on.
    void SendAll();
    // "&Reload eMail for editing" with the selected rows: after offering to store a form with
    // text, loads the one selected row into the form; its file stays queued (FormFile) until
    // the message is sent or stored again.
    void ReloadForEditing(const std::vector<std::size_t>& selected);
    // "&Delete eMail at outgoing Postoffice": the row and its file; "No eMail selected"
    // without a row.
    void DeleteRow(std::optional<std::size_t> index);

private:
    // A send marks the session as running for as long as it runs, whatever way it ends: the
    // window shows the hourglass and Stop, and the send command is off. The messages of "Send
    // all" run inside its step, so Stop stays in place between them.
    class TSendStep {
    public:
        TSendStep(TSendQueue& queue, bool disableSend) : queue_(queue), disableSend_(disableSend)
        {
            if (queue_.stepDepth_++ == 0)
                queue_.window_.SetConnectionDisplay(cdSessionRunning);
            if (disableSend_)
                queue_.form_.SetSendEnabled(false);
        }
        ~TSendStep()
        {
            if (disableSend_)
                queue_.form_.SetSendEnabled(true);
            if (--queue_.stepDepth_ == 0)
                queue_.window_.SetConnectionDisplay(cdSessionEnded);
        }
        TSendStep(const TSendStep&) = delete;
        TSendStep& operator=(const TSendStep&) = delete;

    private:
        TSendQueue& queue_;
        bool disableSend_;
    };

    enum class TQueuedResult { Sent, Failed, Several };

    void RowsChanged();
    // Before a queued message is loaded over a form that holds one of the user's own:
    // "Save open eMail into Postoffice/Postoutput?", stored on Yes.
    void OfferToStoreForm();
    void OpenSmtpSession();
    void SendOverOwnSession();
    // Steps 3 to 9 of SendCurrent for the composed MessageMail, whose text is `prepared`
    // when given, else written now with a fresh Date and Message-ID.
    bool Transfer(bool batch, std::string prepared = {});
    // Files the bytes the server got in "Sent"; a failure is shown, as the message is sent.
    void FileSent(const std::string& text, std::time_t now, bool batch);
    void ParkUnsentForm(bool batch);
    // One row of "Send all", without passing through the form, whose message stays as it is:
    // the stored text when the active set wrote it (StoredTextToSend), else the file composed
    // as the form would compose it.
    TQueuedResult SendQueued(const std::string& path);

    TAppState& state_;
    TMailModule& mail_;
    TMailStore& store_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TSendFormPort& form_;
    std::vector<TQueueRow> rows_;
    std::string formFile_;
    int stepDepth_ = 0;
    // The names of "Sent" as the last filing saw them, and the copies that a message of a
    // queue run filed, until the run gathers them for flushing.
    TTakenNames sentNames_;
    std::vector<std::string> unflushed_;
};

// The quarantine's rules: what the dialog shows of a held message, the letter that asks its
// sender about it, sending that letter over the dialog's own SMTP client, the end of the
// dialog (destroy, keep, cancel), saving and reloading a held message, and what the main
// window does with the result. The message stays in memory: no attachment is written here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mime/msDate.h"
#include "mime/msmsg.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"
#include "platform/ConnectionSets.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

// The ends of the dialog, as the callers compare them.
enum TQuarResult { qrDestroy = mrYes, qrKeep = mrNo, qrCancel = mrCancel };

// Everything the dialog shows, rebuilt from the message with every display.
struct TQuarDisplay {
    std::string Caption;
    std::string LabelTop;
    std::string EditTo;
    std::string FromAddress;
    std::string FromName;
    std::vector<std::string> CC;
    std::vector<std::string> BCC;
    std::vector<std::string> Attach;
    TStringList Header;
    TStringList Body;
    TStringList Letter;
    // The derived texts the letter is made of.
    std::string Subject;
    std::string DateText;
    std::string DateHeader;
    std::string AttachList;
};

// "Monday 5 February 2001 10:12"; "Openingdate: " + `now` so written when `value` is no
// date that can be shown.
std::string QuarDateText(TDateTime value, TDateTime now);
// The current local date-time as a date value.
TDateTime QuarNow();

// The display of `message`, read from `fileName` (whose date stands in for a missing or
// unreadable "Date" header).
TQuarDisplay QuarDisplay(const TmsMessage& message, const std::string& fileName, TDateTime now);
// The display before any message is read: only the caption and the top label.
TQuarDisplay EmptyQuarDisplay(const std::string& fileName);

// The letter to the held message's sender: from the set's address and name, subject
// "Question to: " + subject, the letter as body.
void BuildQuestionMail(TmsMessage& mail, const TmsMessage& held, const TClientRec& client, const TStringList& letter);

// Sends `mail` through `smtp` to the set's SMTP server with the set's time-out. When the set
// asks for a POP3 login before SMTP and `pop` has no open session, logs in first and ends
// that session afterwards (also when sending fails). Raises the clients' errors. When the SMTP
// server's certificate was refused, `trustRefused` (given the failure) may trust it; on true
// the mail goes once more.
void SendQuestionMail(TmsSMTPClient& smtp, TmsPOPClient& pop, const TClientRec& client, TmsMessage& mail,
                      const std::function<bool(const std::string& failure)>& trustRefused = {});

// The dialog's workflow without its widgets. Messages and file choices go to `dialogs`.
class TQuarRules {
public:
    // `heldFile` is the file to hold (empty when the main window opens the dialog);
    // `pop` is the session module's POP3 client, used for the login before SMTP.
    TQuarRules(TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, std::string heldFile);

    // The protected buffer: the held message with its attachments, in memory only.
    TmsMessage MessageQar;
    TmsSMTPClient SMTPClientSend;
    // Called whenever the display changed.
    std::function<void(const TQuarDisplay&)> OnDisplay;
    // Around a send, for the hourglass.
    std::function<void(bool busy)> OnBusy;

    const std::string& HeldFile() const { return heldFile_; }
    const TQuarDisplay& Display() const { return display_; }
    bool DestroyFlag() const { return destroy_; }

    // The dialog became active (opened, or a message box of it closed): clears the destroy
    // flag and reads the held file again when it exists.
    void Activate();
    // "&Send eMail": sends the letter and tells how it went. Whether it was sent.
    bool SendMail();
    // "&Destroy eMail; End" and "&Keep eMail; End": the result to end with.
    int Destroy();
    int Keep();
    // Whether the dialog may end now: with the destroy flag set, only after the user
    // confirmed the loss; a No makes the dialog active again.
    bool CanClose();
    // "Save eMail &externally" and "&Reload eMail". Whether a file was written or read.
    bool SaveExternally();
    bool Reload();
    // The text of a print menu item: 0 header, 1 body, 2 both.
    std::string PrintText(int item) const;

private:
    // Reads `fileName` into the buffer and shows it; an unreadable file is reported.
    bool Show(const std::string& fileName);
    void SetDisplay(TQuarDisplay display);
    // A message box of the dialog; the dialog is active again once it closes.
    int Ask(const std::string& text, TMsgDlgType type, unsigned buttons);
    void Report(const std::string& text);

    TAppState& state_;
    TDialogs& dialogs_;
    TmsPOPClient& pop_;
    std::string heldFile_;
    TQuarDisplay display_;
    bool destroy_ = false;
};

// "&Send eMail" without a held message, or with one that names no sender.
inline constexpr const char* QuarNoSenderText =
    "No eMail with a sender address is held: there is nobody to ask, nothing was sent.";

// The filter and default name of the save and reload choices.
inline constexpr const char* QuarFileFilter = "eMail file (*.eml *.EML)";
inline constexpr const char* QuarDefaultName = "Quarantine1.EML";

// What the display view does when the quarantine ended: after "destroy" deletes the file named
// by CurrentMailFile for good (not into the trash), clears CurrentMailFile and lists the
// Postoffice again; any other result leaves the file. A file that cannot be deleted is
// reported. Whether the file is gone.
bool QuarantineEndedInView(int result, TAppState& state, TDialogs& dialogs,
                           const std::function<void()>& listPostoffice);

// What the main window does when the quarantine ended: after "keep" moves CurrentMailFile, if
// it exists, into `postoffice` as "E" + its name (a taken name gets a number; a file already
// in the Postoffice stays where it is), clears CurrentMailFile and lists the Postoffice
// again; after any other result clears CurrentMailFile. A move that fails is reported and
// leaves the file in place. The path the file has afterwards, empty when none.
std::string QuarantineEndedInMain(int result, TAppState& state, TDialogs& dialogs, const std::string& postoffice,
                                  const std::function<void()>& listPostoffice);

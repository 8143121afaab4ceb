// The connection set editor's rules without widgets: which field shows what, how a new set is
// named, copied and deleted, when "&Save" is needed and what saving writes. The form only
// moves values between its controls and TSetFields.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ConnectionSets.h"
#include "platform/DialUp.h"
#include "platform/ProgramSettings.h"
#include "session/Dialogs.h"

// The controls of the editor as plain values (texts as the edits hold them).
struct TSetFields {
    std::string IniDescript;  // EditIniDescript
    std::string MailMax;      // EditMailMax
    int Timeout = 60;         // SpinEditTimeOut
    int RASService = 0;       // ComboBoxEntries, -1 when no entry is chosen
    bool LANAccess = false;   // CBLANAccess
    int CharSet = 0;          // CharSetComboBox
    int Encoding = 0;         // EncodingComboBox
    std::string MailAddress;  // EditLMailAddress
    std::string MailName;     // EditLMailName
    std::string RetAddress;   // EditRetAddress
    std::string POPServer;    // EditPOPServer
    std::string POPUser;      // EditPOPUser
    std::string POPPassword;  // EditPOPPassword
    std::string POPPort;      // EditPOPPort
    std::string SMTPServer;   // EditSMPTServer
    std::string SMTPPort;     // EditSMPTPort
    bool SMTPIdent = false;   // CBSMTPIdent
    bool CheckerAcc = false;  // CBCheckerAcc
    // Security per server (TSetSecurity; ComboPOPSecurity, ComboSMTPSecurity), the trusted
    // certificates' fingerprints (EditPOPTrustedCert, EditSMTPTrustedCert) and the SMTP login
    // (EditSMTPUser, EditSMTPPassword, CBSMTPPlainAuth).
    int POPSecurity = 0;
    std::string POPTrustedCert;
    int SMTPSecurity = 0;
    std::string SMTPTrustedCert;
    std::string SMTPUser;
    std::string SMTPPassword;
    bool SMTPAuthWithoutTLS = false;
};

// What the editor asks of the main window and the connection controller. Hooks left empty do
// nothing (AddSetRow then counts as done).
struct TSetEditorHost {
    // Adds a row to the set selection list and selects it; false when it could not be added.
    std::function<bool(const std::string& name, const std::string& designation)> AddSetRow;
    std::function<void(const std::string& name)> RemoveSetRow;
    // Selects the first row of the set selection list and makes its set active ("RAS entry").
    std::function<void()> ActivateFirstSet;
    // Hands the active set in the record to the clients, the sender and the caption.
    std::function<void()> ApplyConnectionSet;
    // "&Entry" / "&Other entry": the set selection window.
    std::function<void()> OtherEntry;
    // The button of the RAS group: the dial-up manager.
    std::function<void()> StartDialUpManager;
    std::function<void(int helpContext)> ShowHelp;
    // Whether rich text can be converted to HTML; LabelConvert shows when not.
    bool ConverterAvailable = true;
};

inline constexpr int SetEditorHelpContext = 103;

// The name a set gets from what the user typed: blanks removed, only the last path component
// (a set is a file in the data root and never elsewhere), without its extension.
std::string SetNameFromAnswer(const std::string& answer);

// Cuts `text` to at most `limit` bytes without ending inside a UTF-8 sequence.
std::string CutText(const std::string& text, std::size_t limit);

// A decimal integer as the edits hold it; raises EConvertError with the usual text otherwise.
int TextToInteger(const std::string& text);

class TSetEditorRules {
public:
    // `client` is the active set and `mailMaxSize` the largest message collected without
    // asking, kept beside it; the phone-book entries are those `dialUp` has read.
    TSetEditorRules(TDialogs& dialogs, const TDialUp& dialUp, TProgRec& prog, TClientRec& client, int& mailMaxSize,
                    TSetEditorHost host);

    // Takes the phone-book entries; warns when there is none.
    void Create();
    // Fills the fields from the record; an unnamed set is called "NewSet".
    void Activate();
    void FillFromRecord();

    TSetFields& Fields() { return fields_; }
    const TSetFields& Fields() const { return fields_; }
    const std::vector<std::string>& Entries() const { return entries_; }
    const std::string& Caption() const { return caption_; }
    bool SaveEnabled() const { return saveEnabled_; }
    bool EntriesEnabled() const { return !fields_.LANAccess; }
    const std::string& PendingName() const { return pendingName_; }
    // The sets a companion mail checker may use, as the next save writes them.
    const std::set<std::string>& CheckAss() const { return checkAss_; }
    bool NewSet() const { return newSet_; }
    const TSetEditorHost& Host() const { return host_; }

    // Any edit or check box change.
    void Changed() { saveEnabled_ = true; }
    // The time-out and the entry take effect in the record at once.
    void TimeoutChanged(int seconds);
    void EntryChanged(int index);
    void LANAccessChanged(bool checked);
    void CheckerAccChanged(bool checked);
    // A security choice proposes its usual port unless the user typed another.
    void POPSecurityChanged(int choice);
    void SMTPSecurityChanged(int choice);

    // Raises EConvertError before anything is changed when a number field does not parse.
    void Save();
    // "OK, apply": saves pending changes and rereads the active set.
    void OkApply();
    // Closing: asks about unsaved changes and saves on Yes. A failed save raises, and the
    // dialog then stays open so that the changes are not lost.
    void CloseQuery();

    void NewEntry();
    void CopyEntry();
    // True when the set was deleted and the dialog should close.
    bool DeleteEntry();

private:
    bool MayReplaceSet(const std::string& name) const;
    // The name the set being edited is saved under.
    const std::string& TargetName() const;
    void CheckNumbers() const;
    void StoreToRecord();
    void LoadCheckAss();

    TDialogs& dialogs_;
    const TDialUp& dialUp_;
    TProgRec& prog_;
    TClientRec& client_;
    int& mailMaxSize_;
    TSetEditorHost host_;
    TSetFields fields_;
    std::vector<std::string> entries_;
    std::set<std::string> checkAss_;
    std::string caption_ = "RAS setting";
    std::string pendingName_;
    bool newSet_ = false;
    bool saveEnabled_ = false;
};

// The start settings' rules without widgets: the program settings the dialog edits, the two
// safety lists (locked extensions, blocked senders) and the registration of Brisko as the
// program that opens .eml files. The form only moves values between its controls and
// TStartFields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgramSettings.h"
#include "session/Dialogs.h"

// The controls of the dialog as plain values.
struct TStartFields {
    std::string MailPath;       // DirMailPathEdit
    int RemaindTime = 2;        // SpinEditWaitTime, minutes, 0 = off
    bool AutoDial = true;       // CBAutodial
    bool ShowRASPanel = true;   // CBShowRASPanel
    bool AskPassword = false;   // CBAskPassword
    bool Maximized = false;     // CBMaximized
    bool PostIt = true;         // CBPostIt
    int HintWin = 1;            // RGHintWin: 0 "Simple, rectangular", 1 "Rounded with arrow"
    bool Remainder = true;      // CBRemainder ("Acoustically &messages")
    int Sound = 1;              // RGSound: 0 loud speaker, 1 sound system
    int RetrieveMode = 1;       // RGRetrieveMode
    bool CheckPostIn = false;   // CBCheckPostIn
    std::vector<std::string> LockExt;   // LBLockExt
    std::vector<std::string> BlockURL;  // LBBlockURL
    bool EMLSet = false;        // CBEMLSet
};

// What the dialog asks of the main window and the connection controller. Hooks left empty do
// nothing; without MailFont the font of the settings record is shown.
struct TStartHost {
    // The mail font of the main window's font dialog.
    std::function<TFontChoice()> MailFont;
    std::function<void(const TFontChoice&)> SetMailFont;
    // The connection controller applies the written settings to the main window (task bar,
    // hints, the "&Auto" box).
    std::function<void()> ApplySettings;
    // The main window reloads its LockExt and BlockURL lists from the registry.
    std::function<void()> ReloadSafetyLists;
    std::function<void(int helpContext)> ShowHelp;
    // The program that opens .eml files once it is registered.
    std::string ProgramPath;
};

inline constexpr int StartSettingsHelpContext = 202;
inline constexpr int SafetyHelpContext = 406;

inline const std::string LockExtSection = "LockExt";
inline const std::string BlockURLSection = "BlockURL";

// The information text of the registration group; a double click on it shows
// RegistrationExplanation.
extern const std::string RegistrationInfo;
extern const std::string RegistrationExplanation;

class TStartRules {
public:
    TStartRules(TDialogs& dialogs, TProgRec& prog, TProgComponents& components, TStartHost host);

    // Fills the fields from the settings and reads the .eml registration; the registration
    // found at the very first opening is kept to be restored later.
    void Open();

    TStartFields& Fields() { return fields_; }
    const TStartFields& Fields() const { return fields_; }
    const TFontChoice& MailFont() const { return mailFont_; }
    const TStartHost& Host() const { return host_; }
    bool ApplyEnabled() const { return applyEnabled_; }
    bool HintWinEnabled() const { return fields_.PostIt; }
    bool SoundEnabled() const { return fields_.Remainder; }
    // TXTProg: the handler that opens .eml files now.
    const std::string& EmlHandler() const { return emlHandler_; }
    // BtnOK ("OK apply"), enabled only after the user changed CBEMLSet.
    bool EmlApplyEnabled() const { return emlApplyEnabled_; }
    // Whether Brisko is registered now (BtnOK then shows its picture).
    bool EmlRegistered() const { return emlRegistered_; }

    // Any change of a control.
    void Changed() { applyEnabled_ = true; }
    // The reminder interval takes effect in the record at once.
    void RemaindTimeChanged(int minutes);
    // The folder button: a chosen folder that differs is stored at once.
    void BrowseMailPath();
    void ChooseMailFont();
    void PostItChanged(bool checked);
    void RemainderChanged(bool checked);

    void Apply();
    void Cancel() { applyEnabled_ = false; }
    // Closing: asks about unapplied changes and applies on Yes.
    void CloseQuery();

    void AddLockExt();
    void RemoveLockExt(int index);
    void AddBlockURL();
    void RemoveBlockURL(int index);

    void EMLSetChanged(bool checked);
    // "OK apply": registers Brisko or restores the earlier handler, after a confirmation.
    void EMLOkApply();
    void ShowRegistrationHelp();

private:
    void ReadRegistration();
    void WriteList(const std::string& section, const std::vector<std::string>& list);

    TDialogs& dialogs_;
    TProgRec& prog_;
    TProgComponents& components_;
    TStartHost host_;
    TStartFields fields_;
    TFontChoice mailFont_;
    std::string emlHandler_;
    bool emlRegistered_ = false;
    bool emlApplyEnabled_ = false;
    bool applyEnabled_ = false;
};

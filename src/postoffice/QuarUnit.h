// The quarantine dialog: a suspicious message held in memory for a look at its addresses,
// header lines and text, a letter that asks its sender about it, and the choice to destroy
// or keep it. Its rules live in TQuarRules; the form shows their display and passes clicks.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "postoffice/QuarRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TFormQuar : public QDialog {
    Q_OBJECT
public:
    // `heldFile` is the message file to hold, empty when there is none; `pop` is the session
    // module's POP3 client for the login before SMTP.
    TFormQuar(TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, const std::string& heldFile,
              QWidget* parent = nullptr);

    TQuarRules& Rules() { return rules_; }

    // Ends the dialog only when the rules let it (a destroy must be confirmed).
    void done(int result) override;
    // The close box and Escape end with "cancel".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowDisplay(const TQuarDisplay& display);
    QMenu* CreateMemoMenu();

    TDialogs& dialogs_;
    TQuarRules rules_;

    QLabel* LabelTop = nullptr;
    QLineEdit* EditTo = nullptr;
    QLineEdit* EditFromAdres = nullptr;
    QLineEdit* EditFromName = nullptr;
    QComboBox* ComboBoxCC = nullptr;
    QComboBox* ComboBoxBCC = nullptr;
    QComboBox* ComboBoxAttach = nullptr;
    QPlainTextEdit* MemoHeader = nullptr;
    QPlainTextEdit* MemoBody = nullptr;
    QPlainTextEdit* MemoSend = nullptr;
    QPushButton* BtnSendMail = nullptr;
    QPushButton* BtnClearClose = nullptr;
    QPushButton* BtnMailSave = nullptr;
    QPushButton* BtnReload = nullptr;
    QPushButton* BtnKeekEnd = nullptr;
};

// The display view's "Move to &Quarantain": the dialog holding `file`, modal. The result
// (qrDestroy, qrKeep or qrCancel); the caller deletes the file after qrDestroy.
int ExecQuarantine(QWidget* parent, TAppState& state, TDialogs& dialogs, TmsPOPClient& pop, const std::string& file);

// The main window's quarantine button: the dialog without a held file, modal, then what the
// main window does with its result (QuarantineEndedInMain). The result.
int ExecQuarantineFromMain(QWidget* parent, TAppState& state, TDialogs& dialogs, TmsPOPClient& pop,
                           const std::function<void()>& listPostoffice);

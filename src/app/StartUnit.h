// The start settings: the modal dialog for the program settings, the safety lists for
// downloading mail and the registration of Brisko for .eml files. Its rules live in
// TStartRules; the form moves values between the controls and the rules.
#pragma once

#include <functional>

#include <QDialog>

#include "app/StartRules.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QPushButton;
class QSpinBox;

class TFormStart : public QDialog {
    Q_OBJECT
public:
    // `prog` and `components` are the program's settings records; the dialog writes them on
    // "&Apply".
    TFormStart(TDialogs& dialogs, TProgRec& prog, TProgComponents& components, TStartHost host,
               QWidget* parent = nullptr);

    TStartRules& Rules() { return rules_; }
    // Whether "Show &maximized" is checked; the main window sizes itself by it after closing.
    bool MaximizedChecked() const;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildProgramPage();
    QWidget* BuildSafetyPage();
    QWidget* BuildRegistrationPage();
    void ConnectControls();
    // Fields of the rules into the controls, without raising change handling.
    void LoadControls();
    void ReadControls();
    // Runs a command with the controls read before and shown after; an error is shown to the
    // user. False when the command raised.
    bool Run(const std::function<void()>& command);
    void ControlChanged();
    void UpdateStates();

    TDialogs& dialogs_;
    TStartRules rules_;
    bool loading_ = false;

    QLineEdit* DirMailPathEdit = nullptr;
    QSpinBox* SpinEditWaitTime = nullptr;
    QPushButton* BtnMailFont = nullptr;
    QLabel* LabelMailFont = nullptr;
    QCheckBox* CBAutodial = nullptr;
    QCheckBox* CBShowRASPanel = nullptr;
    QCheckBox* CBAskPassword = nullptr;
    QCheckBox* CBMaximized = nullptr;
    QCheckBox* CBPostIt = nullptr;
    QGroupBox* RGHintWin = nullptr;
    QButtonGroup* hintWinButtons_ = nullptr;
    QCheckBox* CBRemainder = nullptr;
    QGroupBox* RGSound = nullptr;
    QButtonGroup* soundButtons_ = nullptr;
    QGroupBox* RGRetrieveMode = nullptr;
    QButtonGroup* retrieveButtons_ = nullptr;
    QCheckBox* CBCheckPostIn = nullptr;
    QTreeWidget* LBLockExt = nullptr;
    QTreeWidget* LBBlockURL = nullptr;
    QCheckBox* CBEMLSet = nullptr;
    QLabel* LabelEMLInfo = nullptr;
    QLabel* TXTProg = nullptr;
    QLabel* ImageTXT = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* SBSave = nullptr;
};

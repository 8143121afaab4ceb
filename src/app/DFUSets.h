// The connection set editor: the modal dialog in which the user edits the active connection
// set, creates, copies and deletes sets and picks the dial-up entry a set uses. Its rules live
// in TSetEditorRules; the form moves values between the controls and the rules.
#pragma once

#include <functional>

#include <QDialog>

#include "app/SetEditorRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TFormDFUSet : public QDialog {
    Q_OBJECT
public:
    // `client` is the active set's record and `mailMaxSize` the value kept beside it; the
    // entry list is the one `dialUp` has read. Creating the form warns when it is empty.
    TFormDFUSet(TDialogs& dialogs, const TDialUp& dialUp, TProgRec& prog, TClientRec& client, int& mailMaxSize,
                TSetEditorHost host, QWidget* parent = nullptr);

    TSetEditorRules& Rules() { return rules_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectControls();
    // Fields of the rules into the controls, without raising change handling.
    void LoadControls();
    // The controls into the fields of the rules.
    void ReadControls();
    // Runs a command with the controls read before and shown after; an error is shown to the
    // user. False when the command raised.
    bool Run(const std::function<void()>& command);
    void EditChanged();

    void BtnSaveClick();
    void BtnOKApplyClick();
    void MINewEntryClick();
    void MICopyEntryClick();
    void MIDeleteEntryClick();

    TDialogs& dialogs_;
    TSetEditorRules rules_;

    QLineEdit* EditIniDescript = nullptr;
    QLineEdit* EditMailMax = nullptr;
    QSpinBox* SpinEditTimeOut = nullptr;
    QComboBox* ComboBoxEntries = nullptr;
    QCheckBox* CBLANAccess = nullptr;
    QCheckBox* CBCheckerAcc = nullptr;
    QComboBox* CharSetComboBox = nullptr;
    QComboBox* EncodingComboBox = nullptr;
    QLineEdit* EditLMailAddress = nullptr;
    QLineEdit* EditLMailName = nullptr;
    QLineEdit* EditRetAddress = nullptr;
    QLineEdit* EditPOPServer = nullptr;
    QLineEdit* EditPOPUser = nullptr;
    QLineEdit* EditPOPPassword = nullptr;
    QLineEdit* EditPOPPort = nullptr;
    QLineEdit* EditSMPTServer = nullptr;
    QLineEdit* EditSMPTPort = nullptr;
    QCheckBox* CBSMTPIdent = nullptr;
    QComboBox* ComboPOPSecurity = nullptr;
    QLineEdit* EditPOPTrustedCert = nullptr;
    QComboBox* ComboSMTPSecurity = nullptr;
    QLineEdit* EditSMTPUser = nullptr;
    QLineEdit* EditSMTPPassword = nullptr;
    QCheckBox* CBSMTPPlainAuth = nullptr;
    QLineEdit* EditSMTPTrustedCert = nullptr;
    QLabel* LabelConvert = nullptr;
    QPushButton* BtnSave = nullptr;
};

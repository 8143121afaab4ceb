// The small modal dialog that edits one mail address: a name and an address field. It works
// on its own copy of the address, so the caller's address changes only when it takes the
// copy over after OK.
#pragma once

#include <QDialog>

#include "mime/msMailAddress.h"

class QLineEdit;
class QPushButton;
class TDialogs;

class TMailAddressDlg : public QDialog {
public:
    // The fields start with `address`; a refused field is reported through `dialogs`.
    TMailAddressDlg(const TmsMailAddress& address, TDialogs& dialogs, QWidget* parent = nullptr);

    // The dialog's copy: what the fields started with, and after a stored OK what they hold.
    const TmsMailAddress& Address() const { return address_; }

    // Shows the copy in the fields.
    void Load();
    // Copies the fields into the copy; a field with a line break is refused with a message,
    // gets the focus, and the copy stays as it was.
    bool Store();

    // OK ends the dialog only when the fields could be stored.
    void accept() override;

private:
    TDialogs& dialogs_;
    TmsMailAddress address_;

    QLineEdit* EditName = nullptr;
    QLineEdit* EditAddress = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
};

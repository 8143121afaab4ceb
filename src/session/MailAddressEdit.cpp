/*
 * Runs the address dialog modally on a copy and assigns the copy back only when accepted.
 */
#include "session/MailAddressEdit.h"

#include "session/MailAddressDlg.h"

bool EditMailAddress(TmsMailAddress& address, TDialogs& dialogs, QWidget* parent)
{
    TMailAddressDlg dialog(address, dialogs, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address.Assign(dialog.Address());
    return true;
}

/*
 * Builds a modal grid of two line edits above a right-aligned OK/Cancel row and fills them from
 * the dialog's own copy of the address. On OK the fields go through StoreAddressFields. Only a
 * successful store lets the dialog close as accepted; otherwise the error is shown and the refused
 * field is selected for retyping.
 */
#include "session/MailAddressDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "mime/msText.h"
#include "session/Dialogs.h"
#include "session/MailAddressRules.h"

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(260);
    return edit;
}

QLabel* NewLabel(QWidget* parent, const char* text, QLineEdit* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TMailAddressDlg::TMailAddressDlg(const TmsMailAddress& address, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), address_(address)
{
    setObjectName("MailAddressDlg");
    setWindowTitle("Address");
    setModal(true);

    EditName = NewEdit(this, "EditName");
    EditAddress = NewEdit(this, "EditAddress");
    BtnOK = NewButton(this, "BtnOK", "OK");
    // As the default button, Enter in either edit triggers OK, which runs through accept and
    // Store.
    BtnOK->setDefault(true);
    BtnCancel = NewButton(this, "BtnCancel", "Cancel");
    connect(BtnOK, &QPushButton::clicked, this, &TMailAddressDlg::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &TMailAddressDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto* layout = new QGridLayout(this);
    layout->addWidget(NewLabel(this, "Name", EditName), 0, 0);
    layout->addWidget(EditName, 0, 1);
    layout->addWidget(NewLabel(this, "Address", EditAddress), 1, 0);
    layout->addWidget(EditAddress, 1, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Runs last, because it writes into the edits created above.
    Load();
}

void TMailAddressDlg::Load()
{
    // QString::fromStdString reads UTF-8, so the address texts are converted to it first.
    EditName->setText(QString::fromStdString(ToUtf8(address_.Name())));
    EditAddress->setText(QString::fromStdString(ToUtf8(address_.Address())));
}

bool TMailAddressDlg::Store()
{
    // The edits' texts arrive as UTF-8 strings; StoreAddressFields either copies both fields or
    // changes nothing.
    const std::optional<TAddressFieldError> error =
        StoreAddressFields(address_, EditName->text().toStdString(), EditAddress->text().toStdString());
    if (!error)
        return true;
    dialogs_.MessageDlg(error->Text, mtError, mbOK);
    // The error names the field, so the user lands on the text that must change.
    QLineEdit* field = error->Field == TAddressField::Name ? EditName : EditAddress;
    field->setFocus();
    field->selectAll();
    return false;
}

// Overrides QDialog::accept so that a refused store keeps the dialog open.
void TMailAddressDlg::accept()
{
    if (Store())
        QDialog::accept();
}

/*
 * Builds the "Add to address book" dialog over a TAdAdrRules and turns each button click into one
 * call on those rules. The From and To buttons show the two addresses as their captions. Remarks,
 * type and text format are read from the widgets at click time and handed to InsertAddress; the
 * dialog closes only when that returns true. Blocking always closes it with accept, Cancel with
 * reject. Each widget gets an object name so code can find it with findChild. The rules are held
 * by reference and must outlive the dialog.
 */
#include "addressbook/AdAdUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The button is parented to the dialog, so Qt deletes it with the dialog.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TFormAdAdr::TFormAdAdr(TAdAdrRules& rules, const std::string& body, QWidget* parent) : QDialog(parent), rules_(rules)
{
    setObjectName("FormAdAdr");
    setWindowTitle("Add to address book");
    const TAdAdrInput& input = rules_.Input();
    auto* from = NewButton(this, "BtnFrom", QString::fromStdString(input.SenderAddress));
    auto* to = NewButton(this, "BtnTo", QString::fromStdString(input.ToAddress));
    remarks_ = new QLineEdit(this);
    remarks_->setObjectName("EditRemarks");
    // The edit uses the same limit as CutText in the rules, so remarks typed here are never cut
    // afterwards.
    remarks_->setMaxLength(RemarksSize);
    type_ = new QComboBox(this);
    type_->setObjectName("CBType");
    for (const std::string& type : rules_.Types())
        type_->addItem(QString::fromStdString(type));
    // When the table has types, the first one is selected. With none, the empty text lets the
    // rules fall back to their default type.
    if (type_->count() > 0)
        type_->setCurrentIndex(0);
    format_ = new QComboBox(this);
    format_->setObjectName("CBTextFormat");
    for (const std::string& name : TextFormatNames())
        format_->addItem(QString::fromStdString(name));
    // An empty body gives -1, which leaves no selection. The current text is then empty, and
    // InsertAddress stores the first format name.
    format_->setCurrentIndex(PreselectedTextFormat(body));
    // QComboBox::activated fires only on a user's choice and not on setCurrentIndex, so the
    // preselection above never shows the RTF warning.
    connect(format_, &QComboBox::activated, this,
            [this] { rules_.TextFormatChosen(format_->currentText().toStdString()); });

    auto* form = new QFormLayout;
    form->addRow("From:", from);
    form->addRow("To:", to);
    form->addRow("Remarks for address", remarks_);
    form->addRow("Address type:", type_);
    form->addRow("Text format:", format_);
    auto* block = NewButton(this, "BtnBlock", "&Block Address");
    auto* cancel = NewButton(this, "BtnCancel", "Cancel, do not insert address");
    connect(from, &QPushButton::clicked, this, [this] { BtnFromClick(); });
    connect(to, &QPushButton::clicked, this, [this] { BtnToClick(); });
    connect(block, &QPushButton::clicked, this, [this] { BtnBlockClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(block);
    buttons->addStretch();
    buttons->addWidget(cancel);
    // Giving the layout the dialog as parent installs it as the dialog's layout.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Insert the sender (From:) or the first recipient (To:) into the address book", this));
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFormAdAdr::BtnFromClick()
{
    if (rules_.InsertAddress(true, remarks_->text().toStdString(), type_->currentText().toStdString(),
                             format_->currentText().toStdString()))
        accept();
}

void TFormAdAdr::BtnToClick()
{
    if (rules_.InsertAddress(false, remarks_->text().toStdString(), type_->currentText().toStdString(),
                             format_->currentText().toStdString()))
        accept();
}

void TFormAdAdr::BtnBlockClick()
{
    // The dialog closes whether or not the user confirmed the block question.
    rules_.BlockSender();
    accept();
}

void TFormAdAdr::BtnCancelClick()
{
    reject();
}

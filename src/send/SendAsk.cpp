/*
 * Builds the modal "Multi-Mail method" dialog with two radio choices and OK, Cancel and Help
 * buttons. OK starts disabled, and ChoiceChanged enables it once either radio is checked. Choice
 * reads the result only after the dialog has ended, and AskMultiMailMethod chains construction,
 * exec and Choice.
 */
#include "send/SendAsk.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The help context handed to showHelp when Help is pressed.
constexpr int MultiMailHelpContext = 714;
}

TFormAsk::TFormAsk(bool mailingAvailable, std::function<void(int helpContext)> showHelp, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("FormAsk");
    setWindowTitle("Multi-Mail method");
    auto* group = new QGroupBox("Choose method", this);
    group->setObjectName("RGMethod");
    mailing_ = new QRadioButton("Send \"Multi-Mail\" as MAILING to all addressee individual", group);
    mailing_->setObjectName("RBMailing");
    // Without a mailing to run, this choice is visible but cannot be checked, so only the memo can
    // enable OK.
    mailing_->setEnabled(mailingAvailable);
    memo_ = new QRadioButton("Send \"Multi-Mail\" as MEMO to all addressee simultanously", group);
    memo_->setObjectName("RBMemo");
    auto* choices = new QVBoxLayout(group);
    choices->addWidget(mailing_);
    choices->addWidget(memo_);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton("    Cancel   ", QDialogButtonBox::RejectRole);
    cancel->setObjectName("BtnCancel");
    auto* help = buttons->addButton("Help", QDialogButtonBox::HelpRole);
    help->setObjectName("BtnHelp");
    btnOK_ = buttons->addButton("   OK, apply   ", QDialogButtonBox::AcceptRole);
    btnOK_->setObjectName("BtnOK");
    // Disabled until a radio is checked, so accepting always comes with a choice.
    btnOK_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The callback is moved into the lambda; an empty function makes Help do nothing.
    connect(help, &QPushButton::clicked, this, [showHelp = std::move(showHelp)] {
        if (showHelp)
            showHelp(MultiMailHelpContext);
    });
    // Both radios report through toggled, which fires for the one turning off as well as the one
    // turning on.
    connect(mailing_, &QRadioButton::toggled, this, &TFormAsk::ChoiceChanged);
    connect(memo_, &QRadioButton::toggled, this, &TFormAsk::ChoiceChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void TFormAsk::ChoiceChanged()
{
    btnOK_->setEnabled(mailing_->isChecked() || memo_->isChecked());
}

TMultiMailChoice TFormAsk::Choice() const
{
    // Cancel, closing the window or a dialog not yet run all give mmNone, whatever radio is
    // checked.
    if (result() != QDialog::Accepted)
        return mmNone;
    if (mailing_->isChecked())
        return mmMailing;
    return memo_->isChecked() ? mmMemo : mmNone;
}

TMultiMailChoice AskMultiMailMethod(bool mailingAvailable, std::function<void(int helpContext)> showHelp,
                                    QWidget* parent)
{
    TFormAsk dialog(mailingAvailable, std::move(showHelp), parent);
    // exec blocks until OK or Cancel, so Choice sees the final result.
    dialog.exec();
    return dialog.Choice();
}

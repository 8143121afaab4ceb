/*
 * Builds the question asked when the program closes while online. Each of its three buttons ends
 * the dialog with its own result code. Escape or the window frame end it the same way as Cancel.
 */
#include "app/FormRasDone.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/MainRules.h"
#include "session/Dialogs.h"

namespace {

// The hint is split at '|': the part before it is the tool tip, the part after it is the status
// tip. A click ends the dialog with `result`.
QPushButton* ResultButton(QDialog* dialog, const char* name, const char* caption, const std::string& hint, int result)
{
    auto* button = new QPushButton(caption, dialog);
    button->setObjectName(name);
    button->setToolTip(QString::fromStdString(HintToolTip(hint)));
    button->setStatusTip(QString::fromStdString(HintStatusText(hint)));
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    return button;
}

}  // namespace

TFormRasDone::TFormRasDone(bool terminateEnabled, QWidget* parent) : QDialog(parent)
{
    setObjectName("FormRasDone");
    setWindowTitle("RAS online");
    // Stays above other windows, so the question cannot end up hidden behind them.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    QPushButton* terminate = ResultButton(this, "BtnTerminate", "&Terminate connection",
                                          "Terminate connection|Terminate open connection", mrYes);
    // When terminating is not allowed, only staying connected or cancelling remain.
    terminate->setEnabled(terminateEnabled);
    QPushButton* stay = ResultButton(this, "BtnStayConnected", "&Stay connected",
                                     "Not terminate actual connection|Not terminate the actual connection", mrNo);
    QPushButton* cancel =
        ResultButton(this, "BtnCancel", "&Cancel", "Cancel without action|Close without action", mrCancel);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Connection:", this), 0, 0, 1, 3);
    layout->addWidget(new QLabel("Check offline status at windows status bar", this), 1, 0, 1, 3);
    layout->addWidget(terminate, 2, 0);
    layout->addWidget(stay, 2, 1);
    layout->addWidget(cancel, 2, 2);
    // The dialog takes exactly the size its labels and buttons need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormRasDone::reject()
{
    // Escape or the window frame leave the program open, like Cancel.
    done(mrCancel);
}

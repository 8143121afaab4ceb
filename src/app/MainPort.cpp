// The main window as the views and modules see it: views, the connection display, the
// status line and panels, the progress bar and the header of the task bar.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBox>

#include "app/DisplayText.h"
#include "app/MainUnit.h"
#include "app/MsgLabel.h"
#include "app/ToolWinSets.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

void TFormMain::SwitchView(int mode)
{
    if (mode < 0 || mode > 4) {
        formDisplay_->setCurrentIndex(EmptyPage);
        return;
    }
    // The view shown so far is hidden first, so that it hands its text over before the new
    // one is shown.
    formDisplay_->setCurrentIndex(EmptyPage);
    switching_ = true;
    outlookBar_->setCurrentIndex(mode);
    switching_ = false;
    formDisplay_->setCurrentIndex(mode);
}

int TFormMain::CurrentView() const
{
    const int index = formDisplay_->currentIndex();
    return index >= 0 && index <= 4 ? index : -1;
}

void TFormMain::OutlookGroupChanged(int index)
{
    if (switching_ || state_.FirstShow)
        return;
    SwitchView(index);
}

void TFormMain::ShowDialButton(const char* caption, int glyph, const char* colour)
{
    dialGlyph_ = glyph;
    btnDial_->setEnabled(DialButtonEnabled());
    btnDial_->setText(caption);
    btnDial_->setProperty("glyph", glyph);
    btnDial_->setStyleSheet(QString("QPushButton { border-radius: 14px; background: #203050; color: %1;"
                                    " font-weight: bold; padding: 4px 12px; }"
                                    " QPushButton:disabled { color: #808080; }")
                                .arg(colour));
}

void TFormMain::RestoreCursor()
{
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

void TFormMain::SetConnectionDisplay(int state)
{
    switch (state) {
    case cdOffline:
    case cdOfflineKeepProgress:
    case cdCancelled:
        btnStopp_->hide();
        ShowDialButton("Dial", 0, "yellow");
        btnDial_->show();
        if (state == cdOffline)
            progressBar_->setValue(0);
        if (state == cdCancelled) {
            ShowStatus("Cancelled");
            RestoreCursor();
        }
        break;
    case cdOnline:
        btnStopp_->hide();
        ShowDialButton("Hang-up", 1, "red");
        btnDial_->show();
        break;
    case cdSessionEnded:
        LockForSession(false);
        RestoreCursor();
        btnStopp_->hide();
        btnDial_->show();
        progressBar_->setValue(0);
        if (mail_)
            mail_->TotalBytes = 0;
        if (resources_)
            resources_->Busy = false;
        break;
    case cdSessionRunning:
        SetBusyCursor(true);
        btnDial_->hide();
        btnStopp_->show();
        if (resources_)
            resources_->Busy = true;
        LockForSession(true);
        break;
    default:
        break;
    }
    // The connection going online or offline inside a running step leaves Stop in place:
    // the step still runs until it ends (state 8) and must stay stoppable.
    if (sessionLocked_ && (state == cdOffline || state == cdOfflineKeepProgress || state == cdOnline)) {
        btnDial_->hide();
        btnStopp_->show();
    }
    UpdateIdleState();
}

void TFormMain::ShowStopButton()
{
    btnDial_->hide();
    btnStopp_->show();
}

void TFormMain::SetDialControlsEnabled(bool enabled)
{
    dialControlsEnabled_ = enabled;
    // Stop is shown only while something runs, and what runs can be stopped on every set.
    btnStopp_->setEnabled(true);
    btnDial_->setEnabled(DialButtonEnabled());
}

bool TFormMain::DialButtonEnabled() const
{
    // "Hang-up" of a LAN set ends its open mail sessions; dialling stays a dial-up matter.
    return dialControlsEnabled_ || dialGlyph_ == 1;
}

void TFormMain::LockForSession(bool locked)
{
    sessionLocked_ = locked;
    // Switching views, sets or settings under a running list or transfer would pull the
    // message object, the clients or the rows from under it; Stop, Hang-up, the log and End
    // stay.
    outlookBar_->setEnabled(!locked);
    if (locked)
        toolWinSets_->hide();
    cbAutoDial_->setEnabled(!locked && autoDialWanted_);
    for (const char* name : {"MMView", "MMTextFormat", "MMSettings"})
        if (QMenu* menu = menuBar()->findChild<QMenu*>(name))
            menu->menuAction()->setEnabled(!locked);
    if (QAction* edit = findChild<QAction*>("MIEditEntry"))
        edit->setEnabled(!locked);
    UpdateIdleState();
}

bool TFormMain::AutoDialChecked() const { return cbAutoDial_->isChecked(); }
void TFormMain::SetAutoDialChecked(bool checked) { cbAutoDial_->setChecked(checked); }
bool TFormMain::AutoDialEnabled() const { return autoDialWanted_; }
void TFormMain::SetAutoDialEnabled(bool enabled)
{
    autoDialWanted_ = enabled;
    cbAutoDial_->setEnabled(enabled && !sessionLocked_);
}

void TFormMain::SetControlPanelVisible(bool visible)
{
    panelControl_->setVisible(visible);
    actToolbar_->setChecked(visible);
}

std::string TFormMain::MsgLabel() const
{
    return msgLabel_->property("rawText").toString().toStdString();
}

void TFormMain::SetMsgLabel(const std::string& text)
{
    // The label shows one line; the text as it was set is kept for those who read it back.
    msgLabel_->setProperty("rawText", QString::fromStdString(text));
    msgLabel_->setText(DisplayLine(text));
}

std::string TFormMain::StatusPanel(int index) const
{
    if (index < 0 || index > 7)
        return {};
    return statusPanels_[index]->property("rawText").toString().toStdString();
}

void TFormMain::SetStatusPanel(int index, const std::string& text)
{
    if (index < 0 || index > 7)
        return;
    statusPanels_[index]->setProperty("rawText", QString::fromStdString(text));
    statusPanels_[index]->setText(DisplayLine(text));
}

void TFormMain::SetProgress(int percent) { progressBar_->setValue(std::clamp(percent, 0, 100)); }
int TFormMain::Progress() const { return progressBar_->value(); }

void TFormMain::SetAnimateFrame(int frame)
{
    // Frame 0 offline, any other an active dial-up connection.
    animate_->setProperty("frame", frame);
    animate_->setStyleSheet(frame == 0 ? "QLabel { background: #c0c0c0; border-radius: 12px; }"
                                       : "QLabel { background: #20c040; border-radius: 12px; }");
}

std::string TFormMain::HeaderSection(int index) const
{
    if (index < 0 || index > 6)
        return {};
    return headerModel_->headerData(index, Qt::Horizontal).toString().toStdString();
}

void TFormMain::SetHeaderSection(int index, const std::string& text)
{
    if (index >= 0 && index <= 6)
        headerModel_->setHeaderData(index, Qt::Horizontal, QString::fromStdString(text));
}

void TFormMain::SetCaption(const std::string& caption) { setWindowTitle(DisplayLine(caption)); }

void TFormMain::SetBusyCursor(bool busy)
{
    if (busy && !busyCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursor_ = true;
    } else if (!busy) {
        RestoreCursor();
    }
}

void TFormMain::SetHintsEnabled(bool enabled) { hintsEnabled_ = enabled; }

void TFormMain::SetShowMaximized(bool maximized)
{
    // Before the first showing only the wish is kept: the window appears when the program
    // has created its modules and views.
    if (!isVisible()) {
        setWindowState(maximized ? windowState() | Qt::WindowMaximized : windowState() & ~Qt::WindowMaximized);
        return;
    }
    if (maximized)
        showMaximized();
    else
        showNormal();
}

void TFormMain::SetMailCount(const std::string& text, int maximum, bool enabled)
{
    mailCounter_->setText(DisplayText(text));
    spinEdit_->setRange(0, maximum);
    spinEdit_->setValue(0);
    spinEdit_->setEnabled(enabled);
}

void TFormMain::ShowStatus(const std::string& text)
{
    if (resources_) {
        resources_->ShowStatus(text);
        return;
    }
    state_.SessionLog.Add(text);
    SetMsgLabel(text);
    SetStatusPanel(spMessage, text);
}


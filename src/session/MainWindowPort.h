// What the views and the session modules may do with the main window. The window implements
// it; tests and brisko-cli implement it without widgets, so workflows run headless.
#pragma once

#include <string>

#include "session/WaitTimer.h"

// The five views, in the order of the outlook bar.
enum TViewMode { vmReceive = 0, vmShow = 1, vmSend = 2, vmEdit = 3, vmAdmin = 4 };

// States of SetConnectionDisplay.
enum TConnectionDisplay {
    cdOffline = 1,
    cdOfflineKeepProgress = 2,
    cdOnline = 3,
    cdCancelled = 5,
    cdSessionEnded = 8,
    cdSessionRunning = 9,
};

// Status bar panels.
enum TStatusPanel { spOnlineTime = 1, spRemaining = 3, spRate = 5, spMessage = 7 };

class TMainWindowPort {
public:
    virtual ~TMainWindowPort() = default;

    // Removes the view shown; modes 0 to 4 then show that view and its outlook group.
    virtual void SwitchView(int mode) = 0;
    // The mode of the view shown, -1 when none is.
    virtual int CurrentView() const = 0;

    virtual void SetConnectionDisplay(int state) = 0;
    // The dial button gives way to the stop button while a dial starts.
    virtual void ShowStopButton() = 0;
    virtual void SetDialControlsEnabled(bool enabled) = 0;
    virtual bool AutoDialChecked() const = 0;
    virtual void SetAutoDialChecked(bool checked) = 0;
    virtual bool AutoDialEnabled() const = 0;
    virtual void SetAutoDialEnabled(bool enabled) = 0;
    virtual void SetControlPanelVisible(bool visible) = 0;

    virtual std::string MsgLabel() const = 0;
    virtual void SetMsgLabel(const std::string& text) = 0;
    virtual std::string StatusPanel(int index) const = 0;
    virtual void SetStatusPanel(int index, const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual int Progress() const = 0;
    virtual void SetAnimateFrame(int frame) = 0;
    // The seven sections of the connection header, 0 "Entry name" to 6 "IP Addresses".
    virtual std::string HeaderSection(int index) const = 0;
    virtual void SetHeaderSection(int index, const std::string& text) = 0;

    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SetHintsEnabled(bool enabled) = 0;
    virtual void SetShowMaximized(bool maximized) = 0;

    // The two wait timers of the send and receive workflows.
    virtual TWaitTimer& TimerWaitSingle() = 0;
    virtual TWaitTimer& TimerWaitMulti() = 0;
};

// What brisko-cli's workflow commands put in place of the window: a main window without
// widgets that prints the session log as it grows, and no sounds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Sound.h"
#include "session/MainWindowPort.h"
#include "session/SessionLog.h"

// A main window without widgets: it keeps what it is told and prints every new line of the
// session log whenever the status line changes, so a killed run has shown what it did.
class TCliWindow : public TMainWindowPort {
public:
    // The views start at `view` (the receive view for collecting, the send view for sending).
    TCliWindow(const TSessionLog& log, std::ostream& out, int view = vmReceive) : log_(log), out_(out), view_(view) {}

    void PrintNewLines()
    {
        const std::vector<std::string>& lines = log_.Lines();
        // The log is emptied when it is saved at the end of a session.
        if (printed_ > lines.size())
            printed_ = 0;
        for (; printed_ < lines.size(); ++printed_)
            out_ << lines[printed_] << '\n';
        out_.flush();
    }

    void SwitchView(int mode) override { view_ = mode >= 0 && mode <= 4 ? mode : -1; }
    int CurrentView() const override { return view_; }
    void SetConnectionDisplay(int) override {}
    void ShowStopButton() override {}
    void SetDialControlsEnabled(bool) override {}
    bool AutoDialChecked() const override { return autoDial_; }
    void SetAutoDialChecked(bool checked) override { autoDial_ = checked; }
    bool AutoDialEnabled() const override { return autoDialEnabled_; }
    void SetAutoDialEnabled(bool enabled) override { autoDialEnabled_ = enabled; }
    void SetControlPanelVisible(bool) override {}
    std::string MsgLabel() const override { return label_; }
    void SetMsgLabel(const std::string& text) override
    {
        label_ = text;
        PrintNewLines();
    }
    std::string StatusPanel(int index) const override { return index >= 0 && index < 8 ? panels_[index] : ""; }
    void SetStatusPanel(int index, const std::string& text) override
    {
        if (index >= 0 && index < 8)
            panels_[index] = text;
        if (index == spMessage)
            PrintNewLines();
    }
    void SetProgress(int percent) override { progress_ = percent; }
    int Progress() const override { return progress_; }
    void SetAnimateFrame(int) override {}
    std::string HeaderSection(int index) const override { return index >= 0 && index < 7 ? header_[index] : ""; }
    void SetHeaderSection(int index, const std::string& text) override
    {
        if (index >= 0 && index < 7)
            header_[index] = text;
    }
    void SetCaption(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void SetHintsEnabled(bool) override {}
    void SetShowMaximized(bool) override {}
    TWaitTimer& TimerWaitSingle() override { return waitSingle_; }
    TWaitTimer& TimerWaitMulti() override { return waitMulti_; }

private:
    const TSessionLog& log_;
    std::ostream& out_;
    std::size_t printed_ = 0;
    int view_;
    bool autoDial_ = false;
    bool autoDialEnabled_ = false;
    std::string label_;
    std::string panels_[8];
    std::string header_[7];
    int progress_ = 0;
    TWaitTimer waitSingle_;
    TWaitTimer waitMulti_;
};

class TSilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

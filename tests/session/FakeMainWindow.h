// A main window without widgets for the workflow tests: it keeps what it is told and records
// the views switched to and the connection display states, in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "session/MainWindowPort.h"

// Each setter stores its value in a public field that tests read or preset directly. SwitchView
// and SetConnectionDisplay also append every call, in order.
class TFakeMainWindow : public TMainWindowPort {
public:
    std::vector<int> SwitchedViews;
    std::vector<int> DisplayStates;
    // -1 means no valid view is current. Tests preset View to pick the view a command sees.
    int View = -1;
    bool StopButtonShown = false;
    bool DialControlsEnabled = true;
    bool AutoDial = false;
    bool AutoDialOn = true;
    bool ControlPanelVisible = true;
    std::string Label;
    std::map<int, std::string> Panels;
    int ProgressValue = 0;
    int AnimateFrame = 0;
    // Seven header sections, indices 0 to 6, with their starting texts. Out-of-range indices are
    // ignored by both accessors.
    std::string Header[7] = {"Entry name", "Device", "Device name", "0 KB »", "kbit/s", "« 0 KB", " ÷ "};
    std::string Caption;
    bool Busy = false;
    bool Hints = true;
    bool Maximized = false;
    TWaitTimer WaitSingle;
    TWaitTimer WaitMulti;

    void SwitchView(int mode) override
    {
        SwitchedViews.push_back(mode);
        // Every mode is recorded, but only 0 to 4 become the current view. For example,
        // SwitchView(7) records 7 and leaves View at -1.
        View = mode >= 0 && mode <= 4 ? mode : -1;
    }
    int CurrentView() const override { return View; }
    void SetConnectionDisplay(int state) override
    {
        DisplayStates.push_back(state);
        // State 9 sets busy and shows the Stop button. States 1, 2, 3, 5 and 8 hide the button; 1
        // and 8 also reset the progress to 0, and 5 and 8 clear busy. State 8 therefore gives no
        // button, progress 0 and not busy. Any other state is only recorded.
        if (state == 9) {
            Busy = true;
            StopButtonShown = true;
        } else if (state == 1 || state == 2 || state == 3 || state == 5 || state == 8) {
            StopButtonShown = false;
            if (state == 1 || state == 8)
                ProgressValue = 0;
            if (state == 5 || state == 8)
                Busy = false;
        }
    }
    void ShowStopButton() override { StopButtonShown = true; }
    void SetDialControlsEnabled(bool enabled) override { DialControlsEnabled = enabled; }
    bool AutoDialChecked() const override { return AutoDial; }
    void SetAutoDialChecked(bool checked) override { AutoDial = checked; }
    bool AutoDialEnabled() const override { return AutoDialOn; }
    void SetAutoDialEnabled(bool enabled) override { AutoDialOn = enabled; }
    void SetControlPanelVisible(bool visible) override { ControlPanelVisible = visible; }
    std::string MsgLabel() const override { return Label; }
    void SetMsgLabel(const std::string& text) override { Label = text; }
    std::string StatusPanel(int index) const override
    {
        auto found = Panels.find(index);
        // A panel never set reads as an empty string.
        return found == Panels.end() ? std::string() : found->second;
    }
    void SetStatusPanel(int index, const std::string& text) override { Panels[index] = text; }
    void SetProgress(int percent) override { ProgressValue = percent; }
    int Progress() const override { return ProgressValue; }
    void SetAnimateFrame(int frame) override { AnimateFrame = frame; }
    std::string HeaderSection(int index) const override
    {
        return index >= 0 && index < 7 ? Header[index] : std::string();
    }
    void SetHeaderSection(int index, const std::string& text) override
    {
        if (index >= 0 && index < 7)
            Header[index] = text;
    }
    void SetCaption(const std::string& caption) override { Caption = caption; }
    void SetBusyCursor(bool busy) override { Busy = busy; }
    void SetHintsEnabled(bool enabled) override { Hints = enabled; }
    void SetShowMaximized(bool maximized) override { Maximized = maximized; }
    // The timers are returned by reference, so the code under test and the test work on the same
    // objects.
    TWaitTimer& TimerWaitSingle() override { return WaitSingle; }
    TWaitTimer& TimerWaitMulti() override { return WaitMulti; }
};

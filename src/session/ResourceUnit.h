// The connection controller: decides how the program is online (LAN, dial-up by the program,
// or a connection another program opened), executes the connection commands, watches the
// connection, estimates the remaining transfer time and writes the status line and the log.
#pragma once

#include <memory>
#include <string>

#include <QTimer>

#include "platform/DialUp.h"
#include "platform/OnLineDetect.h"
#include "platform/Sound.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/EstTimer.h"
#include "session/MainWindowPort.h"

class TMailModule;

class TResources {
public:
    // Reads the settings and the active set and applies them (the caller has loaded
    // `state`'s settings records); `dialUp` and `sounds` are the platform's or a test's fakes.
    TResources(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
               std::unique_ptr<TDialUp> dialUp, std::unique_ptr<TSoundPlayer> sounds);
    ~TResources();
    TResources(const TResources&) = delete;
    TResources& operator=(const TResources&) = delete;

    TDialUp& DialUp() { return *dialUp_; }
    TOnLineDetect& OnLineDetect() { return onLineDetect_; }
    TmsEstTimer& msEstTimer() { return estTimer_; }

    bool Online = false;
    bool ExternalConnection = false;
    bool RasConnected = false;
    bool DialError = false;
    bool Busy = false;       // a session runs (connection display 9 until 8)
    bool UseDialUp = false;  // CBAutoDial checked and enabled
    double OnlineSince = 0;  // date-time as days; 0 = not yet counting
    double EstimatedTotal = 0;

    void ShowStatus(const std::string& text);
    void GoOnline();
    void PlaySound(int event);
    void ApplySettings();
    bool CheckConnectionPassword();
    bool DialAndLogin();
    void HangUpNow();
    bool CloseConnectionOnExit();

    void ActionConnect();
    void ActionRASConnect();
    void ActionSockConnect();
    void ActionDisconnect();
    void ActionRASDisconnect();
    void ActionSockDisConnect();
    void ActionStop();
    void ActionRASStop();
    void ActionSockStop();
    void ActionExternIsOnline();
    void ActionExternLostOnline();
    void ActionShowLog();

private:
    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailModule& mail_;
    std::unique_ptr<TDialUp> dialUp_;
    std::unique_ptr<TSoundPlayer> sounds_;
    TOnLineDetect onLineDetect_;
    TmsEstTimer estTimer_;
    QTimer TimerBeep;
    QTimer TimerOnline;
};

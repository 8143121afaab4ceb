// The connection controller: decides how the program is online (LAN, dial-up by the program,
// or a connection another program opened), executes the connection commands, watches the
// connection, estimates the remaining transfer time and writes the status line and the log.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
    // Reads the program settings and the active set into `state` and applies them;
    // `dialUp` and `sounds` are the platform's or a test's fakes.
    TResources(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
               std::unique_ptr<TDialUp> dialUp, std::unique_ptr<TSoundPlayer> sounds);
    // Saves a session log that is not empty as "Brisko-Log.TXT".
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
    bool Busy = false;       // a session step runs (connection display 9 until 8)
    // Set when Stop or Hang-up ended a running session step; the step ends at its next look.
    bool StopRequested = false;
    bool UseDialUp = false;  // CBAutoDial checked and enabled
    double OnlineSince = 0;  // date value; 0 = not yet counting
    double EstimatedTotal = 0;
    // The phone-book entry names as they were read.
    std::vector<std::string> EntryNames;

    // The online reminder and the online watch; their ticks run TimerBeepTimer and
    // TimerOnlineTimer.
    QTimer TimerBeep;
    QTimer TimerOnline;

    void ShowStatus(const std::string& text);
    void GoOnline();
    void PlaySound(int event);
    void ApplySettings();
    bool CheckConnectionPassword();
    // Dials for the receive workflow and waits for the connection; false when dialling could
    // not start. Logs in at the POP3 server once connected.
    bool DialAndLogin();
    void HangUpNow();
    // Whether the program may close; asks when a connection is open.
    bool CloseConnectionOnExit();
    // Ends a POP3 or SMTP command that waits for its server (a command given while it runs,
    // or the window closing, must not leave it reading); true when one was running.
    bool CancelRunning();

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

    // Timer and detector handlers, public so that tests need not wait for the clock.
    void TimerBeepTimer();
    void TimerOnlineTimer();
    void OnLineDetectChange();

private:
    bool LanSet() const { return state_.Client.LANClient; }
    // Ends the POP3 and SMTP sessions: a client inside a running step is cancelled, since
    // QUIT in the middle of an answer would commit its deletions out of step; an idle one
    // says QUIT.
    void EndMailSessions();
    // Stop and Hang-up of a LAN set: there is no line to hang up, only sessions to end.
    void EndLanSessions();
    void StartTimerBeep();
    // The time online since OnlineSince, which the first call sets.
    void ShowOnlineTime();
    // Lets the online detector look while a dial-up connection can come or go.
    void WatchConnections();
    void StartDialPolling();
    void StopDialPolling();
    void ShowSpeed();
    void ShowIPAddresses();
    void SaveSessionLog();
    void ConnectDialUpEvents();
    void ConnectEstimator();

    void DialUpDialing();
    void DialUpAsyncEvent(int rasState, int error, const std::string& text);
    void DialUpError(int code, const std::string& text);
    void DialUpNotConnected();
    void DialUpActiveConnection(const std::string& entryName, const std::string& deviceType,
                                const std::string& deviceName);

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailModule& mail_;
    std::unique_ptr<TDialUp> dialUp_;
    std::unique_ptr<TSoundPlayer> sounds_;
    TOnLineDetect onLineDetect_;
    TmsEstTimer estTimer_;
    // Delivers the dial-up component's notifications while a dial is in progress.
    QTimer timerDialPoll_;
    // Lets the online detector look at the connections; it never waits for an answer.
    QTimer timerDetect_;
};

// Lets the user interface run for about `milliseconds` without spinning: the wait sleeps in
// the event loop between events.
void PumpEventsFor(int milliseconds);

// Watching the connection: the online watch and reminder timers, the online detector, the
// dial-up component's events, and a connection of another program coming and going.
#include "session/ResourceUnit.h"

#include "session/MailUnit.h"
#include "session/ResourceDisplay.h"

namespace {

// Indices of the seven header sections, matching the order of headerDefaults.
enum { hsEntry = 0, hsDevice = 1, hsDeviceName = 2, hsSent = 3, hsReceived = 5, hsIP = 6 };

// The texts each header section returns to when a connection is lost, one per index 0 to 6.
const char* const headerDefaults[7] = {"Entry name", "Device", "Device name", "0 KB »", "kbit/s", "« 0 KB", " ÷ "};

}  // namespace

void TResources::ConnectDialUpEvents()
{
    dialUp_->OnDialing = [this](TDialUp&) { DialUpDialing(); };
    dialUp_->OnAsyncEvent = [this](TDialUp&, int rasState, int error, const std::string& text) {
        DialUpAsyncEvent(rasState, error, text);
    };
    dialUp_->OnError = [this](TDialUp&, int code, const std::string& text) { DialUpError(code, text); };
    // The code and text of a failed connection are dropped; only the fact is handled.
    dialUp_->OnNotConnected = [this](TDialUp&, int, const std::string&) { DialUpNotConnected(); };
    dialUp_->OnActiveConnection = [this](TDialUp&, const TRasHandle&, int, const std::string&,
                                         const std::string& entryName, const std::string& deviceType,
                                         const std::string& deviceName) {
        DialUpActiveConnection(entryName, deviceType, deviceName);
    };
    // Each entry the component reports is appended, so a second GetEntries would list names twice.
    dialUp_->OnEntryGet = [this](TDialUp&, const std::string& entryName) { EntryNames.push_back(entryName); };
}

void TResources::DialUpDialing()
{
    window_.ShowStopButton();
    ShowStatus("Connect with: " + dialUp_->Entry());
}

void TResources::DialUpAsyncEvent(int rasState, int error, const std::string& text)
{
    // An error is handled first, but the state switch still runs for the same event.
    if (error != 0) {
        DialError = true;
        StopDialPolling();
        ShowStatus("Error when downloading, see protocol");
        // The time-out hint applies only before the line came up; an error after connecting has
        // another cause.
        if (!RasConnected) {
            state_.SessionLog.Add("\"Timeout\" value of: " + std::to_string(state_.Client.Timeout) +
                                  " seconds are exceeded!");
            state_.SessionLog.Add("Increase value of \"Timeout\" at Brisko (Setting or F12)");
        }
    }
    switch (rasState) {
    case rasAuthenticated:
    case rasPrepareForCallback:
        ShowStatus(text);
        break;
    // The connected state stops polling and clears an earlier error, so the wait loop of
    // DialAndLogin ends through RasConnected.
    case rasConnected:
        StopDialPolling();
        RasConnected = true;
        DialError = false;
        GoOnline();
        break;
    default:
        break;
    }
}

void TResources::DialUpError(int code, const std::string& text)
{
    StopDialPolling();
    ShowStatus(text + " Nr. [" + std::to_string(code) + "]");
    DialError = true;
    // ActionRASStop cancels both clients, hangs up, reapplies the settings and shows the cancelled
    // state.
    ActionRASStop();
}

void TResources::DialUpNotConnected()
{
    StopDialPolling();
    Online = false;
    RasConnected = false;
    TimerBeep.stop();
    TimerOnline.stop();
    // The hang-up line is appended below the current message instead of replacing it.
    ShowStatus(window_.MsgLabel() + "\r" + "Hanged-up, RAS offline");
    window_.SetConnectionDisplay(cdOffline);
    // The sound plays only while the detector still counted the line as up, so a hang-up it
    // already noticed stays silent.
    if (onLineDetect_.Online())
        PlaySound(4);
    WatchConnections();
}

void TResources::DialUpActiveConnection(const std::string& entryName, const std::string& deviceType,
                                        const std::string& deviceName)
{
    state_.SessionLog.Add("Device is: " + entryName + " / " + deviceType + " / " + deviceName);
    dialUp_->GetConnectionIPs();
    const std::string addresses = dialUp_->ClientIP() + " ÷ " + dialUp_->ServerIP();
    state_.SessionLog.Add("IP Address : " + addresses + " (Client ÷ Server)");
    window_.SetHeaderSection(hsEntry, entryName);
    window_.SetHeaderSection(hsDevice, deviceType);
    window_.SetHeaderSection(hsDeviceName, deviceName);
    window_.SetHeaderSection(hsIP, addresses);
}

void TResources::TimerBeepTimer()
{
    // With Param1 "KONNEX" the reminder stays silent, matching ActionExternIsOnline, which does
    // not start it then.
    if (TimerBeep.interval() > 0 && TimerBeep.isActive() && state_.Param1 != "KONNEX")
        PlaySound(3);
}

void TResources::TimerOnlineTimer()
{
    // A LAN connection has nothing to watch, but its session's time online counts as well.
    if (LanSet()) {
        if (Online)
            ShowOnlineTime();
        return;
    }
    // Stopping during the tick keeps it from re-entering while the dial-up service answers. Only a
    // timer that was running is started again, so a lost connection leaves it stopped.
    const bool wasOn = TimerOnline.isActive();
    TimerOnline.stop();
    // The detector's last answer, not a look of its own: the watch must not wait for the
    // dial-up service twice a second. Before the first answer the connection counts as up.
    const bool up = Online && (!onLineDetect_.Fresh() || onLineDetect_.Online());
    if (!up) {
        ActionExternLostOnline();
        return;
    }
    // The counters change only when statistics could be read; otherwise the header keeps its last
    // values.
    if (dialUp_->GetStatistics()) {
        window_.SetHeaderSection(hsSent, SentText(dialUp_->BytesXmit()));
        window_.SetHeaderSection(hsReceived, ReceivedText(dialUp_->BytesRecv()));
    }
    ShowOnlineTime();
    if (wasOn)
        TimerOnline.start();
}

void TResources::ShowOnlineTime()
{
    const double now = NowDateTime();
    // Zero means not yet counting, so the first tick after going online starts the span at zero.
    if (OnlineSince == 0)
        OnlineSince = now;
    window_.SetStatusPanel(spOnlineTime, FormatTimeSpan(now - OnlineSince));
}

void TResources::OnLineDetectChange()
{
    window_.SetAnimateFrame(onLineDetect_.Online() ? 1 : 0);
    // Only a change to offline while the program counts itself online needs handling; coming
    // online is left to the dial-up events.
    if (!Online || onLineDetect_.Online())
        return;
    // Another program's connection ends as the online watch would end it, with its end and
    // online-time lines, whichever of the two notices first.
    if (ExternalConnection) {
        ActionExternLostOnline();
        return;
    }
    window_.SetStatusPanel(spRemaining, "00:00:00");
    window_.SetProgress(0);
    TimerBeep.stop();
    TimerOnline.stop();
    estTimer_.SetEnabled(false);
    Online = false;
    ShowStatus("Hanged up\rRAS entry offline");
    window_.SetConnectionDisplay(cdOffline);
    PlaySound(4);
    // ApplySettings restores the dial controls and decides whether the watch keeps running now
    // that Online is false.
    ApplySettings();
}

void TResources::ActionExternIsOnline()
{
    // The program did not dial this connection, so its own dial-up is switched off and the
    // auto-dial box disabled.
    UseDialUp = false;
    Online = true;
    TimerOnline.start();
    window_.SetAutoDialEnabled(false);
    ShowSpeed();
    mail_.TotalBytes = 0;
    OnlineSince = 0;
    if (state_.Param1 != "KONNEX")
        StartTimerBeep();
    // The log restarts with this session, so its start line below comes first.
    state_.SessionLog.Clear();
    window_.SetConnectionDisplay(cdOnline);
    ShowStatus("External connection ist active");
    ShowSpeed();
    dialUp_->GetConnections();
    ShowIPAddresses();
    state_.SessionLog.Add(window_.HeaderSection(hsEntry) + ": Start date/time: " + NowText());
    WatchConnections();
    // Renew makes the detector look afresh, since an answer from before this moment would not know
    // the connection yet.
    onLineDetect_.Renew();
}

void TResources::ActionExternLostOnline()
{
    Online = false;
    ExternalConnection = false;
    TimerBeep.stop();
    estTimer_.SetEnabled(false);
    TimerOnline.stop();
    ShowStatus(LanSet() ? "LAN connection terminated" : "External connection terminated");
    // The entry name is read before the loop below resets the header, and the online time before
    // anything clears the panel.
    state_.SessionLog.Add(window_.HeaderSection(hsEntry) + "End date/time: " + NowText());
    state_.SessionLog.Add("Online time: " + window_.StatusPanel(spOnlineTime));
    PlaySound(4);
    window_.SetConnectionDisplay(cdOffline);
    for (int section = 0; section < 7; ++section)
        window_.SetHeaderSection(section, headerDefaults[section]);
    WatchConnections();
}

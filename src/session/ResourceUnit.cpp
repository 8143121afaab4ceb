// Creation of the connection controller, the status line, the online state, sounds and the
// settings it applies to the main window.
#include "session/ResourceUnit.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <QDebug>
#include <QEventLoop>

#include "platform/Folders.h"
#include "session/ApplyConnectionSet.h"
#include "session/MailUnit.h"
#include "session/ResourceDisplay.h"

namespace {

// How often the dial-up component is asked for news while a dial is in progress.
constexpr int dialPollMs = 50;
// Sections of the connection header.
enum { hsSpeed = 4, hsIP = 6 };

}  // namespace

void PumpEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TResources::TResources(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                       std::unique_ptr<TDialUp> dialUp, std::unique_ptr<TSoundPlayer> sounds)
    : state_(state),
      window_(window),
      dialogs_(dialogs),
      mail_(mail),
      dialUp_(std::move(dialUp)),
      sounds_(std::move(sounds)),
      onLineDetect_(*dialUp_)
{
    TimerBeep.setInterval(20000);
    TimerOnline.setInterval(500);
    timerDialPoll_.setInterval(dialPollMs);
    // The detector's own engine timer stays off: this Qt timer drives it.
    onLineDetect_.SetEnabled(false);
    timerDetect_.setInterval(static_cast<int>(onLineDetect_.Interval()));
    QObject::connect(&TimerBeep, &QTimer::timeout, [this] { TimerBeepTimer(); });
    QObject::connect(&TimerOnline, &QTimer::timeout, [this] { TimerOnlineTimer(); });
    QObject::connect(&timerDialPoll_, &QTimer::timeout, [this] { dialUp_->Poll(); });
    QObject::connect(&timerDetect_, &QTimer::timeout, [this] { onLineDetect_.Poll(); });
    onLineDetect_.OnChange = [this](TOnLineDetect&) { OnLineDetectChange(); };
    onLineDetect_.OnError = [this](TOnLineDetect& detect) { state_.SessionLog.Add(detect.LastError()); };
    ConnectDialUpEvents();
    ConnectEstimator();

    dialUp_->GetEntries();
    DialError = false;
    ExternalConnection = dialUp_->GetActiveConnection();

    ReadProgramSettings(state_.Prog, state_.Components);
    TimerBeep.setInterval(std::max(0, state_.Components.WaitTime));
    const std::string setPath = ConnectionSetPath(state_.Prog.DFUIniName);
    ReadConnectionSet(setPath, state_.Client, state_.MailMaxSize);
    // A set not written yet is a new one; without dial-up entries it can only reach its
    // servers directly, and as a dial-up set every session would look like a lost connection.
    std::error_code missing;
    if (dialUp_->Entries().empty() && !std::filesystem::exists(setPath, missing))
        state_.Client.LANClient = true;
    ApplyConnectionSet(state_.Client, mail_, *dialUp_, window_);
    window_.SetShowMaximized(state_.Prog.ShowMaxi);
    window_.SetControlPanelVisible(state_.Prog.RASPanel);

    if (ExternalConnection)
        ActionExternIsOnline();
    else
        Online = false;
    if (dialUp_->Entries().empty())
        state_.Prog.AutoDial = false;
    ApplySettings();
}

TResources::~TResources()
{
    SaveSessionLog();
}

void TResources::SaveSessionLog()
{
    if (state_.SessionLog.Empty())
        return;
    try {
        state_.SessionLog.SaveToFile(DataRootFile("Brisko-Log.TXT"));
    } catch (const std::exception& error) {
        // The windows are gone at this point; standard error is what is left to tell.
        qWarning("Brisko-Log.TXT not saved: %s", error.what());
    }
}

void TResources::ShowStatus(const std::string& text)
{
    state_.SessionLog.Add(text);
    window_.SetMsgLabel(text);
    window_.SetStatusPanel(spMessage, text);
}

void TResources::GoOnline()
{
    if (!Online)
        PlaySound(2);
    Online = true;
    ShowSpeed();
    window_.SetBusyCursor(false);
    dialUp_->GetConnections();
    ShowIPAddresses();
    OnlineSince = 0;
    StartTimerBeep();
    TimerOnline.start();
    window_.SetConnectionDisplay(cdOnline);
    // The online watch goes by the detector's answers; one that began before this moment
    // would not know the connection yet.
    WatchConnections();
    if (!LanSet())
        onLineDetect_.Renew();
}

void TResources::ShowSpeed()
{
    window_.SetHeaderSection(hsSpeed, std::to_string(dialUp_->ConnectionSpeed() / 1000));
}

void TResources::ShowIPAddresses()
{
    dialUp_->GetConnectionIPs();
    window_.SetHeaderSection(hsIP, dialUp_->ClientIP() + " ÷ " + dialUp_->ServerIP());
}

void TResources::StartTimerBeep()
{
    // A Qt timer without an interval would fire continuously; no interval means no reminder.
    if (TimerBeep.interval() > 0)
        TimerBeep.start();
    else
        TimerBeep.stop();
}

void TResources::PlaySound(int event)
{
    if (!state_.Prog.WithSound || LanSet())
        return;
    if (state_.Prog.WaveSound) {
        switch (event) {
        case 1: sounds_->PlayWave(4); break;
        case 2: case 5: sounds_->PlayWave(0); break;
        case 3: sounds_->PlayWave(1); break;
        case 4: case 6: sounds_->PlayWave(2); break;
        case 9: sounds_->PlayWave(3); break;
        default: break;
        }
        return;
    }
    switch (event) {
    case 2: case 5: sounds_->PlayStandard(12); break;
    case 3: sounds_->PlayStandard(5); break;
    case 4: case 6: sounds_->PlayStandard(4); break;
    case 9: sounds_->PlayStandard(1); break;
    default: break;
    }
}

void TResources::ApplySettings()
{
    const TProgRec& prog = state_.Prog;
    window_.SetHintsEnabled(prog.ShowPostIt);
    // Minutes from the registry may be any number; the interval must still fit.
    const int reminder = std::clamp(prog.RemaindTime, 0, std::numeric_limits<int>::max() / 60000) * 60000;
    TimerBeep.setInterval(reminder);
    if (reminder == 0)
        TimerBeep.stop();
    // The reminder's interval is what the start settings store as WaitTime.
    state_.Components.WaitTime = reminder;
    window_.SetDialControlsEnabled(!LanSet());
    window_.SetAutoDialEnabled(!LanSet());
    window_.SetControlPanelVisible(prog.RASPanel);
    window_.SetAutoDialChecked(prog.AutoDial && !LanSet());
    UseDialUp = window_.AutoDialChecked() && window_.AutoDialEnabled();
    WatchConnections();
}

void TResources::WatchConnections()
{
    // Only dial-up sets have connections to watch, and without phone-book entries none can
    // come up; a session that is online is watched all the same, so that its end is noticed.
    const bool matters = !LanSet() && (!dialUp_->Entries().empty() || Online);
    if (!matters)
        timerDetect_.stop();
    else if (!timerDetect_.isActive())
        timerDetect_.start();
}

void TResources::ConnectEstimator()
{
    estTimer_.OnGetCurrentCount = [this](TmsEstTimer&, int& count) { count = mail_.BytesDone; };
    estTimer_.OnGetTotalCount = [this](TmsEstTimer&, int& count) { count = mail_.TotalBytes; };
    estTimer_.OnDisplayEstTime = [this](TmsEstTimer&, double estimate) { EstimatedTotal = estimate; };
    estTimer_.OnDisplayElapsedTime = [this](TmsEstTimer&, double elapsed) {
        window_.SetStatusPanel(spRemaining, FormatTimeSpan(EstimatedTotal - elapsed));
        window_.SetStatusPanel(spRate, FormatRate(mail_.BytesDone, elapsed));
    };
}

void TResources::StartDialPolling()
{
    timerDialPoll_.start();
}

void TResources::StopDialPolling()
{
    timerDialPoll_.stop();
}

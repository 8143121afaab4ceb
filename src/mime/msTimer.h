// Timers of the engine: TmsTimer ticks from inside the wait loops (DispatchTimers), and
// TmsTimeCounter is the seconds countdown behind every socket time-out.
#pragma once

#include <chrono>
#include <exception>
#include <functional>

class TmsTimer {
public:
    using TTickEvent = std::function<void(TmsTimer& sender)>;

    TmsTimer();
    ~TmsTimer();
    TmsTimer(const TmsTimer&) = delete;
    TmsTimer& operator=(const TmsTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned milliseconds);
    const TTickEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TTickEvent handler);

    // Fires the tick callback once for each interval that has passed since the last tick.
    void Poll();

private:
    void Restart();
    bool Running() const { return enabled_ && interval_ != 0 && onTimer_; }

    unsigned interval_ = 1000;
    bool enabled_ = true;
    TTickEvent onTimer_;
    std::chrono::steady_clock::time_point nextTick_;
};

// Lets every running TmsTimer tick that is due; the wait loops call it between polls.
void DispatchTimers();

// Shows an error that escaped a tick handler; the application installs its own error
// display, the default writes to standard error. The timer keeps running either way.
using TTimerErrorDisplay = std::function<void(const std::exception& error)>;
void SetTimerErrorDisplay(TTimerErrorDisplay display);

class TmsTimeCounter {
public:
    int TimeOut() const { return timeOut_; }
    void SetTimeOut(int seconds) { timeOut_ = seconds; }

    // Remaining seconds = TimeOut; counting starts (the timed-out flag is not reset).
    void Start();
    void Stop();
    // Remaining seconds = TimeOut, flag cleared, counting (again).
    void Restart();
    // True once TimeOut whole seconds have passed since the last Start or Restart.
    bool TimedOut();
    int Remaining();

private:
    void Update();

    int timeOut_ = 60;
    bool running_ = false;
    bool timedOut_ = false;
    int remainingAtStart_ = 60;
    std::chrono::steady_clock::time_point started_;
    int remaining_ = 60;
};

// The remaining-time estimator: while enabled it reports every Interval milliseconds the
// elapsed time and the estimate of the whole transfer from the counts its handlers give.
#pragma once

#include <functional>
#include <string>

#include <QTimer>

class TmsEstTimer {
public:
    using TCountEvent = std::function<void(TmsEstTimer& sender, int& count)>;
    // Time spans as fractions of a day.
    using TTimeEvent = std::function<void(TmsEstTimer& sender, double span)>;
    // The current moment in days; only differences matter.
    using TClock = std::function<double()>;

    TmsEstTimer();
    TmsEstTimer(const TmsEstTimer&) = delete;
    TmsEstTimer& operator=(const TmsEstTimer&) = delete;

    std::string Version() const { return "1.0"; }
    void SetVersion(const std::string&) {}
    int Interval() const { return timer_.interval(); }
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    bool Enabled() const { return timer_.isActive(); }
    // Enabling records the start (again while running changes nothing); disabling clears it.
    void SetEnabled(bool enabled);
    // One tick, as the timer runs it; public so that tests need not wait.
    void Tick();
    // A monotonic clock unless a test sets its own.
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    TCountEvent OnGetCurrentCount;
    TCountEvent OnGetTotalCount;
    TTimeEvent OnDisplayEstTime;
    TTimeEvent OnDisplayElapsedTime;

private:
    QTimer timer_;
    TClock clock_;
    double start_ = 0;
};

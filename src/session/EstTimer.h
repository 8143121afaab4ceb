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

    TmsEstTimer();

    std::string Version() const { return "1.0"; }
    int Interval() const;
    void SetInterval(int milliseconds);
    bool Enabled() const;
    // Enabling records the start (again while running changes nothing); disabling clears it.
    void SetEnabled(bool enabled);
    // One tick, as the timer runs it; public so that tests need not wait.
    void Tick();

    TCountEvent OnGetCurrentCount;
    TCountEvent OnGetTotalCount;
    TTimeEvent OnDisplayEstTime;
    TTimeEvent OnDisplayElapsedTime;

private:
    QTimer timer_;
    double start_ = 0;
};

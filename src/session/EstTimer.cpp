/*
 * Measures elapsed time in days from the moment of enabling and, once a second, reports it
 * together with an estimate of the whole transfer's duration. The estimate scales the elapsed time
 * by the total count over the current count, both asked for through the optional handlers.
 */
#include "session/EstTimer.h"

#include <chrono>

namespace {

double MonotonicDays()
{
    using Days = std::chrono::duration<double, std::ratio<86400>>;
    // steady_clock never jumps back, so the difference from start_ stays correct across wall-clock
    // changes.
    return std::chrono::duration_cast<Days>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TmsEstTimer::TmsEstTimer() : clock_(MonotonicDays)
{
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

void TmsEstTimer::SetEnabled(bool enabled)
{
    if (!enabled) {
        timer_.stop();
        start_ = 0;
        return;
    }
    if (timer_.isActive())
        return;
    start_ = clock_();
    timer_.start();
}

void TmsEstTimer::Tick()
{
    const double elapsed = clock_() - start_;
    if (OnDisplayElapsedTime)
        OnDisplayElapsedTime(*this, elapsed);
    int current = 0;
    if (OnGetCurrentCount)
        OnGetCurrentCount(*this, current);
    int total = 0;
    if (OnGetTotalCount)
        OnGetTotalCount(*this, total);
    // Example: 30 of 120 done after 0.01 days gives 120 × 0.01 / 30 = 0.04 days; a current count
    // of 0 yields 0 instead of dividing by zero.
    const double estimate = current == 0 ? 0.0 : static_cast<double>(total) * elapsed / current;
    if (OnDisplayEstTime)
        OnDisplayEstTime(*this, estimate);
}

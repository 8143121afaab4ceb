// Clock-driven timers. There is no window to receive timer messages, so timers are polled
// by the loops that wait; the countdown reads the monotonic clock when asked.
#include "mime/msTimer.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

namespace {
std::vector<TmsTimer*>& Timers()
{
    static std::vector<TmsTimer*> timers;
    return timers;
}

TTimerErrorDisplay& ErrorDisplay()
{
    static TTimerErrorDisplay display = [](const std::exception& error) { std::cerr << error.what() << '\n'; };
    return display;
}
}  // namespace

void SetTimerErrorDisplay(TTimerErrorDisplay display) { ErrorDisplay() = std::move(display); }

TmsTimer::TmsTimer()
{
    Timers().push_back(this);
    Restart();
}

TmsTimer::~TmsTimer()
{
    auto& timers = Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TmsTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Restart();
}

void TmsTimer::SetInterval(unsigned milliseconds)
{
    interval_ = milliseconds;
    Restart();
}

void TmsTimer::SetOnTimer(TTickEvent handler)
{
    onTimer_ = std::move(handler);
    Restart();
}

void TmsTimer::Restart() { nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_); }

void TmsTimer::Poll()
{
    auto now = std::chrono::steady_clock::now();
    while (Running() && now >= nextTick_) {
        nextTick_ += std::chrono::milliseconds(interval_);
        // A failing tick handler must not stop the timer.
        try {
            onTimer_(*this);
        } catch (const std::exception& error) {
            ErrorDisplay()(error);
        }
    }
}

void DispatchTimers()
{
    // A tick handler may create or destroy timers: walk a snapshot, skipping the destroyed.
    std::vector<TmsTimer*> snapshot = Timers();
    for (TmsTimer* timer : snapshot) {
        const auto& live = Timers();
        if (std::find(live.begin(), live.end(), timer) != live.end())
            timer->Poll();
    }
}

void TmsTimeCounter::Start()
{
    remainingAtStart_ = timeOut_;
    remaining_ = timeOut_;
    started_ = std::chrono::steady_clock::now();
    running_ = true;
}

void TmsTimeCounter::Stop()
{
    Update();
    running_ = false;
}

void TmsTimeCounter::Restart()
{
    timedOut_ = false;
    Start();
}

void TmsTimeCounter::Update()
{
    if (!running_)
        return;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
    remaining_ = remainingAtStart_ - static_cast<int>(elapsed.count());
    if (remaining_ <= 0)
        timedOut_ = true;
}

bool TmsTimeCounter::TimedOut()
{
    Update();
    return timedOut_;
}

int TmsTimeCounter::Remaining()
{
    Update();
    return remaining_;
}

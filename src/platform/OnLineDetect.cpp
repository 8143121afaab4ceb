/*
 * Runs one look at a time and collects it on later ticks. A Renew during a running look marks its
 * answer stale, so it is discarded and a new look starts at once. A repeated error or an unchanged
 * count raises no event.
 */
#include "platform/OnLineDetect.h"

TOnLineDetect::TOnLineDetect(TDialUp& dialUp) : dialUp_(dialUp)
{
    timer_.SetEnabled(false);
    timer_.SetInterval(250);
    timer_.SetOnTimer([this](TmsTimer&) { Poll(); });
}

void TOnLineDetect::Poll()
{
    if (!looking_) {
        dialUp_.StartLook();
        looking_ = true;
    }
    std::optional<TDialUp::TLook> look = dialUp_.TakeLook();
    if (!look)
        return;
    looking_ = false;
    if (stale_) {
        // Cleared before the recursive Poll starts the new look, so the recursion goes one level
        // deep.
        stale_ = false;
        Poll();
        return;
    }
    if (!look->error.empty()) {
        const bool repeated = look->error == error_;
        error_ = look->error;
        if (!repeated && OnError)
            OnError(*this);
        return;
    }
    error_.clear();
    fresh_ = true;
    if (look->count == count_)
        return;
    count_ = look->count;
    if (OnChange)
        OnChange(*this);
}

void TOnLineDetect::Renew()
{
    fresh_ = false;
    if (looking_)
        stale_ = true;
    Poll();
}

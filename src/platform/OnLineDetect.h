// Watches the number of active dial-up connections and tells when it changes.
#pragma once

#include <functional>

#include "mime/msTimer.h"
#include "platform/DialUp.h"

class TOnLineDetect {
public:
    using TChangeEvent = std::function<void(TOnLineDetect& sender)>;

    // Looks every Interval milliseconds while enabled (from DispatchTimers); disabled at first.
    explicit TOnLineDetect(TDialUp& dialUp);

    unsigned Interval() const { return timer_.Interval(); }
    void SetInterval(unsigned milliseconds) { timer_.SetInterval(milliseconds); }
    bool Enabled() const { return timer_.Enabled(); }
    void SetEnabled(bool enabled) { timer_.SetEnabled(enabled); }

    // Counts the active connections now; OnChange when the number differs from the last look.
    void Poll();
    // At least one connection was active at the last look.
    bool Online() const { return count_ > 0; }

    TChangeEvent OnChange;

private:
    TDialUp& dialUp_;
    TmsTimer timer_;
    int count_ = 0;
};

// Watches the number of active dial-up connections and tells when it changes. A look at the
// connections may take the dial-up service a while: the detector starts one and takes its
// answer at a later tick, so that nobody waits for it.
#pragma once

#include <functional>
#include <string>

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

    // Takes the answer of the running look when it is there, else starts a look. OnChange when
    // an answer's number differs from the last one; OnError when a look fails for a reason
    // other than the one before.
    void Poll();
    // A look that is running may have begun before the connections changed: its answer is
    // dropped and a new look starts. Until that one answers, Fresh is false.
    void Renew();
    // At least one connection was active at the last answer.
    bool Online() const { return count_ > 0; }
    // An answer has come since the last Renew.
    bool Fresh() const { return fresh_; }
    // Why the last look failed; empty after a look that succeeded.
    const std::string& LastError() const { return error_; }

    TChangeEvent OnChange;
    TChangeEvent OnError;

private:
    TDialUp& dialUp_;
    TmsTimer timer_;
    int count_ = 0;
    bool looking_ = false;
    bool stale_ = false;
    bool fresh_ = false;
    std::string error_;
};

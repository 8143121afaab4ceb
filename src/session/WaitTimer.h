// A wait timer of the workflows: started with an interval, it switches itself off when it
// fires, and the waiting loop ends when it finds the timer off.
#pragma once

#include <QTimer>

class TWaitTimer {
public:
    TWaitTimer();

    int Interval() const { return timer_.interval(); }
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    void SetEnabled(bool enabled);
    bool Enabled() const { return timer_.isActive(); }

private:
    QTimer timer_;
};

/*
 * Single-shot QTimer: enabling starts it, and firing leaves it inactive.
 */
#include "session/WaitTimer.h"

TWaitTimer::TWaitTimer()
{
    timer_.setSingleShot(true);
}

void TWaitTimer::SetEnabled(bool enabled)
{
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

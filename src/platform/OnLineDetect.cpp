#include "platform/OnLineDetect.h"

TOnLineDetect::TOnLineDetect(TDialUp& dialUp) : dialUp_(dialUp)
{
    timer_.SetEnabled(false);
    timer_.SetInterval(250);
    timer_.SetOnTimer([this](TmsTimer&) { Poll(); });
}

void TOnLineDetect::Poll()
{
    const int count = dialUp_.CountActiveConnections();
    if (count == count_)
        return;
    count_ = count;
    if (OnChange)
        OnChange(*this);
}

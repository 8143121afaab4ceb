// Throttled calls of the pump hook: checking the clock per line would cost more than the
// work itself, so the clock is read only after a batch of work units.
#include "mime/msPump.h"

#include <chrono>

namespace {
TPumpHook& Hook()
{
    static TPumpHook hook;
    return hook;
}
std::chrono::steady_clock::time_point lastPump;
constexpr auto kPumpInterval = std::chrono::milliseconds(20);
}  // namespace

namespace pump_detail {
bool hookSet = false;
std::size_t pendingWork = 0;

void PumpIfDue()
{
    pendingWork = 0;
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= kPumpInterval) {
        lastPump = now;
        Hook()();
    }
}
}  // namespace pump_detail

void SetPumpHook(TPumpHook hook)
{
    Hook() = std::move(hook);
    pump_detail::hookSet = static_cast<bool>(Hook());
    pump_detail::pendingWork = 0;
}

void ProcessMessages()
{
    if (pump_detail::hookSet) {
        lastPump = std::chrono::steady_clock::now();
        Hook()();
    }
}

// The engine's one hook into the user interface: long work calls it so that the window
// can repaint, timers can fire and a Stop button can act. It is a no-op until the GUI sets it.
#pragma once

#include <cstddef>
#include <functional>

using TPumpHook = std::function<void()>;

// Installs the hook (an empty function removes it).
void SetPumpHook(TPumpHook hook);

// Calls the hook now.
void ProcessMessages();

namespace pump_detail {
extern bool hookSet;
extern std::size_t pendingWork;
void PumpIfDue();
}  // namespace pump_detail

// Reports an amount of finished work (bytes, lines); the hook runs at most about every
// 20 ms. Cheap enough to call per line: a counter check first, the clock only rarely.
inline void PumpWork(std::size_t units = 1)
{
    if (!pump_detail::hookSet)
        return;
    pump_detail::pendingWork += units;
    if (pump_detail::pendingWork >= 16384)
        pump_detail::PumpIfDue();
}

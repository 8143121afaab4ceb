// The seconds countdown behind socket time-outs, the polled timers and the throttled pump.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "mime/msPump.h"
#include "mime/msTimer.h"

// A new counter has a time-out of 60, and with 0 seconds Start reports a time-out at once. Start
// leaves that flag set even after the time-out is raised again; only Restart clears it, and
// Restart also refills Remaining.
TEST(TimeCounter, ZeroSecondsTimesOutAtOnceAndRestartClearsTheFlag)
{
    TmsTimeCounter counter;
    EXPECT_EQ(counter.TimeOut(), 60);
    counter.SetTimeOut(0);
    counter.Start();
    EXPECT_TRUE(counter.TimedOut());
    counter.SetTimeOut(60);
    counter.Start();
    EXPECT_TRUE(counter.TimedOut()) << "Start keeps the timed-out flag";
    counter.Restart();
    EXPECT_FALSE(counter.TimedOut());
    EXPECT_EQ(counter.Remaining(), 60);
}

// Right after Stop the counter has not timed out and Remaining still shows the full 60.
TEST(TimeCounter, StoppedCounterDoesNotRunOut)
{
    TmsTimeCounter counter;
    counter.SetTimeOut(60);
    counter.Restart();
    counter.Stop();
    EXPECT_FALSE(counter.TimedOut());
    EXPECT_EQ(counter.Remaining(), 60);
}

// Timers are polled, so nothing fires until DispatchTimers runs, and the sleeps give the interval
// time to pass first. Disabling the timer stops the ticks, and so does an interval of 0 while it
// is enabled.
TEST(Timer, TicksOnlyWhenEnabledWithAnIntervalAndAHandler)
{
    TmsTimer timer;
    int ticks = 0;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TmsTimer&) { ++ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchTimers();
    EXPECT_GE(ticks, 1);

    int before = ticks;
    timer.SetEnabled(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchTimers();
    EXPECT_EQ(ticks, before);

    timer.SetEnabled(true);
    timer.SetInterval(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchTimers();
    EXPECT_EQ(ticks, before);
}

// Each exception thrown by the handler goes to the display set by SetTimerErrorDisplay, once per
// tick, and the timer still fires at the next dispatch. The display is reset at the end so that
// later tests do not call into this test's lambda.
TEST(Timer, AFailingHandlerIsShownAndTheTimerGoesOn)
{
    TmsTimer timer;
    int shown = 0;
    int ticks = 0;
    SetTimerErrorDisplay([&](const std::exception&) { ++shown; });
    timer.SetInterval(1);
    timer.SetOnTimer([&](TmsTimer&) {
        ++ticks;
        throw std::runtime_error("handler failed");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    DispatchTimers();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    DispatchTimers();
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(shown, ticks);
    SetTimerErrorDisplay(nullptr);
}

// The killer's handler destroys the other timer during a dispatch, and the second DispatchTimers
// must not touch it afterwards. The victim's tick count is not checked, since it depends on which
// timer is visited first.
TEST(Timer, AHandlerMayDestroyAnotherTimer)
{
    auto victim = std::make_unique<TmsTimer>();
    int victimTicks = 0;
    victim->SetInterval(1);
    victim->SetOnTimer([&](TmsTimer&) { ++victimTicks; });
    TmsTimer killer;
    killer.SetInterval(1);
    killer.SetOnTimer([&](TmsTimer&) { victim.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    DispatchTimers();
    DispatchTimers();
    EXPECT_EQ(victim, nullptr);
}

// ProcessMessages calls the hook at once, but PumpWork calls it only when enough time has passed
// since the last pump. So a thousand calls straight afterwards do nothing, while one call after 25
// ms does. Once the hook is cleared, neither function calls it.
TEST(Pump, HookRunsAtMostAboutEveryTwentyMilliseconds)
{
    int calls = 0;
    SetPumpHook([&] { ++calls; });
    ProcessMessages();
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 1000; ++i)
        PumpWork(100000);
    EXPECT_EQ(calls, 1) << "work right after a pump does not pump again";
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    PumpWork(100000);
    EXPECT_EQ(calls, 2);
    SetPumpHook(nullptr);
    ProcessMessages();
    PumpWork(1000000);
    EXPECT_EQ(calls, 2);
}

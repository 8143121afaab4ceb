/*
 * Drives the transfer-time estimator on a clock that the test moves by hand. Each Tick reports the
 * time since the timer was enabled, then scales that time by total over current to estimate the
 * whole transfer. The fixture supplies fixed counts through the count handlers and records which
 * display handler fired and with what span, so each case advances the clock and checks one tick.
 * Enabling again keeps the running start, and disabling clears it. The last case lets the real
 * event loop fire the ticks.
 */
#include "session/EstTimer.h"

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The clock counts in days, so one second is 1/86400 of a unit. Reported spans are divided by it
// to compare them in seconds.
constexpr double kSecond = 1.0 / 86400.0;

// An estimator on a clock the test moves, with count handlers that give fixed numbers.
struct EstimatorFixture {
    TmsEstTimer timer;
    // Clock value in days. The tests move it forward only by multiples of kSecond.
    double now = 100.0;
    int current = 0;
    int total = 0;
    std::vector<std::string> events;
    // Stays -1 until the matching display handler stores a span.
    double elapsed = -1;
    double estimate = -1;

    EstimatorFixture()
    {
        // Replaces the real time source, so the timer reads whatever now holds when it enables or
        // ticks.
        timer.SetClock([this] { return now; });
        // The handlers answer through an out parameter, so a test sets current and total before it
        // ticks.
        timer.OnGetCurrentCount = [this](TmsEstTimer&, int& count) { count = current; };
        timer.OnGetTotalCount = [this](TmsEstTimer&, int& count) { count = total; };
        timer.OnDisplayElapsedTime = [this](TmsEstTimer&, double span) {
            events.push_back("elapsed");
            elapsed = span;
        };
        timer.OnDisplayEstTime = [this](TmsEstTimer&, double span) {
            events.push_back("estimate");
            estimate = span;
        };
    }
};

struct EstimateCase {
    const char* name;
    int current;
    int total;
    double elapsedSeconds;
    double estimateSeconds;
};

// The estimate is elapsed × total / current: 10 × 1000 / 250 = 40 and 10 × 1000 / 2000 = 5. A zero
// current or a zero total gives 0.
const EstimateCase kEstimates[] = {
    {"a quarter done after 10 s takes 40 s", 250, 1000, 10, 40},
    {"all done", 1000, 1000, 7, 7},
    {"nothing moved yet gives no estimate", 0, 1000, 5, 0},
    {"more moved than expected", 2000, 1000, 10, 5},
    {"no total", 300, 0, 10, 0},
};

TEST(TmsEstTimer, EstimatesTheWholeTransferFromTheShareDone)
{
    for (const EstimateCase& c : kEstimates) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so the start time and the recorded spans do not carry over
        // between cases.
        EstimatorFixture f;
        f.current = c.current;
        f.total = c.total;
        // Enabling records the start at the current now. The clock moves afterwards, so the
        // elapsed time equals the case's seconds.
        f.timer.SetEnabled(true);
        f.now += c.elapsedSeconds * kSecond;
        f.timer.Tick();
        EXPECT_NEAR(f.elapsed / kSecond, c.elapsedSeconds, 1e-6);
        EXPECT_NEAR(f.estimate / kSecond, c.estimateSeconds, 1e-6);
    }
}

TEST(TmsEstTimer, ReportsTheElapsedTimeBeforeTheEstimate)
{
    EstimatorFixture f;
    f.timer.SetEnabled(true);
    f.timer.Tick();
    EXPECT_EQ(f.events, (std::vector<std::string>{"elapsed", "estimate"}));
}

TEST(TmsEstTimer, WithoutCountHandlersTheEstimateIsZero)
{
    EstimatorFixture f;
    // With both count handlers cleared, the tick still reports and the estimate comes out as 0.
    f.timer.OnGetCurrentCount = nullptr;
    f.timer.OnGetTotalCount = nullptr;
    f.timer.SetEnabled(true);
    f.now += 3 * kSecond;
    f.timer.Tick();
    EXPECT_EQ(f.estimate, 0);
}

TEST(TmsEstTimer, EnablingAgainKeepsTheStartAndDisablingClearsIt)
{
    EstimatorFixture f;
    f.timer.SetEnabled(true);
    f.now += 10 * kSecond;
    // A second enable while the timer is running keeps the first start, so the tick sees 10 + 5 =
    // 15 s.
    f.timer.SetEnabled(true);
    f.now += 5 * kSecond;
    f.timer.Tick();
    EXPECT_NEAR(f.elapsed / kSecond, 15, 1e-6);

    f.timer.SetEnabled(false);
    EXPECT_FALSE(f.timer.Enabled());
    // After the disable, enabling starts again from the current now, so only the following 2 s
    // count.
    f.timer.SetEnabled(true);
    f.now += 2 * kSecond;
    f.timer.Tick();
    EXPECT_NEAR(f.elapsed / kSecond, 2, 1e-6);
}

TEST(TmsEstTimer, StartsDisabledWithASecondAndVersionOnePointZero)
{
    TmsEstTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    timer.SetVersion("9.9");
    // SetVersion has no effect here: the version stays 1.0.
    EXPECT_EQ(timer.Version(), "1.0");
}

TEST(TmsEstTimer, TicksFromTheEventLoopWhileEnabled)
{
    TmsEstTimer timer;
    // A 10 ms interval, so two ticks arrive well inside the 5 s limit.
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnDisplayEstTime = [&](TmsEstTimer&, double) { ++ticks; };
    timer.SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // Spins the event loop until two ticks arrive or 5 s pass, so a timer that never fires fails
    // the test instead of hanging it.
    while (ticks < 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(ticks, 2);

    timer.SetEnabled(false);
    const int before = ticks;
    clock.restart();
    // Runs the loop for 50 ms, five intervals, to show that no tick arrives once the timer is
    // disabled.
    while (clock.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(ticks, before);
}

}  // namespace

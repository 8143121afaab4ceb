// The event loop while the window sends the queue: "Send all" of the queue in the data root
// (BRISKO_HOME) with the active set, the waits pumping the event loop as in the program, and
// a 5 ms timer whose largest gap between two ticks is the longest time the window could not
// react. Prints that gap, the wall time and the number of messages that went.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QTimer>

#include "mime/msPump.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "send/PlainSendForm.h"
#include "send/SendQueue.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"
#include "session/FakeMainWindow.h"

namespace {

class TSilentSounds : public TSoundPlayer {
public:
    void PlayWave(int) override {}
    void PlayStandard(int) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    SetPumpHook([] { QCoreApplication::processEvents(); });
    TAppState state;
    TFakeMainWindow window;
    window.View = vmSend;
    TScriptedDialogs dialogs;
    TMailModule mail(state, window, dialogs);
    TResources resources(state, window, dialogs, mail, std::make_unique<TFakeDialUp>(),
                         std::make_unique<TSilentSounds>());
    mail.AttachResources(&resources);
    TMailStore store(state, window);
    TPlainSendForm form(state, mail.MessageMail, dialogs);
    TSendQueue queue(state, mail, store, window, dialogs, form);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(5);

    queue.ReloadQueue();
    const std::size_t queued = queue.Rows().size();
    const Clock::time_point start = Clock::now();
    last = start;
    int result = 0;
    try {
        queue.SendAll();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_queue_loop: %s\n", error.what());
        result = 1;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double gap = std::chrono::duration<double, std::milli>(longest).count();
    std::printf("   %zu of %zu messages sent in %.3f s; longest event-loop block %.1f ms\n",
                queued - queue.Rows().size(), queued, wall, gap);
    mail.AttachResources(nullptr);
    SetPumpHook(nullptr);
    return result;
}

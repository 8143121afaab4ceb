// A signal handler may only do async-signal-safe work, so it writes one byte into a pipe and
// the event loop, woken by the pipe, ends the program. No question is asked: a termination
// signal is not a user at the window who could answer.
#include "app/QuitOnSignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

const int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
int wakePipe[2] = {-1, -1};

void SignalArrived(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TQuitOnSignal::TQuitOnSignal(QObject* parent) : QObject(parent)
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("brisko: termination signals end the program without saving: %s", std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        requested_ = true;
        // exit, not quit: quit would send the windows their close request with its questions.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = SignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : QuitSignals)
        ::sigaction(number, &action, nullptr);
}

TQuitOnSignal::~TQuitOnSignal()
{
    if (!notifier_)
        return;
    for (int number : QuitSignals)
        std::signal(number, SIG_DFL);
    notifier_.reset();
    for (int& end : wakePipe) {
        ::close(end);
        end = -1;
    }
}

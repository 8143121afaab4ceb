// Ends the program when the desktop session or the user sends SIGTERM, SIGINT or SIGHUP: the
// event loops end as after a closed window, so the session log is saved, the hand-over files
// are removed and the single-instance socket is closed, instead of the process dying mid-way.
#pragma once

#include <memory>

#include <QObject>

class QSocketNotifier;

class TQuitOnSignal : public QObject {
public:
    // Installs the handlers; a program that cannot make the wake-up pipe keeps the default
    // handling and says so on standard error.
    explicit TQuitOnSignal(QObject* parent = nullptr);
    // Puts the default handling back.
    ~TQuitOnSignal() override;
    // Whether a signal came; one that came before the main loop ran must keep it from starting.
    bool Requested() const { return requested_; }
    TQuitOnSignal(const TQuitOnSignal&) = delete;
    TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    bool requested_ = false;
};

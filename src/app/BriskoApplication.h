// The application object of the desktop program: errors that escape an event handler end up
// in the status bar instead of ending the program.
#pragma once

#include <functional>
#include <string>

#include <QApplication>

// Runs `deliver`; an error it lets through goes to `onException` (to stderr without one) and
// the result is then false.
bool DeliverReportingErrors(const std::function<bool()>& deliver,
                            const std::function<void(const std::string& message)>& onException);

class TBriskoApplication : public QApplication {
public:
    TBriskoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // Receives the text of every error an event handler let through.
    std::function<void(const std::string& message)> OnException;

    bool notify(QObject* receiver, QEvent* event) override;
};

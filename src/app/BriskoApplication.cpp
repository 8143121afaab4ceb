/*
 * Sends every event delivery through DeliverReportingErrors, so an Exception or std::exception
 * escaping a handler becomes a message for OnException (or stderr) and a false notify result
 * instead of propagating out of notify.
 */
#include "app/BriskoApplication.h"

#include <cstdio>

#include "mime/msExceptions.h"

bool DeliverReportingErrors(const std::function<bool()>& deliver,
                            const std::function<void(const std::string& message)>& onException)
{
    std::string message;
    try {
        return deliver();
    } catch (const Exception& error) {
        message = error.Message();
    } catch (const std::exception& error) {
        message = error.what();
    }
    if (onException)
        onException(message);
    else
        std::fprintf(stderr, "brisko: %s\n", message.c_str());
    return false;
}

bool TBriskoApplication::notify(QObject* receiver, QEvent* event)
{
    return DeliverReportingErrors([&] { return QApplication::notify(receiver, event); }, OnException);
}

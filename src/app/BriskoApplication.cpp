#include "app/BriskoApplication.h"

#include <cstdio>

#include "mime/msExceptions.h"

bool TBriskoApplication::notify(QObject* receiver, QEvent* event)
{
    std::string message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& error) {
        message = error.Message();
    } catch (const std::exception& error) {
        message = error.what();
    }
    if (OnException)
        OnException(message);
    else
        std::fprintf(stderr, "brisko: %s\n", message.c_str());
    return false;
}

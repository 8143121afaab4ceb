#include "session/Dialogs.h"

#include "mime/msExceptions.h"

std::string ErrorText(const Exception& error)
{
    if (!error.Message().empty())
        return error.Message();
    // A server that closes the connection leaves an empty line where its reply should be.
    if (dynamic_cast<const EmsServerError*>(&error))
        return "The server sent no reply: the connection was closed";
    return error.ClassName();
}

bool RunShowingError(TDialogs& dialogs, const std::function<void()>& command)
{
    try {
        command();
    } catch (const Exception& error) {
        dialogs.MessageDlg(ErrorText(error), mtError, mbOK);
        return false;
    }
    return true;
}

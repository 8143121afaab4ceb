#include "session/Dialogs.h"

#include "mime/msExceptions.h"

bool RunShowingError(TDialogs& dialogs, const std::function<void()>& command)
{
    try {
        command();
    } catch (const Exception& error) {
        dialogs.MessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

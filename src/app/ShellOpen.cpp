/*
 * Opens a path through the desktop. When the result is 32 or less, it beeps and warns twice: first
 * in English, then in German, and the German warning contains the English text.
 */
#include "app/ShellOpen.h"

#include "platform/Shell.h"

std::string ShellOpenErrorText(int result)
{
    return "Excecuting error: " + std::to_string(result) + "\n\r" + ShellErrorText(result);
}

int ShellOpen(TDialogs& dialogs, const std::string& path, const std::string& parameters, const std::string& folder)
{
    const int result = ShellExecuteOpen(path, parameters, folder);
    if (result > 32)
        return result;
    const std::string text = ShellOpenErrorText(result);
    dialogs.Beep();
    dialogs.MessageDlg(text, mtWarning, mbOK, 0, "Warning");
    dialogs.Beep();
    dialogs.MessageDlg("Ausführungsfehler: " + std::to_string(result) + "\n\r" + text, mtWarning, mbOK, 0, "Warnung");
    return result;
}

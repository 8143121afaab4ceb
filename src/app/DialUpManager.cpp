/*
 * Starts the dial-up manager program kept in the shared folder. When it is absent, shows a message
 * explaining where it belongs and opens the information page if the user picks OK.
 */
#include "app/DialUpManager.h"

#include <filesystem>

#include "app/ShellOpen.h"

std::string DialUpManagerMissingText(const std::string& sharedFolder)
{
    return "Program \"Tarnwel Konnex\" not found at folder\r\"" + sharedFolder + "\" found\r" +
           "If you have installed Konnex at an other place, then you\r" +
           "should move (reinstall) Konnex to the folder mentioned.\r" + "If you do not have Konnex available, use\r" +
           "button \"OK\" for information and download";
}

void StartDialUpManager(TDialogs& dialogs, const std::string& sharedFolder)
{
    // The file name is appended directly, so sharedFolder must end with a path separator.
    const std::string program = sharedFolder + "Konnex.EXE";
    std::error_code error;
    if (std::filesystem::is_regular_file(program, error)) {
        ShellOpen(dialogs, program);
        return;
    }
    if (dialogs.MessageDlg(DialUpManagerMissingText(sharedFolder), mtInformation, mbOK | mbAbort | mbHelp,
                           DialUpManagerHelpContext) == mrOk)
        ShellOpen(dialogs, DialUpManagerPage);
}

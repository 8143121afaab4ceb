// Opening a file, link or program through the desktop, with the two warnings the program
// shows when that fails.
#pragma once

#include <string>

#include "session/Dialogs.h"

// The first warning's text for a failed result: "Excecuting error: " + number + reason.
std::string ShellOpenErrorText(int result);

// Hands `path` to the desktop (see ShellExecuteOpen). A result of 32 or less is a failure:
// a beep and the English warning, then a beep and the German one. Returns the result.
int ShellOpen(TDialogs& dialogs, const std::string& path, const std::string& parameters = {},
              const std::string& folder = {});

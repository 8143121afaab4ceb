// Starting the dial-up manager that keeps the dial-up entries, from the set editor.
#pragma once

#include <string>

#include "session/Dialogs.h"

inline constexpr int DialUpManagerHelpContext = 103;
// The page opened when the dial-up manager is missing and the user asks for information.
inline const std::string DialUpManagerPage = "https://networkmanager.dev/";

// The text shown when the dial-up manager is not in `sharedFolder`.
std::string DialUpManagerMissingText(const std::string& sharedFolder);

// Starts the dial-up manager of the shared data folder; when it is missing, explains where it
// belongs and, on OK, opens the page that describes it.
void StartDialUpManager(TDialogs& dialogs, const std::string& sharedFolder);

/*
 * Fills the program-wide state from the command line and from the registry's safety lists.
 */
#include "session/AppState.h"

#include <algorithm>
#include <cctype>

#include "platform/RegistrySettings.h"

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

void EvaluateCommandLine(TAppState& state, int argc, const char* const argv[])
{
    state.OpenMode = omNone;
    // Param1 and Param2 are set for any argument count, and are empty where an argument is
    // missing.
    state.Param1 = argc >= 1 ? argv[0] : "";
    state.Param2 = argc >= 2 ? argv[1] : "";
    if (argc == 1) {
        state.CurrentMailFile = argv[0];
        // A mailto: link from the desktop starts a new message; the outgoing view reads it.
        state.OpenMode = Upper(std::string(argv[0]).substr(0, 7)) == "MAILTO:" ? omNewToAddress : omShowFile;
    } else if (argc == 2) {
        const std::string second = Upper(argv[1]);
        // The second argument matches in any case; any other word, and three or more arguments,
        // leave the open mode at omNone.
        if (second == "SEND") {
            state.OpenMode = omLoadToSend;
            state.CurrentMailFile = argv[0];
        } else if (second == "TRANSLIST") {
            state.OpenMode = omTransList;
        }
    }
}

void LoadSafetyLists(TAppState& state)
{
    ReadRegistryList(BriskoRegistryKey, "LockExt", false, state.LockExt);
    ReadRegistryList(BriskoRegistryKey, "BlockURL", false, state.BlockURL);
}

// Program-wide values that the main window sets up and the views hand to each other: the
// command line, the open mode that tells the next view what to do, and the window's flags.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/ConnectionSets.h"
#include "platform/ProgramSettings.h"
#include "session/SessionLog.h"
#include "session/TextTypes.h"

// What the next view to be shown has to do.
enum TOpenMode {
    omNone = 0,
    omShowFile = 1,      // show CurrentMailFile in the display view
    omLoadToSend = 2,    // load CurrentMailFile into the outgoing form
    omTransList = 3,     // the receive view shows the files of TransList.DAT
    omNewToAddress = 4,  // a new outgoing message to the address or mailto: link in CurrentMailFile
    omHandOverText = 5,  // hand the text between the outgoing form and the editor
    omGetList = 7,       // the receive view runs "Get eMail list"
};

struct TAppState {
    std::string Param1;
    std::string Param2;
    int OpenMode = omNone;
    bool FirstShow = true;
    bool ReplyFlag = false;
    bool MessageSent = false;
    // The message file being shown or handled.
    std::string CurrentMailFile;
    // Sorted, duplicates ignored.
    std::set<std::string> WorkList;
    TSessionLog SessionLog;
    // The text type of the outgoing text and the editor, and the converter's availability.
    TTextState Texts;
    // Attachment extensions that send a message to the quarantine (".EXE") and blocked
    // sender addresses, as the registry lists of the same names hold them.
    std::vector<std::string> LockExt;
    std::vector<std::string> BlockURL;
    // The settings: the program's, the two values their components keep, and the active
    // connection set with the largest size collected without asking.
    TProgRec Prog;
    TProgComponents Components;
    TClientRec Client;
    int MailMaxSize = DefaultMailMaxSize;
};

// Evaluates the command line (the program's arguments without its own name) into Param1,
// Param2, OpenMode and CurrentMailFile; a single "mailto:" link gives open mode 4. The first
// two arguments are kept whatever their number, because the connection controller looks for
// "KONNEX" in the first.
void EvaluateCommandLine(TAppState& state, int argc, const char* const argv[]);

// Reads LockExt and BlockURL from the registry lists of the same names.
void LoadSafetyLists(TAppState& state);

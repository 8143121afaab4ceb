// The main window's decisions that need no widgets: the set selection listing, the close
// request, the files handled at the first showing and the text of a hint in the status bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/Dialogs.h"

// Caption of the text window.
inline const std::string TextWindowCaption = "Textanzeige";

// One row of the set selection window.
struct TSetRow {
    std::string Name;      // file name without its last four characters
    std::string Descript;  // IniDescript, "Without designtion" when the file has none
};

struct TSetListing {
    std::vector<TSetRow> Rows;
    int Selected = -1;  // the first row named exactly `activeName`, -1 when none is
};

// Every "*.set" file of `folder` (the extension in any case), sorted by name.
TSetListing ListConnectionSets(const std::string& folder, const std::string& activeName);

// The file of the set `name` in `folder`: name + ".Set", the extension in any case; empty
// when there is none.
std::string FindSetFile(const std::string& folder, const std::string& name);

// The caption after a set was chosen in the set selection window: "Tarnwel Brisko - " and
// the designation, at most 83 characters.
std::string SelectedSetCaption(const std::string& iniDescript);

// What the close request needs to know of the rest of the program.
struct TCloseRequest {
    int OutgoingTextLines = 0;               // lines of the outgoing form's text
    std::size_t OutgoingQueued = 0;          // messages waiting in the outgoing list
    // "&Store eMail at outgoing postoffice"; whether the form was stored (a refused form
    // keeps the program open, so the text is not lost).
    std::function<bool()> StoreOutgoing;
    std::function<void(int)> SwitchView;
    std::function<bool()> CloseConnectionOnExit;  // the connection controller's decision
};

// Asks about unsaved outgoing text and waiting mail, then lets the connection controller
// decide; true when the program may close.
bool CloseQuery(TDialogs& dialogs, const TCloseRequest& request);

// At the first showing: the first-start text is shown once (and renamed so that
// "&Commisioning" shows it again later); otherwise the dictionaries that came with the
// program move to the shared data folder. Failures to move are no error.
void FirstShowFiles(TDialogs& dialogs, const std::string& dataRoot, const std::string& sharedFolder);

// The message after reorganising the table file `fileName` that held `count` records: the
// engine's `result` is negative when the file could not be opened.
std::string ReorganizeMessage(const std::string& fileName, int count, int result, int kept, int lost);

// The text of a file for the text window; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

// The status bar form of a hint: its long part (after "|"), the first line feed replaced by a
// blank and the first carriage return removed.
std::string HintStatusText(const std::string& hint);
// The short part of a hint (before "|"), for the tool tip.
std::string HintToolTip(const std::string& hint);

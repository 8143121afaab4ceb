// What the search dialog does apart from its controls: the kept search string, the result
// file "SearchRes.$$$", the empty-string question, opening one hit and handing the selected
// hits to the receive list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MainWindowPort.h"

// The file of the last result list in the data root.
std::string SearchResultPath();

class TEMLSearchRules {
public:
    TEMLSearchRules(TAppState& state, TMainWindowPort& window, TDialogs& dialogs);

    // The search string of the last search, kept for the run.
    std::string KeptText;
    // Shows exactly these message files as local rows of the receive list, without listing
    // the Postoffice.
    std::function<void(const std::vector<std::string>& files)> ShowLocalFiles;

    // The rows of the result file; none when there is none.
    std::vector<std::string> LoadResults() const;
    // Replaces the result file by the rows; raises EFCreateError.
    void SaveResults(const std::vector<std::string>& rows) const;
    void DeleteResults() const;
    // Whether a search may begin: an empty string asks first. Keeps the string on yes.
    bool BeginSearch(const std::string& text);
    // Double click on `row`: whether the dialog closes. A failure empties CurrentMailFile
    // and is raised; the dialog then closes too.
    bool OpenRow(const std::vector<std::string>& rows, const std::string& row);
    // "Transfer": the selected rows, in list order, to the receive list; the dialog closes.
    void Transfer(const std::vector<std::string>& rows, const std::vector<std::string>& selected);

private:
    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
};

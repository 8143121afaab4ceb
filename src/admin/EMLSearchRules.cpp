/*
 * Keeps the search dialog's result list as a file of CR LF ended rows in the data root, and acts
 * on those rows. BeginSearch asks about an empty string, deletes the old result file and keeps the
 * string. OpenRow and Transfer each save the current rows first, so the list can be loaded again
 * once the dialog closes. They then turn rows into message paths with SearchRowPath against the
 * data root.
 */
#include "admin/EMLSearchRules.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "admin/EMLSearchEngine.h"
#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

std::string SearchResultPath()
{
    return DataRootFile("SearchRes.$$$");
}

TEMLSearchRules::TEMLSearchRules(TAppState& state, TMainWindowPort& window, TDialogs& dialogs)
    : state_(state), window_(window), dialogs_(dialogs)
{
}

std::vector<std::string> TEMLSearchRules::LoadResults() const
{
    std::ifstream file(SearchResultPath(), std::ios::binary);
    // A missing or unreadable file gives an empty list, not an error.
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<std::string> rows;
    // Empty lines are dropped, so the CR LF that SaveResults writes after the last row adds no
    // empty row.
    for (std::string& line : SplitLines(text.str()))
        if (!line.empty())
            rows.push_back(std::move(line));
    return rows;
}

void TEMLSearchRules::SaveResults(const std::vector<std::string>& rows) const
{
    std::string text;
    for (const std::string& row : rows)
        text += row + "\r\n";
    // An empty row list writes an empty file; it does not remove the file.
    ReplaceFileAtomically(SearchResultPath(), text);
}

void TEMLSearchRules::DeleteResults() const
{
    std::error_code error;
    // With the error_code overload nothing is thrown here, and a file that is not there is no
    // error, so only a failed removal raises.
    fs::remove(SearchResultPath(), error);
    if (error)
        throw EFCreateError("Cannot delete " + SearchResultPath() + ": " + error.message());
}

bool TEMLSearchRules::BeginSearch(const std::string& text)
{
    // Only an empty string asks. A "no" returns before DeleteResults, so the old results stay.
    if (text.empty()
        && dialogs_.MessageDlg("When search string is empty, all available eMail will be listed!\rContinue searching?",
                               mtConfirmation, mbYesNo)
               != mrYes)
        return false;
    // If this raises, KeptText keeps the previous string.
    DeleteResults();
    KeptText = text;
    return true;
}

bool TEMLSearchRules::OpenRow(const std::vector<std::string>& rows, const std::string& row)
{
    try {
        SaveResults(rows);
        state_.CurrentMailFile = SearchRowPath(row, DataRoot());
        std::error_code error;
        // CurrentMailFile stays set to the resolved path even when false is returned here.
        if (state_.CurrentMailFile.empty() || !fs::is_regular_file(state_.CurrentMailFile, error))
            return false;
        // Only a case-insensitive ".eml" extension switches to the show view; any other regular
        // file still closes the dialog.
        if (EqualsNoCase(fs::path(state_.CurrentMailFile).extension().string(), ".eml"))
            window_.SwitchView(vmShow);
    } catch (...) {
        // A failure leaves no current file behind before it is passed on.
        state_.CurrentMailFile.clear();
        throw;
    }
    return true;
}

void TEMLSearchRules::Transfer(const std::vector<std::string>& rows, const std::vector<std::string>& selected)
{
    SaveResults(rows);
    std::vector<std::string> files;
    for (const std::string& row : selected) {
        std::string path = SearchRowPath(row, DataRoot());
        // Rows that resolve to no path are skipped, and the label counts only the resolved ones.
        if (!path.empty())
            files.push_back(std::move(path));
    }
    if (!files.empty()) {
        if (ShowLocalFiles)
            ShowLocalFiles(files);
        window_.SetMsgLabel(std::to_string(files.size()) + " local eMail loaded");
    }
    // The open mode and the receive view are set even when no row resolved.
    state_.OpenMode = omShowFile;
    window_.SwitchView(vmReceive);
}

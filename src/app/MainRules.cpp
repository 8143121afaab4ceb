/*
 * Makes the main window's decisions without touching widgets: it lists and finds connection set
 * files, builds captions and messages, asks the close questions and moves files at the first
 * showing. Listing and lookup share one directory scan, which keeps regular files by their
 * lower-cased extension and sorts them, so both see the same files in the same order. File system
 * calls use the error-code forms, so a failure ends a scan or skips a step instead of throwing.
 * The user is asked only through the TDialogs passed in. The rest of the program is reached only
 * through the callbacks of TCloseRequest.
 */
#include "app/MainRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/IniFile.h"
#include "session/MainWindowPort.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text)
{
    // Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool HasExtension(const fs::path& path, const std::string& extension)
{
    // Only the last extension counts: "a.SET" matches ".set", but "a.set.bak" does not.
    return Lower(path.extension().string()) == extension;
}

// Regular files of `folder` whose extension is `extension` (lower case, with the dot), sorted.
std::vector<fs::path> FilesWithExtension(const std::string& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    std::error_code error;
    // An error opening the folder or moving to the next entry ends the scan with the files found
    // so far. A missing folder gives an empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // An entry whose type cannot be read is skipped. Its own error code keeps that failure
        // from ending the scan.
        if (it->is_regular_file(typeError) && HasExtension(it->path(), extension))
            files.push_back(it->path());
    }
    // The full paths are compared, which within one folder orders the files by name.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TSetListing ListConnectionSets(const std::string& folder, const std::string& activeName)
{
    TSetListing listing;
    for (const fs::path& file : FilesWithExtension(folder, ".set")) {
        std::string name = file.filename().string();
        // Drops the four characters of ".set" in whatever case, so "Home.SET" is listed as "Home".
        name.resize(name.size() - 4);
        IniFile ini(file.string());
        listing.Rows.push_back({name, ini.ReadString("ProgSet", "IniDescript", "Without designtion")});
        if (listing.Selected < 0 && name == activeName)
            listing.Selected = static_cast<int>(listing.Rows.size()) - 1;
    }
    return listing;
}

std::string FindSetFile(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    for (const fs::path& file : FilesWithExtension(folder, ".set")) {
        const std::string fileName = file.filename().string();
        // The name part must match exactly, case included, while the extension may be in any case.
        // "Home" finds "Home.SET", but "home" does not find "Home.set".
        if (fileName.substr(0, fileName.size() - 4) == name)
            return file.string();
    }
    return {};
}

std::string SelectedSetCaption(const std::string& iniDescript)
{
    // "Office" gives "Tarnwel Brisko - Office". The 17-character prefix leaves 66 characters for
    // the designation, and anything longer is cut off.
    return ("Tarnwel Brisko - " + iniDescript).substr(0, 83);
}

bool CloseQuery(TDialogs& dialogs, const TCloseRequest& request)
{
    // A count of 0 or 1 lines asks nothing; only two or more lines ask. Cancel keeps the program
    // open.
    if (request.OutgoingTextLines > 1) {
        const int answer = dialogs.MessageDlg("Outgoing eMail form is not empty!\rSave content before terminating?",
                                              mtConfirmation, mbYesNoCancel);
        if (answer == mrCancel)
            return false;
        if (answer == mrYes) {
            if (request.StoreOutgoing && !request.StoreOutgoing())
                return false;
            dialogs.ShowMessage("Content of outgoing eMail saved at Postoffice!\n\rReload eMail from Postoffice/outgoing.");
        }
    }
    // With 3 messages waiting, the question reads "3 eMail waiting ...". Yes shows the output view
    // and keeps the program open so they can be sent. No goes on closing.
    if (request.OutgoingQueued > 0) {
        const int answer = dialogs.MessageDlg(std::to_string(request.OutgoingQueued) +
                                                  " eMail waiting for sending at Postoffice.\rSend before terminating?",
                                              mtConfirmation, mbYesNo);
        if (answer == mrYes) {
            if (request.SwitchView)
                request.SwitchView(vmSend);
            return false;
        }
    }
    // The connection controller decides only after both questions have let the close pass. With no
    // callback, the program may close.
    return request.CloseConnectionOnExit ? request.CloseConnectionOnExit() : true;
}

std::string ReorganizeMessage(const std::string& fileName, int count, int result, int kept, int lost)
{
    std::string name = fileName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A negative result reports the file as not opened and ignores the counts. Otherwise kept 8,
    // count 10 and lost 2 give "8 Data set of 10 are reprocessed".
    if (result < 0)
        return "File " + name + " could not been opened!";
    return "File " + name + " reorganized\n\r" + std::to_string(kept) + " Data set of " + std::to_string(count) +
           " are reprocessed,\n\r" + std::to_string(lost) + " Data sets are damaged and therwith lost";
}

std::string ReadTextFile(const std::string& path)
{
    // The file is read in binary mode, so the text reaches the window byte for byte, line ends
    // included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void FirstShowFiles(TDialogs& dialogs, const std::string& dataRoot, const std::string& sharedFolder)
{
    // dataRoot is joined by plain concatenation, so it must end with a separator.
    const fs::path firstStart = dataRoot + "Start_Up.RTF";
    std::error_code error;
    // The first-start text comes first: while it exists, the dictionaries stay where they are
    // until a later showing.
    if (fs::is_regular_file(firstStart, error)) {
        dialogs.ShowText(TextWindowCaption, ReadTextFile(firstStart.string()));
        const fs::path shown = dataRoot + "StartUp.RTF";
        // An older StartUp.RTF is removed so that the rename can take its place. Errors in either
        // step are ignored, and a failed rename shows the text again at the next first showing.
        fs::remove(shown, error);
        fs::rename(firstStart, shown, error);
        return;
    }
    for (const fs::path& dictionary : FilesWithExtension(dataRoot, ".dic")) {
        const fs::path target = fs::path(sharedFolder) / dictionary.filename();
        // A dictionary already in the shared folder may hold the user's own words: keep it.
        if (fs::exists(target, error))
            continue;
        fs::rename(dictionary, target, error);
        if (error) {
            // Another file system: copy, and never leave half a dictionary behind.
            fs::copy_file(dictionary, target, error);
            // The original is removed only after a complete copy. Any failure leaves the
            // dictionary in dataRoot for a later showing.
            if (error)
                fs::remove(target, error);
            else
                fs::remove(dictionary, error);
        }
    }
}

std::string HintStatusText(const std::string& hint)
{
    const std::size_t bar = hint.find('|');
    // Without '|', the whole hint is the status text. "Open connection|Open RAS entry" gives "Open
    // RAS entry".
    std::string text = bar == std::string::npos ? hint : hint.substr(bar + 1);
    // Only the first line feed and the first carriage return change: "a\n\rb" becomes "a b", and a
    // second line break stays.
    if (const std::size_t lf = text.find('\n'); lf != std::string::npos)
        text[lf] = ' ';
    if (const std::size_t cr = text.find('\r'); cr != std::string::npos)
        text.erase(cr, 1);
    return text;
}

std::string HintToolTip(const std::string& hint)
{
    // Without '|', find gives npos and substr returns the whole hint.
    return hint.substr(0, hint.find('|'));
}

// The local side of the receive view: message files shown as rows, the open modes that
// decide what the view shows when it appears, and opening, deleting and moving the files.
#include "postoffice/ReceiveWorkflow.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "platform/Folders.h"
#include "postoffice/HeaderScan.h"
#include "postoffice/MailFileOps.h"
#include "postoffice/TransList.h"

namespace fs = std::filesystem;

namespace {

// Enough work units for the pump to look at the clock after every file.
constexpr std::size_t kPumpUnitsPerFile = 16384;

bool IsEmlFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && UpperAZ(fs::path(path).extension().string()) == ".EML";
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// Clears the first-show flag whichever way the open mode's work ends.
class TFirstShowDone {
public:
    explicit TFirstShowDone(TAppState& state) : state_(state) {}
    ~TFirstShowDone() { state_.FirstShow = false; }
    TFirstShowDone(const TFirstShowDone&) = delete;
    TFirstShowDone& operator=(const TFirstShowDone&) = delete;

private:
    TAppState& state_;
};

}  // namespace

void TReceiveWorkflow::ShowMailFiles(bool relist, const std::vector<std::string>& files)
{
    // `files` may be the incoming list itself, which relisting refills. Relisting comes
    // first, so a list that was never filled still shows what the Postoffice holds.
    std::vector<std::string> paths = files;
    if (relist) {
        store_.ListPostoffice();
        paths = store_.IncomingList;
    }
    if (paths.empty())
        return;
    StatePictures = false;
    ReportStyle();
    Rows.clear();
    window_.SetBusyCursor(true);
    TmsMessage scratch;
    for (const std::string& path : paths) {
        try {
            scratch.Clear();
            AddMailFileRow(path, scratch);
        } catch (const std::exception& error) {
            // One bad file must not hide the others; the log says which one failed.
            state_.SessionLog.Add(path + ": " + error.what());
        }
        // The listing text of a large file is read without the decoder's pumping.
        PumpWork(kPumpUnitsPerFile);
    }
    window_.SetBusyCursor(false);
    Changed();
}

bool TReceiveWorkflow::AddMailFileRow(const std::string& path, TmsMessage& message)
{
    if (!IsEmlFile(path))
        return false;
    std::error_code sizeError;
    const auto size = static_cast<long long>(fs::file_size(path, sizeError));
    window_.SetStatusPanel(spMessage, "Load: " + fs::path(path).filename().string() + ", " + std::to_string(size) + "bytes");
    try {
        // The row shows no body and no attachment data: the reader skips their lines.
        message.Clear();
        message.LoadFromBytes(ReadListingText(path));
    } catch (const Exception&) {
        return false;
    }
    Rows.push_back({});
    try {
        Rows.back() = LocalRow(message, path, SizeText(size), state_.LockExt);
    } catch (const std::exception&) {
        Rows.back().Subject = "Reading error at: ";
        Rows.back().Sender = path;
        Rows.back().FileName = path;
    }
    return true;
}

void TReceiveWorkflow::ClearList()
{
    Rows.clear();
    SetServerListWaiting(false);
}

void TReceiveWorkflow::ReloadPostoffice()
{
    store_.ListPostoffice();
    if (store_.IncomingList.empty()) {
        Rows.clear();
        Changed();
        return;
    }
    window_.SetMsgLabel(std::to_string(store_.IncomingList.size()) + " eMail in Postoffice");
    ShowMailFiles(false, store_.IncomingList);
}

void TReceiveWorkflow::PerformOpenMode(bool visible)
{
    TFirstShowDone done(state_);
    switch (state_.OpenMode) {
    case omTransList: {
        const std::string path = TransListPath();
        std::vector<std::string> lines;
        try {
            lines = ReadTransList(path);
        } catch (...) {
            std::error_code ignored;
            fs::remove(path, ignored);
            throw;
        }
        std::error_code removeError;
        fs::remove(path, removeError);
        if (!lines.empty()) {
            window_.SetMsgLabel(std::to_string(lines.size()) + " new eMail at Postoffice");
            // Another program wrote the list: only existing message files are shown.
            ShowMailFiles(false, ValidTransListFiles(lines));
        }
        break;
    }
    case omGetList:
        state_.OpenMode = omNone;
        GetList();
        break;
    case omNone: {
        store_.ListPostoffice();
        const std::size_t files = store_.IncomingList.size();
        if (!visible || files == Rows.size())
            break;
        if (files == 0) {
            Rows.clear();
            Changed();
        } else if (!state_.FirstShow
                   || dialogs_.MessageDlg("Open eMail at Postoffice?", mtConfirmation, mbYesNo) == mrYes) {
            window_.SetMsgLabel(std::to_string(files) + " eMail in Postoffice");
            ShowMailFiles(false, store_.IncomingList);
        }
        break;
    }
    default:
        break;
    }
}

void TReceiveWorkflow::LoadLocal()
{
    const auto chosen = dialogs_.OpenFileName("Select eMail", MailFolder(), "eMail files (*.eml);;All files (*)");
    if (!chosen)
        return;
    ShowMailFiles(false, {*chosen});
    window_.SetMsgLabel(std::to_string(Rows.size()) + " local eMail loaded");
}

std::vector<std::string> TReceiveWorkflow::RowFiles(const std::vector<int>& rows) const
{
    std::vector<std::string> files;
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < Rows.size())
            files.push_back(Rows[row].FileName);
    return files;
}

void TReceiveWorkflow::OpenRow(int row)
{
    const std::vector<std::string> files = RowFiles({row});
    if (files.empty() || files.front().empty())
        return;
    state_.CurrentMailFile = files.front();
    if (FileExists(state_.CurrentMailFile))
        window_.SwitchView(vmShow);
}

void TReceiveWorkflow::ShowHeader()
{
    std::string text;
    for (const std::string& line : mail_.MessageMail.Headers())
        text += line + "\n";
    text += "........................................\n";
    text += "eMail file: " + state_.CurrentMailFile;
    dialogs_.ShowText("eMail Header", text);
}

void TReceiveWorkflow::RemoveRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && static_cast<std::size_t>(*it) < Rows.size())
            Rows.erase(Rows.begin() + *it);
    Changed();
}

void TReceiveWorkflow::DeleteRows(std::vector<int> rows)
{
    std::vector<int> existing;
    std::vector<std::string> paths;
    for (int row : rows) {
        const std::vector<std::string> files = RowFiles({row});
        if (!files.empty() && FileExists(files.front())) {
            existing.push_back(row);
            paths.push_back(files.front());
        }
    }
    if (!paths.empty()) {
        std::string error;
        std::vector<std::string> trashed;
        const bool all = TrashMailFiles(paths, &error, &trashed);
        // Rows of files that did go leave the list even when a later file stayed.
        std::vector<int> gone;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (std::find(trashed.begin(), trashed.end(), paths[i]) != trashed.end())
                gone.push_back(existing[i]);
        RemoveRows(gone);
        if (!all)
            dialogs_.MessageDlg(error, mtError, mbOK);
    }
    store_.ListPostoffice();
}

void TReceiveWorkflow::MoveRows(std::vector<int> rows)
{
    if (Rows.empty() || rows.empty())
        return;
    const auto chosen = dialogs_.BrowseFolder("Move eMail", store_.LastMoveFolder());
    if (!chosen)
        return;
    std::string folder = *chosen;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    store_.SetLastMoveFolder(folder);
    const std::vector<std::string> paths = RowFiles(rows);
    for (const std::string& path : paths)
        if (!FileExists(path))
            return;
    std::string error;
    if (!TransferMailFiles(paths, folder, true, &error)) {
        dialogs_.MessageDlg(error, mtError, mbOK);
        return;
    }
    RemoveRows(rows);
    store_.ListPostoffice();
}

// The local side of the receive view: message files shown as rows, the open modes that
// decide what the view shows when it appears, and opening, deleting and moving the files.
#include "postoffice/ReceiveWorkflow.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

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

// What a row needs of a message file, read before the row is made.
struct TListedFile {
    bool messageFile = false;
    long long size = 0;
    std::string text;
    // What reading the file raised instead of a text.
    std::exception_ptr failure;
};

// Never raises: what reading raised travels with the file to the window's thread.
TListedFile ListFile(const std::string& path, TListingReader& reader)
{
    TListedFile file;
    try {
        // One look at the file gives its kind and its size.
        struct stat info {};
        file.messageFile = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                           && UpperAZ(fs::path(path).extension().string()) == ".EML";
        if (!file.messageFile)
            return file;
        file.size = static_cast<long long>(info.st_size);
        // The row shows no body and no attachment data: the reader skips their lines.
        file.text = reader.Read(path);
    } catch (...) {
        file.failure = std::current_exception();
    }
    return file;
}

// Reads the listed files ahead of the rows on threads of their own, so that the window's
// thread only parses them. Reading never runs the pump hook; parsing, which may run it, stays
// on the window's thread.
class TListingPrefetch {
public:
    explicit TListingPrefetch(const std::vector<std::string>& paths) : paths_(paths), slots_(kAhead)
    {
        try {
            for (int i = 0; i < kThreads; ++i)
                threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Without threads the window's thread reads the files itself.
        }
    }

    ~TListingPrefetch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    TListingPrefetch(const TListingPrefetch&) = delete;
    TListingPrefetch& operator=(const TListingPrefetch&) = delete;

    // The next file of the list, waited for with the events running.
    TListedFile Next()
    {
        if (threads_.empty())
            return ListFile(paths_[taken_++], ownReader_);
        std::unique_lock<std::mutex> lock(mutex_);
        TSlot& slot = slots_[taken_ % kAhead];
        while (!ready_.wait_for(lock, kWait, [&slot] { return slot.filled; })) {
            lock.unlock();
            PumpWork(kPumpUnitsPerFile);
            lock.lock();
        }
        TListedFile file = std::move(slot.file);
        slot.filled = false;
        ++taken_;
        aheadBytes_ -= file.text.size();
        lock.unlock();
        room_.notify_all();
        return file;
    }

private:
    static constexpr int kThreads = 2;
    // Files read ahead at most: enough to keep the readers busy while a row is made. A message
    // returned whole may be large, so their texts are limited too.
    static constexpr std::size_t kAhead = 64;
    static constexpr std::size_t kAheadBytes = 64 << 20;
    static constexpr std::chrono::milliseconds kWait{10};

    struct TSlot {
        TListedFile file;
        bool filled = false;
    };

    void Run()
    {
        TListingReader reader;
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The file the window's thread waits for is always read: nothing is ahead of it.
                room_.wait(lock, [this] {
                    return stop_ || next_ >= paths_.size() || (next_ < taken_ + kAhead && aheadBytes_ < kAheadBytes);
                });
                if (stop_ || next_ >= paths_.size())
                    return;
                index = next_++;
            }
            TListedFile file = ListFile(paths_[index], reader);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                aheadBytes_ += file.text.size();
                slots_[index % kAhead] = {std::move(file), true};
            }
            ready_.notify_one();
        }
    }

    const std::vector<std::string>& paths_;
    std::vector<TSlot> slots_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    // File `i` goes to slot i % kAhead once the window's thread has taken file i - kAhead.
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    // The size of the texts read and not yet taken.
    std::size_t aheadBytes_ = 0;
    bool stop_ = false;
    TListingReader ownReader_;
    std::vector<std::thread> threads_;
};

// Adds the row of a listed file; false when it is no message file or the reader refused it.
// Raises what reading the file raised.
bool AddListedRow(TReceiveWorkflow& flow, TMainWindowPort& window, const std::string& path, TListedFile file,
                  TmsMessage& message)
{
    if (!file.messageFile && !file.failure)
        return false;
    if (file.messageFile)
        window.SetStatusPanel(spMessage, "Load: " + fs::path(path).filename().string() + ", "
                                             + std::to_string(file.size) + "bytes");
    // A file that cannot be read is the caller's to report.
    if (file.failure)
        std::rethrow_exception(file.failure);
    std::optional<TReceiveRow> row = flow.MailFileRow(path, file.size, std::move(file.text), message);
    if (!row)
        return false;
    flow.Rows.push_back(std::move(*row));
    return true;
}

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
    EndWaitingList();
    StatePictures = false;
    ReportStyle();
    Rows.clear();
    // The view must not show the old rows while the events of the filling run.
    Changed();
    window_.SetBusyCursor(true);
    TmsMessage scratch;
    TListingPrefetch prefetch(paths);
    for (const std::string& path : paths) {
        try {
            TListedFile file = prefetch.Next();
            scratch.Clear();
            AddListedRow(*this, window_, path, std::move(file), scratch);
        } catch (const std::exception& error) {
            // One file that cannot be read must not hide the others; the log says which.
            state_.SessionLog.Add(path + ": " + error.what());
        }
        // A file's listing text is parsed without the decoder's pumping.
        PumpWork(kPumpUnitsPerFile);
    }
    window_.SetBusyCursor(false);
    Changed();
}

std::optional<TReceiveRow> TReceiveWorkflow::MailFileRow(const std::string& path, long long size,
                                                         std::string listingText, TmsMessage& message) const
{
    try {
        message.Clear();
        message.LoadFromBytes(std::move(listingText));
    } catch (const Exception&) {
        return std::nullopt;
    }
    try {
        return LocalRow(message, path, SizeText(size), state_.LockExt);
    } catch (const std::exception&) {
        TReceiveRow row;
        row.Subject = "Reading error at: ";
        row.Sender = path;
        row.FileName = path;
        return row;
    }
}

bool TReceiveWorkflow::AddMailFileRow(const std::string& path, TmsMessage& message)
{
    TListingReader reader;
    try {
        return AddListedRow(*this, window_, path, ListFile(path, reader), message);
    } catch (const Exception&) {
        return false;
    }
}

void TReceiveWorkflow::EndWaitingList()
{
    // An emptied or replaced server list has nothing left to transfer: the session it kept
    // open ends, so the program is offline again and another set may be chosen. Nothing was
    // marked for deletion in it.
    if (serverListWaiting_ && !StepRunning() && mail_.POPClient.Connected()) {
        try {
            QuitSession();
        } catch (const Exception& error) {
            state_.SessionLog.Add(ErrorText(error));
            mail_.POPClient.Disconnect();
        }
        loggedIn_ = false;
    }
    serverListWaiting_ = false;
}

void TReceiveWorkflow::ClearList()
{
    EndWaitingList();
    Rows.clear();
    StatePictures = false;
    SetServerListWaiting(false);
    // "N eMail waiting" would speak of rows that are gone.
    window_.SetMsgLabel("");
}

void TReceiveWorkflow::ReloadPostoffice()
{
    store_.ListPostoffice();
    if (store_.IncomingList.empty()) {
        EndWaitingList();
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
        // The hand-over is done, also when it fails; left standing, it would keep the view
        // from following the Postoffice whenever it is shown again.
        state_.OpenMode = omNone;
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
    default:
        // A hand-over to another view that the user left or never reached is over once this
        // view is on screen; standing, it would keep the list from following the Postoffice.
        if (!visible)
            break;
        // Hits transferred from the mail search come with the display's mode: they are the
        // rows to show.
        if (std::exchange(state_.OpenMode, omNone) == omShowFile)
            break;
        [[fallthrough]];
    case omNone: {
        store_.ListPostoffice();
        const std::size_t files = store_.IncomingList.size();
        if (!visible || files == Rows.size())
            break;
        if (files == 0) {
            EndWaitingList();
            Rows.clear();
            Changed();
        } else if (!state_.FirstShow
                   || dialogs_.MessageDlg("Open eMail at Postoffice?", mtConfirmation, mbYesNo) == mrYes) {
            window_.SetMsgLabel(std::to_string(files) + " eMail in Postoffice");
            ShowMailFiles(false, store_.IncomingList);
        }
        break;
    }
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

bool TReceiveWorkflow::FileRows(const std::vector<int>& rows) const
{
    const std::vector<std::string> files = RowFiles(rows);
    return !rows.empty() && files.size() == rows.size() &&
           std::none_of(files.begin(), files.end(), [](const std::string& file) { return file.empty(); });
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

void TReceiveWorkflow::ShowHeader(int row)
{
    // The picked row's own header: the message object holds whichever header was fetched or
    // shown last, which after sorting is seldom the row's.
    std::string text;
    std::string file = state_.CurrentMailFile;
    if (row >= 0 && static_cast<std::size_t>(row) < Rows.size()) {
        const TReceiveRow& picked = Rows[static_cast<std::size_t>(row)];
        file = picked.FileName;
        if (file.empty()) {
            text = picked.Header;
        } else {
            TListingReader reader;
            TmsMessage message;
            message.LoadFromBytes(reader.Read(file));
            text = HeaderText(message.Headers());
        }
    } else {
        text = HeaderText(mail_.MessageMail.Headers());
    }
    text += "........................................\n";
    text += "eMail file: " + file;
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
    // The message line counted the Postoffice before; it must not go on saying so.
    if (!paths.empty())
        window_.SetMsgLabel(std::to_string(store_.IncomingList.size()) + " eMail in Postoffice");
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

// Listing and filing in the Postoffice.
#include "postoffice/MailStore.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "mime/msStreams.h"
#include "mime/msmsg.h"
#include "platform/Folders.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/MailFileWriter.h"

namespace {
// Adds one "/" so a file name can be appended directly; an empty folder stays empty rather than
// becoming "/", and a folder already ending in "/" is returned unchanged.
std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Strips every trailing "/" but keeps a lone "/", because of the size check: "/x/eMails//" becomes
// "/x/eMails" and "/" stays "/".
std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Uses stat, which follows symbolic links, so a link to a regular file counts as a regular file; a
// failed stat counts as not regular.
bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The names of the files in `folder` that match `mask`; none when the folder cannot be read.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!MatchesMask(name, mask))
            continue;
        // The entry type is used directly when it says regular; when the file system reports
        // unknown or a link, a stat on folder + name decides, so `folder` must already end in "/".
        if (entry->d_type == DT_REG || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                                         IsRegularFile(folder + name)))
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}
}  // namespace

// The move target starts as the mail folder with its trailing slashes removed, matching the form
// SetLastMoveFolder stores.
TMailStore::TMailStore(TAppState& state, TMainWindowPort& window)
    : state_(state), window_(window), lastMoveFolder_(WithoutSlash(MailFolder()))
{
}

// Any kind other than mlIncoming or mlOutgoing, mlScratch and unknown values alike, yields
// ScratchList.
std::vector<std::string>& TMailStore::List(int kind)
{
    switch (kind) {
    case mlIncoming:
        return IncomingList;
    case mlOutgoing:
        return OutgoingList;
    default:
        return ScratchList;
    }
}

bool TMailStore::ListMailFiles(int kind, const std::string& folderPath, const std::string& mask)
{
    // The slash is added once here because FindFiles builds folder + name for its stat check and
    // each list entry is built the same way.
    std::string folder = WithSlash(folderPath);
    std::vector<std::string> names = FindFiles(folder, mask);
    // The file system's own order is arbitrary here; users expect their mail in filing order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return MailFileNameLess(a, b); });
    std::vector<std::string>& list = List(kind);
    list.clear();
    for (const std::string& name : names)
        list.push_back(folder + name);
    // Runs on every incoming listing, empty ones too, so an empty folder resets the counter to "0
    // eMail at Postoffice" with the spinner disabled; three files give maximum 3, enabled.
    if (kind == mlIncoming && OnIncomingCounted) {
        int count = static_cast<int>(list.size());
        OnIncomingCounted(TIncomingCounter{IncomingCounterText(list.size()), count, count > 0});
    }
    return !list.empty();
}

void TMailStore::RemoveUnfinishedFilings()
{
    // Both folders are scanned, and each removed name is logged with its folder in front.
    for (const std::string& folder : {PostofficeFolder(), SentFolder()})
        for (const std::string& name : RemoveStaleMailTempFiles(folder))
            state_.SessionLog.Add("Unfinished filing removed: " + folder + name);
}

bool TMailStore::ListPostoffice()
{
    return ListMailFiles(mlIncoming, PostofficeFolder(), "E*.eml");
}

bool TMailStore::ListOutgoing()
{
    return ListMailFiles(mlOutgoing, PostofficeFolder(), "S*.eml");
}

std::string TMailStore::FileIncomingMessage(const std::string& messageText, int index)
{
    // Outside a transfer the writer flushes at once and gets no name set; during one the flush is
    // deferred and transferNames_ is passed, which persists across calls until the next
    // BeginTransfer.
    std::string path =
        WriteNewMailFile(PostofficeFolder(), "E", messageText, Clock(), !transfer_, transfer_ ? &transferNames_ : nullptr);
    // Paths filed during a transfer wait here until FlushTransfer writes them out together.
    if (transfer_)
        unflushed_.push_back(path);
    IncomingList.push_back(path);
    // The report shows only the part after the last "/" and counts from one, so index 0 is
    // reported as "eMail 1".
    std::string text =
        "eMail " + std::to_string(index + 1) + " filed as " + path.substr(path.find_last_of('/') + 1);
    window_.SetStatusPanel(spMessage, text);
    state_.SessionLog.Add(text);
    return path;
}

void TMailStore::BeginTransfer()
{
    transfer_ = true;
    unflushed_.clear();
    // Files may have come and gone since the last transfer.
    transferNames_ = {};
}

// The flag is cleared and the pending list swapped out before flushing, so if FlushMailFiles
// raises, unflushed_ is already empty and later filings flush immediately.
void TMailStore::FlushTransfer()
{
    transfer_ = false;
    std::vector<std::string> paths;
    paths.swap(unflushed_);
    FlushMailFiles(paths);
}

std::string TMailStore::FileMessage(TmsMessage& message, const std::string& folder, const std::string& prefix)
{
    TmsMemoryStream text;
    message.SaveToStream(text);
    // The message is serialised into memory first, and those bytes become the new file, named with
    // the current Clock() value.
    return WriteNewMailFile(folder, prefix, text.Bytes(), Clock());
}

void TMailStore::SetLastMoveFolder(const std::string& folder)
{
    lastMoveFolder_ = WithoutSlash(folder);
}

std::string IncomingCounterText(std::size_t count)
{
    return std::to_string(count) + " eMail at Postoffice";
}

std::string CheckedWorkingFolder(const std::string& chosen)
{
    struct stat info {};
    bool exists = ::stat(chosen.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    // Falls back when the path is not an existing directory or contains "eMails" nowhere; an
    // accepted choice is returned as given, trailing slash included.
    if (!exists || chosen.find("eMails") == std::string::npos)
        return WithoutSlash(MailFolder());
    return chosen;
}

std::string FolderCaptionName(const std::string& folder)
{
    std::string trimmed = WithoutSlash(folder);
    // Trailing slashes go first so "/x/eMails/" gives "eMails"; a name without "/" comes back
    // whole, since npos + 1 wraps to 0.
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

// The administration view's rules: what each command does to the mail folders and what it
// tells the user.
#include "admin/AdminRules.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDir>

#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistrySettings.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/MailFileOps.h"

namespace fs = std::filesystem;

namespace {
// Strips trailing slashes but never the last character, so "/m/eMails//" gives "/m/eMails" while a
// lone "/" stays the root.
std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Upper-cases ASCII letters only; every other byte, including each byte of a multi-byte UTF-8
// character, passes unchanged.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Every doubled "/" becomes one, so a chosen folder and a folder name join cleanly.
std::string Normalised(std::string path)
{
    std::string out;
    // Example: "/mnt/backup/" + "/" + "Inbox" is "/mnt/backup//Inbox" and comes out as
    // "/mnt/backup/Inbox".
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}
}  // namespace

// lastBackupFolder_ lives only in this object, so a new TAdminRules starts again at the home
// folder.
TAdminRules::TAdminRules(TAppState& state, TDialogs& dialogs)
    : state_(state), dialogs_(dialogs), lastBackupFolder_(QDir::homePath().toStdString())
{
}

// Each check that fails shows its own message and returns false before anything on disk changes:
// no folder, no listed files, a cancelled or missing target, a declined question.
bool TAdminRules::FolderBackup(const std::string& folderPath, std::size_t listedFiles, bool move)
{
    const std::string folder = WithoutSlash(folderPath);
    if (folder.empty()) {
        dialogs_.MessageDlg("Select first a folder for backup", mtWarning, mbOK);
        return false;
    }
    const std::string name = AdminFolderName(folder);
    if (listedFiles == 0) {
        dialogs_.MessageDlg("No files for backup at folder: " + name + (move ? "\"" : ""), mtWarning, mbOK);
        return false;
    }
    const std::optional<std::string> chosen = dialogs_.BrowseFolder("Backup", lastBackupFolder_);
    if (!chosen)
        return false;
    if (!IsFolder(*chosen)) {
        dialogs_.MessageDlg("Is a disk in drive?", mtError, mbOK);
        return false;
    }
    // The choice is remembered as soon as it proves to be a folder, even if the user then declines
    // the question.
    lastBackupFolder_ = *chosen;
    const std::string question = std::string(move ? "Backup of all fils at directory \"" : "Backup of all fils at folder \"") +
                                 name + "\"";
    if (dialogs_.MessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
        return false;

    // Example: folder "/m/eMails/Inbox" and chosen "/mnt/usb/" give the target "/mnt/usb/Inbox".
    const std::string target = WithoutSlash(Normalised(*chosen + "/" + name));
    std::error_code error;
    fs::create_directories(target, error);
    // A failed create_directories is caught by the IsFolder test. equivalent refuses a target that
    // is the source itself, as when the source's parent is chosen: "/m/eMails" + "Inbox" is
    // "/m/eMails/Inbox".
    if (!IsFolder(target) || fs::equivalent(target, folder, error)) {
        dialogs_.MessageDlg("Backup failed, cancelled or uncompleted", mtError, mbOK);
        return false;
    }
    std::vector<std::string> sources;
    // The sources are read from disk now, so listedFiles only decides the empty case, and files
    // added or removed since the list was shown are taken as they are.
    for (const std::string& file : MessageFilesOf(folder))
        sources.push_back(folder + "/" + file);
    const TFileTransferReport report = TransferFiles(sources, target, move);
    // The count is what arrived, not what the list showed.
    std::string text = std::to_string(report.Done.size()) + (move ? " files are moved\r" : " files are saved\r") +
                       "from: " + folder + "\r" + "to  : " + target + TransferNotes(report);
    if (!report.Complete())
        text = "Backup failed, cancelled or uncompleted\r" + text;
    dialogs_.MessageDlg(text, report.Complete() ? mtInformation : mtError, mbOK);
    return !report.Done.empty();
}

std::optional<TFileTransferReport> TAdminRules::MoveMail(const std::string& folderPath,
                                                         const std::vector<std::string>& names)
{
    const std::string folder = WithoutSlash(folderPath);
    const std::vector<std::string> paths = SelectedFiles(folder, names);
    const std::optional<std::string> chosen = dialogs_.BrowseFolder("Move", folder);
    if (!chosen)
        return std::nullopt;
    std::error_code error;
    // Two tests catch the same folder. One is a case-insensitive text match of the paths. The
    // other is equivalent, which also sees links but is false when the chosen path cannot be
    // checked.
    if (Upper(WithoutSlash(*chosen)) == Upper(folder) || fs::equivalent(*chosen, folder, error)) {
        dialogs_.MessageDlg("Source and target folder are same!", mtWarning, mbOK);
        return std::nullopt;
    }
    TFileTransferReport report = TransferFiles(paths, WithoutSlash(*chosen), true);
    const std::string notes = TransferNotes(report);
    // A move with no renamed, kept or failed file shows nothing; the caller gets the report either
    // way.
    if (!notes.empty())
        dialogs_.MessageDlg(std::to_string(report.Done.size()) + " files are moved" + notes,
                            report.Complete() ? mtInformation : mtError, mbOK);
    return report;
}

std::vector<std::string> TAdminRules::DeleteMail(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> trashed;
    std::string error;
    // trashed is returned even when trashing stopped early, so the caller can update for the files
    // that did go.
    if (!TrashMailFiles(SelectedFiles(WithoutSlash(folder), names), &error, &trashed))
        dialogs_.MessageDlg(error, mtError, mbOK);
    return trashed;
}

TFileTransferReport TAdminRules::DropFiles(const std::vector<std::string>& paths, const std::string& dropFolder)
{
    TFileTransferReport report = TransferFiles(paths, WithoutSlash(dropFolder), true);
    const std::string notes = TransferNotes(report);
    if (!notes.empty())
        dialogs_.MessageDlg(std::to_string(report.Done.size()) + " files are moved" + notes,
                            report.Complete() ? mtInformation : mtError, mbOK);
    return report;
}

bool TAdminRules::DropFolder(const std::string& folderPath, const std::vector<std::string>& files,
                             const std::string& dropFolder)
{
    const std::string folder = WithoutSlash(folderPath);
    const std::string drop = WithoutSlash(dropFolder);
    // A folder dropped into itself or its own sub-folder would move its files in circles.
    // Dropped on its own parent it is where it was.
    if (drop == folder || drop.rfind(folder + "/", 0) == 0 || drop == folder.substr(0, folder.find_last_of('/')))
        return false;
    const std::string target = drop + "/" + AdminFolderName(folder);
    std::error_code error;
    fs::create_directories(target, error);
    if (!IsFolder(target))
        return false;
    std::vector<std::string> sources;
    for (const std::string& file : files)
        sources.push_back(folder + "/" + file);
    // ncKeepSource leaves a clashing file in the source folder. That file then makes the removal
    // below fail, so nothing is replaced and the folder survives with what stayed.
    const TFileTransferReport report = TransferFiles(sources, target, true, ncKeepSource);
    if (!report.NotDone.empty())
        dialogs_.MessageDlg(std::to_string(report.Done.size()) + " files are moved" + TransferNotes(report), mtError,
                            mbOK);
    if (!IsFolder(folder)) {
        dialogs_.MessageDlg("Folder not found", mtError, mbOK);
        return false;
    }
    // fs::remove deletes only an empty folder, so any file left behind or any sub-folder keeps it
    // in place.
    if (!fs::remove(folder, error)) {
        dialogs_.MessageDlg("Folder: \"" + folder + "\"\r" + "not empty or has sub-directory", mtError, mbOK);
        return false;
    }
    return true;
}

std::optional<std::string> TAdminRules::NewFolder(const std::string& parent)
{
    // FreeFileName is used for a folder name too, so the first free of "New", "New (2)", ... is
    // taken. create_directory also returns false for a path that already exists.
    const std::string name = FreeFileName(WithoutSlash(parent), "New");
    const std::string path = WithoutSlash(parent) + "/" + name;
    std::error_code error;
    if (name.empty() || !IsFolder(parent) || !fs::create_directory(path, error)) {
        dialogs_.MessageDlg("Error when applying a new folder.", mtError, mbOK);
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> TAdminRules::RenameFolder(const std::string& folderPath)
{
    const std::string folder = WithoutSlash(folderPath);
    const std::optional<std::string> name = dialogs_.InputBox("Rename folder", "New name", AdminFolderName(folder));
    if (!name)
        return std::nullopt;
    // The new name replaces only the last component. With no "/" in the path, find_last_of gives
    // npos, npos + 1 is 0, and the bare name is the target.
    const std::string target = folder.substr(0, folder.find_last_of('/') + 1) + *name;
    std::error_code error;
    // A name of another folder level, or one that is taken, would move or replace a folder.
    if (!IsPlainName(*name) || fs::exists(fs::symlink_status(target, error)) || !IsFolder(folder)) {
        dialogs_.MessageDlg("Renaming failed", mtError, mbOK);
        return std::nullopt;
    }
    fs::rename(folder, target, error);
    if (error) {
        dialogs_.MessageDlg("Renaming failed", mtError, mbOK);
        return std::nullopt;
    }
    return target;
}

bool TAdminRules::DeleteFolder(const std::string& folderPath)
{
    const std::string folder = WithoutSlash(folderPath);
    if (!IsFolder(folder)) {
        dialogs_.MessageDlg("Folder not found", mtError, mbOK);
        return false;
    }
    std::error_code error;
    if (!fs::remove(folder, error)) {
        dialogs_.MessageDlg("Folder not empty or has sub-directory", mtError, mbOK);
        return false;
    }
    return true;
}

std::string TAdminRules::ChooseWorkingFolder()
{
    // A cancelled dialog leaves both the folder and the stored setting unchanged.
    const std::optional<std::string> chosen = dialogs_.BrowseFolder("Folder:", state_.Prog.MailPath);
    if (!chosen)
        return state_.Prog.MailPath;
    // The choice goes through AdminWorkingFolder, so an unsuitable one is replaced by the default
    // eMails folder, and that result is what is written to the registry.
    state_.Prog.MailPath = AdminWorkingFolder(*chosen);
    WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "MailPath", state_.Prog.MailPath);
    return state_.Prog.MailPath;
}

std::string AdminWorkingFolder(const std::string& chosen)
{
    const std::string folder = WithoutSlash(chosen);
    // Example: "/home/u/eMails/Inbox" upper-cases to a path holding "EMAIL" and is kept;
    // "/home/u/Mail" does not and falls back to the default.
    if (!IsFolder(folder) || Upper(folder).find("EMAIL") == std::string::npos)
        return WithoutSlash(MailFolder());
    return folder;
}

std::string AdminFolderName(const std::string& folder)
{
    const std::string trimmed = WithoutSlash(folder);
    // Without a "/", find_last_of gives npos and npos + 1 is 0, so the whole name is returned;
    // "/m/eMails/Inbox/" gives "Inbox".
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

std::vector<std::string> MessageFilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error at opening or while stepping ends the loop, so an unreadable folder yields an empty
    // or partial list rather than an exception.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code status;
        if (MatchesMask(name, "*.eml") && it->is_regular_file(status))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsPlainName(const std::string& name)
{
    // The NUL test is needed because a std::string can hold one, while the file system would end
    // the name there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

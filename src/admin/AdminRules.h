// The rules of the administration view without its widgets: folder backups, moving,
// deleting and dropping message files, new, renamed and deleted folders, and the working
// folder. Questions and reports go through the dialogs service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "admin/AdminFiles.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

class TAdminRules {
public:
    TAdminRules(TAppState& state, TDialogs& dialogs);

    // The folder a backup dialog starts in: at first the user's home folder, then the last
    // choice, for the run.
    const std::string& LastBackupFolder() const { return lastBackupFolder_; }

    // Backs up the messages (".eml" files, any case) of `folder` by copying or moving them
    // into a folder of its name below a chosen target. `listedFiles` is the number of files
    // the list shows. Whether files were copied or moved.
    bool FolderBackup(const std::string& folder, std::size_t listedFiles, bool move);

    // Moves the named files of `folder` into a chosen folder; the report of what went, or
    // nothing when the user cancelled or chose the same folder.
    std::optional<TFileTransferReport> MoveMail(const std::string& folder, const std::vector<std::string>& names);
    // Moves the files to the trash, stopping at the first that stays (its reason is shown).
    // The paths that went.
    std::vector<std::string> DeleteMail(const std::string& folder, const std::vector<std::string>& names);

    // Files dropped on a folder: moved there, a taken name traded for the next free one.
    TFileTransferReport DropFiles(const std::vector<std::string>& paths, const std::string& dropFolder);
    // A folder dropped on another: its files move into a folder of its name there (a taken
    // name stays behind), then the emptied folder is removed. Whether it was removed.
    bool DropFolder(const std::string& folder, const std::vector<std::string>& files, const std::string& dropFolder);

    // A new sub-folder "New" ("New (2)", ...) of `parent`; its path, or nothing after the
    // error was shown.
    std::optional<std::string> NewFolder(const std::string& parent);
    // Asks for the new name and renames; the new path, or nothing.
    std::optional<std::string> RenameFolder(const std::string& folder);
    // Removes an empty folder; whether it went.
    bool DeleteFolder(const std::string& folder);

    // Lets the user choose the working folder and keeps it in the settings; the folder taken.
    std::string ChooseWorkingFolder();

private:
    TAppState& state_;
    TDialogs& dialogs_;
    std::string lastBackupFolder_;
};

// The working folder taken for a chosen one: the choice when it exists and its upper-cased
// path holds "EMAIL", else the default eMails folder (both without a trailing "/").
std::string AdminWorkingFolder(const std::string& chosen);

// A folder's name as captions show it: its last path component.
std::string AdminFolderName(const std::string& folder);

// The ".eml" files (any case) directly in `folder`, sorted by name.
std::vector<std::string> MessageFilesOf(const std::string& folder);

// Whether a typed file or folder name is one plain component (not empty, no "/", not "."
// or ".."), so it cannot name a place outside its folder.
bool IsPlainName(const std::string& name);

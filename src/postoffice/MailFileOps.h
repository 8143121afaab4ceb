// The file operations the views run on selected message files: the source list of a shell
// operation, deleting into the desktop's trash and moving or copying into another folder.
#pragma once

#include <string>
#include <vector>

// folder + name for each name, refusing any name that is not a single component of `folder`
// (empty, ".", "..", holding "/" or NUL) with EFOpenError, so a selection never reaches
// outside the folder.
std::vector<std::string> SelectedFiles(const std::string& folder, const std::vector<std::string>& names);

// The same list as one text: for one name folder + name; for several each folder + name
// followed by a NUL, with one more NUL at the end. Empty for no names.
std::string SelectedFilesList(const std::string& folder, const std::vector<std::string>& names);

// Moves the files to the desktop's trash in order and stops at the first that stays. Whether
// all went; `error` receives the reason, `trashed` the paths that did go.
bool TrashMailFiles(const std::vector<std::string>& paths, std::string* error = nullptr,
                    std::vector<std::string>* trashed = nullptr);

// Moves (or, with `move` false, copies) the files into `targetFolder`, giving a taken target
// name a new one. All or nothing; `error` receives the reason, `targets` the paths written.
bool TransferMailFiles(const std::vector<std::string>& paths, const std::string& targetFolder, bool move,
                       std::string* error = nullptr, std::vector<std::string>* targets = nullptr);

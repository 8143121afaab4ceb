// What the desktop shell does for the program: open a file or link with its handler, move
// files to the trash, copy or move files without overwriting, and the icon of a file type.
#pragma once

#include <string>
#include <vector>

#include <QIcon>

// Opens `path` (a file or a URL) with the desktop's handler, like a shell "Open". The result
// follows the numbers the program shows: above 32 for success, else the failure number
// (2 file not found, 3 path not found, 5 access denied, 11 a program that cannot be started,
// 31 no handler for the file type). With `parameters`, `path` is a program the desktop starts
// with them in `folder` (they are split into arguments; no shell sees them).
int ShellExecuteOpen(const std::string& path, const std::string& parameters = {},
                     const std::string& folder = {});

// The reason shown for a failed ShellExecuteOpen result.
std::string ShellErrorText(int result);

// Moves a file to the desktop's trash. Returns false, with the reason in `error` when given,
// when the file stays where it was.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

enum TFileOpFlags : unsigned {
    foMove = 1,               // move instead of copy
    foRenameOnCollision = 2,  // "name (2).ext" instead of refusing a taken target name
};

// Copies or moves files into `targetFolder`. All or nothing: when one file fails, the files
// already copied are removed again (a move leaves every source in place) and the result is
// false with the reason in `error`. `targets` receives the paths written.
bool CopyFiles(const std::vector<std::string>& sources, const std::string& targetFolder, unsigned flags,
               std::vector<std::string>* targets = nullptr, std::string* error = nullptr);

// The icon the desktop shows for a file of this name (its type, not its content).
QIcon AssociatedIcon(const std::string& fileName);

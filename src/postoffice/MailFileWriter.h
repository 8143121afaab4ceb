// Writing a new message file under a fresh clock-derived name, so that no reader and no crash
// ever sees half a message and no existing message file is ever replaced.
#pragma once

#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

// The names of a folder as the writer last saw them, upper case, so that a run of new files
// reads the folder once instead of once per file. A name another program takes meanwhile is
// still never replaced: the rename refuses it.
// The last name the writer took goes with them: names count up from the clock, so the next
// file starts behind it instead of walking every name taken in this second again.
struct TTakenNames {
    std::string Folder;
    std::unordered_set<std::string> Names;
    std::string LastPrefix;
    std::string LastName;
};

// Writes `bytes` as folder + prefix + NextMailFileName(now), taking the following numbers while
// a name is taken (names compared without regard to case). The bytes go to a temporary file
// in `folder`, are flushed to disk, get their name in one step that never replaces a file, and
// the folder is flushed; only then does this return the full path. Raises EFCreateError with
// the system's reason when any step fails, leaving no file behind.
// With `durable` false nothing is flushed: the caller flushes with FlushMailFiles before it
// relies on the files (a POP3 session commits its deletions only when it ends).
// With `known` the folder is read only when `known` holds another folder's names, and the
// new name is added to them.
std::string WriteNewMailFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                             std::time_t now, bool durable = true, TTakenNames* known = nullptr);

// Flushes the files with their names to disk and checks that each is still there. Raises
// EFCreateError with the system's reason when that fails.
void FlushMailFiles(const std::vector<std::string>& paths);
// The same without processing the window's events while it waits: for a thread of its own.
void SyncMailFiles(const std::vector<std::string>& paths);

// Removes the temporary files that a filing in `folder` left behind when the program ended
// before it was done (".ms" + prefix + "." + six characters); other files stay. Only for the
// program's start: a filing that runs meanwhile would lose its file. The names removed.
std::vector<std::string> RemoveStaleMailTempFiles(const std::string& folder);

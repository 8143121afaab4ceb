// Selected message files and the shell operations on them.
#include "postoffice/MailFileOps.h"

#include "mime/msExceptions.h"
#include "platform/Shell.h"

namespace {
bool IsSingleComponent(const std::string& name)
{
    // This refuses names that would resolve to the folder itself, to its parent or to a path
    // beside it. It also refuses an embedded NUL, which would cut the C string short.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}  // namespace

std::vector<std::string> SelectedFiles(const std::string& folderPath, const std::vector<std::string>& names)
{
    // A slash is added only when missing, and an empty folder leaves the names relative to the
    // working directory.
    std::string folder = folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + "/";
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        // The first bad name throws before any path is returned, so the caller gets every path or
        // none.
        if (!IsSingleComponent(name))
            throw EFOpenError("Cannot open file \"" + folder + name + "\". Not a file of this folder");
        paths.push_back(folder + name);
    }
    return paths;
}

std::string SelectedFilesList(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths = SelectedFiles(folder, names);
    // A single file is given bare, without NUL terminators.
    if (paths.size() == 1)
        return paths.front();
    std::string list;
    for (const std::string& path : paths) {
        list += path;
        list += '\0';
    }
    // Several paths end in two NULs, while no names leave the text empty.
    if (!paths.empty())
        list += '\0';
    return list;
}

bool TrashMailFiles(const std::vector<std::string>& paths, std::string* error, std::vector<std::string>* trashed)
{
    for (const std::string& path : paths) {
        // Stops at the first failure; the files before it are already in the trash and are listed
        // in `trashed`.
        if (!MoveToTrash(path, error))
            return false;
        if (trashed)
            trashed->push_back(path);
    }
    return true;
}

bool TransferMailFiles(const std::vector<std::string>& paths, const std::string& targetFolder, bool move,
                       std::string* error, std::vector<std::string>* targets)
{
    unsigned flags = foRenameOnCollision | (move ? foMove : 0u);
    return CopyFiles(paths, targetFolder, flags, targets, error);
}

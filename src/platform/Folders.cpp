// The data folders. Nothing here is cached: tests and scripts point BRISKO_HOME elsewhere
// between calls.
#include "platform/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "mime/msExceptions.h"

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string path)
{
    // Appends "/" only when it is missing, so an empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Environment(const char* name)
{
    // An unset variable and one set to empty text both give "", so BRISKO_HOME="" falls through to
    // the XDG folders.
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

std::string DataRoot()
{
    std::string home = Environment("BRISKO_HOME");
    if (!home.empty())
        return WithSlash(home);
    std::string data = Environment("XDG_DATA_HOME");
    // A relative XDG path is invalid by the freedesktop rules and is ignored like an unset one.
    if (data.empty() || data.front() != '/')
        data = Environment("HOME") + "/.local/share";
    return WithSlash(data) + "Tarnwel/Brisko/";
}

std::string SharedDataFolder()
{
    // DataRoot ends in "/", so the first parent_path only strips that slash. For
    // "/home/u/.local/share/Tarnwel/Brisko/" the second gives "/home/u/.local/share/Tarnwel/", and
    // BRISKO_HOME=/tmp/b gives "/tmp/".
    fs::path root = fs::path(DataRoot()).parent_path();
    return WithSlash(root.parent_path().string());
}

std::string MailFolder() { return DataRoot() + "eMails/"; }
std::string PostofficeFolder() { return MailFolder() + "Postoffice/"; }
std::string SentFolder() { return MailFolder() + "Sent/"; }
std::string AttachmentsFolder() { return MailFolder() + "Attachments/"; }

std::string DataRootFile(const std::string& name) { return DataRoot() + name; }
std::string SharedDataFile(const std::string& name) { return SharedDataFolder() + name; }

void CreateMailFolders()
{
    for (const std::string& folder : {MailFolder(), PostofficeFolder(), SentFolder(), AttachmentsFolder()}) {
        std::error_code error;
        // Existing folders are no error, and the error_code overload lets the system's reason go
        // into the exception. The first failure stops the loop, so the folders after it are not
        // attempted.
        fs::create_directories(folder, error);
        if (error)
            throw EFCreateError("Cannot create folder \"" + folder + "\". " + error.message());
    }
}

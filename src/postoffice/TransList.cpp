// Reading and removing the list-transfer file.
#include "postoffice/TransList.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "mime/msExceptions.h"
#include "platform/Folders.h"

namespace {
// Compares the last four characters case-insensitively: "a.EmL" passes, while "xeml" and "eml"
// fail.
bool HasMailExtension(std::string_view path)
{
    if (path.size() < 4)
        return false;
    std::string_view ext = path.substr(path.size() - 4);
    return ext[0] == '.' && (ext[1] == 'E' || ext[1] == 'e') && (ext[2] == 'M' || ext[2] == 'm') &&
           (ext[3] == 'L' || ext[3] == 'l');
}

bool NamesMailFile(const std::string& line)
{
    // A NUL would cut the path the system sees; a relative path would depend on the folder
    // this program happens to run in.
    if (line.empty() || line.front() != '/' || line.find('\0') != std::string::npos || !HasMailExtension(line))
        return false;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes and a directory named
    // "x.eml" does not.
    return ::stat(line.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

std::string TransListPath()
{
    return PostofficeFolder() + "TransList.DAT";
}

std::vector<std::string> TransListLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Worked example: "a\r\n\r\nb\rc" gives "a", "b" and "c"; the empty line between the two CR LF
    // pairs is dropped.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Only CR directly followed by LF counts as one break; "\n\r" is two breaks with an empty
        // line between them, and that line is dropped.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::vector<std::string> ValidTransListFiles(const std::vector<std::string>& lines)
{
    std::vector<std::string> files;
    for (const std::string& line : lines)
        if (NamesMailFile(line))
            files.push_back(line);
    return files;
}

std::vector<std::string> ReadTransList(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno is saved before stat can overwrite it, so the message reports why the open failed.
        int error = errno;
        struct stat info {};
        // Only a file that does not exist counts as an empty list; an existing file that cannot be
        // opened raises.
        if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
            return {};
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(error));
    }
    std::ostringstream text;
    // The whole file is read at once and then split into lines.
    text << file.rdbuf();
    return TransListLines(text.str());
}

// File types by extension: the system's mime.types list first, so the desktop and the mail
// client agree, then a table of the types that mail attachments most often have.
#include "mime/msContentTypes.h"

#include <array>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "mime/msText.h"

namespace {
using TTypeTable = std::unordered_map<std::string, std::string>;

// The answer whenever the name has no dot, ends in a dot, or has an extension that neither the
// system list nor the built-in table knows.
constexpr std::string_view kUnknownType = "application/octet-stream";

// Searched in order, and only after the system list has missed. Keys are lower case because Lookup
// lowers the extension before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kBuiltInTypes = {{
    {"txt", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"rtf", "text/rtf"},
    {"eml", "message/rfc822"},
    {"csv", "text/csv"},
    {"xml", "text/xml"},
    {"json", "application/json"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"exe", "application/x-msdownload"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"avi", "video/x-msvideo"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mp4", "video/mp4"},
    {"ics", "text/calendar"},
}};

// Lines "type ext ext ..."; "#" starts a comment. The first type named for an extension wins.
TTypeTable ReadMimeTypes(const std::string& path)
{
    TTypeTable table;
    // If the file is missing or cannot be read, getline fails at once and the table stays empty,
    // so only the built-in table answers.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string type;
        // Skips blank lines, lines that are only a comment, and lines whose first word has no
        // slash.
        if (!(words >> type) || type.find('/') == std::string::npos)
            continue;
        for (std::string extension; words >> extension;)
            table.emplace(LowerCase(extension), type);
    }
    return table;
}

std::string Lookup(std::string_view fileName, const TTypeTable& system)
{
    std::string_view name = LastPathComponent(fileName);
    // The last dot decides, so "a.tar.gz" looks up "gz". A name such as ".profile" has its dot at
    // 0 and looks up "profile".
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return std::string(kUnknownType);
    std::string extension = LowerCase(name.substr(dot + 1));
    if (auto found = system.find(extension); found != system.end())
        return ShortText(found->second);
    for (const auto& [known, type] : kBuiltInTypes)
        if (known == extension)
            return std::string(type);
    return std::string(kUnknownType);
}
}  // namespace

std::string ContentTypeOfFile(std::string_view fileName)
{
    // The function-local static is read on the first call only, so later changes to the file are
    // not seen.
    static const TTypeTable system = ReadMimeTypes("/etc/mime.types");
    return Lookup(fileName, system);
}

std::string ContentTypeOfFileIn(std::string_view fileName, const std::string& mimeTypesPath)
{
    // Reads the file again on every call and caches nothing.
    return Lookup(fileName, ReadMimeTypes(mimeTypesPath));
}

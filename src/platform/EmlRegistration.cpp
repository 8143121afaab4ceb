// mimeapps.list is shared with every other program of the desktop, so it is edited line by
// line: only the message/rfc822 and the mailto lines of [Default Applications] are ours,
// everything else (comments, other sections, line ends) is written back as it was.
#include "platform/EmlRegistration.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "mime/msExceptions.h"
#include "platform/AtomicFile.h"
#include "platform/RegistrySettings.h"

namespace {
const std::string DefaultSection = "[Default Applications]";
const std::string OriFilesSection = "OriFiles";
const std::string OriFilesEmlSection = "OriFiles\\EML";
const std::string OriFilesMailtoSection = "OriFiles\\Mailto";

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid
// by the freedesktop rules), else the fallback below $HOME.
std::string XdgFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + fallback;
}

std::string Trim(const std::string& text)
{
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole file, or empty text when it does not exist; raises EFOpenError when it exists and
// cannot be read, so that it is never rewritten from nothing.
std::string ReadWholeFile(const std::string& path)
{
    CheckReadable(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of mimeapps.list without their "\n"; a "\r" stays part of its line so that
// rewritten files keep their line ends.
struct MimeApps {
    std::vector<std::string> lines;
    bool finalNewline = true;
    // The type whose default handler is read and set.
    std::string type = EmlMimeType;

    static MimeApps Load(const std::string& type = EmlMimeType)
    {
        MimeApps file;
        file.type = type;
        std::string content = ReadWholeFile(MimeAppsListPath());
        file.finalNewline = content.empty() || content.back() == '\n';
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            file.lines.push_back(content.substr(start, end - start));
            start = end + 1;
        }
        return file;
    }

    void Save() const
    {
        std::string content;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            content += lines[i];
            if (i + 1 < lines.size() || finalNewline)
                content += '\n';
        }
        ReplaceSharedFileAtomically(MimeAppsListPath(), content);
    }

    std::optional<std::size_t> SectionHeader() const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (Trim(lines[i]) == DefaultSection)
                return i;
        return std::nullopt;
    }

    // The line of the type inside [Default Applications].
    std::optional<std::size_t> HandlerLine() const
    {
        auto header = SectionHeader();
        if (!header)
            return std::nullopt;
        for (std::size_t i = *header + 1; i < lines.size(); ++i) {
            std::string line = Trim(lines[i]);
            if (!line.empty() && line.front() == '[')
                break;
            auto equals = line.find('=');
            if (equals != std::string::npos && Trim(line.substr(0, equals)) == type)
                return i;
        }
        return std::nullopt;
    }

    std::string Handler() const
    {
        auto line = HandlerLine();
        if (!line)
            return "";
        return Trim(lines[*line].substr(lines[*line].find('=') + 1));
    }

    void SetHandler(const std::string& handler)
    {
        std::string entry = type + "=" + handler;
        if (auto line = HandlerLine()) {
            bool crlf = !lines[*line].empty() && lines[*line].back() == '\r';
            lines[*line] = entry + (crlf ? "\r" : "");
        } else if (auto header = SectionHeader()) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*header) + 1, entry);
        } else {
            finalNewline = true;
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.push_back("");
            lines.push_back(DefaultSection);
            lines.push_back(entry);
        }
    }

    void RemoveHandler()
    {
        if (auto line = HandlerLine())
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*line));
    }
};

// The program path as one argument of an Exec key: quoted, with the characters that quoting
// reserves escaped, "%" doubled so it is not a field code, then escaped as a desktop string.
std::string ExecArgument(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        case '\t': value += "\\t"; break;
        default: value += c;
        }
    }
    return value;
}
}  // namespace

std::string BriskoDesktopFilePath()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + "/applications/" + BriskoDesktopId;
}

std::string MimeAppsListPath()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list";
}

std::string CurrentEmlHandler()
{
    return MimeApps::Load().Handler();
}

bool EmlRegisteredToBrisko()
{
    std::string handler = CurrentEmlHandler();
    return Trim(handler.substr(0, handler.find(';'))) == BriskoDesktopId;
}

void SaveOriginalEmlHandler()
{
    if (ReadRegistryText(BriskoRegistryKey, OriFilesSection, "", "") == "1")
        return;
    WriteRegistryText(BriskoRegistryKey, OriFilesEmlSection, "ProgrEML", CurrentEmlHandler());
    WriteRegistryText(BriskoRegistryKey, OriFilesSection, "", "1");
}

void RegisterEml(const std::string& programPath)
{
    SaveOriginalEmlHandler();
    ReplaceFileAtomically(BriskoDesktopFilePath(), "[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=TWL eMail\n"
                                                   "Exec=" + ExecArgument(programPath) + " %f\n"
                                                   "MimeType=" + EmlMimeType + ";\n"
                                                   "Terminal=false\n");
    MimeApps file = MimeApps::Load();
    file.SetHandler(BriskoDesktopId + ";");
    file.Save();
}

void RestoreEml()
{
    if (ReadRegistryText(BriskoRegistryKey, OriFilesSection, "", "") != "1")
        return;
    std::string saved = ReadRegistryText(BriskoRegistryKey, OriFilesEmlSection, "ProgrEML", "");
    MimeApps file = MimeApps::Load();
    if (!saved.empty()) {
        file.SetHandler(saved);
    } else if (EmlRegisteredToBrisko()) {
        file.RemoveHandler();
    } else {
        // Nothing was set before us and the handler is not ours: it belongs to whoever set it.
        return;
    }
    file.Save();
}

std::string CurrentMailtoHandler()
{
    return MimeApps::Load(MailtoSchemeType).Handler();
}

bool MailtoRegisteredToBrisko()
{
    std::string handler = CurrentMailtoHandler();
    return Trim(handler.substr(0, handler.find(';'))) == BriskoMailtoDesktopId;
}

// mailto: links come as URLs (%u), files as paths (%f): each has a desktop file of its own,
// so the .eml entry stays as it was.
void RegisterMailto(const std::string& programPath)
{
    if (ReadRegistryText(BriskoRegistryKey, OriFilesMailtoSection, "", "") != "1") {
        WriteRegistryText(BriskoRegistryKey, OriFilesMailtoSection, "ProgrMailto", CurrentMailtoHandler());
        WriteRegistryText(BriskoRegistryKey, OriFilesMailtoSection, "", "1");
    }
    ReplaceFileAtomically(BriskoMailtoDesktopFilePath(), "[Desktop Entry]\n"
                                                         "Type=Application\n"
                                                         "Name=TWL eMail\n"
                                                         "Exec=" + ExecArgument(programPath) + " %u\n"
                                                         "MimeType=" + MailtoSchemeType + ";\n"
                                                         "NoDisplay=true\n"
                                                         "Terminal=false\n");
    MimeApps file = MimeApps::Load(MailtoSchemeType);
    file.SetHandler(BriskoMailtoDesktopId + ";");
    file.Save();
}

void RestoreMailto()
{
    if (ReadRegistryText(BriskoRegistryKey, OriFilesMailtoSection, "", "") != "1")
        return;
    std::string saved = ReadRegistryText(BriskoRegistryKey, OriFilesMailtoSection, "ProgrMailto", "");
    MimeApps file = MimeApps::Load(MailtoSchemeType);
    if (!saved.empty())
        file.SetHandler(saved);
    else if (MailtoRegisteredToBrisko())
        file.RemoveHandler();
    else
        return;
    file.Save();
}

std::string BriskoMailtoDesktopFilePath()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + "/applications/" + BriskoMailtoDesktopId;
}

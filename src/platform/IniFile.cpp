// The file is kept as its lines, so a rewrite changes only the lines of the keys written.
#include "platform/IniFile.h"

#include <charconv>
#include <fstream>

#include "mime/msExceptions.h"
#include "platform/AtomicFile.h"

namespace {
// Case is folded only for the ASCII letters A to Z, so any other byte, including each byte of a
// non-ASCII letter, must match exactly.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Adding 32 maps an upper-case ASCII letter to its lower-case form, for example 'K' (75)
        // to 'k' (107).
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    // For "  ab \t", first is 2 and the last non-blank is 3, so substr(2, 2) gives "ab".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The name of a "[Section]" line, or false when the line is something else.
bool SectionName(const std::string& line, std::string& name)
{
    std::string trimmed = Trim(line);
    size_t close = trimmed.find(']');
    if (trimmed.empty() || trimmed.front() != '[' || close == std::string::npos)
        return false;
    // The name ends at the first ']' and anything after it is ignored: "[ Net ]x" gives "Net".
    name = Trim(trimmed.substr(1, close - 1));
    return true;
}

bool IsComment(const std::string& line)
{
    std::string trimmed = Trim(line);
    // Only ';' marks a comment; a line starting with '#' is read like any other line.
    return !trimmed.empty() && trimmed.front() == ';';
}

// A line break inside a written value would start a new line of the file and could forge
// keys, so line breaks become blanks.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}
}  // namespace

int ParseInteger(const std::string& text, int def)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a leading '-' but not a '+', so the plus is skipped here; an empty
    // text or a lone "+" gives def.
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // Trailing characters ("12a") and values beyond int, which report result_out_of_range, both
    // give def.
    if (error != std::errc() || end != last || first == last)
        return def;
    return value;
}

IniFile::IniFile(std::string path) : path_(std::move(path))
{
    try {
        CheckReadable(path_);
    } catch (const EFOpenError& error) {
        // Reading goes on with the defaults; only a rewrite, which would lose the file's
        // contents, reports it.
        loadError_ = error.Message();
    }
    // If the check failed, the read still runs; a file that cannot be opened yields no lines, so
    // every read gives its default.
    std::ifstream file(path_, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        // Only one trailing CR is removed, which makes CR LF and bare LF lines read the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(line);
    }
}

size_t IniFile::FindKey(const std::string& section, const std::string& key) const
{
    bool inSection = false;
    // The first match wins, even when a section header appears twice; keys above the first header
    // are never found.
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string name;
        if (SectionName(lines_[i], name)) {
            inSection = SameText(name, section);
            continue;
        }
        size_t equals = lines_[i].find('=');
        if (inSection && equals != std::string::npos && !IsComment(lines_[i]) &&
            SameText(Trim(lines_[i].substr(0, equals)), key))
            return i;
    }
    return std::string::npos;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    size_t line = FindKey(section, key);
    if (line == std::string::npos)
        return def;
    // The value starts after the first '=', so later '=' characters belong to the value.
    std::string value = Trim(lines_[line].substr(lines_[line].find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    return ParseInteger(ReadString(section, key, ""), def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // Any nonzero integer is true; a value that is not an integer gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A replaced line keeps neither its old spacing nor its quotes, and the key takes the caller's
    // spelling of its case.
    std::string line = OneLine(key) + "=" + OneLine(value);
    size_t found = FindKey(section, key);
    if (found != std::string::npos) {
        lines_[found] = line;
        return;
    }
    bool inSection = false;
    size_t insertAt = std::string::npos;
    // insertAt ends after the last non-blank line of the first matching section, comments
    // included, so blank lines before the next header stay below the new key.
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string name;
        if (SectionName(lines_[i], name)) {
            if (inSection)
                break;
            inSection = SameText(name, section);
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && !Trim(lines_[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (insertAt == std::string::npos) {
        lines_.push_back(std::string(1, '[').append(OneLine(section)).append(1, ']'));
        lines_.push_back(line);
    } else {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::Save() const
{
    // Refusing to save keeps an unreadable file from being replaced by a file holding only the
    // keys written since.
    if (!loadError_.empty())
        throw EFOpenError(loadError_);
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\r\n";
    ReplaceFileAtomically(path_, text);
}

// Keeps it simple: every call loads the whole file, and every write writes it back whole. The
// file holds a few hundred values at most.
#include "platform/RegistryStore.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mime/msPercent.h"
#include "platform/AtomicFile.h"

namespace {
// An unset variable and one set to empty text both give "", so callers treat them alike.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Case-insensitive for ASCII letters only: "SET" and "set" match, while bytes above 0x7F must be
// equal. The four-iterator std::equal also requires equal lengths, so "SE" never matches "SET".
bool SameText(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

enum class Field { Section, Name, Value };

// A "\n" would end the line and a "\r" at the end is stripped by Load, so control characters are
// escaped; "%" is escaped because PercentDecode reads it as the start of an escape. In a name, "="
// would move the split Load makes at the first "=", and "[", ";" or "#" at the start would make
// the line look like a section or a comment.
bool NeedsEscape(const std::string& text, size_t i, Field field)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '%')
        return true;
    if (c == ' ' && (i == 0 || i + 1 == text.size()))
        return true;
    if (field == Field::Name && (c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'))))
        return true;
    return field == Field::Section && c == ']';
}

// Each escaped byte becomes "%" and two upper-case hex digits: the name "a=b" is written as
// "a%3Db", and a newline in a value as "%0A".
std::string Escape(const std::string& text, Field field)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (NeedsEscape(text, i, field)) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// XDG_CONFIG_HOME="/cfg" gives "/cfg/Tarnwel/Brisko.registry". With it and HOME both unset the
// path starts with "/.config", so config is never empty when its last byte is checked.
std::string RegistryFilePath()
{
    std::string path = Environment("BRISKO_REGISTRY");
    if (!path.empty())
        return path;
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG path is invalid by the freedesktop rules and is ignored like an unset one.
    if (config.empty() || config.front() != '/')
        config = Environment("HOME") + "/.config";
    if (config.back() != '/')
        config += '/';
    return config + "Tarnwel/Brisko.registry";
}

RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {}

// A file that cannot be opened reads as no sections. Lines before the first section, lines without
// "=", and lines starting with ";" or "#" are skipped. The name ends at the first "=", so a value
// may hold more of them. A name repeated within a section keeps its first position and takes the
// last value.
std::vector<RegistryStore::Section> RegistryStore::Load() const
{
    std::vector<Section> sections;
    std::ifstream file(path_, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name = PercentDecode(line.substr(1, line.size() - 2));
            auto same = [&](const Section& s) { return SameText(s.name, name); };
            auto found = std::find_if(sections.begin(), sections.end(), same);
            if (found == sections.end()) {
                sections.push_back({name, {}});
            } else {
                // A repeated section continues the earlier one, so its values are found there.
                std::rotate(found, found + 1, sections.end());
            }
            continue;
        }
        size_t equals = line.find('=');
        if (sections.empty() || equals == std::string::npos || line.front() == ';' || line.front() == '#')
            continue;
        std::string name = PercentDecode(line.substr(0, equals));
        std::string value = PercentDecode(line.substr(equals + 1));
        Values& values = sections.back().values;
        auto same = [&](const auto& v) { return SameText(v.first, name); };
        auto found = std::find_if(values.begin(), values.end(), same);
        if (found == values.end())
            values.emplace_back(name, value);
        else
            found->second = value;
    }
    return sections;
}

// Loads the whole file on each call; Load has merged repeated sections, so at most one section can
// match.
std::optional<std::string> RegistryStore::Read(const std::string& key, const std::string& name) const
{
    for (const Section& section : Load()) {
        if (!SameText(section.name, key))
            continue;
        for (const auto& [valueName, value] : section.values) {
            if (SameText(valueName, name))
                return value;
        }
    }
    return std::nullopt;
}

RegistryStore::Values RegistryStore::ReadSection(const std::string& key) const
{
    for (Section& section : Load()) {
        if (SameText(section.name, key))
            return std::move(section.values);
    }
    return {};
}

void RegistryStore::Write(const std::string& key, const Values& values)
{
    // Load reads a file it cannot open as empty, so without this check the file would be replaced
    // by this section alone and every other stored value lost.
    CheckReadable(path_);
    std::vector<Section> sections = Load();
    auto section = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return SameText(s.name, key); });
    if (section == sections.end())
        section = sections.insert(sections.end(), {key, {}});
    // Names already present are overwritten in place and new ones are appended, so the file keeps
    // its order.
    for (const auto& entry : values) {
        const auto& [name, value] = entry;
        auto same = [&](const auto& v) { return SameText(v.first, entry.first); };
        auto found = std::find_if(section->values.begin(), section->values.end(), same);
        if (found == section->values.end())
            section->values.emplace_back(name, value);
        else
            found->second = value;
    }
    std::ostringstream out;
    for (const Section& s : sections) {
        out << '[' << Escape(s.name, Field::Section) << "]\n";
        for (const auto& [name, value] : s.values)
            out << Escape(name, Field::Name) << '=' << Escape(value, Field::Value) << '\n';
        // The blank line after each section is skipped by Load as a line without "=".
        out << '\n';
    }
    ReplaceFileAtomically(path_, out.str());
}

void RegistryStore::Write(const std::string& key, const std::string& name, const std::string& value)
{
    Write(key, Values{{name, value}});
}

// Fuzz target: the settings readers. Any file contents must load without a crash, and a value
// written into them must read back as written (after the rules of each format) while every
// other value stays as it was, also after the file is read anew.
//
// Input: section NUL name NUL value NUL file contents; missing fields are empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "mime/msExceptions.h"
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;

namespace {
// One folder per run, removed at the end; on tmpfs where there is one, since every write is
// flushed to disk.
class TempFolder {
public:
    TempFolder()
    {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path_ = (base / "brisko-fuzz-settings-XXXXXX").string();
        if (!::mkdtemp(path_.data()))
            std::abort();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const std::string& Folder()
{
    static const TempFolder folder;
    return folder.Path();
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void WriteFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    Check(out.good());
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Section and key names as they appear in the file, found the simple way; reading them
// through the classes must give the same before and after an unrelated write.
struct Names {
    std::vector<std::string> sections;
    std::vector<std::pair<std::string, std::string>> keys;
};

Names NamesIn(std::string_view text)
{
    Names names;
    names.sections.push_back("Software\\Tarnwel\\Brisko\\SET");
    std::string section;
    size_t start = 0;
    while (start < text.size() && names.keys.size() < 64) {
        size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            section = Trim(trimmed.substr(1, trimmed.find(']') - 1));
            names.sections.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : section);
        } else if (size_t equals = line.find('='); equals != std::string::npos) {
            names.keys.emplace_back(section, Trim(line.substr(0, equals)));
        }
    }
    return names;
}

// What the registry store holds, read through its interface.
std::vector<RegistryStore::Values> ReadAll(const RegistryStore& store, const Names& names, const std::string& skip)
{
    std::vector<RegistryStore::Values> all;
    for (const std::string& section : names.sections)
        all.push_back(SameText(section, skip) ? RegistryStore::Values{} : store.ReadSection(section));
    return all;
}

void RegistryRoundTrip(std::string_view file, const std::string& section, const std::string& name,
                       const std::string& value, const Names& names)
{
    const std::string path = Folder() + "/Brisko.registry";
    WriteFile(path, file);
    RegistryStore store(path);
    const auto before = ReadAll(store, names, section);
    (void)store.Read(section, name);
    try {
        store.Write(section, name, value);
    } catch (const Exception&) {
        std::abort();
    }
    // The store escapes what a line could not hold, so every byte string comes back.
    Check(store.Read(section, name) == value);
    Check(RegistryStore(path).Read(section, name) == value);
    Check(ReadAll(RegistryStore(path), names, section) == before);
}

// The value IniFile gives back for a written one: line breaks become blanks, blanks around
// it go, and matching double quotes are taken off.
std::string IniReadBack(std::string value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Names the program could use: a key line must not read as a section, a comment or a
// key of another name.
bool UsableIniNames(const std::string& section, const std::string& key)
{
    if (section.find_first_of("]\r\n") != std::string::npos || Trim(section) != section)
        return false;
    if (key.find_first_of("=\r\n") != std::string::npos || Trim(key) != key)
        return false;
    return key.empty() || (key.front() != ';' && key.front() != '[');
}

void IniRoundTrip(std::string_view file, const std::string& section, const std::string& key, const std::string& value,
                  const Names& names)
{
    const std::string path = Folder() + "/Home.Set";
    WriteFile(path, file);
    IniFile ini(path);
    std::vector<std::string> before;
    for (const auto& [keySection, keyName] : names.keys) {
        before.push_back(ini.ReadString(keySection, keyName, "<none>"));
        (void)ini.ReadInteger(keySection, keyName, -1);
        (void)ini.ReadBool(keySection, keyName, true);
    }
    ini.WriteString(section, key, value);
    try {
        ini.Save();
    } catch (const Exception&) {
        std::abort();
    }
    if (!UsableIniNames(section, key))
        return;
    const IniFile reread(path);
    Check(ini.ReadString(section, key, "<none>") == IniReadBack(value));
    Check(reread.ReadString(section, key, "<none>") == IniReadBack(value));
    for (size_t i = 0; i < names.keys.size(); ++i) {
        const auto& [keySection, keyName] = names.keys[i];
        if (!(SameText(keySection, section) && SameText(keyName, key)))
            Check(reread.ReadString(keySection, keyName, "<none>") == before[i]);
    }
}

// The next NUL-terminated field of `input`, or the rest when there is no NUL.
std::string Field(std::string_view& input)
{
    size_t end = input.find('\0');
    std::string field(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return field;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string section = Field(input);
    const std::string name = Field(input);
    const std::string value = Field(input);
    const Names names = NamesIn(input);
    RegistryRoundTrip(input, section, name, value, names);
    IniRoundTrip(input, section, name, value, names);
    return 0;
}

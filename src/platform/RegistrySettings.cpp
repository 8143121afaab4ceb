// Each operation opens the store at the path of the moment, so tests and brisko-cli can point
// BRISKO_REGISTRY elsewhere between calls.
#include "platform/RegistrySettings.h"

#include <algorithm>
#include <map>

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

std::string RegistrySectionPath(const std::string& key, const std::string& section)
{
    // Trailing backslashes are stripped before joining: ("Software\X\", "SET") gives
    // "Software\X\SET". An empty key gives just the section, and an empty section gives the key.
    std::string path = key;
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    if (!section.empty())
        path += (path.empty() ? "" : "\\") + section;
    return path;
}

std::string ReadRegistryText(const std::string& key, const std::string& section, const std::string& name,
                             const std::string& def)
{
    // A missing value gives def.
    return RegistryStore().Read(RegistrySectionPath(key, section), name).value_or(def);
}

int ReadRegistryInteger(const std::string& key, const std::string& section, const std::string& name, int def)
{
    auto value = RegistryStore().Read(RegistrySectionPath(key, section), name);
    // A present but unparseable value also gives def.
    return value ? ParseInteger(*value, def) : def;
}

void WriteRegistryText(const std::string& key, const std::string& section, const std::string& name,
                       const std::string& value)
{
    RegistryStore().Write(RegistrySectionPath(key, section), name, value);
}

void WriteRegistryInteger(const std::string& key, const std::string& section, const std::string& name, int value)
{
    WriteRegistryText(key, section, name, std::to_string(value));
}

void WriteRegistryFlag(const std::string& key, const std::string& section, const std::string& name, bool value)
{
    WriteRegistryText(key, section, name, value ? "1" : "0");
}

void ReadRegistryList(const std::string& key, const std::string& section, bool append,
                      std::vector<std::string>& list)
{
    // With append true, the read entries follow those already in the list.
    if (!append)
        list.clear();
    // A map finds names quickly. emplace keeps the first value when a name appears twice.
    std::map<std::string, std::string> values;
    for (auto& [name, value] : RegistryStore().ReadSection(RegistrySectionPath(key, section)))
        values.emplace(name, std::move(value));
    auto countText = values.find("@");
    // The count lives under "@". A missing or unparseable count becomes -1, and the loop then adds
    // nothing.
    int count = countText == values.end() ? -1 : ParseInteger(countText->second, -1);
    // A damaged count must not fill memory with empty entries; real lists hold a few dozen.
    count = std::min(count, MaxRegistryListEntries);
    for (int i = 0; i < count; ++i) {
        auto entry = values.find(std::to_string(i));
        // Entries are named "0", "1" and so on. A missing one becomes an empty string, so later
        // entries keep their positions.
        list.push_back(entry == values.end() ? "" : entry->second);
    }
}

void WriteRegistryList(const std::string& key, const std::string& section, const std::vector<std::string>& list)
{
    // Written in the layout ReadRegistryList expects: "@" with the count, then one value per
    // index.
    RegistryStore::Values values{{"@", std::to_string(list.size())}};
    for (size_t i = 0; i < list.size(); ++i)
        values.emplace_back(std::to_string(i), list[i]);
    RegistryStore().Write(RegistrySectionPath(key, section), values);
}

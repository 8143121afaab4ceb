// The registry of the current user as one text file: registry key paths are sections, every
// value is a string. Reading never creates anything, and a damaged file reads as far as it
// can: unreadable lines are skipped, missing values fall back to the caller's default.
//
// File format, one entry a line:
//   [Software\Tarnwel\Brisko\SET]
//   DFUIniName=Home
// Names, values and section names escape bytes that would not survive a line of their own as
// %XX (two hex digits): "%", control characters, leading and trailing blanks, "=" in names.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// $BRISKO_REGISTRY when set, else $XDG_CONFIG_HOME/Tarnwel/Brisko.registry (default
// ~/.config/Tarnwel/Brisko.registry).
std::string RegistryFilePath();

class RegistryStore {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    explicit RegistryStore(std::string path = RegistryFilePath());

    // The value `name` in section `key`, or nothing when either is missing. Section and value
    // names are compared without case, as the registry does.
    std::optional<std::string> Read(const std::string& key, const std::string& name) const;
    // Every value of section `key` in file order; empty when the section is missing.
    Values ReadSection(const std::string& key) const;
    // Sets the values in the order given, creating the section and the file when missing, and
    // replaces the file in one step (see ReplaceFileAtomically). A file that exists but cannot
    // be read raises EFOpenError instead of being replaced by the new values alone.
    void Write(const std::string& key, const Values& values);
    void Write(const std::string& key, const std::string& name, const std::string& value);

private:
    struct Section {
        std::string name;
        Values values;
    };
    std::vector<Section> Load() const;

    std::string path_;
};

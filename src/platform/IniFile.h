// Connection set files: INI text with [Section] headers and Key=Value lines, read and
// rewritten the way the private-profile functions do. A rewrite keeps every line it does not
// change (comments, unknown keys and sections, blank lines); lines end in CR LF when written,
// a bare LF is accepted when read.
#pragma once

#include <string>
#include <vector>

class IniFile {
public:
    // Loads `path`; a missing or unreadable file reads as empty.
    explicit IniFile(std::string path);

    // Section and key names are compared without case. Blanks around keys and values are not
    // part of them, and a value in matching double quotes loses the quotes.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A missing key or a value that is not a decimal integer gives `def`.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Change the text in memory; Save writes it. A new key goes after the last key of its
    // section, a new section at the end of the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Replaces the file in one step with mode 0600; raises EFCreateError when it cannot, and
    // EFOpenError when the file existed but could not be read.
    void Save() const;

private:
    // The index of the line holding `key` in `section`, or npos.
    size_t FindKey(const std::string& section, const std::string& key) const;

    std::string path_;
    std::vector<std::string> lines_;
    std::string loadError_;  // why an existing file could not be read; empty when it could
};

// Decimal integer with an optional sign and no other characters; `def` for anything else,
// including numbers beyond the range of int.
int ParseInteger(const std::string& text, int def);

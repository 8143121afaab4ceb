// Single values and lists in the registry store, below the key of the current user. Every
// value is a string: integers as decimal text, flags as "1" or "0". Reading never creates
// anything; a missing value or an integer that does not parse gives the caller's default.
#pragma once

#include <string>
#include <vector>

// The program's own key; sections such as "SET" or "LockExt" are subkeys of it.
inline const std::string BriskoRegistryKey = "Software\\Tarnwel\\Brisko\\";

// `key` and `section` joined as a subkey path ("Software\Tarnwel\Brisko\SET").
std::string RegistrySectionPath(const std::string& key, const std::string& section);

std::string ReadRegistryText(const std::string& key, const std::string& section, const std::string& name,
                             const std::string& def);
int ReadRegistryInteger(const std::string& key, const std::string& section, const std::string& name, int def);
void WriteRegistryText(const std::string& key, const std::string& section, const std::string& name,
                       const std::string& value);
void WriteRegistryInteger(const std::string& key, const std::string& section, const std::string& name, int value);
void WriteRegistryFlag(const std::string& key, const std::string& section, const std::string& name, bool value);

// A list is the value "@" (the entry count) and the values "0" ... count - 1. A missing "@"
// counts as -1: no list stored, `list` stays as it is (after the clearing, unless `append`).
// A missing entry is read as empty text. A count above MaxRegistryListEntries is taken as
// that many.
void ReadRegistryList(const std::string& key, const std::string& section, bool append,
                      std::vector<std::string>& list);
constexpr int MaxRegistryListEntries = 100000;
// Writes "@" and the entries. Entries of an earlier, longer list stay behind unread.
void WriteRegistryList(const std::string& key, const std::string& section, const std::vector<std::string>& list);

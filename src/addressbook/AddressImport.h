// Address files from outside: vCard, CSV with a header row, and ".LST" lists, told apart by
// their content, read into entries that each either hold records or say why they are refused,
// and imported into the table in one transaction.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressbook/AddressTable.h"

// One entry of a file: a card, a CSV row or a list line.
struct TImportEntry {
    std::string Where;  // "card 3 (line 17)", "row 4", "line 2": how the user finds it
    std::vector<TAddressRecord> Records;
    std::string Error;  // why the entry is refused; empty when it is taken
};

enum TAddressFileKind { fkVCard, fkCsv, fkList };

// vCard when the first text is "BEGIN:VCARD", CSV when the first line is a header naming an
// address column, else a list.
TAddressFileKind DetectAddressFile(std::string_view text);
std::vector<TImportEntry> ReadAddressFile(std::string_view text);
std::vector<TImportEntry> ReadListEntries(std::string_view text);

// What an import did.
struct TImportReport {
    int Added = 0;
    int Present = 0;  // records the table already held
    // One line per refused entry: where it is and why.
    std::vector<std::string> Refused;
};

// Inserts the records of the entries; an entry the table refuses (a text too long for its
// field, ...) is reported with the reason and the rest go in. Everything goes to the file in
// one transaction: when that fails nothing is written and EDatabaseError is raised.
TImportReport ImportEntries(TAddressTable& table, const std::vector<TImportEntry>& entries);

// Why a text from an outside file is no e-mail address (no "@", blanks or control
// characters in it); empty when it may be one.
std::string AddressError(const std::string& address);

// The name and remarks of an outside entry fitted to their fields; the address stays whole,
// since a cut address is a wrong one. Line breaks and tabs in the texts become blanks; an
// empty name becomes the address, an empty type the imported one.
TAddressRecord FittedRecord(std::string address, std::string name, std::string remarks, std::string type,
                            std::string textTyp);

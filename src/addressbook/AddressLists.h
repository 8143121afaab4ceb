// Address list files (".LST": one "address, name" entry a line) and the three exports of the
// displayed addresses: tab-separated text for a spreadsheet and two HTML forms.
#pragma once

#include <string>
#include <vector>

#include "addressbook/AddressTable.h"

// The lines of a list file, each read as UTF-8 (other bytes as windows-1252); empty lines are
// skipped. Raises EFOpenError with the system's reason when the file cannot be read.
std::vector<std::string> ReadListFile(const std::string& path);
// Writes the entries as CR LF lines; the file is replaced whole or left as it was. Raises
// EFCreateError with the reason.
void WriteListFile(const std::string& path, const std::vector<std::string>& entries);
// `path` with its extension (if any) replaced by `extension` (".LST").
std::string WithExtension(const std::string& path, const std::string& extension);

enum TAddressExport { aeExcel, aeHtmlText, aeHtmlTable };

struct TExportChoice {
    std::string MenuText;
    std::string Filter;
    std::string FileName;
    std::string Extension;
};
const TExportChoice& ExportChoice(TAddressExport kind);

// The records of the view in its order as the file of that kind.
std::string ExportText(TAddressExport kind, const TAddressTable& table, const TAddressView& view);
// Text as HTML content: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);

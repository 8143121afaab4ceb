// CSV address files with a header row: read with the column names of the common address
// book exports, written with our own columns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressbook/AddressImport.h"

// The column of the header that holds the address, or -1: tells whether a first line is the
// header of an address file. The separator is the first of ",", ";" and tab in the line.
int CsvAddressColumn(std::string_view headerLine);
// One entry per row after the header; a row without an address, or a quote that never
// closes, is refused.
std::vector<TImportEntry> ReadCsv(std::string_view text);
// The header and one row per record, CR LF line ends, fields quoted where needed.
std::string CsvHeader();
std::string CsvRow(const TAddressRecord& record);

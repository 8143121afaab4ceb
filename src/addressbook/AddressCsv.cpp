/*
 * Reads CSV address exports and writes the book's own CSV. Reading picks the separator from the
 * header line and splits the text into rows that remember the line they began on. The first row is
 * mapped to field columns by known column names. Every later row becomes one import entry, holding
 * either a fitted record or an error naming its row and line. A quote that never closes adds one
 * more entry at the end. Writing produces CsvHeader, then CsvRow for each record, with the same
 * five columns in the same order.
 */
#include "addressbook/AddressCsv.h"

#include <algorithm>

#include "mime/msText.h"

namespace {

// cfCount is the number of fields; it sizes both the name table and the column list.
enum TCsvField { cfAddress, cfName, cfFirst, cfLast, cfRemarks, cfType, cfFormat, cfCount };

// Column names of the common exports, compared without case; the first that a header holds wins.
const std::vector<std::string> columnNames[cfCount] = {
    {"address", "e-mail address", "email address", "e-mail", "email", "e-mail 1 - value", "primary email",
     "emailaddress", "mail"},
    {"name", "display name", "full name", "fn"},
    {"first name", "given name", "firstname"},
    {"last name", "family name", "surname", "lastname"},
    {"remarks", "notes", "note"},
    {"type", "categories", "category", "group membership"},
    {"format", "texttyp", "text type"},
};

// Whichever of comma, semicolon and tab appears first wins. "Name;E-mail,x" gives ';', and a line
// with none of them gives ','.
char Separator(std::string_view line)
{
    const std::size_t at = line.find_first_of(",;\t");
    return at == std::string_view::npos ? ',' : line[at];
}

// Splits records and fields; a quoted field may hold separators, quotes ("") and line ends.
// `error` tells of a quote that never closes, from the row it opened in.
struct TCsvRow {
    int Line = 0;
    std::vector<std::string> Fields;
};

std::vector<TCsvRow> SplitCsv(std::string_view text, char separator, std::string& error)
{
    std::vector<TCsvRow> rows;
    TCsvRow row{1, {std::string()}};
    int line = 1;
    bool quoted = false;
    bool rowHasText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character. A single quote ends
            // the quoted part, and later characters are appended to the same field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.Fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                row.Fields.back() += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            rowHasText = true;
        } else if (c == separator) {
            row.Fields.emplace_back();
            rowHasText = true;
        } else if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, and a lone CR also ends a line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (rowHasText)
                rows.push_back(std::move(row));
            ++line;
            row = {line, {std::string()}};
            rowHasText = false;
        } else {
            row.Fields.back() += c;
            rowHasText = rowHasText || (c != ' ' && c != '\t');
        }
    }
    // The unfinished row is dropped; only the error tells of it.
    if (quoted)
        error = "a quote opened in line " + std::to_string(row.Line) + " never closes";
    else if (rowHasText)
        rows.push_back(std::move(row));
    return rows;
}

// For each field the names are tried in list order, and the first name present wins, not the
// leftmost column. A header "E-mail,Email Address" maps the address to column 1, because "email
// address" comes before "e-mail" in the list. A field with no matching title stays -1.
std::vector<int> HeaderColumns(const std::vector<std::string>& header)
{
    std::vector<int> columns(cfCount, -1);
    for (int field = 0; field < cfCount; ++field) {
        for (const std::string& name : columnNames[field]) {
            const auto found = std::find_if(header.begin(), header.end(),
                                            [&](const std::string& title) { return EqualsNoCase(Trim(title), name); });
            if (found != header.end()) {
                columns[field] = static_cast<int>(found - header.begin());
                break;
            }
        }
    }
    return columns;
}

// A row shorter than the header, or a field the header lacks (-1), gives an empty text.
std::string Field(const TCsvRow& row, int column)
{
    return column >= 0 && column < static_cast<int>(row.Fields.size())
               ? Trim(ToUtf8(row.Fields[static_cast<std::size_t>(column)]))
               : std::string();
}

std::string Quoted(const std::string& field)
{
    // For example, He said "hi" becomes "He said ""hi""", and a plain name is written as it is.
    if (field.find_first_of(",\";\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// The text without a byte order mark.
std::string_view WithoutBom(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

}  // namespace

int CsvAddressColumn(std::string_view headerLine)
{
    // Only the first line is split. The parse error is ignored, so a header with an open quote
    // still yields its columns.
    headerLine = WithoutBom(headerLine);
    std::string error;
    const std::vector<TCsvRow> rows = SplitCsv(headerLine.substr(0, headerLine.find_first_of("\r\n")),
                                               Separator(headerLine), error);
    return rows.empty() ? -1 : HeaderColumns(rows.front().Fields)[cfAddress];
}

std::vector<TImportEntry> ReadCsv(std::string_view text)
{
    text = WithoutBom(text);
    std::string error;
    // The separator comes from the first line only, and a later line with another separator is
    // split by the first.
    const std::vector<TCsvRow> rows = SplitCsv(text, Separator(text.substr(0, text.find_first_of("\r\n"))), error);
    std::vector<TImportEntry> entries;
    if (rows.empty())
        return entries;
    const std::vector<int> columns = HeaderColumns(rows.front().Fields);
    // Row 0 is the header. The label counts the header as row 1, so the first data row reads "row
    // 2", while line is the physical line in the file.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TCsvRow& row = rows[i];
        TImportEntry entry{"row " + std::to_string(i + 1) + " (line " + std::to_string(row.Line) + ")", {}, {}};
        const std::string address = Field(row, columns[cfAddress]);
        std::string name = Field(row, columns[cfName]);
        // First and last name are joined and trimmed, so a missing part leaves no stray blank.
        if (name.empty())
            name = Trim(Field(row, columns[cfFirst]) + " " + Field(row, columns[cfLast]));
        std::string type = Field(row, columns[cfType]);
        // "Group Membership" lists several groups with " ::: " between them.
        type = Trim(type.substr(0, std::min(type.find(":::"), type.find(','))));
        std::string format = Field(row, columns[cfFormat]);
        // The format must match a known name exactly, case included; anything else, empty too,
        // becomes the first format name.
        if (std::find(TextFormatNames().begin(), TextFormatNames().end(), format) == TextFormatNames().end())
            format = TextFormatNames().front();
        if (address.empty())
            entry.Error = "the row holds no e-mail address";
        else if (!AddressError(address).empty())
            entry.Error = AddressError(address);
        else
            entry.Records.push_back(FittedRecord(address, name, Field(row, columns[cfRemarks]), type, format));
        entries.push_back(std::move(entry));
    }
    // The unclosed quote is reported as its own entry after all rows.
    if (!error.empty())
        entries.push_back({"end of file", {}, error});
    return entries;
}

std::string CsvHeader()
{
    return "Address,Name,Remarks,Type,Format\r\n";
}

std::string CsvRow(const TAddressRecord& record)
{
    // The column order matches CsvHeader, and each row ends with CR LF.
    return Quoted(record.Address) + "," + Quoted(record.Name) + "," + Quoted(record.Remarks) + "," +
           Quoted(record.Type) + "," + Quoted(record.TextTyp) + "\r\n";
}

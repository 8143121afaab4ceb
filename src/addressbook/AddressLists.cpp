/*
 * Reads and writes the one-entry-a-line list files, derives a path with another extension, and
 * turns the records of a view into the text of one of three export kinds. ExportText pulls the
 * records through TAddressTable::ForEach in the view's order and builds the whole file in memory.
 * The export choices and the HTML escaping are its helpers, and the tab-separated and HTML-table
 * forms share one list of column titles and one record-to-fields mapping.
 */
#include "addressbook/AddressLists.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mime/msText.h"
#include "platform/AtomicFile.h"

std::vector<std::string> ReadListFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored, CR included, and the whole file is read into one
    // string before it is split into lines.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw EFOpenError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    std::vector<std::string> entries;
    for (const std::string& line : SplitLines(content)) {
        // Each line is trimmed after its conversion, so a line of blanks counts as empty and is
        // dropped.
        std::string entry = Trim(ToUtf8(line));
        if (!entry.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

void WriteListFile(const std::string& path, const std::vector<std::string>& entries)
{
    std::string content;
    // Every entry, the last one too, ends in CR LF, so an empty list gives an empty file.
    for (const std::string& entry : entries)
        content += entry + "\r\n";
    ReplaceSharedFileAtomically(path, content);
}

std::string WithExtension(const std::string& path, const std::string& extension)
{
    // Only a dot after the last slash starts an extension: "dir/a.b/book" becomes
    // "dir/a.b/book.LST", and "book.csv" becomes "book.LST".
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + extension;
    return path.substr(0, dot) + extension;
}

const TExportChoice& ExportChoice(TAddressExport kind)
{
    // The array is indexed by TAddressExport, so the rows must stay in the enum's order (aeExcel,
    // aeHtmlText, aeHtmlTable), and kind must be one of these three.
    static const TExportChoice choices[] = {
        {"External address list, MS E&xcel table", "Excel-Table (*.XLS *.xls)", "Addresses.XLS", ".XLS"},
        {"External address list, &HTML text", "HTML-Text (*.HTM *.htm *.html)", "Addresses.HTM", ".HTM"},
        {"External address list, HT&ML table", "HTML-Table (*.HTM *.htm *.html)", "AddresesTab.HTM", ".HTM"},
    };
    return choices[kind];
}

std::string HtmlEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // The text is escaped byte by byte. The five escaped characters are ASCII and never occur
    // inside a UTF-8 multibyte sequence, so all other text passes through untouched. Each byte is
    // looked at once, so an "&" produced here is not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

namespace {

// These column titles are shared by the tab-separated header and the HTML table header, and they
// are in the order in which Fields returns the values.
const char* const fieldTitles[] = {"Address", "Name", "Remarks", "Address type", "Format"};

// A field of the tab-separated text: its own tabs and line ends would start new fields and
// records.
std::string TextField(const std::string& value)
{
    std::string field = value;
    for (char& c : field) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return field;
}

std::vector<std::string> Fields(const TAddressRecord& record)
{
    return {record.Address, record.Name, record.Remarks, record.Type, record.TextTyp};
}

const std::string htmlHead = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                             "<title>Address list</title>\r\n</head>\r\n<body>\r\n";
const std::string htmlTail = "</body>\r\n</html>\r\n";

}  // namespace

std::string ExportText(TAddressExport kind, const TAddressTable& table, const TAddressView& view)
{
    std::string text;
    switch (kind) {
    case aeExcel: {
        std::string header;
        for (const char* title : fieldTitles)
            header.append(header.empty() ? "" : "\t").append(title);
        // Rows end in a single CR and fields are joined by tabs. Each value first passes through
        // TextField, so neither character can appear inside a value.
        text = header + "\r";
        table.ForEach(view, [&text](const TAddressRecord& record) {
            std::string line;
            for (const std::string& field : Fields(record))
                line.append(line.empty() ? "" : "\t").append(TextField(field));
            text += line + "\r";
        });
        return text;
    }
    case aeHtmlText:
        text = htmlHead + "<h1>Address list</h1>\r\n";
        // Every field value is HTML-escaped before it goes into the markup, including inside the
        // mailto link's href.
        table.ForEach(view, [&text](const TAddressRecord& record) {
            text += "<p><b>" + HtmlEscaped(record.Name) + "</b> &lt;<a href=\"mailto:" + HtmlEscaped(record.Address) +
                    "\">" + HtmlEscaped(record.Address) + "</a>&gt;<br>\r\n" + HtmlEscaped(record.Remarks) + " (" +
                    HtmlEscaped(record.Type) + ", " + HtmlEscaped(record.TextTyp) + ")</p>\r\n";
        });
        return text + htmlTail;
    case aeHtmlTable:
        text = htmlHead + "<table border=\"1\">\r\n<tr>";
        for (const char* title : fieldTitles)
            text += "<th>" + std::string(title) + "</th>";
        text += "</tr>\r\n";
        table.ForEach(view, [&text](const TAddressRecord& record) {
            text += "<tr>";
            for (const std::string& field : Fields(record))
                text += "<td>" + HtmlEscaped(field) + "</td>";
            text += "</tr>\r\n";
        });
        return text + "</table>\r\n" + htmlTail;
    }
    // This line is reached only for a kind outside the enum, which gives an empty text.
    return text;
}

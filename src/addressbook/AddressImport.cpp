/*
 * Reads an address file of any supported kind into import entries and writes them into the address
 * table. DetectAddressFile looks at the first text after a byte order mark and blanks to choose
 * vCard, CSV or a plain list, and ReadAddressFile hands the text to the matching reader. The
 * readers check each address with AddressError and shape valid ones with FittedRecord.
 * ImportEntries then runs all records in one transaction and counts them as added, already present
 * or refused. Refused entries are reported by their place in the file.
 */
#include "addressbook/AddressImport.h"

#include <algorithm>

#include "addressbook/AddressCsv.h"
#include "addressbook/AddressVCard.h"
#include "mime/msText.h"

namespace {

std::string_view FirstText(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

std::string AddressError(const std::string& address)
{
    // An address passes when it holds no byte up to a space and no DEL, and its last '@' is
    // neither the first nor the last character. "a@b" passes, "@b" and "a b@c" fail. An empty text
    // means no error.
    const bool plain = std::none_of(address.begin(), address.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; });
    const std::size_t at = address.rfind('@');
    if (plain && at != std::string::npos && at > 0 && at + 1 < address.size())
        return {};
    std::string error = "\"";
    error.append(CutText(ToUtf8(address), 80)).append("\" is no e-mail address");
    return error;
}

TAddressRecord FittedRecord(std::string address, std::string name, std::string remarks, std::string type,
                            std::string textTyp)
{
    // Line breaks, tabs and the other control characters (NUL too) have no place in a name:
    // they become blanks, so the table, a written card and a header hold the same text.
    for (std::string* text : {&name, &remarks, &type}) {
        // The address is left out of this pass; it is only trimmed.
        for (char& c : *text) {
            if (static_cast<unsigned char>(c) < ' ' || c == 127)
                c = ' ';
        }
    }
    // Trimming again after the cut removes a blank the cut may leave at the end.
    const auto fitted = [](const std::string& text, int size) { return Trim(CutText(Trim(text), size)); };
    address = Trim(address);
    // A name or type of blanks and control characters only is none: the record gets what an
    // entry without one gets, so a card written for it reads back the same.
    name = fitted(name, NameSize);
    type = fitted(type, TypeSize);
    // With no name, the address cut to NameSize stands in for it; with no type, ImportedType does.
    // Remarks may stay empty.
    return {address, name.empty() ? fitted(address, NameSize) : std::move(name), fitted(remarks, RemarksSize),
            type.empty() ? std::string(ImportedType) : std::move(type), std::move(textTyp)};
}

TAddressFileKind DetectAddressFile(std::string_view text)
{
    const std::string_view first = FirstText(text);
    // A vCard is tested first, then a CSV header with an address column. Any other text is read as
    // a plain list of entries.
    if (StartsWithNoCase(first, "BEGIN:VCARD"))
        return fkVCard;
    if (CsvAddressColumn(first) >= 0)
        return fkCsv;
    return fkList;
}

std::vector<TImportEntry> ReadListEntries(std::string_view text)
{
    std::vector<TImportEntry> entries;
    int number = 0;
    // number also counts blank lines, so "line N" matches the line in the file.
    for (const std::string& line : SplitLines(text)) {
        ++number;
        const std::string entryText = Trim(ToUtf8(line));
        if (entryText.empty())
            continue;
        TImportEntry entry{"line " + std::to_string(number), {}, {}};
        const auto [address, name] = SplitListEntry(entryText);
        if (address.empty())
            entry.Error = "the line holds no e-mail address";
        else if (!AddressError(address).empty())
            entry.Error = AddressError(address);
        else
            entry.Records.push_back(FittedRecord(address, name, "", ImportedType, TextFormatNames().front()));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<TImportEntry> ReadAddressFile(std::string_view text)
{
    switch (DetectAddressFile(text)) {
    case fkVCard: return ReadVCards(text);
    case fkCsv: return ReadCsv(text);
    case fkList: break;
    }
    return ReadListEntries(text);
}

TImportReport ImportEntries(TAddressTable& table, const std::vector<TImportEntry>& entries)
{
    TImportReport report;
    // One transaction holds the whole import. A database error on one record is reported as
    // refused and the import goes on. Any other exception rolls everything back and is thrown
    // again. Refused entries do not stop the commit.
    table.Begin();
    try {
        for (const TImportEntry& entry : entries) {
            if (!entry.Error.empty()) {
                report.Refused.push_back(entry.Where + ": " + entry.Error);
                continue;
            }
            for (const TAddressRecord& record : entry.Records) {
                try {
                    // An entry whose address and name are already in the table is counted as
                    // present and not inserted again.
                    if (table.Exists(record.Address, record.Name)) {
                        ++report.Present;
                        continue;
                    }
                    table.Insert(record);
                    ++report.Added;
                } catch (const EDatabaseError& error) {
                    report.Refused.push_back(entry.Where + ": " + error.Message());
                }
            }
        }
        table.Commit();
    } catch (...) {
        table.Rollback();
        throw;
    }
    return report;
}

/*
 * Reads vCard text into import entries and writes one record as a version 4.0 card. Reading runs
 * in layers: LogicalLines unfolds the physical lines, ParseContentLine splits each into name,
 * parameters and raw value, ReadVCards groups the lines between BEGIN and END into cards, and
 * CardEntry turns each card into records. CardEntry uses DecodedValue for the transfer encoding
 * and charset and SplitValue for the backslash escapes. Writing goes the other way through Escaped
 * and Folded, and every written line ends with CRLF.
 */
#include "addressbook/AddressVCard.h"

#include <algorithm>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msPercent.h"
#include "mime/msText.h"

namespace {

// One parameter of a content line; Value has already been unquoted and unescaped by ParamText.
struct TParam {
    std::string Name;  // upper case; a bare 2.1 parameter ("INTERNET", "QUOTED-PRINTABLE") has the value as name
    std::string Value;
};

struct TContentLine {
    std::string Name;  // upper case, without the group
    std::vector<TParam> Params;
    std::string Value;
    int Line = 0;
};

// True when a parameter named `name` contains `value` anywhere, ignoring case, so TYPE=work,pref
// matches PREF; an empty `value` asks only for the name. A bare parameter equal to `value` matches
// whatever `name` is, so ENCODING=QUOTED-PRINTABLE and a bare QUOTED-PRINTABLE both count.
bool HasParam(const TContentLine& line, std::string_view name, std::string_view value)
{
    for (const TParam& param : line.Params) {
        if (param.Name == name && (value.empty() || FindNoCase(param.Value, value) != std::string::npos))
            return true;
        // vCard 2.1 writes "TYPE" values and the encoding bare.
        if (!value.empty() && EqualsNoCase(param.Name, value) && param.Value.empty())
            return true;
    }
    return false;
}

// Returns the first parameter with this name, or an empty string; the empty string cannot be told
// apart from a parameter given without a value.
std::string ParamValue(const TContentLine& line, std::string_view name)
{
    for (const TParam& param : line.Params)
        if (param.Name == name)
            return param.Value;
    return {};
}

// A parameter value may be quoted; ^n, ^^ and ^' are the escapes of parameter values.
std::string ParamText(std::string_view text)
{
    std::string value;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A caret before any other character, or at the very end, stays as it is: "a^b" keeps both
        // characters, while ^' gives a double quote.
        if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '^' || text[i + 1] == '\'')) {
            value += text[i + 1] == 'n' ? '\n' : text[i + 1] == '^' ? '^' : '"';
            ++i;
        } else {
            value += text[i];
        }
    }
    return value;
}

// Splits "group.NAME;P=V;BARE:value"; false for a line without a colon.
bool ParseContentLine(const std::string& text, int lineNumber, TContentLine& line)
{
    // The colon that ends the name and parameters is the first outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return false;
    // The line is cleared only once a colon has been found, so a false return leaves `line`
    // untouched.
    line = {};
    line.Line = lineNumber;
    line.Value = text.substr(colon + 1);
    std::vector<std::string> parts;
    std::string part;
    quoted = false;
    // Semicolons inside quotes belong to the parameter value, as in LABEL="a;b"; the quotes stay
    // in the part and are removed later by ParamText.
    for (char c : std::string_view(text).substr(0, colon)) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    // A group prefix is dropped: "item1.EMAIL" becomes EMAIL.
    std::string name = UpperCase(Trim(parts.front()));
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    line.Name = name;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string::npos)
            line.Params.push_back({UpperCase(Trim(parts[i])), ""});
        else
            line.Params.push_back({UpperCase(Trim(parts[i].substr(0, equals))), ParamText(parts[i].substr(equals + 1))});
    }
    // A line such as ":value" or "grp.:x" yields an empty name and is refused.
    return !line.Name.empty();
}

std::string QuotedPrintableDecoded(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An '=' followed by two hex digits becomes one byte: "=C3=A9" gives the two bytes 0xC3
        // 0xA9. An '=' without two valid digits after it is copied unchanged.
        const int high = i + 2 < text.size() && text[i] == '=' ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The value's bytes after its encoding, as UTF-8 after its charset. Raises EInOutError for
// a damaged base64 value.
std::string DecodedValue(const TContentLine& line)
{
    std::string bytes = line.Value;
    // Quoted-printable wins when both encodings are named; ENCODING=b is the version 3.0 spelling
    // of base64.
    if (HasParam(line, "ENCODING", "QUOTED-PRINTABLE"))
        bytes = QuotedPrintableDecoded(bytes);
    else if (HasParam(line, "ENCODING", "BASE64") || EqualsNoCase(ParamValue(line, "ENCODING"), "b")) {
        std::string decoded;
        Base64DecodeAppend(bytes, decoded);
        bytes = decoded;
    }
    const std::string charset = ParamValue(line, "CHARSET");
    return ToUtf8(charset.empty() ? bytes : CharsetToUtf8(bytes, charset));
}

// A text value split at unescaped `separator`s, with the escapes undone.
std::vector<std::string> SplitValue(std::string_view value, char separator)
{
    // The result starts with one empty part, so it is never empty and callers may take front()
    // without a check.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Backslash-n or backslash-N gives a newline, and any other escaped character stands for
        // itself (semicolon, comma, backslash). A backslash at the very end is kept as text.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string TextValue(std::string_view value)
{
    // With NUL as the separator the value is not split at ';' or ','; only the escapes are undone.
    return SplitValue(value, '\0').front();
}

// Trims each part, drops blank ones and joins the rest with single blanks: {" Dr.", "", "John"}
// gives "Dr. John".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        const std::string trimmed = Trim(part);
        if (!trimmed.empty())
            text += (text.empty() ? "" : " ") + trimmed;
    }
    return text;
}

// The physical lines with their numbers, folded lines joined: a line that starts with a blank
// or tab continues the one before, and a quoted-printable value ending in "=" continues on
// the next line.
std::vector<std::pair<int, std::string>> LogicalLines(std::string_view text)
{
    // Each logical line keeps the number of its first physical line, which later appears in error
    // places.
    std::vector<std::pair<int, std::string>> lines;
    bool softBreak = false;
    int number = 0;
    for (const std::string& physical : SplitLines(text)) {
        ++number;
        // A soft break joins the next physical line whole, leading blanks included, because blanks
        // in quoted-printable text are data.
        if (softBreak && !lines.empty()) {
            lines.back().second += physical;
        } else if (!lines.empty() && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
            // Only the single fold character is removed: a continuation "  x" adds " x".
            lines.back().second += physical.substr(1);
        } else {
            lines.emplace_back(number, physical);
        }
        std::string& last = lines.back().second;
        // QUOTED-PRINTABLE is looked for only before the first colon, among the name and
        // parameters (or in the whole line when it has no colon). The test runs again after every
        // join, so one value can span several soft breaks.
        softBreak = !last.empty() && last.back() == '=' &&
                    FindNoCase(std::string_view(last).substr(0, last.find(':')), "QUOTED-PRINTABLE") != std::string::npos;
        if (softBreak)
            last.pop_back();
    }
    return lines;
}

// Holds the content lines between one BEGIN:VCARD and its END. Number counts cards from 1 in file
// order, and Line is the number of the BEGIN line.
struct TCard {
    int Number = 0;
    int Line = 0;
    std::vector<TContentLine> Lines;
};

TImportEntry CardEntry(const TCard& card)
{
    TImportEntry entry;
    entry.Where = "card " + std::to_string(card.Number) + " (line " + std::to_string(card.Line) + ")";
    std::string fn, n, org, note, category, textTyp;
    std::vector<std::string> addresses;
    std::string refused;
    try {
        // A repeated FN, N, ORG, NOTE or text-type line replaces the earlier value; a CATEGORIES
        // line counts only while no category has been taken.
        for (const TContentLine& line : card.Lines) {
            if (line.Name == "FN")
                fn = Trim(TextValue(DecodedValue(line)));
            else if (line.Name == "N")
                n = Joined([&] {
                    // N holds family;given;additional;prefix;suffix. resize(5) supplies missing
                    // parts and drops extra ones, so "Doe;John;;Dr." comes out as "Dr. John Doe".
                    std::vector<std::string> parts = SplitValue(DecodedValue(line), ';');
                    parts.resize(5);
                    // Prefix, given, additional, family, suffix.
                    return std::vector<std::string>{parts[3], parts[1], parts[2], parts[0], parts[4]};
                }());
            else if (line.Name == "ORG")
                org = Joined(SplitValue(DecodedValue(line), ';'));
            else if (line.Name == "NOTE")
                note = TextValue(DecodedValue(line));
            else if (line.Name == "CATEGORIES" && category.empty())
                category = Trim(SplitValue(DecodedValue(line), ',').front());
            else if (line.Name == TextTypeProperty)
                textTyp = Trim(TextValue(DecodedValue(line)));
            else if (line.Name == "EMAIL") {
                std::string address = Trim(TextValue(DecodedValue(line)));
                if (StartsWithNoCase(address, "mailto:"))
                    address = address.substr(7);
                if (address.empty())
                    continue;
                // A refused address does not stop the card. The last refusal is reported only when
                // none of the card's addresses was accepted.
                if (const std::string error = AddressError(address); !error.empty()) {
                    refused = error;
                    continue;
                }
                // The preferred address comes first.
                if (HasParam(line, "TYPE", "PREF") || !ParamValue(line, "PREF").empty())
                    addresses.insert(addresses.begin(), address);
                else
                    addresses.push_back(address);
            }
        }
    } catch (const EInOutError& error) {
        // A decoding failure in any line refuses the whole card, even when other lines held good
        // addresses.
        entry.Error = "damaged value: " + error.Message();
        return entry;
    }
    if (addresses.empty()) {
        entry.Error = refused.empty() ? "the card holds no e-mail address" : refused;
        return entry;
    }
    // The name is FN first, then the assembled N, then ORG; all three may be empty.
    const std::string name = !fn.empty() ? fn : !n.empty() ? n : org;
    // An unknown or missing text type falls back to the first known format name.
    if (std::find(TextFormatNames().begin(), TextFormatNames().end(), textTyp) == TextFormatNames().end())
        textTyp = TextFormatNames().front();
    for (const std::string& address : addresses) {
        // An address repeated in the card gives one record, kept at its first position.
        if (std::find_if(entry.Records.begin(), entry.Records.end(),
                         [&](const TAddressRecord& r) { return r.Address == address; }) != entry.Records.end())
            continue;
        entry.Records.push_back(FittedRecord(address, name, note, category, textTyp));
    }
    return entry;
}

// Puts a backslash before each backslash, semicolon and comma, drops CR and writes LF as
// backslash-n. For example, "a;b", CRLF, "c" becomes a, backslash, semicolon, b, backslash, n, c.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',')
            escaped += '\\';
        if (c == '\r')
            continue;
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// A content line folded after at most 75 octets, never inside a UTF-8 sequence.
std::string Folded(const std::string& line)
{
    std::string out;
    std::string_view rest = line;
    std::size_t limit = 75;
    while (rest.size() > limit) {
        std::size_t cut = limit;
        // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). The cut
        // then falls before the lead byte, and the whole character moves to the next line.
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(rest.substr(0, cut)).append("\r\n ");
        rest.remove_prefix(cut);
        // Later lines hold 74 octets because their leading blank brings them to 75: a 160-octet
        // line becomes 75, 74 and 11 octets.
        limit = 74;
    }
    return out.append(rest).append("\r\n");
}

}  // namespace

std::vector<TImportEntry> ReadVCards(std::string_view text)
{
    std::vector<TImportEntry> entries;
    std::vector<TCard> open;  // a card inside a card (2.1's AGENT) is read as its own
    int cards = 0;
    // Open cards are kept on a stack. An END closes the innermost open card, so a nested card's
    // entry comes before the entry of the card around it.
    for (const auto& [number, textLine] : LogicalLines(text)) {
        TContentLine line;
        const bool parsed = ParseContentLine(textLine, number, line);
        if (parsed && line.Name == "BEGIN" && EqualsNoCase(Trim(line.Value), "VCARD")) {
            open.push_back({++cards, number, {}});
            continue;
        }
        // An END:VCARD with no open card falls through to the next test and is reported as text
        // outside of a card.
        if (parsed && line.Name == "END" && EqualsNoCase(Trim(line.Value), "VCARD") && !open.empty()) {
            entries.push_back(CardEntry(open.back()));
            open.pop_back();
            continue;
        }
        // Blank lines between cards are ignored; any other text there gives an error entry of its
        // own.
        if (open.empty()) {
            if (!Trim(textLine).empty())
                entries.push_back({"line " + std::to_string(number), {}, "text outside of a card"});
            continue;
        }
        // A line without a colon inside a card is dropped silently.
        if (parsed)
            open.back().Lines.push_back(std::move(line));
    }
    // Cards still open at the end are refused, from the innermost outward.
    while (!open.empty()) {
        entries.push_back({"card " + std::to_string(open.back().Number) + " (line " +
                               std::to_string(open.back().Line) + ")",
                           {},
                           "the card does not end (END:VCARD is missing)"});
        open.pop_back();
    }
    return entries;
}

std::string WriteVCard(const TAddressRecord& record)
{
    // FN and EMAIL are always written, even when empty; the other properties are written only when
    // set.
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    card += Folded("FN:" + Escaped(record.Name));
    card += Folded("EMAIL:" + Escaped(record.Address));
    if (!record.Remarks.empty())
        card += Folded("NOTE:" + Escaped(record.Remarks));
    if (!record.Type.empty())
        card += Folded("CATEGORIES:" + Escaped(record.Type));
    if (!record.TextTyp.empty())
        card += Folded(TextTypeProperty + ":" + Escaped(record.TextTyp));
    return card + "END:VCARD\r\n";
}

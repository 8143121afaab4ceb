// Header text functions shared by the model, the writer, the reader and the POP3 client.
// Every function is a single pass over its input, so hostile headers cost linear time.
#include "mime/msaddred.h"

#include <limits>

#include "mime/msHeaderWords.h"

namespace {
constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsContinuation(std::string_view line) { return !line.empty() && IsBlankOrTab(line.front()); }

// The text after the first colon, less one blank or tab directly after it: a value written
// without the customary blank ("Subject:Hello") keeps its first character.
std::string_view ValueAfterColon(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && IsBlankOrTab(value.front()))
        value.remove_prefix(1);
    return value;
}

std::string FieldName(std::string_view name)
{
    std::string field(name);
    if (field.empty() || field.back() != ':')
        field += ':';
    return field;
}

// Appends a trimmed piece with one blank between it and what is already there.
void AppendJoined(std::string& value, std::string_view piece)
{
    piece = TrimView(piece);
    if (piece.empty())
        return;
    if (!value.empty())
        value += ' ';
    value.append(piece);
}

// Position of the double quote that closes the quoted string opened just before start
// (a backslash escapes the next character), or npos.
std::size_t ClosingQuote(std::string_view text, std::size_t start)
{
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// Calls visit with every position outside pairs of double quotes until it returns true. A
// quote without a partner protects nothing; once one is seen, no later quote can have a
// partner either, so quote handling stops there and the scan stays linear.
template <typename Visit>
void ForEachUnquoted(std::string_view text, Visit visit)
{
    bool quoting = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' && quoting) {
            std::size_t close = ClosingQuote(text, i + 1);
            if (close == std::string_view::npos)
                quoting = false;
            else
                i = close;
            continue;
        }
        if (visit(i))
            return;
    }
}

std::size_t FindUnquoted(std::string_view text, char c)
{
    std::size_t found = std::string_view::npos;
    ForEachUnquoted(text, [&](std::size_t i) {
        if (text[i] != c)
            return false;
        found = i;
        return true;
    });
    return found;
}

void AddAddressEntries(std::string_view value, TStringList& list)
{
    std::size_t start = 0;
    auto add = [&](std::string_view piece) {
        piece = TrimView(piece);
        if (!piece.empty())
            list.push_back(DecodeHeaderWords(piece));
    };
    ForEachUnquoted(value, [&](std::size_t i) {
        if (value[i] == ',') {
            add(value.substr(start, i - start));
            start = i + 1;
        }
        return false;
    });
    add(value.substr(start));
}

constexpr bool IsParamNameBoundary(char c) { return c == ';' || static_cast<unsigned char>(c) <= ' '; }

// Where the parameter is written as a parameter: at a word start, outside quoted values, and
// followed by "=" (blanks allowed). A name inside a longer word or inside another parameter's
// quoted value is only taken when no real parameter of that name exists.
std::size_t FindParamName(std::string_view value, std::string_view param)
{
    std::size_t first = FindNoCase(value, param);
    if (first == std::string_view::npos || param.empty())
        return first;
    std::size_t found = first;
    ForEachUnquoted(value, [&](std::size_t i) {
        if ((i > 0 && !IsParamNameBoundary(value[i - 1])) || !StartsWithNoCase(value.substr(i), param))
            return false;
        std::size_t next = i + param.size();
        while (next < value.size() && IsBlankOrTab(value[next]))
            ++next;
        if (next == value.size() || value[next] != '=')
            return false;
        found = i;
        return true;
    });
    return found;
}
}  // namespace

std::string GetHeaderValue(const TmsHeaders& lines, std::string_view name)
{
    std::string field = FieldName(name);
    std::size_t i = 0;
    while (i < lines.size() && !StartsWithNoCase(lines[i], field))
        ++i;
    if (i == lines.size())
        return {};
    std::string value;
    AppendJoined(value, ValueAfterColon(lines[i]));
    for (++i; i < lines.size() && IsContinuation(lines[i]); ++i)
        AppendJoined(value, lines[i]);
    std::string_view bare = std::string_view(field).substr(0, field.size() - 1);
    if (EqualsNoCase(bare, "Content-Type") || EqualsNoCase(bare, "X-UIDL"))
        return value;
    return DecodeHeaderWords(value);
}

// The whole field is unfolded before it is split: a display name that the sender folded
// between its encoded words, or between the name and the address, stays one entry.
void GetHeaderAddresses(const TmsHeaders& lines, std::string_view name, TStringList& list)
{
    list.clear();
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i++];
        if (!StartsWithNoCase(line, name))
            continue;
        if (line.find(':') == std::string::npos)
            return;
        std::string value;
        AppendJoined(value, ValueAfterColon(line));
        for (; i < lines.size() && (IsContinuation(lines[i]) || lines[i].find(':') == std::string::npos); ++i)
            AppendJoined(value, lines[i]);
        AddAddressEntries(value, list);
    }
}

void RemoveHeader(TmsHeaders& lines, std::string_view name)
{
    std::string field = FieldName(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!StartsWithNoCase(lines[i], field))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && IsContinuation(lines[end]))
            ++end;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(end));
        return;
    }
}

std::string GetParamValue(std::string_view param, std::string_view value)
{
    std::size_t at = FindParamName(value, param);
    if (at == std::string_view::npos)
        return {};
    std::size_t after = at + param.size() + 1;
    std::string_view rest = after < value.size() ? TrimView(value.substr(after)) : std::string_view{};
    if (!rest.empty() && rest.front() == '=')
        rest = TrimView(rest.substr(1));
    std::string_view result;
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        result = rest.substr(0, rest.find('"'));
    } else {
        // An unquoted value ends at a blank or at the ";" of the next parameter, which a
        // sender may write without a blank ("boundary=abc;charset=x").
        result = rest.substr(0, rest.find_first_of(" \t;"));
    }
    if (!result.empty() && result.back() == ';')
        result.remove_suffix(1);
    return Trim(result);
}

std::string GetMimeType(std::string_view value)
{
    value = TrimView(value);
    return Trim(value.substr(0, value.find_first_of(" \t;")));
}

void ParseAddress(std::string_view text, TmsMailAddress& address)
{
    std::size_t open = FindUnquoted(text, '<');
    if (open == std::string_view::npos)
        open = text.find('<');
    if (open != std::string_view::npos) {
        std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) {
            address.SetAddress("");
            address.SetName(StripQuotes(text));
            return;
        }
        std::string name(text.substr(0, open));
        name.append(text.substr(close + 1));
        address.SetAddress(StripQuotes(text.substr(open + 1, close - open - 1)));
        address.SetName(StripQuotes(name));
        return;
    }
    std::size_t paren = text.find('(');
    if (paren != std::string_view::npos) {
        std::string_view comment = TrimView(text.substr(paren + 1));
        if (!comment.empty() && comment.back() == ')')
            comment.remove_suffix(1);
        address.SetAddress(StripQuotes(text.substr(0, paren)));
        address.SetName(StripQuotes(comment));
        return;
    }
    std::size_t separator = text.find(',');
    if (separator == std::string_view::npos)
        separator = text.find(';');
    if (separator != std::string_view::npos) {
        address.SetAddress(StripQuotes(text.substr(0, separator)));
        address.SetName(StripQuotes(text.substr(separator + 1)));
        return;
    }
    address.SetAddress(text);
    address.SetName("");
}

void SplitAddress(std::string_view text, std::string& address, std::string& name)
{
    TmsMailAddress scratch;
    ParseAddress(text, scratch);
    address = Trim(scratch.Address());
    name = Trim(scratch.Name());
}

std::string StripQuotes(std::string_view text)
{
    text = TrimView(text);
    for (char quote : {'"', '\''}) {
        if (!text.empty() && text.front() == quote)
            text.remove_prefix(1);
        if (!text.empty() && text.back() == quote)
            text.remove_suffix(1);
    }
    return std::string(text);
}

std::string GetWord(std::string_view text, int n, bool firstOnly)
{
    text = TrimView(text);
    for (int k = 0; k < n; ++k) {
        std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            return {};
        text = TrimView(text.substr(blank + 1));
    }
    if (firstOnly)
        text = text.substr(0, text.find(' '));
    return Trim(text);
}

long long GetIntWord(std::string_view text, int n)
{
    std::string word = GetWord(text, n, true);
    if (word.empty())
        return -1;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long number = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        int digit = c - '0';
        if (number > (kMax - digit) / 10)
            return -1;
        number = number * 10 + digit;
    }
    return number;
}

std::string AddBackslash(std::string_view folder)
{
    std::string result(folder);
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

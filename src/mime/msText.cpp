// Text helpers shared by the header functions, the model, the writer and the reader.
#include "mime/msText.h"

#include <algorithm>

namespace {
// Every byte up to 0x20 counts as trimmable: blank, tab, CR, LF and the other control bytes.
// Callers cast to unsigned char first, so bytes from 0x80 up are never trimmed.
constexpr bool IsTrimmed(unsigned char c) { return c <= ' '; }
// Folding touches only ASCII letters, so bytes above 0x7F pass through and UTF-8 sequences survive
// both conversions. For example, 'q' (0x71) becomes 'Q' (0x51).
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// windows-1252 code points for 0x80..0x9F; 0 marks the five unassigned bytes, which are
// mapped to the C1 control of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns the byte length of the well-formed UTF-8 sequence that starts at i, or 0 when it is
// malformed; i must be less than text.size().
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length: 0xC3 >> 5 is 6, giving 2; 0xE2 >> 4 is 0xE, giving 3; 0xF0 >>
    // 3 is 0x1E, giving 4. Any other byte of 0x80 or above gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence that would run past the end of the text is rejected before its continuation bytes
    // are read.
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    // Leads 0xC0 and 0xC1 could only encode code points below 0x80, so they are overlong forms.
    if (n == 2 && c < 0xC2)
        return 0;
    if (n == 3) {
        auto c1 = static_cast<unsigned char>(text[i + 1]);
        // E0 followed by 80..9F is overlong; ED followed by A0..BF encodes a UTF-16 surrogate
        // (U+D800..U+DFFF).
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
            return 0;
    }
    if (n == 4) {
        auto c1 = static_cast<unsigned char>(text[i + 1]);
        // F0 followed by 80..8F is overlong. Leads F5..F7 and F4 followed by 90 or more lie beyond
        // U+10FFFF.
        if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90))
            return 0;
    }
    return n;
}

// Writes at most three bytes, enough for the values ToUtf8 passes, which stay below U+10000. For
// example, 0x20AC gives E2 82 AC and 0xE9 gives C3 A9.
void AppendUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string_view TrimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(static_cast<unsigned char>(text[b])))
        ++b;
    // The e > b test stops an all-blank text from being scanned again; it then yields an empty
    // view into the caller's storage.
    while (e > b && IsTrimmed(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string UpperCase(std::string_view text)
{
    std::string r(text);
    std::transform(r.begin(), r.end(), r.begin(), Upper);
    return r;
}

std::string LowerCase(std::string_view text)
{
    std::string r(text);
    std::transform(r.begin(), r.end(), r.begin(), Lower);
    return r;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle)
{
    // An empty needle matches at position 0, as std::string::find does.
    if (needle.empty())
        return 0;
    if (needle.size() > text.size())
        return std::string_view::npos;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        // Comparing the first character is a cheap test that skips most positions before the full
        // comparison.
        if (Upper(text[i]) == Upper(needle[0]) && EqualsNoCase(text.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

std::string_view CutUtf8(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    // When the byte after the cut continues a sequence, the cut moves before its lead byte.
    std::size_t lead = max;
    // Steps back over at most three continuation bytes, since a sequence is at most four bytes
    // long.
    while (lead > 0 && max - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    // Example: "abcd" followed by E2 82 AC with max 5. text[5] is 0x82, so lead becomes 4. The
    // sequence there needs 3 bytes but only 1 fits, so the result is "abcd". A malformed run
    // measures 0 and is cut at max.
    if (lead < max && Utf8SequenceLength(text, lead) > max - lead)
        return text.substr(0, lead);
    return text.substr(0, max);
}

std::string ShortText(std::string_view text) { return std::string(CutUtf8(text, kShortTextMax)); }

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The receive list, the display, the quarantine, attachment file names and the dump read
// header text by this rule. It judges sequence by sequence, so raw Latin-1 beside a decoded
// encoded word (already UTF-8) reads right too.
std::string ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(text, i);
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        char32_t cp = c;
        // Bytes 0x80..0x9F map through the table, and the unassigned ones keep their own value.
        // Bytes 0xA0..0xFF equal their code point, so a lone 0xE9 becomes C3 A9 and a stray 0xC3
        // before 'x' becomes U+00C3.
        if (c < 0xA0 && kCp1252High[c - 0x80] != 0)
            cp = kCp1252High[c - 0x80];
        AppendUtf8(cp, out);
        ++i;
    }
    return out;
}

std::string_view LastPathComponent(std::string_view name)
{
    // A name that ends in a separator gives an empty component.
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is consumed as one line end, so "a\r\rb" gives "a", "", "b". An empty text gives
        // no lines.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

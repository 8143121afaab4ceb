// RFC 2047 encoded words in both directions. Received words are converted to UTF-8 so that
// the rest of the program sees one character set; the writer's words are always UTF-8.
#include "mime/msHeaderWords.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "mime/msCoders.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msText.h"

namespace {
constexpr std::size_t kWordMax = 75;
constexpr std::size_t kLineMax = 78;
constexpr std::string_view kWordEnd = "?=";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Mail clients label windows-1252 text as iso-8859-1 or us-ascii; reading these labels as
// windows-1252 shows the quotes and the euro sign that the sender typed.
std::string ConverterName(std::string_view charset)
{
    std::string name = UpperCase(charset);
    static const char* const kWindows1252Aliases[] = {
        "ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO-IR-100", "LATIN1", "LATIN-1", "L1",
        "CP819", "IBM819", "US-ASCII", "ASCII", "US", "ANSI_X3.4-1968", "CSASCII"};
    for (const char* alias : kWindows1252Aliases)
        if (name == alias)
            return "WINDOWS-1252";
    return name;
}

// A charset label comes from the message; only plain names reach iconv, so that a label
// cannot carry iconv's own "//" options or a NUL.
bool IsPlainCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
               c == ':' || c == '(' || c == ')' || c == '+';
    });
}

// iconv descriptors per charset, opened once per thread; a failed open is remembered too.
// The cache is bounded, so a message full of invented labels cannot grow it.
class TConverterCache {
public:
    TConverterCache() = default;
    TConverterCache(const TConverterCache&) = delete;
    TConverterCache& operator=(const TConverterCache&) = delete;
    ~TConverterCache()
    {
        for (auto& entry : converters_)
            if (entry.second != kNoConverter)
                iconv_close(entry.second);
    }

    // Converts with the cached descriptor; false when the charset is unknown or the bytes
    // do not convert.
    bool Convert(const std::string& name, std::string_view bytes, std::string& out)
    {
        auto found = converters_.find(name);
        if (found != converters_.end())
            return found->second != kNoConverter && Run(found->second, bytes, out);
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        if (converters_.size() < kMaxEntries) {
            converters_.emplace(name, cd);
            return cd != kNoConverter && Run(cd, bytes, out);
        }
        if (cd == kNoConverter)
            return false;
        bool ok = Run(cd, bytes, out);
        iconv_close(cd);
        return ok;
    }

private:
    static constexpr std::size_t kMaxEntries = 32;

    static bool Run(iconv_t cd, std::string_view bytes, std::string& out)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string buffer(bytes.size() * 3 + 16, '\0');
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        std::size_t used = 0;
        for (bool flushing = false;;) {
            char* outPtr = buffer.data() + used;
            std::size_t outLeft = buffer.size() - used;
            std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            used = buffer.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                if (flushing)
                    break;
                flushing = true;
                continue;
            }
            if (errno != E2BIG)
                return false;
            buffer.resize(buffer.size() * 2);
        }
        buffer.resize(used);
        out = std::move(buffer);
        return true;
    }

    std::map<std::string, iconv_t> converters_;
};

bool IsQSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

std::size_t QCost(unsigned char c) { return (IsQSafe(c) || c == ' ') ? 1 : 3; }

void AppendQ(std::string_view bytes, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '_';
        } else if (IsQSafe(c)) {
            out += ch;
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// The "_" of a Q word is a blank; it is rewritten as "=20" rather than " " so that no
// rule of the body decoder about blanks at the end of a line can drop it.
std::string DecodeQ(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '_')
            line += "=20";
        else
            line += c;
    }
    std::string decoded;
    QPDecodeLineAppend(line, decoded);
    bool softBreak = !line.empty() && line.back() == '=';
    if (!softBreak && decoded.size() >= 2 && decoded.compare(decoded.size() - 2, 2, "\r\n") == 0)
        decoded.resize(decoded.size() - 2);
    return decoded;
}

std::size_t Utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
}

bool IsFoldingWhiteSpace(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
}  // namespace

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset)
{
    std::string name = ConverterName(charset);
    if (name == "UTF-8" || name == "UTF8" || !IsPlainCharsetName(name))
        return std::string(bytes);
    thread_local TConverterCache cache;
    std::string converted;
    if (cache.Convert(name, bytes, converted))
        return converted;
    return std::string(bytes);
}

std::string DecodeHeaderWords(std::string_view text)
{
    std::string out;
    std::size_t pos = 0;
    bool afterWord = false;
    while (pos < text.size()) {
        std::size_t start = text.find("=?", pos);
        if (start == std::string_view::npos)
            break;
        std::size_t charsetEnd = text.find('?', start + 2);
        if (charsetEnd == std::string_view::npos)
            break;
        if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') {
            // Not the start of a word: "=?" stays as text and the search goes on behind it.
            out.append(text.substr(pos, start + 2 - pos));
            pos = start + 2;
            afterWord = false;
            continue;
        }
        std::size_t encodedStart = charsetEnd + 3;
        std::size_t end = text.find(kWordEnd, encodedStart);
        if (end == std::string_view::npos)
            break;
        std::string_view between = text.substr(pos, start - pos);
        std::size_t next = end + kWordEnd.size();
        char letter = text[charsetEnd + 1];
        if (letter != 'B' && letter != 'b' && letter != 'Q' && letter != 'q') {
            out.append(text.substr(pos, next - pos));
            pos = next;
            afterWord = false;
            continue;
        }
        if (!(afterWord && IsFoldingWhiteSpace(between)))
            out.append(between);
        std::string_view encoded = text.substr(encodedStart, end - encodedStart);
        std::string decoded;
        if (letter == 'B' || letter == 'b')
            Base64DecodeAppend(encoded, decoded);
        else
            decoded = DecodeQ(encoded);
        std::string_view charset = text.substr(start + 2, charsetEnd - start - 2);
        charset = charset.substr(0, charset.find('*'));
        std::string converted = CharsetToUtf8(decoded, charset);
        // A word may not carry a line break; one that does would start a header of its own
        // when the value is written again (a reply's subject), so it reads as a blank.
        std::replace_if(converted.begin(), converted.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        out += converted;
        pos = next;
        afterWord = true;
    }
    if (pos < text.size())
        out.append(text.substr(pos));
    return ShortText(out);
}

std::string EncodeHeaderWord(std::string_view text)
{
    if (text.empty() || text.front() != '\x1b')
        return std::string(text);
    std::string word = "=?ISO-2022-JP?B?";
    Base64EncodeAppend(text, word);
    word += "?=";
    return word;
}

bool Has8BitBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Q words keep mostly-Latin text readable in the raw message; text with many non-ASCII
// bytes is shorter in B words. Either way a word holds whole characters only, so every word
// decodes to valid UTF-8 on its own.
std::string EncodeUtf8HeaderWords(std::string_view text, std::size_t firstLineUsed)
{
    if (!Has8BitBytes(text))
        return std::string(text);
    const std::string utf8 = ToUtf8(text);
    std::size_t qTotal = 0;
    for (char c : utf8)
        qTotal += QCost(static_cast<unsigned char>(c));
    const bool useQ = qTotal <= (utf8.size() + 2) / 3 * 4;
    const std::string_view prefix = useQ ? "=?utf-8?Q?" : "=?utf-8?B?";
    const std::size_t frame = prefix.size() + kWordEnd.size();

    std::string result;
    std::size_t limit = firstLineUsed < kLineMax ? std::min(kWordMax, kLineMax - firstLineUsed) : 0;
    for (std::size_t pos = 0; pos < utf8.size(); limit = kWordMax) {
        const std::size_t budget = limit > frame ? limit - frame : 0;
        std::size_t end = pos;
        std::size_t qCost = 0;
        while (end < utf8.size()) {
            std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(utf8[end])), utf8.size() - end);
            std::size_t cost = qCost;
            for (std::size_t k = end; k < end + length; ++k)
                cost += QCost(static_cast<unsigned char>(utf8[k]));
            std::size_t wordCost = useQ ? cost : (end + length - pos + 2) / 3 * 4;
            if (end > pos && wordCost > budget)
                break;
            end += length;
            qCost = cost;
        }
        if (!result.empty())
            result += "\r\n ";
        result += prefix;
        std::string_view piece = std::string_view(utf8).substr(pos, end - pos);
        if (useQ)
            AppendQ(piece, result);
        else
            Base64EncodeAppend(piece, result);
        result += kWordEnd;
        pos = end;
    }
    return result;
}

// Windows-1252 is decoded from a table (it is nearly every document's page and keeps the
// five bytes it leaves undefined, as Windows does); every other page goes through iconv.
#include "RtfCodePages.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace {
// The value iconv_open returns on failure. The cache also stores it for pages with no iconv name,
// so both cases fall back to windows-1252.
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Bytes 0x80 to 0x9F of windows-1252; the rest of the page is Latin-1.
constexpr char16_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One UTF-16 unit per byte. Bytes 0x80 to 0x9F look up High1252 at byte - 0x80, so 0x85 uses entry
// 5; every other byte is its own code point.
QString Decode1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        text.append(QChar(byte >= 0x80 && byte < 0xA0 ? High1252[byte - 0x80] : char16_t(byte)));
    }
    return text;
}

// Maps a Windows code page to its iconv name; nullptr for any page not listed, which Converter
// caches as NoConverter.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "CP1361";
    case 10000: return "MACINTOSH";
    case 10001: return "CP932";  // Mac Japanese is Shift-JIS with a few Mac-only symbols
    case 10006: return "MAC-GREEK";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 20866: return "KOI8-R";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}
}  // namespace

// \fcharset204 gives 1251; any number not listed, such as 300, keeps documentCodePage.
int CodePageOfCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 77: return 10000;
    case 78: return 10001;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return documentCodePage;
    }
}

// Each range covers the first byte of a two-byte character. Pages 932 and 10001 share one set of
// ranges, and 936, 949 and 950 share another.
bool IsLeadByte(int codePage, unsigned char byte)
{
    switch (codePage) {
    case 932:
    case 10001: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    case 1361: return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xF9);
    default: return false;
    }
}

// Bytes below 0x80 and from 0xA0 to 0xFF are their own characters. The rest is a reverse search of
// High1252, so U+0081, kept as entry 1, gives 0x81 and a round trip through Decode1252 holds.
int Windows1252Byte(char16_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return character;
    for (int i = 0; i < 32; ++i) {
        if (High1252[i] == character)
            return 0x80 + i;
    }
    return -1;
}

// Cached failures are not real handles and must not be passed to iconv_close.
RtfTextDecoder::~RtfTextDecoder()
{
    for (const auto& entry : converters_) {
        if (entry.second != NoConverter)
            iconv_close(static_cast<iconv_t>(entry.second));
    }
}

// Each page is opened at most once per decoder, failures included, so a page iconv lacks is not
// retried on every run.
void* RtfTextDecoder::Converter(int codePage)
{
    auto found = converters_.find(codePage);
    if (found != converters_.end())
        return found->second;
    const char* name = IconvName(codePage);
    iconv_t converter = name ? iconv_open("UTF-8", name) : NoConverter;
    converters_[codePage] = converter;
    return converter;
}

QString RtfTextDecoder::Decode(int codePage, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    void* handle = codePage == 1252 ? NoConverter : Converter(codePage);
    if (handle == NoConverter)
        return Decode1252(bytes);
    auto converter = static_cast<iconv_t>(handle);
    // Resets the conversion state, so a shift state left by an earlier run cannot change this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);

    // A copy, because iconv advances a non-const char pointer through its input.
    std::string input(bytes);
    std::string output;
    char buffer[1024];
    char* in = input.data();
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // Converts as much as fits in the 1024-byte buffer. E2BIG only means the buffer filled,
        // and the loop goes on from where iconv stopped.
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<size_t>(out - buffer));
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A byte that is no character (EILSEQ) or a character cut off at the end (EINVAL).
        output.append("\xEF\xBF\xBD");
        // One replacement character per bad byte, then the converter is reset and resumes after
        // it: bytes "A", a bad byte and "B" decode to "A", U+FFFD, "B".
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()));
}

// Quoted-printable coder. Paragraphs are handled as views into the caller's text, so
// neither side has a size limit, and decoding copies the plain runs between "=" escapes
// in blocks instead of byte by byte.
#include "mime/msQuotedPrintable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mime/msPump.h"

namespace {

constexpr std::size_t kPieceMax = 65;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kCtrlZ = 26;
// Decoded paragraphs are collected and written to the stream in batches of about this size.
constexpr std::size_t kDecodeBatch = 64 * 1024;

constexpr auto kMustEscape = [] {
    std::array<bool, 256> escape{};
    for (unsigned c = 0; c < escape.size(); ++c)
        escape[c] = c < 32 || c == '=' || c >= 128;
    return escape;
}();

constexpr auto kHexValue = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int d = 0; d < 10; ++d)
        values['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        values['A' + d] = static_cast<std::int8_t>(10 + d);
        values['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return values;
}();

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

void AppendPiece(std::string_view piece, bool softBreak, std::string& out)
{
    char line[kPieceMax * 3 + 3];
    char* d = line;
    for (char ch : piece) {
        auto c = static_cast<unsigned char>(ch);
        if (kMustEscape[c]) {
            *d++ = '=';
            *d++ = kHexDigits[c >> 4];
            *d++ = kHexDigits[c & 15];
        } else {
            *d++ = ch;
        }
    }
    if (softBreak)
        *d++ = '=';
    *d++ = '\r';
    *d++ = '\n';
    out.append(line, d);
}

// A piece ends before the last blank within reach, so that the blank opens the next line
// and survives transports that strip blanks at line ends; the start itself is never taken,
// which guarantees progress.
std::size_t PieceEnd(std::string_view paragraph, std::size_t start)
{
    std::size_t last = std::min(start + kPieceMax, paragraph.size() - 1);
    for (std::size_t k = last; k > start; --k)
        if (paragraph[k] == ' ')
            return k;
    return start + kPieceMax;
}

void EncodeParagraph(std::string_view paragraph, std::string& out)
{
    std::size_t start = 0;
    while (paragraph.size() - start >= kPieceMax) {
        std::size_t end = PieceEnd(paragraph, start);
        AppendPiece(paragraph.substr(start, end - start), true, out);
        start = end;
    }
    AppendPiece(paragraph.substr(start), false, out);
}

// The first CR or LF from start on, or the end of the data.
std::size_t ParagraphEnd(std::string_view raw, std::size_t start)
{
    for (std::size_t i = start; i < raw.size(); ++i)
        if (IsLineBreak(raw[i]))
            return i;
    return raw.size();
}

// Copies the bytes from in up to the next "=" or end to out, whole blocks at a time. Out
// never runs ahead of in, so a block stored at out stays within the room of the line. The
// line has had no escape since plainFrom, so there out lags in by a constant distance: the
// last block of a line may then be read as the line's final sixteen bytes and stored to
// end where the run ends, since the bytes it rewrites before out get the values they have.
void CopyPlainRun([[maybe_unused]] const char* plainFrom, const char*& in, const char* end, char*& out)
{
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    while (end - in >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, equals)));
        if (found) {
            in += std::countr_zero(found);
            out += std::countr_zero(found);
            return;
        }
        in += 16;
        out += 16;
    }
    if (in != end && end - plainFrom >= 16) {
        auto rest = static_cast<unsigned>(end - in);
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + rest - 16), block);
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, equals))) >> (16 - rest);
        unsigned plain = found ? static_cast<unsigned>(std::countr_zero(found)) : rest;
        in += plain;
        out += plain;
        return;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        while (end - in >= 8) {
            std::uint64_t block;
            std::memcpy(&block, in, 8);
            std::memcpy(out, &block, 8);
            // The lowest flag of this zero-byte test is always exact.
            std::uint64_t x = block ^ (kOnes * '=');
            std::uint64_t found = (x - kOnes) & ~x & kHighBits;
            if (found) {
                in += std::countr_zero(found) / 8;
                out += std::countr_zero(found) / 8;
                return;
            }
            in += 8;
            out += 8;
        }
    }
#endif
    while (in != end && *in != '=')
        *out++ = *in++;
}

}  // namespace

void QPEncodeText(std::string_view raw, std::string& out)
{
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = ParagraphEnd(raw, start);
        PumpWork(end - start + 1);
        EncodeParagraph(raw.substr(start, end - start), out);
        if (end == raw.size())
            break;
        // Only CR LF is one break: LF LF or CR CR are two, or every empty line of a text
        // with Unix or old Mac line ends would be lost.
        start = end + 1;
        if (raw[end] == '\r' && start < raw.size() && raw[start] == '\n')
            ++start;
    }
}

void QPDecodeLineAppend(std::string_view line, std::string& out)
{
    bool softBreak = !line.empty() && line.back() == '=';
    if (softBreak)
        line.remove_suffix(1);
    std::size_t start = out.size();
    // Decoding never grows the text, so the line plus CR LF bounds the output.
    out.resize(start + line.size() + 2);
    char* const lineOut = out.data() + start;
    char* d = lineOut;
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* plainFrom = p;
    for (;;) {
        CopyPlainRun(plainFrom, p, end, d);
        if (p == end)
            break;
        ++p;
        int high = p != end ? kHexValue[static_cast<unsigned char>(p[0])] : -1;
        int low = end - p >= 2 ? kHexValue[static_cast<unsigned char>(p[1])] : -1;
        if (high >= 0 && low >= 0) {
            *d++ = static_cast<char>(high << 4 | low);
            p += 2;
        } else if (high >= 0 && end - p == 1) {
            *d++ = static_cast<char>(high);
            p += 1;
        } else {
            *d++ = '=';
        }
        plainFrom = p;
    }
    if (!softBreak && !(d != lineOut && d[-1] == kCtrlZ)) {
        *d++ = '\r';
        *d++ = '\n';
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
}

void TQuotedPrintable::Encode()
{
    std::string encoded;
    QPEncodeText(stream_.ReadAll(), encoded);
    // Escaping leaves no CR or LF inside an encoded line, so CR LF separates them exactly.
    for (std::size_t start = 0; start < encoded.size();) {
        std::size_t end = encoded.find("\r\n", start);
        lines_.emplace_back(encoded, start, end - start);
        start = end + 2;
    }
}

void TQuotedPrintable::Decode()
{
    std::string decoded;
    for (const std::string& line : lines_) {
        PumpWork(line.size() + 1);
        QPDecodeLineAppend(line, decoded);
        bool paragraphDone = line.empty() || line.back() != '=';
        if (paragraphDone && decoded.size() >= kDecodeBatch) {
            stream_.Write(decoded);
            decoded.clear();
        }
    }
    // A last line with a soft break still holds text: it is written, not dropped.
    if (!decoded.empty())
        stream_.Write(decoded);
}

std::string QPDecodeText(std::string_view text)
{
    std::string decoded;
    QPDecodeLineAppend(text, decoded);
    return decoded.substr(0, decoded.find_first_of("\r\n"));
}

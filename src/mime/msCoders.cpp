// Base64 and uuencode line coders. Every attachment a user receives or sends passes
// through the base64 loops, so they run on tables built at compile time: the common group
// of four alphabet characters costs four lookups and one check (and where the processor
// has AVX2, blocks of 32 characters are checked and decoded at once), and only the rare
// group with padding, blanks or a bad character takes the careful path.
#include "mime/msCoders.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BRISKO_BASE64_AVX2 1
#endif

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "mime/msText.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64BodyLineBytes = 57;
constexpr std::size_t kUUFullLineBytes = 45;
constexpr std::size_t kUUFullLineChars = 60;

[[noreturn]] void InvalidCharacter()
{
    throw EInOutError("Invalid Character");
}

// The two alphabet characters of every 12-bit value, so one lookup yields half a group.
constexpr auto kEncodePairs = [] {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (unsigned v = 0; v < pairs.size(); ++v)
        pairs[v] = {kBase64Alphabet[v >> 6], kBase64Alphabet[v & 63]};
    return pairs;
}();

// Value of each character: 0..63 for the alphabet, or one of these markers.
constexpr std::uint8_t kPad = 64;
constexpr std::uint8_t kSkip = 65;
constexpr std::uint8_t kBad = 66;

constexpr auto kDecodeValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(kBad);
    for (unsigned v = 0; v < 64; ++v)
        values[static_cast<unsigned char>(kBase64Alphabet[v])] = static_cast<std::uint8_t>(v);
    values['='] = kPad;
    values[' '] = kSkip;
    values['\t'] = kSkip;
    values['\r'] = kSkip;
    return values;
}();

// The value of a character already shifted to its place in a 24-bit group; anything but
// an alphabet character sets the top byte, so OR-ing a group's four entries and testing
// that byte rejects the whole group at once.
constexpr std::uint32_t kNotAlphabet = 0xFF000000u;

constexpr std::array<std::uint32_t, 256> ShiftedTable(unsigned shift)
{
    std::array<std::uint32_t, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = kDecodeValues[c] < 64 ? std::uint32_t{kDecodeValues[c]} << shift : kNotAlphabet;
    return table;
}
constexpr auto kDecode0 = ShiftedTable(18);
constexpr auto kDecode1 = ShiftedTable(12);
constexpr auto kDecode2 = ShiftedTable(6);
constexpr auto kDecode3 = ShiftedTable(0);

std::uint32_t DecodeGroup(const unsigned char* p)
{
    return kDecode0[p[0]] | kDecode1[p[1]] | kDecode2[p[2]] | kDecode3[p[3]];
}

// Writes the three bytes of a group; on little-endian machines as one four-byte store,
// so the caller keeps one byte of room after the output.
void StoreGroup(char* out, std::uint32_t group)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t bytes = __builtin_bswap32(group << 8);
        std::memcpy(out, &bytes, 4);
    } else {
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>(group >> 8);
        out[2] = static_cast<char>(group);
    }
}

// Writes the six bytes of two groups, as one eight-byte store where that is cheap; the
// caller keeps two bytes of room after the output.
void StoreTwoGroups(char* out, std::uint32_t first, std::uint32_t second)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t bytes = __builtin_bswap64(std::uint64_t{first} << 40 | std::uint64_t{second} << 16);
        std::memcpy(out, &bytes, 8);
    } else {
        StoreGroup(out, first);
        StoreGroup(out + 3, second);
    }
}

std::size_t Base64EncodedSize(std::size_t bytes)
{
    return (bytes + 2) / 3 * 4;
}

char* EncodeBase64(const unsigned char* in, std::size_t size, char* out)
{
    const unsigned char* groupsEnd = in + size - size % 3;
    for (; in != groupsEnd; in += 3, out += 4) {
        unsigned group = unsigned{in[0]} << 16 | unsigned{in[1]} << 8 | in[2];
        std::memcpy(out, kEncodePairs[group >> 12].data(), 2);
        std::memcpy(out + 2, kEncodePairs[group & 0xFFF].data(), 2);
    }
    if (size % 3 == 0)
        return out;
    unsigned group = unsigned{in[0]} << 16 | (size % 3 == 2 ? unsigned{in[1]} << 8 : 0);
    std::memcpy(out, kEncodePairs[group >> 12].data(), 2);
    out[2] = size % 3 == 2 ? kEncodePairs[group & 0xFFF][0] : '=';
    out[3] = '=';
    return out + 4;
}

#ifdef BRISKO_BASE64_AVX2
bool HaveAvx2()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// Decodes blocks of 32 alphabet characters into 24 bytes each while they last, and
// leaves any block holding another character to the table-driven loop. A character is
// valid when the class of its high nibble is not among the classes its low nibble rules
// out; its value is the character plus an offset chosen by the high nibble ("/" shares
// its nibble with "+" and is told apart first). Each store writes 32 bytes, so out keeps
// eight bytes of room after the output.
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const unsigned char*& in, const unsigned char* end,
                                                      char*& out)
{
    const __m256i lowNibbleRulesOut = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleClass = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsetByHighNibble = _mm256_setr_epi8(
        0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibbleMask = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    // Packing: four 6-bit values to 24 bits per 32-bit lane, then the three bytes of each
    // lane in memory order, then the two 12-byte halves together.
    const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
    const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
    const __m256i byteOrder = _mm256_setr_epi8(
        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
        2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    while (end - in >= 32) {
        __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibbleMask);
        __m256i low = _mm256_and_si256(chars, nibbleMask);
        __m256i rulesOut = _mm256_shuffle_epi8(lowNibbleRulesOut, low);
        __m256i highClass = _mm256_shuffle_epi8(highNibbleClass, high);
        if (!_mm256_testz_si256(rulesOut, highClass))
            return;
        __m256i offsetIndex = _mm256_add_epi8(high, _mm256_cmpeq_epi8(chars, slash));
        __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(offsetByHighNibble, offsetIndex));
        __m256i pairs = _mm256_maddubs_epi16(values, pairWeights);
        __m256i groups = _mm256_madd_epi16(pairs, quadWeights);
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, byteOrder), laneOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
        in += 32;
        out += 24;
    }
}
#endif

// Decodes into out, which has room for every complete group plus eight bytes. Returns the
// end of the output; raises on a character that is neither alphabet, "=" nor skipped.
char* DecodeBase64(const unsigned char* in, std::size_t size, char* out)
{
    const unsigned char* const begin = in;
    const unsigned char* const end = in + size;
    char* const outBegin = out;
    const unsigned char* groupsEnd = in;
    for (;;) {
#ifdef BRISKO_BASE64_AVX2
        if (HaveAvx2())
            DecodeBlocksAvx2(in, end, out);
#endif
        while (end - in >= 8) {
            std::uint32_t first = DecodeGroup(in);
            std::uint32_t second = DecodeGroup(in + 4);
            if ((first | second) & kNotAlphabet)
                break;
            StoreTwoGroups(out, first, second);
            in += 8;
            out += 6;
        }
        if (end - in >= 4) {
            std::uint32_t group = DecodeGroup(in);
            if (!(group & kNotAlphabet)) {
                StoreGroup(out, group);
                in += 4;
                out += 3;
                continue;
            }
        }
        groupsEnd = in;
        // The careful path: one group of four significant characters, blanks skipped and
        // "=" taken as zero bits (the bytes it stands for are dropped below).
        std::uint32_t group = 0;
        int count = 0;
        int pads = 0;
        while (in != end && count < 4) {
            std::uint8_t value = kDecodeValues[*in++];
            if (value == kSkip)
                continue;
            if (value == kBad)
                InvalidCharacter();
            pads += value == kPad;
            group = group << 6 | (value == kPad ? 0 : value);
            ++count;
        }
        if (count < 4) {
            // An unpadded last group still holds whole bytes: two characters carry one,
            // three carry two. Dropping them would cut the end off the data.
            int bytes = count - pads - 1;
            if (bytes > 0) {
                group <<= 6 * (4 - count);
                out[0] = static_cast<char>(group >> 16);
                if (bytes > 1)
                    out[1] = static_cast<char>(group >> 8);
                out += bytes;
            }
            break;
        }
        StoreGroup(out, group);
        out += 3;
        groupsEnd = in;
    }
    // Padding counts only inside complete groups: an ignored incomplete group must not
    // take bytes away from the groups before it.
    std::size_t padding = 0;
    for (const unsigned char* p = groupsEnd; p != begin;) {
        std::uint8_t value = kDecodeValues[*--p];
        if (value == kPad)
            ++padding;
        else if (value != kSkip)
            break;
    }
    std::size_t produced = static_cast<std::size_t>(out - outBegin);
    return out - (padding < produced ? padding : produced);
}

const unsigned char* Bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

char UUChar(unsigned value)
{
    return value == 0 ? '`' : static_cast<char>(32 + value);
}

// "`" and "!".."_" carry 0..63, and a blank counts as 0 as old encoders wrote it.
unsigned UUValue(unsigned char c)
{
    if (c < ' ' || c > '`')
        InvalidCharacter();
    return (c - ' ') & 63u;
}

}  // namespace

void Base64EncodeAppend(std::string_view bytes, std::string& out)
{
    std::size_t start = out.size();
    out.resize(start + Base64EncodedSize(bytes.size()));
    EncodeBase64(Bytes(bytes), bytes.size(), out.data() + start);
}

std::string Base64EncodeLine(std::string_view bytes)
{
    PumpWork(bytes.size() + 1);
    std::string text;
    Base64EncodeAppend(bytes, text);
    return text;
}

void Base64DecodeAppend(std::string_view text, std::string& out)
{
    std::size_t start = out.size();
    out.resize(start + text.size() / 4 * 3 + 8);
    try {
        char* end = DecodeBase64(Bytes(text), text.size(), out.data() + start);
        out.resize(static_cast<std::size_t>(end - out.data()));
    } catch (...) {
        out.resize(start);
        throw;
    }
}

void TBase64Decoder::AppendUneven(std::string_view line, std::string& out)
{
    bool padded = false;
    for (char c : line) {
        std::uint8_t value = kDecodeValues[static_cast<unsigned char>(c)];
        if (value == kSkip)
            continue;
        padded = padded || value == kPad;
        pending_ += c;
    }
    // Padding ends the data of a group; what follows it starts afresh.
    std::size_t whole = padded ? pending_.size() : pending_.size() / 4 * 4;
    Base64DecodeAppend(std::string_view(pending_).substr(0, whole), out);
    pending_.erase(0, whole);
}

void TBase64Decoder::Finish(std::string& out)
{
    Base64DecodeAppend(pending_, out);
    pending_.clear();
}

std::string Base64DecodeLine(std::string_view text)
{
    PumpWork(text.size() + 1);
    std::string bytes;
    Base64DecodeAppend(text, bytes);
    return bytes;
}

void Base64EncodeBody(std::string_view data, std::string& out)
{
    std::size_t fullLines = data.size() / kBase64BodyLineBytes;
    std::size_t rest = data.size() % kBase64BodyLineBytes;
    std::size_t start = out.size();
    out.resize(start + fullLines * (Base64EncodedSize(kBase64BodyLineBytes) + 2) + Base64EncodedSize(rest) + 2);
    char* dst = out.data() + start;
    const unsigned char* src = Bytes(data);
    for (std::size_t line = 0; line < fullLines; ++line) {
        PumpWork(kBase64BodyLineBytes);
        dst = EncodeBase64(src, kBase64BodyLineBytes, dst);
        src += kBase64BodyLineBytes;
        *dst++ = '\r';
        *dst++ = '\n';
    }
    dst = EncodeBase64(src, rest, dst);
    *dst++ = '\r';
    *dst++ = '\n';
}

std::string UUEncodeLine(std::string_view bytes)
{
    std::size_t count = bytes.size();
    if (count > kUUFullLineBytes)
        throw EmsError("A uuencoded line holds at most 45 bytes");
    std::size_t chars = count == kUUFullLineBytes ? kUUFullLineChars : count * 4 / 3 + 1;
    // Zero bytes after the data give the zero bits that fill the last characters.
    unsigned char padded[kUUFullLineBytes + 3] = {};
    std::memcpy(padded, bytes.data(), count);
    std::string line(1, UUChar(static_cast<unsigned>(count)));
    for (std::size_t i = 0; line.size() <= chars; i += 3) {
        unsigned group = unsigned{padded[i]} << 16 | unsigned{padded[i + 1]} << 8 | padded[i + 2];
        for (int shift = 18; shift >= 0 && line.size() <= chars; shift -= 6)
            line += UUChar((group >> shift) & 63);
    }
    return line;
}

void UUDecodeAppend(std::string_view line, std::string& out)
{
    if (line.empty())
        return;
    std::size_t count = UUValue(static_cast<unsigned char>(line[0]));
    std::string_view chars = line.substr(1);
    if (count * 4 / 3 == kUUFullLineChars)
        chars = chars.substr(0, kUUFullLineChars);
    std::size_t start = out.size();
    std::size_t produced = 0;
    unsigned bits = 0;
    int bitCount = 0;
    try {
        for (unsigned char c : chars) {
            bits = (bits << 6 | UUValue(c)) & 0xFFFFu;
            bitCount += 6;
            if (bitCount >= 8) {
                bitCount -= 8;
                if (produced < count) {
                    out += static_cast<char>(bits >> bitCount);
                    ++produced;
                }
            }
        }
    } catch (...) {
        out.resize(start);
        throw;
    }
}

std::string UUDecodeLine(std::string_view line)
{
    std::string bytes;
    UUDecodeAppend(line, bytes);
    return bytes;
}

bool IsUUBeginLine(std::string_view text)
{
    constexpr std::string_view kBegin = "BEGIN";
    constexpr std::size_t kModeDigits = 3;
    if (text.size() < 9 || !StartsWithNoCase(text, kBegin))
        return false;
    std::size_t mode = text.find_first_not_of(' ', kBegin.size());
    if (mode == std::string_view::npos)
        return false;
    for (char c : text.substr(mode, kModeDigits))
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string UUFileName(std::string_view beginLine)
{
    constexpr std::size_t kNameStart = 10;
    if (beginLine.size() <= kNameStart)
        return {};
    std::string_view name = beginLine.substr(kNameStart);
    if (name.front() != '"')
        return std::string(name);
    std::size_t close = name.find('"', 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(name.substr(1, close - 1));
}

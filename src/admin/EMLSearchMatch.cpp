#include "admin/EMLSearchMatch.h"

#include <cstdint>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "admin/EMLSearchText.h"

namespace {
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return table;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

unsigned char Fold(char c)
{
    return kFold[static_cast<unsigned char>(c)];
}

// Bytes of mail from the most frequent on, roughly, over text, header fields and base64
// lines; a byte not named is rare.
constexpr std::string_view kFrequentBytes = " etaoinsrhldcu\r\nmfpgwyb.,v-k:=0123456789/+j<>\"x;q_z'()@";

std::size_t Frequency(char c)
{
    const std::size_t rank = kFrequentBytes.find(static_cast<char>(Fold(c)));
    return rank == std::string_view::npos ? 0 : kFrequentBytes.size() - rank;
}

#ifdef __x86_64__
// Where a block filter looks: the text, the last position the needle may start at, and the
// two bytes of the folded needle it compares, at their offsets into the needle.
struct TBlockFilter {
    const unsigned char* Text;
    std::size_t Last;
    std::size_t Offset1;
    std::size_t Offset2;
    unsigned char Byte1;
    unsigned char Byte2;
};

// Set in a byte of the text, this bit makes an upper-case letter lower and leaves no other
// byte equal to a lower-case letter; so it is set where the needle has a letter.
char CaseBit(unsigned char c)
{
    return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0);
}

// Asks for the bytes a page ahead: a large message is mapped, not read, and its pages come
// from memory faster when asked for early. The address is only a hint and is never read.
void Prefetch(const unsigned char* at)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + 4096), _MM_HINT_T0);
}

// Tests the positions from `pos` on in blocks of 32, then 16: a candidate has both bytes in
// place and is verified whole. `pos` ends after the last whole block.
template <typename Verify>
__attribute__((target("avx2"))) bool Blocks32(const TBlockFilter& filter, std::size_t& pos, Verify verify)
{
    const __m256i byte1 = _mm256_set1_epi8(static_cast<char>(filter.Byte1));
    const __m256i byte2 = _mm256_set1_epi8(static_cast<char>(filter.Byte2));
    const __m256i fold1 = _mm256_set1_epi8(CaseBit(filter.Byte1));
    const __m256i fold2 = _mm256_set1_epi8(CaseBit(filter.Byte2));
    // Locals, so that the loop keeps them in registers.
    const unsigned char* at1 = filter.Text + filter.Offset1;
    const unsigned char* at2 = filter.Text + filter.Offset2;
    const std::size_t end = filter.Last + 1;
    std::size_t block = pos;
    for (; block + 32 <= end; block += 32) {
        Prefetch(at1 + block);
        const __m256i bytes1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at1 + block)), fold1);
        const __m256i bytes2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at2 + block)), fold2);
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(bytes1, byte1), _mm256_cmpeq_epi8(bytes2, byte2));
        auto candidates = static_cast<unsigned>(_mm256_movemask_epi8(both));
        for (; candidates != 0; candidates &= candidates - 1)
            if (verify(block + static_cast<unsigned>(__builtin_ctz(candidates))))
                return true;
    }
    pos = block;
    return false;
}

template <typename Verify>
bool Blocks16(const TBlockFilter& filter, std::size_t& pos, Verify verify)
{
    const __m128i byte1 = _mm_set1_epi8(static_cast<char>(filter.Byte1));
    const __m128i byte2 = _mm_set1_epi8(static_cast<char>(filter.Byte2));
    const __m128i fold1 = _mm_set1_epi8(CaseBit(filter.Byte1));
    const __m128i fold2 = _mm_set1_epi8(CaseBit(filter.Byte2));
    // Locals, so that the loop keeps them in registers.
    const unsigned char* at1 = filter.Text + filter.Offset1;
    const unsigned char* at2 = filter.Text + filter.Offset2;
    const std::size_t end = filter.Last + 1;
    std::size_t block = pos;
    for (; block + 16 <= end; block += 16) {
        Prefetch(at1 + block);
        const __m128i bytes1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at1 + block)), fold1);
        const __m128i bytes2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at2 + block)), fold2);
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(bytes1, byte1), _mm_cmpeq_epi8(bytes2, byte2));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
        for (; candidates != 0; candidates &= candidates - 1)
            if (verify(block + static_cast<unsigned>(__builtin_ctz(candidates))))
                return true;
    }
    pos = block;
    return false;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

bool HasBytes(std::string_view bytes, std::string_view needle)
{
    return bytes.size() >= needle.size() && ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
}

// The same for a short needle whose first byte is rare in mail, as the bytes of "=?" and of
// non-ASCII characters are in base64 attachments: memchr skips to each candidate.
bool HasRareBytes(std::string_view bytes, std::string_view needle)
{
    const char* pos = bytes.data();
    const char* end = bytes.data() + bytes.size();
    while (static_cast<std::size_t>(end - pos) >= needle.size()) {
        pos = static_cast<const char*>(::memchr(pos, needle.front(), static_cast<std::size_t>(end - pos) - needle.size() + 1));
        if (!pos)
            return false;
        if (std::string_view(pos, needle.size()) == needle)
            return true;
        ++pos;
    }
    return false;
}

bool HasMarker(std::string_view bytes, std::string_view marker)
{
    return TByteSearcher(std::string(marker), false).Contains(bytes);
}

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The only characters whose Unicode case folding is an ASCII letter: KELVIN SIGN and LATIN
// SMALL LETTER LONG S, as UTF-8.
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";
}  // namespace

TByteSearcher::TByteSearcher(std::string needle, bool caseSensitive)
    : needle_(std::move(needle)), caseSensitive_(caseSensitive)
{
    if (caseSensitive_)
        return;
    for (char& c : needle_)
        c = static_cast<char>(Fold(c));
    for (std::size_t i = 1; i < needle_.size(); ++i)
        if (Frequency(needle_[i]) < Frequency(needle_[rare1_]))
            rare1_ = i;
    rare2_ = rare1_ == 0 && needle_.size() > 1 ? 1 : 0;
    for (std::size_t i = 0; i < needle_.size(); ++i)
        if (i != rare1_ && Frequency(needle_[i]) < Frequency(needle_[rare2_]))
            rare2_ = i;
}

bool TByteSearcher::FoldedAt(const unsigned char* text) const
{
    const auto* pattern = reinterpret_cast<const unsigned char*>(needle_.data());
    for (std::size_t i = 0; i < needle_.size(); ++i)
        if (kFold[text[i]] != pattern[i])
            return false;
    return true;
}

bool TByteSearcher::Contains(std::string_view haystack) const
{
    const std::size_t m = needle_.size();
    if (m == 0)
        return true;
    if (haystack.size() < m)
        return false;
    if (caseSensitive_)
        return HasBytes(haystack, needle_);
    const auto* text = reinterpret_cast<const unsigned char*>(haystack.data());
    const std::size_t last = haystack.size() - m;
    std::size_t pos = 0;
#ifdef __x86_64__
    const TBlockFilter filter{text, last, rare1_, rare2_, static_cast<unsigned char>(needle_[rare1_]),
                              static_cast<unsigned char>(needle_[rare2_])};
    const auto verify = [this, text](std::size_t at) { return FoldedAt(text + at); };
    if (kHasAvx2 && Blocks32(filter, pos, verify))
        return true;
    if (Blocks16(filter, pos, verify))
        return true;
#endif
    for (; pos <= last; ++pos)
        if (FoldedAt(text + pos))
            return true;
    return false;
}

TSearchMatcher::TSearchMatcher(const TSearchOptions& options)
    : options_(options), raw_(options.Text, options.CaseSensitive),
      needle_(QString::fromUtf8(options.Text.data(), static_cast<qsizetype>(options.Text.size()))),
      asciiNeedle_(IsAscii(options.Text))
{
}

bool TSearchMatcher::StoredTextSuffices(std::string_view fileBytes) const
{
    // Decoding keeps ASCII text as it is; any other needle may meet its characters in another
    // charset, and a blank may stand where a header line was folded.
    if (!asciiNeedle_ || options_.Text.find_first_of(" \t") != std::string::npos)
        return false;
    if (!options_.CaseSensitive)
        for (std::string_view sign : {kKelvinSign, kLongS})
            if (HasRareBytes(fileBytes, sign))
                return false;
    return true;
}

bool TSearchMatcher::NeedsDecoding(std::string_view fileBytes) const
{
    return !StoredTextSuffices(fileBytes) || IsEncoded(fileBytes);
}

bool TSearchMatcher::IsEncoded(std::string_view fileBytes)
{
    // Transfer encodings, encoded words and markup stand between the stored bytes and the text.
    if (HasRareBytes(fileBytes, "=?"))
        return true;
    for (std::string_view marker : {"base64", "quoted-printable", "text/html", "/rtf"})
        if (HasMarker(fileBytes, marker))
            return true;
    return false;
}

bool TSearchMatcher::MatchesDecoded(const QString& text) const
{
    return text.contains(needle_, options_.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TSearchMatcher::Matches(std::string_view fileBytes) const
{
    if (MatchesAll() || MatchesRaw(fileBytes))
        return true;
    if (!options_.Decoded)
        return false;
    const bool storedTextSeen = StoredTextSuffices(fileBytes);
    if (storedTextSeen && !IsEncoded(fileBytes))
        return false;
    return MatchesDecoded(DecodedSearchText(fileBytes, storedTextSeen));
}

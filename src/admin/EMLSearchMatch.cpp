#include "admin/EMLSearchMatch.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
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
    if (!caseSensitive_)
        for (char& c : needle_)
            c = static_cast<char>(Fold(c));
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
#ifdef __SSE2__
    // Sixteen positions at a time: a candidate has the needle's first and last byte in place,
    // letters compared with bit 5 set, which makes upper case lower and touches no other
    // byte that could then equal a lower-case letter.
    const auto first = static_cast<unsigned char>(needle_.front());
    const auto final = static_cast<unsigned char>(needle_.back());
    const auto caseBit = [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
    const __m128i firstBytes = _mm_set1_epi8(static_cast<char>(first));
    const __m128i finalBytes = _mm_set1_epi8(static_cast<char>(final));
    const __m128i firstFold = _mm_set1_epi8(caseBit(first));
    const __m128i finalFold = _mm_set1_epi8(caseBit(final));
    for (; pos + 16 <= last + 1; pos += 16) {
        const __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos)), firstFold);
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + m - 1)), finalFold);
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, firstBytes), _mm_cmpeq_epi8(tail, finalBytes))));
        while (candidates != 0) {
            if (FoldedAt(text + pos + static_cast<unsigned>(__builtin_ctz(candidates))))
                return true;
            candidates &= candidates - 1;
        }
    }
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

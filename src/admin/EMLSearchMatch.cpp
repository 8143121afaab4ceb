#include "admin/EMLSearchMatch.h"

#include <cstring>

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
    if (caseSensitive_ || needle_.empty())
        return;
    for (char& c : needle_)
        c = static_cast<char>(Fold(c));
    const std::size_t last = needle_.size() - 1;
    skip_.fill(static_cast<std::uint32_t>(needle_.size()));
    for (std::size_t i = 0; i < last; ++i) {
        const auto c = static_cast<unsigned char>(needle_[i]);
        skip_[c] = static_cast<std::uint32_t>(last - i);
        if (c >= 'a' && c <= 'z')
            skip_[c - ('a' - 'A')] = static_cast<std::uint32_t>(last - i);
    }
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
    // Horspool over folded bytes: the skip table holds both cases, so no byte is folded
    // until its window's last byte agrees.
    const auto* text = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* pattern = reinterpret_cast<const unsigned char*>(needle_.data());
    const unsigned char lastByte = pattern[m - 1];
    const std::size_t end = haystack.size() - m;
    for (std::size_t pos = 0; pos <= end;) {
        const unsigned char c = text[pos + m - 1];
        if (kFold[c] == lastByte) {
            std::size_t i = 0;
            while (i + 1 < m && kFold[text[pos + i]] == pattern[i])
                ++i;
            if (i + 1 == m)
                return true;
        }
        pos += skip_[c];
    }
    return false;
}

TSearchMatcher::TSearchMatcher(const TSearchOptions& options)
    : options_(options), raw_(options.Text, options.CaseSensitive),
      needle_(QString::fromUtf8(options.Text.data(), static_cast<qsizetype>(options.Text.size()))),
      asciiNeedle_(IsAscii(options.Text))
{
}

bool TSearchMatcher::NeedsDecoding(std::string_view fileBytes) const
{
    // Decoding keeps ASCII text as it is except where a transfer encoding, an encoded word,
    // markup or folded header lines stand between the stored bytes and the text; any other
    // needle may meet its characters in another charset.
    if (!asciiNeedle_ || options_.Text.find_first_of(" \t") != std::string::npos)
        return true;
    if (HasBytes(fileBytes, "=?"))
        return true;
    for (std::string_view marker : {"base64", "quoted-printable", "text/html", "/rtf"})
        if (HasMarker(fileBytes, marker))
            return true;
    if (!options_.CaseSensitive) {
        for (std::string_view sign : {kKelvinSign, kLongS})
            if (HasBytes(fileBytes, sign))
                return true;
    }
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
    if (!options_.Decoded || !NeedsDecoding(fileBytes))
        return false;
    return MatchesDecoded(DecodedSearchText(fileBytes));
}

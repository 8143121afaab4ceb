// Message file names from the clock, and the order and filters of file listings.
#include "postoffice/MailFileNames.h"

#include <charconv>
#include <optional>
#include <sys/stat.h>

#include "mime/msText.h"

namespace {
// NextMailFileName returns this when the clock cannot be converted. SplitName reads it as the
// number 0, so FollowingMailFileName turns it into "1.EML".
constexpr const char* kErrorName = "00000000.EML";

// Folds only ASCII a-z; every other byte, including bytes of other encodings, passes unchanged.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The prefix letters and the signed number of "E783045568.EML" or "-2145320960.EML".
struct TNamedNumber {
    std::string_view Prefix;
    std::uint32_t Packed = 0;
};

// For "E783045568.EML" the letters end at 1 and the dot is at 10, giving prefix "E" and 783045568.
// A name with no dot, or with no digits between the letters and the dot, is not numbered.
std::optional<TNamedNumber> SplitName(std::string_view name)
{
    std::size_t letters = 0;
    while (letters < name.size() && IsLetter(name[letters]))
        ++letters;
    std::size_t dot = name.find('.', letters);
    if (dot == std::string_view::npos || dot == letters)
        return std::nullopt;
    std::int64_t value = 0;
    const char* first = name.data() + letters;
    const char* last = name.data() + dot;
    // from_chars takes a leading '-' but no '+' or spaces, and the end check rejects trailing
    // characters such as "E12x.EML".
    auto [end, error] = std::from_chars(first, last, value);
    // The range admits both the signed text the writer produces and its unsigned reading. The cast
    // maps -2145320960 to 2149646336, so both spellings give the same packed value.
    if (error != std::errc() || end != last || value < INT32_MIN || value > UINT32_MAX)
        return std::nullopt;
    return TNamedNumber{name.substr(0, letters), static_cast<std::uint32_t>(value)};
}

// Compares bytes unsigned after folding case, and a prefix sorts first: "E" goes before "EX".
bool TextLess(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(Upper(a[i]));
        unsigned char cb = static_cast<unsigned char>(Upper(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}
}  // namespace

// tm_year counts from 1900 and tm_mon from 0. For example, 2024-03-15 10:30:45 gives 44<<25 |
// 3<<21 | 15<<16 | 10<<11 | 30<<5 | 22 = 1483690966.
std::uint32_t PackedDateTime(const std::tm& local)
{
    int year = local.tm_year + 1900;
    if (year < 1980 || year > 2099)
        return 0;
    // A leap second must not carry into the minute field.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // Each field fits its bits: years 0..119 in 7, month in 4, day and hour in 5, minute in 6, and
    // halved seconds 0..29 in 5.
    return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
           static_cast<std::uint32_t>(local.tm_mday) << 16 | static_cast<std::uint32_t>(local.tm_hour) << 11 |
           static_cast<std::uint32_t>(local.tm_min) << 5 | static_cast<std::uint32_t>(second / 2);
}

std::string MailFileNumberText(std::uint32_t packed)
{
    // The cast to signed makes packed values from 2^31 on negative, so 2149646336 is written as
    // "-2145320960".
    return std::to_string(static_cast<std::int32_t>(packed));
}

std::string NextMailFileName(std::time_t now)
{
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr)
        return kErrorName;
    return MailFileNumberText(PackedDateTime(local)) + ".EML";
}

std::string NextMailFileName()
{
    return NextMailFileName(std::time(nullptr));
}

// Only the number is kept, not the prefix. A name SplitName rejects counts as 0, and the unsigned
// addition raises the half-second field by one.
std::string FollowingMailFileName(std::string_view name)
{
    std::optional<TNamedNumber> number = SplitName(name);
    std::uint32_t packed = number ? number->Packed : 0;
    return MailFileNumberText(packed + 1) + ".EML";
}

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Iterative wildcard match: on a mismatch after "*", the star swallows one more character.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so "E*" accepts "E", while an empty mask
    // accepts only an empty name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool MailFileNameLess(std::string_view a, std::string_view b)
{
    // One key per name, compared as a whole, so any mix of names sorts consistently: numbered
    // names first, by prefix and number, then the rest by name.
    std::optional<TNamedNumber> na = SplitName(a);
    std::optional<TNamedNumber> nb = SplitName(b);
    if (na.has_value() != nb.has_value())
        return na.has_value();
    if (na) {
        // Prefixes are compared without case, so "e" and "E" names share one group.
        if (!EqualsNoCase(na->Prefix, nb->Prefix))
            return TextLess(na->Prefix, nb->Prefix);
        if (na->Packed != nb->Packed)
            return na->Packed < nb->Packed;
    }
    // Names with equal prefix and number, such as "E5.EML" and "E005.EML", fall back to the whole
    // text, where '0' puts "E005.EML" first.
    return TextLess(a, b);
}

TDateTime MailFileDate(const std::string& path)
{
    struct stat info {};
    // Any stat failure, such as a missing file or no access, gives 0, the same result as a time
    // that cannot be converted.
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    std::tm local{};
    if (::localtime_r(&info.st_mtime, &local) == nullptr)
        return 0;
    // A leap second is clamped to 59 as in PackedDateTime.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          second);
}

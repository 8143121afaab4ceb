// Lines are split as the reader splits them (at CR, LF or CR LF), so each kept line is one of
// the reader's lines. Most bytes of a large message are base64 lines; they are recognised
// sixteen bytes at a time and skipped without a copy.
#include "postoffice/HeaderScan.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "mime/msText.h"

namespace {

bool IsBase64Char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The first byte in [p, end) that is no base64 character, or end.
const char* SkipBase64Portable(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Every base64 character is below 128, so the signed comparisons reject the rest.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i beforeA = _mm_set1_epi8('a' - 1);
    const __m128i afterZ = _mm_set1_epi8('z' + 1);
    const __m128i before0 = _mm_set1_epi8('0' - 1);
    const __m128i after9 = _mm_set1_epi8('9' + 1);
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i slash = _mm_set1_epi8('/');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lower = _mm_or_si128(block, caseBit);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, beforeA), _mm_cmplt_epi8(lower, afterZ));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(block, before0), _mm_cmplt_epi8(block, after9));
        const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(block, plus), _mm_cmpeq_epi8(block, slash));
        const auto valid =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), sign)));
        if (valid != 0xFFFFu)
            return p + std::countr_one(valid);
        p += 16;
    }
#endif
    while (p != end && IsBase64Char(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

#if defined(__x86_64__)
// The same, thirty-two bytes at a time.
__attribute__((target("avx2"))) const char* SkipBase64Avx2(const char* p, const char* end)
{
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i beforeA = _mm256_set1_epi8('a' - 1);
    const __m256i afterZ = _mm256_set1_epi8('z' + 1);
    const __m256i before0 = _mm256_set1_epi8('0' - 1);
    const __m256i after9 = _mm256_set1_epi8('9' + 1);
    const __m256i plus = _mm256_set1_epi8('+');
    const __m256i slash = _mm256_set1_epi8('/');
    while (end - p >= 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i lower = _mm256_or_si256(block, caseBit);
        const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi8(lower, beforeA), _mm256_cmpgt_epi8(afterZ, lower));
        const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(block, before0), _mm256_cmpgt_epi8(after9, block));
        const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(block, plus), _mm256_cmpeq_epi8(block, slash));
        const auto valid = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(letter, digit), sign)));
        if (valid != 0xFFFFFFFFu)
            return p + std::countr_one(valid);
        p += 32;
    }
    return SkipBase64Portable(p, end);
}

const char* SkipBase64(const char* p, const char* end)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? SkipBase64Avx2(p, end) : SkipBase64Portable(p, end);
}
#else
const char* SkipBase64(const char* p, const char* end)
{
    return SkipBase64Portable(p, end);
}
#endif

const char* FindLineEnd(const char* p, const char* end)
{
    while (p != end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

bool Mentions(std::string_view line, std::string_view lowerWord)
{
    for (std::size_t at = 0; at + lowerWord.size() <= line.size(); ++at)
        if ((line[at] | 0x20) == lowerWord[0] && StartsWithNoCase(line.substr(at), lowerWord))
            return true;
    return false;
}

// "`" or "end": the last line of a uuencoded file.
bool IsUUEndLine(std::string_view line)
{
    const std::string_view trimmed = TrimView(line);
    return trimmed == "`" || EqualsNoCase(trimmed, "end");
}

// A line of a uuencoded section that can only be data: every byte one the uudecoder accepts,
// and no line that starts or ends a file or may be a boundary.
bool IsUUDataLine(std::string_view line)
{
    if (line.empty() || line.front() == '-' || line == ".")
        return false;
    for (char c : line)
        if (c < ' ' || c > '`')
            return false;
    return !IsUUEndLine(line) && !IsUUBeginLine(line);
}

// Keeps the lines of a text handed over in pieces; remembers whether the line at hand may
// belong to a header block or a uuencoded section.
class TListingFilter {
public:
    // Takes the complete lines of [begin, end) (all of it when `last`); the bytes taken.
    std::size_t Take(const char* begin, const char* end, bool last)
    {
        const char* p = begin;
        while (p != end && !wholeNeeded_) {
            const char* lineEnd = SkipBase64(p, end);
            const bool base64Only = lineEnd != p && (lineEnd == end || *lineEnd == '\r' || *lineEnd == '\n');
            if (!base64Only)
                lineEnd = FindLineEnd(lineEnd, end);
            // A CR at the end of a piece may be the first half of a CR LF.
            if (!last && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end)))
                break;
            const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
            p = lineEnd;
            if (p != end)
                p += (*p == '\r' && p + 1 != end && p[1] == '\n') ? 2 : 1;
            KeepLine(line, base64Only);
        }
        return static_cast<std::size_t>(p - begin);
    }
    // Whether a part in the x-uue encoding makes the whole text necessary.
    bool WholeNeeded() const { return wholeNeeded_; }
    std::string& Kept() { return kept_; }

private:
    void KeepLine(std::string_view line, bool base64Only)
    {
        if (base64Only && !inHeaders_ && !inUUSection_ && !(line.size() == 3 && EqualsNoCase(line, "end")))
            return;
        if (inUUSection_ && !inHeaders_ && uuDataDroppable_ && IsUUDataLine(line))
            return;
        if (inHeaders_ && Mentions(line, "x-uue")) {
            wholeNeeded_ = true;
            return;
        }
        // Only where the uudecoder alone reads the lines after a "begin" line: in parts or in
        // a base64 body another decoder would judge them.
        if (inMessageHeaders_ && (Mentions(line, "multipart") || Mentions(line, "base64")))
            uuDataDroppable_ = false;
        if (line.empty())
            inHeaders_ = inMessageHeaders_ = false;
        else if (line.front() == '-')
            inHeaders_ = true;
        if (IsUUBeginLine(line))
            inUUSection_ = true;
        else if (inUUSection_ && IsUUEndLine(line))
            inUUSection_ = false;
        kept_.append(line);
        kept_.append("\r\n");
    }

    // The message's header block comes first; a part's follows a line that may be a boundary.
    bool inHeaders_ = true;
    bool inMessageHeaders_ = true;
    bool inUUSection_ = false;
    bool uuDataDroppable_ = true;
    bool wholeNeeded_ = false;
    std::string kept_;
};

}  // namespace

std::string ListingText(std::string text)
{
    TListingFilter filter;
    filter.Take(text.data(), text.data() + text.size(), true);
    return filter.WholeNeeded() ? text : std::move(filter.Kept());
}

std::string ReadListingText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // Most messages are small: the buffer fits the file up to a limit and is not cleared first.
    struct stat info {};
    const auto fileSize = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    std::size_t capacity = std::clamp<std::size_t>(fileSize + 1, 4096, 1 << 20);
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    TListingFilter filter;
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            // One line longer than the buffer.
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), filled);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const ssize_t got = ::read(fd, buffer.get() + filled, capacity - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw EFOpenError("Cannot read file \"" + path + "\". " + std::strerror(error));
        }
        filled += static_cast<std::size_t>(got);
        const bool last = got == 0;
        const std::size_t taken = filter.Take(buffer.get(), buffer.get() + filled, last);
        if (last || filter.WholeNeeded())
            break;
        std::memmove(buffer.get(), buffer.get() + taken, filled - taken);
        filled -= taken;
    }
    ::close(fd);
    return filter.WholeNeeded() ? ReadFileBytes(path) : std::move(filter.Kept());
}

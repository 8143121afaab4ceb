// Lines are split as the reader splits them (at CR, LF or CR LF), so each kept line is one of
// the reader's lines. Most bytes of a large message are runs of base64 lines; a run is
// classified 64 bytes at a time and skipped without looking at its lines one by one.
#include "postoffice/HeaderScan.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <fcntl.h>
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

// Bit k of each mask tells about byte k of a block of 64.
struct TBlockClasses {
    std::uint64_t dataOrLineEnd;  // a base64 character, CR or LF
    std::uint64_t lineEnd;        // CR or LF
    std::uint64_t cr;
    std::uint64_t letterB;        // "b" or "B", which may begin a "begin" line
};

#if defined(__SSE2__)
TBlockClasses ClassifySse2(const char* block)
{
    // Every base64 character is below 128, so the signed comparisons reject the rest.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i beforeA = _mm_set1_epi8('a' - 1);
    const __m128i afterZ = _mm_set1_epi8('z' + 1);
    const __m128i before0 = _mm_set1_epi8('0' - 1);
    const __m128i after9 = _mm_set1_epi8('9' + 1);
    TBlockClasses classes{};
    for (int quarter = 0; quarter < 4; ++quarter) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * quarter));
        const __m128i lower = _mm_or_si128(bytes, caseBit);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, beforeA), _mm_cmplt_epi8(lower, afterZ));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, before0), _mm_cmplt_epi8(bytes, after9));
        const __m128i sign =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
        const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
        const __m128i lineEnd = _mm_or_si128(cr, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        const __m128i data = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(sign, lineEnd));
        const __m128i letterB = _mm_cmpeq_epi8(lower, _mm_set1_epi8('b'));
        const int shift = 16 * quarter;
        classes.dataOrLineEnd |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(data))} << shift;
        classes.lineEnd |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lineEnd))} << shift;
        classes.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(cr))} << shift;
        classes.letterB |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(letterB))} << shift;
    }
    return classes;
}
#endif

// Finds where a run of droppable base64 lines ends. Such a run needs no look at single lines:
// a line inside it can be kept only when it is empty or is "end", and both show as two line
// ends close together. The blocks are fed in order; the run ends at the first byte that is no
// base64 character or line end, or at a line end close to the one before. Every complete line
// before the line holding that byte is droppable.
class TDataRun {
public:
    // Line ends this close to the one before end an empty line, a line of one to three
    // characters ("end" among them) or a line of four after a lone CR or LF.
    static constexpr std::ptrdiff_t kShortLineEnds = 5;

    // `start` begins a line; the bytes up to `limit` are fed, and `bufferEnd` (after `limit`)
    // shows whether a CR at the end of the run has its LF.
    TDataRun(const char* start, const char* limit, const char* bufferEnd)
        : start_(start), limit_(limit), bufferEnd_(bufferEnd)
    {
    }

    // The next 64 bytes to classify: in the text, or copied into `padded` and filled up with
    // bytes of no class; nullptr when everything was fed.
    const char* NextBlock(char (&padded)[64]) const
    {
        const char* block = start_ + fed_;
        if (limit_ - block >= 64)
            return block;
        if (block >= limit_)
            return nullptr;
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, block, static_cast<std::size_t>(limit_ - block));
        return padded;
    }

    // Takes the classes of the next block; false when the run ends in it.
    bool Feed(const TBlockClasses& classes)
    {
        // A line ends at a lone CR, a lone LF or a CR LF; the line before `start` ended with
        // one of them. Where a line end starts is all that counts.
        const std::uint64_t crBefore = (classes.cr << 1) | (previousCR_ >> 63);
        std::uint64_t lineEnds = classes.lineEnd & ~(crBefore & ~classes.cr);
        // A line of base64 characters that begins with "begin" and three digits starts a
        // uuencoded file: the run ends before every line that begins with a "b".
        const std::uint64_t lineStarts = (classes.lineEnd << 1) | (previousLineEnd_ >> 63);
        const std::uint64_t others = ~classes.dataOrLineEnd | (lineStarts & classes.letterB);
        if (others != 0)
            lineEnds &= (std::uint64_t{1} << std::countr_zero(others)) - 1;
        if ((lineEnds & (lineEnds - 1)) == 0) {
            // A base64 line is longer than a block, so a block mostly holds one line end or
            // none; which of the two is left to a conditional move, not to a guess.
            const std::ptrdiff_t at = fed_ + std::countr_zero(lineEnds);
            if (lineEnds != 0 && at - lastLineEnd_ <= kShortLineEnds)
                return false;
            lastLineEnd_ = lineEnds != 0 ? at : lastLineEnd_;
        } else {
            for (; lineEnds != 0; lineEnds &= lineEnds - 1) {
                const std::ptrdiff_t at = fed_ + std::countr_zero(lineEnds);
                if (at - lastLineEnd_ <= kShortLineEnds)
                    return false;
                lastLineEnd_ = at;
            }
        }
        previousCR_ = classes.cr;
        previousLineEnd_ = classes.lineEnd;
        fed_ += 64;
        return others == 0;
    }

    // The start of the first line that was not found droppable.
    const char* End() const
    {
        if (lastLineEnd_ < 0)
            return start_;
        const char* lineEnd = start_ + lastLineEnd_;
        const bool crLf = *lineEnd == '\r' && lineEnd + 1 != bufferEnd_ && lineEnd[1] == '\n';
        return lineEnd + (crLf ? 2 : 1);
    }

private:
    const char* start_;
    const char* limit_;
    const char* bufferEnd_;
    std::ptrdiff_t fed_ = 0;
    // The start of the last line end seen in the run, relative to `start_`.
    std::ptrdiff_t lastLineEnd_ = -1;
    std::uint64_t previousCR_ = 0;
    // The run starts at a line start, as if a line end came before it.
    std::uint64_t previousLineEnd_ = std::uint64_t{1} << 63;
};

// The last byte is left out of the run, so that a CR there may still find its LF in the text.
// Without SSE2 the lines are left to the line-by-line filter, which is as fast there.
const char* SkipDataLinesPortable(const char* p, const char* end)
{
#if defined(__SSE2__)
    if (end - p < 2)
        return p;
    TDataRun run(p, end - 1, end);
    char padded[64];
    while (const char* block = run.NextBlock(padded))
        if (!run.Feed(ClassifySse2(block)))
            break;
    return run.End();
#else
    (void)end;
    return p;
#endif
}

#if defined(__x86_64__)
// The byte classes of the data-line scan, as a table per low and per high half of a byte:
// a byte belongs to a class when both its halves' entries have the class's bit. Bytes of 128
// and more have no class.
constexpr unsigned char kLineEndClass = 0x01;
constexpr unsigned char kCRClass = 0x20;
constexpr unsigned char kLetterBClass = 0x40;
constexpr unsigned char kLowHalfClasses[16] = {0x14, 0x1C, 0x5C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C,
                                               0x1C, 0x1C, 0x19, 0x0A, 0x08, 0x29, 0x08, 0x0A};
constexpr unsigned char kHighHalfClasses[16] = {0x21, 0, 0x02, 0x04, 0x48, 0x10, 0x48, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("avx2"))) inline std::uint64_t Mask64(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low))
           | (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

__attribute__((target("avx2"))) inline TBlockClasses ClassifyAvx2(const char* block)
{
    const __m256i lowTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowHalfClasses)));
    const __m256i highTable =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighHalfClasses)));
    const __m256i halfMask = _mm256_set1_epi8(0x0F);
    __m256i classes[2];
    for (int half = 0; half < 2; ++half) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half));
        const __m256i low = _mm256_and_si256(bytes, halfMask);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), halfMask);
        classes[half] = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
    }
    const __m256i zero = _mm256_setzero_si256();
    // Shifting moves a class bit to the top of its byte, where movemask reads it.
    return {~Mask64(_mm256_cmpeq_epi8(classes[0], zero), _mm256_cmpeq_epi8(classes[1], zero)),
            Mask64(_mm256_slli_epi16(classes[0], 7), _mm256_slli_epi16(classes[1], 7)),
            Mask64(_mm256_slli_epi16(classes[0], 2), _mm256_slli_epi16(classes[1], 2)),
            Mask64(_mm256_slli_epi16(classes[0], 1), _mm256_slli_epi16(classes[1], 1))};
}

__attribute__((target("avx2"))) const char* SkipDataLinesAvx2(const char* p, const char* end)
{
    if (end - p < 2)
        return p;
    TDataRun run(p, end - 1, end);
    char padded[64];
    while (const char* block = run.NextBlock(padded))
        if (!run.Feed(ClassifyAvx2(block)))
            break;
    return run.End();
}

// The same classes of a whole block in one register, with the masks made by the comparisons.
__attribute__((target("avx512f,avx512bw"))) inline TBlockClasses ClassifyAvx512(const char* block)
{
    const __m512i lowTable =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowHalfClasses)));
    const __m512i highTable =
        _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighHalfClasses)));
    const __m512i halfMask = _mm512_set1_epi8(0x0F);
    const __m512i bytes = _mm512_loadu_si512(block);
    const __m512i low = _mm512_and_si512(bytes, halfMask);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), halfMask);
    const __m512i classes = _mm512_and_si512(_mm512_shuffle_epi8(lowTable, low), _mm512_shuffle_epi8(highTable, high));
    return {_mm512_test_epi8_mask(classes, classes),
            _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(kLineEndClass))),
            _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(kCRClass))),
            _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(kLetterBClass)))};
}

__attribute__((target("avx512f,avx512bw"))) const char* SkipDataLinesAvx512(const char* p, const char* end)
{
    if (end - p < 2)
        return p;
    TDataRun run(p, end - 1, end);
    char padded[64];
    while (const char* block = run.NextBlock(padded))
        if (!run.Feed(ClassifyAvx512(block)))
            break;
    return run.End();
}

#endif

// Gives the start of the first line at or after `p` (a line start) that is not a droppable
// base64 line; lines there are dropped only when no header block or uuencoded section is open.
using TSkipDataLines = const char* (*)(const char* p, const char* end);

TSkipDataLines DataLineSkipper(TScanInstructions instructions)
{
#if defined(__x86_64__)
    switch (instructions) {
    case TScanInstructions::Avx512: return SkipDataLinesAvx512;
    case TScanInstructions::Avx2: return SkipDataLinesAvx2;
    case TScanInstructions::Portable: break;
    }
#endif
    (void)instructions;
    return SkipDataLinesPortable;
}

TScanInstructions BestInstructions()
{
    static const TScanInstructions best = ProcessorHas(TScanInstructions::Avx512) ? TScanInstructions::Avx512
                                          : ProcessorHas(TScanInstructions::Avx2) ? TScanInstructions::Avx2
                                                                                  : TScanInstructions::Portable;
    return best;
}

const char* FindLineEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto found = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (found != 0)
            return p + std::countr_zero(found);
        p += 16;
    }
#endif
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
    const char* p = line.data();
    const char* const end = p + line.size();
#if defined(__SSE2__)
    // Bytes of 128 and more are negative here and fail the first comparison.
    const __m128i beforeSpace = _mm_set1_epi8(' ' - 1);
    const __m128i afterQuote = _mm_set1_epi8('`' + 1);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(block, beforeSpace), _mm_cmplt_epi8(block, afterQuote));
        if (_mm_movemask_epi8(inside) != 0xFFFF)
            return false;
    }
#endif
    for (; p != end; ++p)
        if (*p < ' ' || *p > '`')
            return false;
    return !IsUUEndLine(line) && !IsUUBeginLine(line);
}

// Keeps the lines of a text handed over in pieces; remembers whether the line at hand may
// belong to a header block or a uuencoded section.
class TListingFilter {
public:
    explicit TListingFilter(TScanInstructions instructions = BestInstructions())
        : skipDataLines_(DataLineSkipper(instructions))
    {
    }

    // Takes the complete lines of [begin, end) (all of it when `last`); the bytes taken.
    std::size_t Take(const char* begin, const char* end, bool last)
    {
        const char* p = begin;
        while (p != end && !wholeNeeded_) {
            if (!inHeaders_ && !inUUSection_ && IsBase64Char(static_cast<unsigned char>(*p))) {
                p = skipDataLines_(p, end);
                if (p == end)
                    break;
            }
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
        if (base64Only && !inHeaders_ && !inUUSection_ && !(line.size() == 3 && EqualsNoCase(line, "end"))
            && !IsUUBeginLine(line))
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
    TSkipDataLines skipDataLines_;
};

}  // namespace

bool ProcessorHas(TScanInstructions instructions)
{
#if defined(__x86_64__)
    switch (instructions) {
    case TScanInstructions::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case TScanInstructions::Avx2: return __builtin_cpu_supports("avx2");
    case TScanInstructions::Portable: return true;
    }
    return false;
#else
    return instructions == TScanInstructions::Portable;
#endif
}

std::string ListingText(std::string_view text)
{
    return ListingText(text, BestInstructions());
}

std::string ListingText(std::string_view text, TScanInstructions instructions)
{
    TListingFilter filter(instructions);
    filter.Take(text.data(), text.data() + text.size(), true);
    return filter.WholeNeeded() ? std::string(text) : std::move(filter.Kept());
}

std::string TListingReader::Read(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // A buffer grown for a long line goes back to the piece size; it is not cleared first.
    if (capacity_ != pieceBytes_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(pieceBytes_);
        capacity_ = pieceBytes_;
    }
    TListingFilter filter;
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity_) {
            // One line longer than the buffer.
            auto larger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
            std::memcpy(larger.get(), buffer_.get(), filled);
            buffer_ = std::move(larger);
            capacity_ *= 2;
        }
        const ssize_t got = ::read(fd, buffer_.get() + filled, capacity_ - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw EFOpenError("Cannot read file \"" + path + "\". " + std::strerror(error));
        }
        filled += static_cast<std::size_t>(got);
        const bool last = got == 0;
        const std::size_t taken = filter.Take(buffer_.get(), buffer_.get() + filled, last);
        if (last || filter.WholeNeeded())
            break;
        std::memmove(buffer_.get(), buffer_.get() + taken, filled - taken);
        filled -= taken;
    }
    ::close(fd);
    return filter.WholeNeeded() ? ReadFileBytes(path) : std::move(filter.Kept());
}

std::string ReadListingText(const std::string& path)
{
    return TListingReader().Read(path);
}

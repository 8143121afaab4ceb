// The line reader. One pass looks for CR and LF together, so each byte of the text is
// examined once however its lines end.
#include "mime/msLineStream.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first CR or LF in [p, end), or end. Sixteen bytes at a time where SSE2 is there
// (every x86-64), eight at a time elsewhere.
const char* FindLineEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto lineEnds = [&](const char* at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
    };
    // Two blocks per step: a mail line usually ends within the first two or three steps.
    while (end - p >= 32) {
        std::uint32_t found = lineEnds(p) | lineEnds(p + 16) << 16;
        if (found)
            return p + std::countr_zero(found);
        p += 32;
    }
    if (end - p >= 16) {
        if (std::uint32_t found = lineEnds(p))
            return p + std::countr_zero(found);
        p += 16;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        while (end - p >= 8) {
            std::uint64_t block;
            std::memcpy(&block, p, 8);
            std::uint64_t cr = block ^ (kOnes * '\r');
            std::uint64_t lf = block ^ (kOnes * '\n');
            // A zero byte in either marks a line end; the lowest flag is always exact.
            std::uint64_t found = ((cr - kOnes) & ~cr & kHighBits) | ((lf - kOnes) & ~lf & kHighBits);
            if (found)
                return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
#endif
    while (p != end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

}  // namespace

std::string_view TLineStream::ReadLine()
{
    const std::size_t size = text_.size();
    if (position_ >= size) {
        endOfData_ = true;
        return EndMarker;
    }
    const char* const base = text_.data();
    const char* const lineEnd = FindLineEnd(base + position_, base + size);
    auto end = static_cast<std::size_t>(lineEnd - base);
    std::string_view line(base + position_, end - position_);
    position_ = end;
    if (end < size)
        position_ += (base[end] == '\r' && end + 1 < size && base[end + 1] == '\n') ? 2 : 1;
    return line;
}

void TLineStream::Reset()
{
    position_ = 0;
    endOfData_ = false;
}

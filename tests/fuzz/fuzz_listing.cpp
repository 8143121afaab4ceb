// Fuzz target: the receive list's listing text. Whatever the bytes, the reader must give the
// listing text the headers, priority and attachment names (or the error) it gives the whole
// text, so the list never shows a message other than it opens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "postoffice/HeaderScan.h"

#include "../postoffice/RowSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string whole = RowSource(std::string(text));
    const std::string listed = RowSource(ListingText(text));
    if (whole != listed) {
        std::fputs("the listing text reads differently from the whole text\n-- whole:\n", stderr);
        std::fwrite(whole.data(), 1, whole.size(), stderr);
        std::fputs("\n-- listed:\n", stderr);
        std::fwrite(listed.data(), 1, listed.size(), stderr);
        std::abort();
    }
    return 0;
}

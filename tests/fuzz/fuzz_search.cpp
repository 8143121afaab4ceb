// Fuzz target: the mail search on arbitrary message bytes, raw and decoded, with and without
// letter case, and the decoded text itself. Nothing may crash, hang or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QGuiApplication>

#include "admin/EMLSearchMatch.h"
#include "admin/EMLSearchText.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text parts in RTF are read into a text document, which needs fonts.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", "/tmp/brisko-fuzz-runtime", 0);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodedSearchText(bytes);
    DecodedSearchText(bytes, true);
    for (const char* needle : {"kilimanjaro", "M\xC3\xBCller", "a b"})
        for (bool caseSensitive : {false, true})
            for (bool decoded : {false, true})
                TSearchMatcher({needle, caseSensitive, decoded}).Matches(bytes);
    return 0;
}

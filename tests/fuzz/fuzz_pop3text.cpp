// Fuzz target: undoing the transparency of a server's dot-terminated answer. Any bytes must
// be taken without a crash, and a text stuffed the way a server stuffs it must come back as
// it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/Mspop.h"

namespace {
std::string Stuffed(std::string_view text)
{
    std::string wire;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.')
            wire += '.';
        wire += c;
        lineStart = c == '\n';
    }
    return wire + ".\r\n";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = UnstuffDotTerminated(std::string(bytes));
    if (text.size() > bytes.size())
        std::abort();
    // A message text as the reader files it: lines ending in CR LF.
    std::string message(bytes);
    if (!message.empty() && !message.ends_with("\r\n"))
        message += "\r\n";
    if (UnstuffDotTerminated(Stuffed(message)) != message)
        std::abort();
    return 0;
}

// Fuzz target: the message reader on arbitrary bytes, and the writer on whatever model
// the reader built. Raised engine errors are expected outcomes; crashes, hangs and
// sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mime/msExceptions.h"
#include "mime/msmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TmsMessage message;
    try {
        message.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
    }
    message.ContentType();
    TmsMemoryStream written;
    try {
        message.SaveToStream(written);
    } catch (const EMessageError&) {
        // Line breaks decoded into a header value are refused by the writer.
        return 0;
    }
    TmsMessage again;
    try {
        again.LoadFromBytes(written.Bytes());
    } catch (const Exception&) {
    }
    return 0;
}

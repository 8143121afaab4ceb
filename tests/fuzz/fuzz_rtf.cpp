// Fuzz target: the RTF reader on arbitrary bytes, then the writer on the document it made
// and the reader again on that. Nothing may crash, hang or trip a sanitizer, and the text
// must survive the round trip through the writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QGuiApplication>
#include <QTextDocument>

#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", "/tmp/brisko-fuzz-runtime", 0);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size), document);
    std::string written = WriteRtf(document);
    QTextDocument again;
    ReadRtf(written, again);
    if (again.toPlainText() != document.toPlainText())
        std::abort();
    return 0;
}

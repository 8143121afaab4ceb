// Fuzz target: the RTF reader on arbitrary bytes, then the writer on the document it made
// and the reader again on that, then the document laid out and painted as a text control
// shows it. Nothing may crash, hang or trip a sanitizer, and the text must survive the round
// trip through the writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include "platform/LayoutLimits.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

// Fontconfig keeps a pattern of the first font match that it never frees; that is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", "/tmp/brisko-fuzz-runtime", 0);
    // Never destroyed: a static application that dies at exit takes Qt's per-thread font
    // caches down in the wrong order, and the leak checker reports what they held.
    static const auto* application = new QGuiApplication(*argc, *argv);
    (void)application;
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
    KeepLayable(document);
    document.setTextWidth(300);
    (void)document.documentLayout()->documentSize();
    QImage canvas(300, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, 300, 200));
    return 0;
}

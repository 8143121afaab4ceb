// Fuzz target: arbitrary bytes as received HTML in the safe document, laid out and painted
// offscreen, with a part resolver that knows one picture. Nothing may crash, hang, trip a
// sanitizer or fall back to Qt's own loading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/SafeHtmlDocument.h"

namespace {
QByteArray PartPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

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
    // Qt asks this provider only when a document's loader gives up; the safe document never
    // gives up, it refuses.
    QTextDocument::setDefaultResourceProvider([](const QUrl&) -> QVariant { std::abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray picture = PartPicture();
    TSafeHtmlDocument document;
    document.SetPartResolver([](const QString& id) -> std::optional<QByteArray> {
        if (id == QLatin1String("part@example.org"))
            return picture;
        return std::nullopt;
    });
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    document.setHtml(TSafeHtmlDocument::Layable(html));
    document.setTextWidth(300);
    // A window lays out the whole document in the end, not only what it shows first.
    (void)document.documentLayout()->documentSize();
    QImage canvas(300, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, 300, 200));
    painter.end();
    return 0;
}

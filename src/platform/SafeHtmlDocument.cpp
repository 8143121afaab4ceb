/*
 * Answers every resource request itself. Requests that are not for pictures get an empty text.
 * Each picture address is loaded once, from a cid: part through the resolver or from a data: URL,
 * and is decoded only when it is a pixel format that fits in the remaining memory budget. The
 * result, or a transparent pixel after a refusal, is cached by URL. SetPartResolver empties that
 * cache and the budget, so it belongs before the next HTML is set. The static helpers prepare HTML
 * before it goes in, and MessageParts snapshots a message's parts as a resolver.
 */
#include "SafeHtmlDocument.h"

#include <utility>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QThread>

#include "mime/msmsg.h"
#include "platform/HtmlTables.h"
#include "platform/LayoutLimits.h"

namespace {

// Picture formats that are pixels only. Others (SVG above all) can name further files that
// their decoder would read.
bool IsPixelFormat(const QByteArray& format)
{
    static const QByteArray formats[] = {"png", "jpeg", "jpg", "gif", "bmp", "webp", "ico"};
    for (const QByteArray& known : formats)
        if (format == known)
            return true;
    return false;
}

// Qt's picture handler loads the named file itself when it is given a null picture, so a
// refusal must still be a picture.
QVariant RefusedPicture()
{
    // Built once and shared. It is non-null, so Qt takes the refusal as a picture.
    static const QImage pixel = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return pixel;
}

// The path of a data: URL is "type[;base64],payload". For "image/png;base64,iVBO" the text before
// the comma ends in ";base64", so the payload is base64-decoded. Without that suffix the
// percent-decoded bytes are returned as they are. The length is checked before anything is
// decoded.
std::optional<QByteArray> DataUrlBytes(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.size() > TSafeHtmlDocument::kMaxDataUrlLength)
        return std::nullopt;
    const qsizetype comma = path.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray payload = QByteArray::fromPercentEncoding(path.sliced(comma + 1).toLatin1());
    if (path.first(comma).endsWith(u";base64", Qt::CaseInsensitive))
        return QByteArray::fromBase64(payload);
    return payload;
}

// On the window thread Qt paints pixmaps; converting a picture on every paint would cost
// more than keeping the pixmap.
QVariant Shown(const QImage& image)
{
    // With no GUI application the cast is null, and the picture stays a QImage.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui && gui->thread() == QThread::currentThread())
        return QPixmap::fromImage(image);
    return image;
}

}  // namespace

TSafeHtmlDocument::TSafeHtmlDocument(QObject* parent) : QTextDocument(parent)
{
    KeepLayable(*this);
}

QString TSafeHtmlDocument::WithoutLongDataUrls(const QString& html)
{
    // An address ends at a quote, ")" or a tag bracket; blanks do not end it, as base64 may
    // be wrapped. It counts only after a quote, "=" or "(" (an attribute or a CSS url()).
    static const QRegularExpression dataUrl(QStringLiteral(R"((?i)data:[^"')<>]*)"));
    // Steps back over blanks, so `url( data:` still counts because "(" comes before the blanks.
    const auto startsUrl = [&html](qsizetype at) {
        while (at > 0 && html[at - 1].isSpace())
            --at;
        return at > 0 && QStringView(u"\"'=(").contains(html[at - 1]);
    };
    QString result;
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator urls = dataUrl.globalMatch(html); urls.hasNext();) {
        const QRegularExpressionMatch url = urls.next();
        // Short URLs, and "data:" inside plain text, are left in place.
        if (url.capturedLength() <= kMaxDataUrlLength || !startsUrl(url.capturedStart()))
            continue;
        result += QStringView(html).sliced(copied, url.capturedStart() - copied);
        result += u"data:,";
        copied = url.capturedEnd();
    }
    // Nothing was replaced, because a replacement always ends past position 0, so the input is
    // returned without a copy.
    if (copied == 0)
        return html;
    result += QStringView(html).sliced(copied);
    return result;
}

QString TSafeHtmlDocument::Layable(const QString& html) { return WithBoundedTables(WithoutLongDataUrls(html)); }

void TSafeHtmlDocument::SetPartResolver(TPartResolver parts)
{
    parts_ = std::move(parts);
    // Requested and Refused are not reset, so they keep counting across resolvers.
    pictures_.clear();
    pictureMemory_ = 0;
}

QVariant TSafeHtmlDocument::loadResource(int type, const QUrl& name)
{
    // Not cached, so every such request is counted and refused again.
    if (type != QTextDocument::ImageResource) {
        ++requested_;
        ++refused_;
        return QString();
    }
    // A cached answer, refusals included, is not counted again.
    if (const auto known = pictures_.constFind(name); known != pictures_.cend())
        return *known;
    ++requested_;
    QVariant picture = LoadPicture(name);
    if (!picture.isValid()) {
        ++refused_;
        picture = RefusedPicture();
    }
    pictures_.insert(name, picture);
    return picture;
}

QVariant TSafeHtmlDocument::LoadPicture(const QUrl& name)
{
    std::optional<QByteArray> bytes;
    // Any other scheme leaves `bytes` empty and is refused.
    if (name.scheme().compare(u"cid", Qt::CaseInsensitive) == 0) {
        if (parts_)
            bytes = parts_(name.path(QUrl::FullyDecoded));
    } else if (name.scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
        bytes = DataUrlBytes(name);
    }
    if (!bytes)
        return {};
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the bytes themselves and is checked before the size is read or
    // anything is decoded.
    if (!IsPixelFormat(reader.format()))
        return {};
    const QSize size = reader.size();
    // The size comes from the header, estimated at 4 bytes per pixel and compared with what
    // remains of the budget. For example, with 200 MiB used, a 4000x4000 picture needs 64,000,000
    // bytes, which is more than the 58,720,256 bytes left, so it is refused.
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > kMaxPictureMemory - pictureMemory_)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // The decoded image's real size is counted, not the estimate.
    pictureMemory_ += image.sizeInBytes();
    return Shown(image);
}

TSafeHtmlDocument::TPartResolver MessageParts(const TmsMessage& message)
{
    QHash<QString, QByteArray> parts;
    const TmsAttList& attachments = message.Attachments();
    for (std::size_t i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem& part = attachments.Items(i);
        const QString id = QString::fromStdString(part.ContentID());
        // Empty ids are skipped, and a later duplicate never replaces the first one.
        if (!id.isEmpty() && !parts.contains(id))
            parts.insert(id, QByteArray::fromStdString(part.Data().Bytes()));
    }
    // The resolver owns the copied bytes, so it does not depend on `message` afterwards.
    return [parts = std::move(parts)](const QString& contentId) -> std::optional<QByteArray> {
        if (const auto found = parts.constFind(contentId); found != parts.cend())
            return *found;
        return std::nullopt;
    };
}

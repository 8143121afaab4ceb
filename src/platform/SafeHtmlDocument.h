// The text document for every piece of HTML that came from outside: it shows pictures only
// from the message's own parts (cid:) and from small data: URLs written into the HTML, and
// loads nothing else, ever: no network, no local files, no style sheets.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

class TmsMessage;

class TSafeHtmlDocument : public QTextDocument {
public:
    // The bytes of the part whose Content-ID (without its angle brackets) is `contentId`,
    // or nothing when there is no such part.
    using TPartResolver = std::function<std::optional<QByteArray>(const QString& contentId)>;

    // A data: URL longer than this is refused unread.
    static constexpr qsizetype kMaxDataUrlLength = 2 * 1024 * 1024;
    // The pictures of one document hold at most this much memory once decoded; a picture
    // that would exceed it is refused before it is decoded.
    static constexpr qint64 kMaxPictureMemory = 256 * 1024 * 1024;

    explicit TSafeHtmlDocument(QObject* parent = nullptr);

    // The HTML with every data: URL longer than kMaxDataUrlLength replaced by an empty one.
    // The loader refuses such a URL anyway, but Qt parses and hashes the whole address on
    // every layout and paint: give HTML through this before it goes into a document.
    static QString WithoutLongDataUrls(const QString& html);
    // The HTML as it may go into a document: without long data: URLs, and with tables that
    // would take the layout too long turned into lines (WithBoundedTables).
    static QString Layable(const QString& html);

    // Where cid: pictures come from; without a resolver every cid: picture is refused.
    // Pictures already shown are forgotten, so the next HTML shows its own parts.
    void SetPartResolver(TPartResolver parts);

    // Resources asked for (each address counted once) and how many of them were refused.
    int Requested() const { return requested_; }
    int Refused() const { return refused_; }

protected:
    // Never asks Qt's own loader: it falls back to reading local files whenever a picture
    // comes back empty. A refused picture is a transparent pixel and a refused style sheet
    // an empty text, so nothing is tried after the refusal.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QVariant LoadPicture(const QUrl& name);

    TPartResolver parts_;
    QHash<QUrl, QVariant> pictures_;
    qint64 pictureMemory_ = 0;
    int requested_ = 0;
    int refused_ = 0;
};

// A resolver over the parts of `message` that have a Content-ID, as they are now (the first
// of several parts with the same id wins).
TSafeHtmlDocument::TPartResolver MessageParts(const TmsMessage& message);

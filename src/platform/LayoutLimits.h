// Qt's document layout has a fixed-point page bottom at 8,388,607 pixels and never finishes a
// document whose text flows past it: it moves the next line to a "new page" that starts where
// the old one ended, again and again. A message gets there with a few tall pictures, lines or
// margins, or with a few megabytes of text, and the window hangs for good. Every document
// that shows text from outside is therefore kept well above that bottom: its pictures are
// bounded, and what would flow past an estimated height is cut off with a note saying so.
#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTextObjectInterface>

class QTextDocument;

// Pictures as the layout's own picture handler shows them, but never longer than kMaxSide
// pixels on either side (scaled down with their aspect kept).
class TBoundedPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr qreal kMaxSide = 6000;

    TBoundedPictures(QTextObjectInterface* shown, QObject* parent);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    QTextObjectInterface* shown_;
};

// The height a document may reach by the estimate, which assumes a narrow window.
constexpr qreal kMaxDocumentHeight = 6'000'000;

// The paragraph that stands where the rest of a document was cut off.
QString CutOffNote();

// Bounds the document's pictures and its height now and after every change, before its layout
// sees them: what would flow past kMaxDocumentHeight is cut off (a table as a whole) and
// CutOffNote() put in its place. Installing it twice changes nothing.
void KeepLayable(QTextDocument& document);

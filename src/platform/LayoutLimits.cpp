#include "LayoutLimits.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// The estimate lays text out in a window this narrow, at this width of a character relative
// to its font size, and with lines this much taller than the font.
constexpr qreal kNarrowWidth = 300;
constexpr qreal kCharWidth = 0.6;
constexpr qreal kLineSpacing = 1.5;

qreal DefaultPixels(const QTextDocument& document)
{
    const QFont font = document.defaultFont();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : 16;
}

qreal FontPixels(const QTextCharFormat& format, qreal defaultPixels)
{
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize);
    if (format.hasProperty(QTextFormat::FontPointSize))
        return format.doubleProperty(QTextFormat::FontPointSize) * 96 / 72;
    return defaultPixels;
}

qreal LineHeight(qreal fontPixels, const QTextBlockFormat& paragraph)
{
    qreal line = kLineSpacing * fontPixels;
    switch (paragraph.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        line = line * paragraph.lineHeight() / 100;
        break;
    case QTextBlockFormat::FixedHeight:
        line = paragraph.lineHeight();
        break;
    case QTextBlockFormat::MinimumHeight:
        line = std::max(line, paragraph.lineHeight());
        break;
    case QTextBlockFormat::LineDistanceHeight:
        line += paragraph.lineHeight();
        break;
    default:
        break;
    }
    return line >= 1 ? line : 1;
}

qreal Positive(qreal length) { return length > 0 ? length : 0; }

// The position the document is cut at when the height runs out at `position`: a table goes
// as a whole, from its outermost frame on.
int CutPosition(const QTextDocument& document, int position)
{
    const QTextFrame* root = document.rootFrame();
    const QTextFrame* frame = document.frameAt(position);
    if (!frame || frame == root)
        return position;
    while (frame->parentFrame() && frame->parentFrame() != root)
        frame = frame->parentFrame();
    return frame->firstPosition() - 1;
}

struct TEstimate {
    qreal Height = 0;
    // Where the height ran past the budget, or -1.
    int Overlong = -1;
};

// The estimated height of the characters in [from, to), stopping where it passes `budget`.
// A paragraph that begins in the range brings its margins and one line of its tallest text
// along. Tables add nothing of their own: the layout places their rows past the page bottom
// without fault; the text in their cells counts as if the cells stood one above the other.
TEstimate Estimate(QTextDocument& document, int from, int to, qreal budget)
{
    QTextObjectInterface* pictures = document.documentLayout()->handlerForObject(QTextFormat::ImageObject);
    const qreal defaultPixels = DefaultPixels(document);
    const auto lineOf = [&](const QTextFragment& fragment, const QTextBlockFormat& paragraph) {
        const QTextCharFormat format = fragment.charFormat();
        const qreal line = LineHeight(FontPixels(format, defaultPixels), paragraph);
        if (format.isImageFormat() && pictures)
            return std::max(line, pictures->intrinsicSize(&document, fragment.position(), format).height());
        return line;
    };
    TEstimate estimate;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        if (block.position() >= from) {
            qreal tallest = LineHeight(defaultPixels, paragraph);
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
                tallest = std::max(tallest, lineOf(it.fragment(), paragraph));
            estimate.Height += Positive(paragraph.topMargin()) + Positive(paragraph.bottomMargin()) + tallest;
            if (estimate.Height > budget) {
                estimate.Overlong = block.position();
                return estimate;
            }
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int length = std::min(fragment.position() + fragment.length(), to) - start;
            if (length <= 0)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const bool picture = format.isImageFormat();
            const qreal line = lineOf(fragment, paragraph);
            const qreal perCharacter = picture ? line : kCharWidth * FontPixels(format, defaultPixels) / kNarrowWidth * line;
            const QString text = picture ? QString() : fragment.text().mid(start - fragment.position(), length);
            const qreal breaks = text.count(QChar::LineSeparator);
            const qreal added = picture ? length * line : breaks * line + (length - breaks) * perCharacter;
            if (estimate.Height + added <= budget) {
                estimate.Height += added;
                continue;
            }
            // Line breaks may stand close together: the cut comes before the character that
            // passes the budget, counted one by one.
            int kept = 0;
            for (; kept < length; ++kept) {
                const bool lineBreak = !picture && text[kept] == QChar::LineSeparator;
                const qreal next = estimate.Height + (lineBreak ? line : perCharacter);
                if (next > budget)
                    break;
                estimate.Height = next;
            }
            estimate.Overlong = start + kept;
            return estimate;
        }
    }
    return estimate;
}

// Cuts the document off at `overlong` and puts the note in place of the rest.
void CutOff(QTextDocument& document, int overlong)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(CutPosition(document, overlong));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QTextCharFormat note;
    note.setFontItalic(true);
    // A paragraph cut off at its start keeps nothing of its own, its line height least of all.
    if (cursor.atBlockStart())
        cursor.setBlockFormat(QTextBlockFormat());
    else
        cursor.insertBlock(QTextBlockFormat(), note);
    cursor.insertText(CutOffNote(), note);
    cursor.endEditBlock();
}

// Follows a document's changes: a small change adds its own estimate to the running height,
// and the whole document is estimated again only when that passes the bound, when much was
// added, or when the document is small anyway. Typing stays cheap.
class TLayoutGuard : public QObject {
public:
    explicit TLayoutGuard(QTextDocument& document) : QObject(&document), document_(document)
    {
        connect(&document, &QTextDocument::contentsChange, this, &TLayoutGuard::Changed);
        Whole();
    }

private:
    static constexpr int kBulkChange = 1000;
    static constexpr int kSmallDocument = 20000;

    void Changed(int from, int, int added)
    {
        if (added < kBulkChange && document_.characterCount() > kSmallDocument) {
            height_ += Estimate(document_, from, from + added, kMaxDocumentHeight).Height;
            if (height_ <= kMaxDocumentHeight)
                return;
        }
        Whole();
    }

    // What is kept after a cut is what the estimate counted.
    void Whole()
    {
        const TEstimate estimate = Estimate(document_, 0, document_.characterCount(), kMaxDocumentHeight);
        if (estimate.Overlong >= 0)
            CutOff(document_, estimate.Overlong);
        height_ = estimate.Height;
    }

    QTextDocument& document_;
    qreal height_ = 0;
};

}  // namespace

TBoundedPictures::TBoundedPictures(QTextObjectInterface* shown, QObject* parent)
    : QObject(parent), shown_(shown)
{
}

QSizeF TBoundedPictures::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    QSizeF size = shown_->intrinsicSize(document, position, format);
    // Sizes beyond an int come back wrapped to negative ones.
    if (!(size.width() >= 0 && size.height() >= 0))
        return {};
    const qreal longest = std::max(size.width(), size.height());
    if (longest > kMaxSide)
        size *= kMaxSide / longest;
    return size;
}

void TBoundedPictures::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                  const QTextFormat& format)
{
    shown_->drawObject(painter, rect, document, position, format);
}

QString CutOffNote() { return QStringLiteral("[...] The rest of this text is too long to be shown here."); }

void KeepLayable(QTextDocument& document)
{
    static const char* const kKept = "briskoKeptLayable";
    if (document.property(kKept).toBool())
        return;
    document.setProperty(kKept, true);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (QTextObjectInterface* shown = layout->handlerForObject(QTextFormat::ImageObject))
        layout->registerHandler(QTextFormat::ImageObject, new TBoundedPictures(shown, layout));
    // The document announces a change before its layout lays it out, so the cut comes first.
    new TLayoutGuard(document);
}

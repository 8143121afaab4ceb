// Rich-text printing. The copy of the document is laid out at 720 dots per inch, the list
// printer's page units, so its slices replay on the pages without scaling.
#include "printing/RichEdit98Print.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// The paint device whose resolution is the page units.
QPaintDevice& PageUnitDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = static_cast<int>(PageUnitsPerInch / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

}  // namespace

TRichEdit98Print::TRichEdit98Print(TDialogs& dialogs) : TCustomTabulo(dialogs) {}

TRichEdit98Print::~TRichEdit98Print() = default;

void TRichEdit98Print::SetRichEdit(const QTextEdit* richEdit)
{
    richEdit_ = richEdit;
    Reload();
}

void TRichEdit98Print::Reload()
{
    Invalidate();
    copy_.reset();
    SetDocument(nullptr);
    if (!richEdit_)
        return;
    copy_.reset(richEdit_->document()->clone());
    copy_->documentLayout()->setPaintDevice(&PageUnitDevice());
    copy_->setPageSize(QSizeF(PrintableRect().width(), -1));
    copy_->setTextWidth(PrintableRect().width());
    if (!copy_->isEmpty())
        SetDocument(copy_.get());
}

void TRichEdit98Print::CheckSource() const
{
    if (!richEdit_)
        throw ETabuloError("No RichEdit assigned to Tabulor!");
}

bool TRichEdit98Print::LayoutBodyStep(int)
{
    const QTextDocument* document = Document();
    if (!document)
        return true;
    const QRectF printable = PrintableRect();
    // The margins may have changed since the copy was made.
    copy_->setTextWidth(printable.width());
    // The bottoms of all text lines in document coordinates: a page ends after the last line
    // that fits whole.
    std::vector<double> lineBottoms;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lineBottoms.push_back(box.top() + line.y() + line.height());
        }
    }
    const double total = document->documentLayout()->documentSize().height();
    double top = 0;
    for (;;) {
        double bottom = top + printable.height();
        if (bottom < total) {
            double cut = top;
            for (double lineBottom : lineBottoms)
                if (lineBottom > top && lineBottom <= bottom)
                    cut = lineBottom;
            if (cut > top)
                bottom = cut;
        }
        TPageItem slice{TPageItem::ikDocument, QRectF(printable.left(), printable.top(), printable.width(),
                                                      std::min(bottom, total) - top), {}, 0, 0, 1, top};
        LastPage().Items.push_back(slice);
        top = bottom;
        if (top >= total)
            return true;
        StartPage();
    }
}

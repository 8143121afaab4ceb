// The list printer's pages: header and footer lines, frames, body lines in columns, and the
// replay of a page on a painter.
#include <algorithm>
#include <new>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

#include "printing/Tabulo.h"

// Turns the list printer's lines and settings into pages of recorded drawing items, then replays a
// page on any painter. StartPage opens a page with its header and footer rows, border lines and
// column titles. LayoutBodyStep then fills the page with body rows and starts a new page when the
// next row would pass the printable bottom, carrying a cell's wrapped rest into the following row.
// PrepareStep and Prepare run that layout in time slices, and Invalidate drops the pages so the
// next run starts again from the first line. All sizes are page units, converted from points by
// PageUnitsPerPoint; PageFont sets each font as a pixel size in those units (9 points when the
// font has no point size) with hinting off, so text measures the same on screen and on paper.
QFont PageFont(const QFont& font)
{
    QFont result = font;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    result.setPixelSize(std::max(1, static_cast<int>(points * PageUnitsPerPoint + 0.5)));
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

// Converts the paper's point size to page units; landscape swaps width and height.
QSizeF TCustomTabulo::PageSizeUnits() const
{
    const QSizeF points = PaperSize.size(QPageSize::Point);
    const QSizeF size(points.width() * PageUnitsPerPoint, points.height() * PageUnitsPerPoint);
    return settings_.Portrait ? size : size.transposed();
}

// Each margin goes from the setting's unit to points to page units. The right and bottom edges
// stay at least half an inch past the left and top, so margins larger than the paper still give a
// small, non-inverted area.
QRectF TCustomTabulo::PrintableRect() const
{
    const auto units = [this](double value) { return UnitToPoints(value, settings_.Inches) * PageUnitsPerPoint; };
    const QSizeF page = PageSizeUnits();
    QRectF rect(units(settings_.MarginLeft), units(settings_.MarginTop), 0, 0);
    rect.setRight(std::max(rect.left() + PageUnitsPerInch / 2, page.width() - units(settings_.MarginRight)));
    rect.setBottom(std::max(rect.top() + PageUnitsPerInch / 2, page.height() - units(settings_.MarginBottom)));
    return rect;
}

double TCustomTabulo::LineHeight(const QFont& font) const
{
    // A LineSpacing below 1, or zero, falls back to single spacing.
    return QFontMetricsF(PageFont(font)).lineSpacing() * std::max(1.0, settings_.LineSpacing);
}

// The values that placeholders are filled from. Page is PageCount(), raised to 1 when there are no
// pages yet.
TLayoutValues TCustomTabulo::Values(int line) const
{
    TLayoutValues values;
    values.FileName = settings_.WSFileName;
    values.Title = settings_.PrintTitle;
    values.Page = std::max(1, PageCount());
    values.Line = line;
    return values;
}

std::vector<TTabColumn> TCustomTabulo::BodyColumns() const
{
    // Widths are parsed in the settings' unit and converted to page units before any fitting.
    std::vector<TTabColumn> columns = ParseColumnFormat(settings_.ColumnFormat);
    double total = 0;
    for (TTabColumn& column : columns) {
        column.Width = UnitToPoints(column.Width, settings_.Inches) * PageUnitsPerPoint;
        total += column.Width;
    }
    // "Fit to width" widens the columns to the page; columns wider than the page are always
    // narrowed to it, since what lies beyond the paper's edge is never printed.
    const double width = PrintableRect().width();
    // A zero total leaves the widths alone, so nothing is divided by zero. Example: with a
    // printable width of 1000, two 300-wide columns are scaled by 1000/600 to 500 each when
    // fitting is on, and left at 300 when it is off.
    if (total > 0 && (total > width || (settings_.FitPrintToPage && total < width)))
        for (TTabColumn& column : columns)
            column.Width *= width / total;
    return columns;
}

// Lays out one row of cells across the columns at height y and returns the row's height. Cells
// past the last column are dropped and missing cells print empty. When overflow is given, it gets
// one entry per column with the part of that cell that didn't fit.
double TCustomTabulo::LayoutCells(TTabPage& page, double y, const std::vector<QString>& cells,
                                  const std::vector<TTabColumn>& columns, const QFont& font, int fontIndex,
                                  bool grid, bool wrap, const TLayoutValues& values,
                                  std::vector<QString>* overflow, bool carried) const
{
    const QFontMetricsF metrics(PageFont(font));
    const TTextWidth measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    // Gives the same value as LineHeight(font).
    const double height = QFontMetricsF(PageFont(font)).lineSpacing() * std::max(1.0, settings_.LineSpacing);
    // Six dots of a 300-dpi printer between a cell's text and its column's edge.
    const double padding = 6.0 / 300.0 * PageUnitsPerInch;
    // Each tab becomes TabSize spaces, and at least one space.
    const QString tab(std::max(1, settings_.TabSize), ' ');
    double x = PrintableRect().left();
    if (overflow)
        overflow->assign(columns.size(), {});
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TTabColumn& column = columns[i];
        QString cell = i < cells.size() ? cells[i] : QString();
        // The wrapped rest of a cell had its placeholders and tabs replaced on its first line.
        if (!carried) {
            cell = ReplacePlaceholders(cell, values);
            if (cell.contains('\t'))
                cell.replace('\t', tab);
        }
        QString rest;
        // The text may use the column width less the padding on both sides, but never less than 1
        // unit. CutCell's result is drawn, and whatever it leaves in rest goes to overflow.
        const QString text = CutCell(cell, std::max(1.0, column.Width - 2 * padding), wrap, measure, rest);
        if (overflow)
            (*overflow)[i] = rest;
        const QRectF box(x, y, column.Width, height);
        if (!text.isEmpty()) {
            const double textWidth = measure(text);
            QRectF place = box;
            int align = Qt::AlignVCenter;
            if (column.Align == taLeft) {
                align |= Qt::AlignLeft;
                // The padding is kept only when the text fits inside it; wider text uses the whole
                // box. Centred text is never padded.
                if (textWidth < column.Width - padding)
                    place.setLeft(box.left() + padding);
            } else if (column.Align == taRight) {
                align |= Qt::AlignRight;
                if (textWidth < column.Width - padding)
                    place.setRight(box.right() - padding);
            } else {
                align |= Qt::AlignHCenter;
            }
            // The font index selects an entry in RenderPage's font table: 0 body, 1 header, 2
            // footer, 3 column titles.
            page.Items.push_back({TPageItem::ikText, place, text, fontIndex, align, 1, 0});
        }
        // The grid frames every cell, empty ones included, with a pen two 300-dpi dots wide.
        if (grid)
            page.Items.push_back({TPageItem::ikRect, box, {}, 0, 0, PageUnitsPerInch / 300.0 * 2, 0});
        x += column.Width;
    }
    return height;
}

void TCustomTabulo::LayoutHeaderFooter(TTabPage& page, bool header)
{
    const std::string& text = header ? settings_.HeaderText : settings_.FooterText;
    // The left, centre and right parts plus the free text are combined into one layout and
    // expanded with line number 0.
    const std::string layout = header ? ComposeLayout(settings_.HLeft, settings_.HCenter, settings_.HRight, text)
                                      : ComposeLayout(settings_.FLeft, settings_.FCenter, settings_.FRight, text);
    const TLayoutValues values = Values(0);
    const std::vector<TLayoutCell> expanded = ExpandLayout(layout, values);
    if (expanded.empty())
        return;
    const QRectF printable = PrintableRect();
    std::vector<TTabColumn> columns;
    std::vector<QString> cells;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        // Three parts split the width 20/60/20; for example, a width of 1000 gives 200, 600 and
        // 200. Any other count splits it evenly.
        const double share = expanded.size() == 3 ? (i == 1 ? 0.6 : 0.2) : 1.0 / expanded.size();
        columns.push_back({expanded[i].Align, printable.width() * share});
        cells.push_back(expanded[i].Text);
    }
    const QFont& font = header ? settings_.HeaderFont : settings_.FooterFont;
    // Header and footer wrap inside their columns; collect their lines first to know the
    // height, then place them above or below the printable area.
    std::vector<std::vector<QString>> rows{cells};
    // Each pass lays the last row out on a throwaway page only to read what overflowed. The guard
    // stops after 20 wrapped rows, so the block has at most 21 rows.
    for (int guard = 0; guard < 20; ++guard) {
        TTabPage scratch;
        std::vector<QString> rest;
        LayoutCells(scratch, 0, rows.back(), columns, font, 0, false, true, values, &rest);
        if (std::all_of(rest.begin(), rest.end(), [](const QString& cell) { return cell.isEmpty(); }))
            break;
        rows.push_back(rest);
    }
    const double height = LineHeight(font);
    const double gap = PageUnitsPerPoint * 4;
    // The header's last row ends 4 points above the printable top. The footer starts 4 points
    // below the printable bottom, so both sit in the margins.
    double y = header ? printable.top() - gap - height * rows.size() : printable.bottom() + gap;
    for (const std::vector<QString>& row : rows) {
        std::vector<QString> rest;
        y += LayoutCells(page, y, row, columns, font, header ? 1 : 2, false, true, values, &rest);
    }
}

void TCustomTabulo::StartPage()
{
    // The page is appended before OnNewPage and the header run, so both see the new page already
    // counted.
    pages_.emplace_back();
    if (OnNewPage)
        OnNewPage(PageCount());
    TTabPage& page = pages_.back();
    LayoutHeaderFooter(page, true);
    LayoutHeaderFooter(page, false);
    // The frame sits BorderOffset outside the printable area on every side.
    const QRectF frame = PrintableRect().adjusted(
        -UnitToPoints(settings_.BorderOffset, settings_.Inches) * PageUnitsPerPoint,
        -UnitToPoints(settings_.BorderOffset, settings_.Inches) * PageUnitsPerPoint,
        UnitToPoints(settings_.BorderOffset, settings_.Inches) * PageUnitsPerPoint,
        UnitToPoints(settings_.BorderOffset, settings_.Inches) * PageUnitsPerPoint);
    const double pen = PageUnitsPerInch / 300.0 * 2;
    const auto line = [&page, pen](QPointF from, QPointF to) {
        page.Items.push_back({TPageItem::ikLine, QRectF(from, to), {}, 0, 0, pen, 0});
    };
    // Each PageBorders bit draws one side on its own.
    if (settings_.PageBorders & pbLeft)
        line(frame.topLeft(), frame.bottomLeft());
    if (settings_.PageBorders & pbTop)
        line(frame.topLeft(), frame.topRight());
    if (settings_.PageBorders & pbRight)
        line(frame.topRight(), frame.bottomRight());
    if (settings_.PageBorders & pbBottom)
        line(frame.bottomLeft(), frame.bottomRight());
    y_ = PrintableRect().top();
    // Column titles repeat at the top of every page unless a document is set. They never wrap, and
    // their overflow is discarded.
    if (!ColumnTitles.isEmpty() && !document_) {
        std::vector<QString> rest;
        y_ += LayoutCells(page, y_, SplitCells(ColumnTitles), BodyColumns(), TitleFont, 3, settings_.TableGrid,
                          false, Values(0), &rest);
    }
    // Reports the 1-based number of the next source line to be placed.
    if (OnNewLine)
        OnNewLine(static_cast<int>(nextLine_) + 1);
}

// Clears carried_ as well as the pages, so no wrapped rest from the old layout leaks into the next
// one.
void TCustomTabulo::Invalidate()
{
    pages_.clear();
    prepared_ = false;
    nextLine_ = 0;
    carried_.clear();
}

// Places body rows until all lines are placed, which returns true, or until budgetMs has passed.
// The time is checked only after a row, so each call places at least one row.
bool TCustomTabulo::LayoutBodyStep(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const std::vector<TTabColumn> columns = BodyColumns();
    const double height = LineHeight(settings_.BodyFont);
    const double bottom = PrintableRect().bottom();
    while (nextLine_ < lines_.size()) {
        // When the cursor is still at the printable top, the row is placed even if it doesn't fit,
        // instead of starting another page.
        if (y_ + height > bottom && y_ > PrintableRect().top())
            StartPage();
        // A wrapped rest left from the current source line takes precedence over reading the next
        // line. It is passed as carried, so its placeholders are not replaced a second time.
        const std::vector<QString> cells = carried_.empty() ? SplitCells(QString::fromStdString(lines_[nextLine_]))
                                                            : carried_;
        std::vector<QString> rest;
        y_ += LayoutCells(LastPage(), y_, cells, columns, settings_.BodyFont, 0, settings_.TableGrid,
                          settings_.WordWrap, Values(static_cast<int>(nextLine_) + 1), &rest, !carried_.empty());
        // nextLine_ advances only once a row has nothing left over, so one source line can span
        // several rows and pages.
        if (std::any_of(rest.begin(), rest.end(), [](const QString& cell) { return !cell.isEmpty(); })) {
            carried_ = rest;
        } else {
            carried_.clear();
            ++nextLine_;
        }
        if (clock.elapsed() >= budgetMs)
            return nextLine_ >= lines_.size();
    }
    return true;
}

bool TCustomTabulo::PrepareStep(int budgetMs)
{
    if (prepared_)
        return true;
    // With no lines and no document, preparation finishes at once with zero pages.
    if (pages_.empty()) {
        if (lines_.empty() && !document_)
            return prepared_ = true;
        StartPage();
    }
    try {
        prepared_ = LayoutBodyStep(budgetMs);
    } catch (const std::bad_alloc&) {
        Invalidate();
        throw ETabuloError("To many pages created");
    }
    return prepared_;
}

void TCustomTabulo::Prepare()
{
    if (prepared_)
        return;
    // Always restarts from the first line, even if PrepareStep had laid out part of the pages.
    // Events are pumped between 20 ms slices.
    Invalidate();
    while (!PrepareStep(20))
        if (PumpEvents)
            PumpEvents();
}

const TTabPage& TCustomTabulo::Page(int number) const
{
    // Page numbers are 1-based.
    if (number < 1 || number > PageCount())
        throw ETabuloError("PageNumber must be between 1 and " + std::to_string(PageCount()));
    return pages_[static_cast<std::size_t>(number) - 1];
}

void TCustomTabulo::RenderPage(QPainter& painter, int number) const
{
    const TTabPage& page = Page(number);
    // Indexed by TPageItem::Font, in the order LayoutCells uses.
    const QFont fonts[4] = {PageFont(settings_.BodyFont), PageFont(settings_.HeaderFont),
                            PageFont(settings_.FooterFont), PageFont(TitleFont)};
    painter.save();
    // With no brush, ikRect items are outlines only. The outer save and restore give the painter
    // back as it was passed in.
    painter.setBrush(Qt::NoBrush);
    for (const TPageItem& item : page.Items) {
        switch (item.Kind) {
        case TPageItem::ikText:
            painter.setFont(fonts[item.Font]);
            painter.setPen(Qt::black);
            painter.drawText(item.Rect, item.Align | Qt::TextSingleLine, item.Text);
            break;
        case TPageItem::ikRect:
            painter.setPen(QPen(Qt::black, item.PenWidth));
            painter.drawRect(item.Rect);
            break;
        case TPageItem::ikLine:
            painter.setPen(QPen(Qt::black, item.PenWidth));
            // A line is stored as a rectangle whose top-left is its start and whose bottom-right
            // is its end.
            painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            break;
        case TPageItem::ikDocument:
            if (document_) {
                painter.save();
                // Shifts the document so its offset DocumentTop lands on the item's top. The clip
                // then limits drawing to this page's slice.
                painter.translate(item.Rect.left(), item.Rect.top() - item.DocumentTop);
                QAbstractTextDocumentLayout::PaintContext context;
                // Lines that only touch the slice's edges belong to the pages before and after.
                context.clip = QRectF(0, item.DocumentTop + 1, item.Rect.width(), item.Rect.height() - 2);
                painter.setClipRect(QRectF(0, item.DocumentTop, item.Rect.width(), item.Rect.height()));
                document_->documentLayout()->draw(&painter, context);
                painter.restore();
            }
            break;
        }
    }
    painter.restore();
}

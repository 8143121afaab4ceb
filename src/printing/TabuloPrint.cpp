// The list printer's outputs: the printer with its own copies and collation and the progress
// window, and the text file; and its settings that must not change while it prints.
#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "printing/Tabulo.h"
#include "printing/TabuloPrintDialog.h"
#include "printing/TabuloProgress.h"
#include "session/Dialogs.h"

TCustomTabulo::TCustomTabulo(TDialogs& dialogs) : dialogs_(dialogs)
{
    // CurrentPage is read each time the dialog opens, so the value set just before printing is the
    // one used.
    ExecPrintDialog = [this](QPrinter& printer, int pageCount, QWidget* parent) {
        return ExecQtPrintDialog(printer, pageCount, CurrentPage, parent);
    };
    PumpEvents = [] { QCoreApplication::processEvents(); };
}

TCustomTabulo::~TCustomTabulo() = default;

void TCustomTabulo::AddLine(const std::string& line)
{
    // Any layout already done is discarded with each added line.
    lines_.push_back(line);
    Invalidate();
}

void TCustomTabulo::SetLines(const TStringList& lines)
{
    if (printing_)
        throw ETabuloError("Can't clear contents while printing");
    lines_ = lines;
    Invalidate();
}

void TCustomTabulo::Clear()
{
    if (printing_)
        throw ETabuloError("Can't clear contents while printing");
    lines_.clear();
    Invalidate();
}

namespace {

// Throws before assigning, so a margin never changes during printing. Callers invalidate only
// after the assignment succeeds.
void SetMargin(bool printing, const char* side, double& margin, double value)
{
    if (printing)
        throw ETabuloError(std::string("Unable to change ") + side + " margin while printing");
    margin = value;
}

}  // namespace

void TCustomTabulo::SetMarginTop(double value)
{
    SetMargin(printing_, "top", settings_.MarginTop, value);
    Invalidate();
}

void TCustomTabulo::SetMarginBottom(double value)
{
    SetMargin(printing_, "bottom", settings_.MarginBottom, value);
    Invalidate();
}

void TCustomTabulo::SetMarginLeft(double value)
{
    SetMargin(printing_, "left", settings_.MarginLeft, value);
    Invalidate();
}

void TCustomTabulo::SetMarginRight(double value)
{
    SetMargin(printing_, "right", settings_.MarginRight, value);
    Invalidate();
}

void TCustomTabulo::SetPrintToFile(bool value)
{
    if (printing_)
        throw ETabuloError("Can't change PrintToFile while printing");
    settings_.PrintToFile = value;
}

void TCustomTabulo::SetWSFileName(const std::string& value)
{
    if (printing_)
        throw ETabuloError("Can't change FileName while printing");
    settings_.WSFileName = value;
}

void TCustomTabulo::LoadSettings()
{
    if (UseRegistry)
        ReadTabuloSettings(settings_, RegistryKey, ExportAvailable);
    // The layout is dropped even when the registry isn't used.
    Invalidate();
}

void TCustomTabulo::SaveSettings() const
{
    if (UseRegistry)
        WriteTabuloSettings(settings_, RegistryKey, ExportAvailable);
}

bool TCustomTabulo::PrintPages(QPrinter& printer, int from, int to, QWidget* parent)
{
    Prepare();
    // A zero or negative bound on either side selects every page. Both bounds are then clamped;
    // for example, from 3 to 2 on five pages becomes page 3 only.
    if (from <= 0 || to <= 0) {
        from = 1;
        to = PageCount();
    }
    from = std::clamp(from, 1, std::max(1, PageCount()));
    to = std::clamp(to, from, std::max(1, PageCount()));
    const int copies = std::max(1, settings_.Copies);
    const int savedCopies = printer.copyCount();
    // Copies are made by the loops below. The printer is set to one copy so the driver doesn't
    // multiply them, and its own count is restored afterwards.
    printer.setCopyCount(1);
    printer.setFullPage(true);
    printer.setPageSize(PaperSize);
    printer.setPageOrientation(settings_.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setDocName(QString::fromStdString(settings_.PrintTitle));

    printing_ = true;
    cancelled_ = false;
    const int pages = to - from + 1;
    std::unique_ptr<TTabuloProgress> progress;
    if (settings_.ShowProgress) {
        // The progress bar counts every printed sheet: copies times pages.
        progress = std::make_unique<TTabuloProgress>(settings_.PrintTitle, settings_.ShowCancel, copies * pages, parent);
        progress->OnStop = [this] { Cancel(); };
        progress->show();
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        printing_ = false;
        printer.setCopyCount(savedCopies);
        throw ETabuloError("Printer is not ready");
    }
    // Page units are scaled to the printer's dots per inch on each axis.
    const double scaleX = printer.logicalDpiX() / PageUnitsPerInch;
    const double scaleY = printer.logicalDpiY() / PageUnitsPerInch;
    int step = 0;
    bool first = true;
    const auto printOne = [&](int page) {
        if (!first)
            printer.newPage();
        first = false;
        painter.save();
        painter.scale(scaleX, scaleY);
        RenderPage(painter, page);
        painter.restore();
        ++step;
        if (progress)
            progress->SetPage(page, PageCount(), copies, step);
        if (PumpEvents)
            PumpEvents();
        // Once cancelled_ is set, which OnStop does through Cancel, printOne returns false and
        // both loops stop after the current sheet.
        return !cancelled_;
    };
    bool complete = true;
    // Collated copies print 1,2,3,1,2,3; uncollated copies print 1,1,2,2,3,3.
    if (settings_.Collate) {
        for (int copy = 0; copy < copies && complete; ++copy)
            for (int page = from; page <= to && complete; ++page)
                complete = printOne(page);
    } else {
        for (int page = from; page <= to && complete; ++page)
            for (int copy = 0; copy < copies && complete; ++copy)
                complete = printOne(page);
    }
    // Sheets already sent are kept unless AbortOnCancel is set.
    if (!complete && settings_.AbortOnCancel)
        printer.abort();
    painter.end();
    printer.setCopyCount(savedCopies);
    printing_ = false;
    return complete;
}

void TCustomTabulo::Print(QWidget* parent)
{
    try {
        CheckSource();
        Prepare();
        // Also covers an empty list, since Prepare then finishes with zero pages.
        if (PageCount() == 0) {
            dialogs_.MessageDlg("No kontent for printing", mtInformation, mbOK);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(PaperSize);
        printer.setPageOrientation(settings_.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        printer.setCopyCount(settings_.Copies);
        printer.setCollateCopies(settings_.Collate);
        const TPrintChoice choice = ExecPrintDialog(printer, PageCount(), parent);
        if (!choice.Accepted)
            return;
        // The text-file box skips the printer entirely.
        if (choice.ToTextFile) {
            PrintToTextFile(DataRoot());
            return;
        }
        // The dialog's copies and collation are the list printer's to carry out; a paper or
        // orientation chosen there lays the pages out anew.
        settings_.Copies = std::max(1, printer.copyCount());
        settings_.Collate = printer.collateCopies();
        const QPageLayout chosen = printer.pageLayout();
        // A new paper or orientation drops the layout, and the Prepare call in PrintPages lays the
        // pages out again at the new size.
        if (!chosen.pageSize().isEquivalentTo(PaperSize) ||
            (chosen.orientation() == QPageLayout::Portrait) != settings_.Portrait) {
            PaperSize = chosen.pageSize();
            settings_.Portrait = chosen.orientation() == QPageLayout::Portrait;
            Invalidate();
        }
        if (!PrintPages(printer, choice.FromPage, choice.ToPage, parent))
            dialogs_.ShowMessage("Printing cancelled");
    } catch (const Exception& error) {
        // Resets printing_ so the setters work again after any failure.
        printing_ = false;
        dialogs_.MessageDlg(ErrorText(error), mtError, mbOK);
    }
}

// Writes one tab-separated, CRLF-terminated row for each wrapped piece of every line. Column
// widths are used without padding, and the Page placeholder is always 1.
std::string TCustomTabulo::TextFileContent()
{
    const std::vector<TTabColumn> columns = BodyColumns();
    const QFontMetricsF metrics(PageFont(settings_.BodyFont));
    const TTextWidth measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const QString tab(std::max(1, settings_.TabSize), ' ');
    QString text;
    for (std::size_t line = 0; line < lines_.size(); ++line) {
        TLayoutValues values = Values(static_cast<int>(line) + 1);
        values.Page = 1;
        std::vector<QString> cells = SplitCells(QString::fromStdString(lines_[line]));
        // The guard caps each source line at 10,000 rows.
        for (int guard = 0; guard < 10000; ++guard) {
            QStringList row;
            std::vector<QString> rest(columns.size());
            bool more = false;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const QString cell = ReplacePlaceholders(i < cells.size() ? cells[i] : QString(), values).replace('\t', tab);
                row << CutCell(cell, std::max(1.0, columns[i].Width), settings_.WordWrap, measure, rest[i]).trimmed();
                more = more || !rest[i].isEmpty();
            }
            text += row.join('\t') + "\r\n";
            if (!more)
                break;
            cells = rest;
        }
    }
    return text.toStdString();
}

void TCustomTabulo::PrintToTextFile(const std::string& programFolder)
{
    const std::optional<std::string> name = dialogs_.InputBox("Define filename", "Name:", programFolder + "Tabulo.TXT");
    // A cancelled or empty name writes nothing.
    if (!name || name->empty())
        return;
    ReplaceFileAtomically(*name, TextFileContent());
    dialogs_.ShowMessage("Content saved in file " + *name);
}

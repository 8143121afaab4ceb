// Grid printing and the grid's export.
#include "printing/DBGridPrint.h"

#include <filesystem>
#include <memory>

#include <QHeaderView>
#include <QTableView>

#include "platform/AtomicFile.h"
#include "platform/Shell.h"
#include "printing/TabuloProgress.h"
#include "session/Dialogs.h"

namespace {

// Returns `fallback` when the model gives no alignment. Otherwise right wins over horizontal
// centre, and everything else counts as left. For example, AlignRight | AlignVCenter gives taRight
// and AlignVCenter alone gives taLeft.
TTabAlign AlignOf(const QVariant& alignment, TTabAlign fallback)
{
    if (!alignment.isValid())
        return fallback;
    const int flags = alignment.toInt();
    return flags & Qt::AlignRight ? taRight : flags & Qt::AlignHCenter ? taCenter : taLeft;
}

// The one-character alignment prefix of an entry in the column format string that LoadFromGrid
// builds.
char AlignCode(TTabAlign align) { return align == taRight ? '>' : align == taCenter ? '^' : '<'; }

// Gives the colour as 0xRRGGBB with alpha dropped. A value that holds no valid colour, such as a
// role the model leaves empty, gives 0.
unsigned ColourOf(const QVariant& value)
{
    const QColor colour = value.value<QColor>();
    return colour.isValid() ? static_cast<unsigned>(colour.rgb() & 0xffffff) : 0;
}

}  // namespace

// ExportAvailable makes the settings dialog add its export page. OpenWithDesktop can be replaced
// after construction.
TDBGridPrint::TDBGridPrint(TDialogs& dialogs) : TCustomTabulo(dialogs)
{
    ExportAvailable = true;
    OpenWithDesktop = [](const std::string& path) { return ShellExecuteOpen(path); };
}

// A null grid clears both the view and the model, so CheckSource then raises its error.
void TDBGridPrint::SetGrid(const QTableView* grid)
{
    grid_ = grid;
    model_ = grid ? grid->model() : nullptr;
    Invalidate();
}

// With grid_ cleared, VisibleColumns treats every model column as 100 pixels wide and uses Arial 9
// for titles and body.
void TDBGridPrint::SetModel(const QAbstractItemModel* model)
{
    grid_ = nullptr;
    model_ = model;
    Invalidate();
}

void TDBGridPrint::CheckSource() const
{
    // Guards LoadFromGrid and ExportToSheet, so that code after it can rely on at least one
    // column.
    if (!model_ || VisibleColumns().empty())
        throw ETabuloError("No grid assigned to Tabulor or none grid column available or visible!");
}

std::vector<TDBGridPrint::TGridColumn> TDBGridPrint::VisibleColumns() const
{
    std::vector<TGridColumn> columns;
    if (!model_)
        return columns;
    const QFont viewFont = grid_ ? grid_->font() : QFont("Arial", 9);
    const QFont headerFont = grid_ ? grid_->horizontalHeader()->font() : viewFont;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (grid_ && grid_->isColumnHidden(c))
            continue;
        // Columns at most 1 pixel wide (width × 4 ≤ 4) are left out like hidden ones.
        const double width = grid_ ? grid_->columnWidth(c) : 100;
        if (width * 4 <= 4)
            continue;
        TGridColumn column;
        column.Column = c;
        column.GridWidth = width;
        TSheetColumn& sheet = column.Sheet;
        sheet.Title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        sheet.TitleAlign = AlignOf(model_->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole), taLeft);
        const QVariant titleFont = model_->headerData(c, Qt::Horizontal, Qt::FontRole);
        sheet.TitleFont = titleFont.isValid() ? titleFont.value<QFont>() : headerFont;
        sheet.TitleColour = ColourOf(model_->headerData(c, Qt::Horizontal, Qt::ForegroundRole));
        // Body alignment, font and colour come from row 0 alone, so that row's formatting stands
        // for the whole column. An empty model gives left alignment, the view font and colour 0.
        const bool rows = model_->rowCount() > 0;
        const QModelIndex first = rows ? model_->index(0, c) : QModelIndex();
        sheet.Align = AlignOf(rows ? model_->data(first, Qt::TextAlignmentRole) : QVariant(), taLeft);
        const QVariant font = rows ? model_->data(first, Qt::FontRole) : QVariant();
        sheet.Font = font.isValid() ? font.value<QFont>() : viewFont;
        sheet.Colour = ColourOf(rows ? model_->data(first, Qt::ForegroundRole) : QVariant());
        // The sheet width is in characters at 6 pixels each: a 120-pixel column gives 20.
        sheet.Width = width / 6;
        columns.push_back(column);
    }
    return columns;
}

QString TDBGridPrint::Cell(int row, int column) const
{
    // A "|" in a field would open a cell of its own and shift the rest of the line.
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString().replace('|', QChar(0x00A6));
}

void TDBGridPrint::LoadFromGrid()
{
    CheckSource();
    const std::vector<TGridColumn> columns = VisibleColumns();
    std::string format;
    QStringList titles;
    for (const TGridColumn& column : columns) {
        if (!format.empty())
            format += "|";
        // Each entry is the alignment code plus the pixel width ÷ 4. A right-aligned 120-pixel
        // column followed by a left-aligned 80-pixel one gives ">30|<20"; a 75-pixel column gives
        // "18.75".
        format += AlignCode(column.Sheet.Align) + QString::number(column.GridWidth / 4).toStdString();
        titles << QString(column.Sheet.Title).replace('|', QChar(0x00A6));
    }
    Settings().ColumnFormat = format;
    ColumnTitles = titles.join('|');
    // CheckSource has ensured columns is not empty. Title and body fonts both come from the first
    // visible column.
    TitleFont = columns.front().Sheet.TitleFont;
    Settings().BodyFont = columns.front().Sheet.Font;
    TStringList lines;
    for (int row = 0; row < model_->rowCount(); ++row) {
        QStringList cells;
        for (const TGridColumn& column : columns)
            cells << Cell(row, column.Column);
        lines.push_back(cells.join('|').toStdString());
    }
    SetLines(lines);
}

TSheet TDBGridPrint::GridSheet() const
{
    TSheet sheet;
    // The sheet is named after the export file's base name: "C:/data/Report.xls" gives "Report".
    sheet.Name = std::filesystem::path(Settings().WSFileName).stem().string();
    const std::vector<TGridColumn> columns = VisibleColumns();
    for (const TGridColumn& column : columns)
        sheet.Columns.push_back(column.Sheet);
    // Unlike LoadFromGrid, cells are taken raw, without the "|" replacement, and a missing model
    // gives a sheet without rows.
    for (int row = 0; model_ && row < model_->rowCount(); ++row) {
        std::vector<QString> cells;
        for (const TGridColumn& column : columns)
            cells.push_back(model_->data(model_->index(row, column.Column), Qt::DisplayRole).toString());
        sheet.Rows.push_back(std::move(cells));
    }
    return sheet;
}

void TDBGridPrint::ExportText(const std::string& path)
{
    const TSheet sheet = GridSheet();
    QString text;
    for (const std::vector<QString>& row : sheet.Rows) {
        QStringList cells;
        for (const QString& cell : row)
            cells << QString(cell).replace('\t', ' ').replace('\r', ' ').replace('\n', ' ');
        text += cells.join('\t') + "\r\n";
    }
    ReplaceFileAtomically(path, text.toStdString());
}

void TDBGridPrint::ExportToSheet(const std::string& programFolder, QWidget* parent)
{
    try {
        CheckSource();
        if (Settings().PrintToFile) {
            // A relative name is resolved against programFolder: "out.txt" with "/opt/app" gives
            // "/opt/app/out.txt". Without a name, "Tabulo.TXT" is used.
            std::filesystem::path path = Settings().WSFileName.empty() ? "Tabulo.TXT" : Settings().WSFileName;
            if (path.is_relative())
                path = std::filesystem::path(programFolder) / path;
            ExportText(path.string());
            dialogs_.ShowMessage("Content exported to " + path.string());
            return;
        }
        const TSheet sheet = GridSheet();
        TTabuloProgress progress(Settings().PrintTitle, Settings().ShowCancel, static_cast<int>(sheet.Rows.size()), parent);
        progress.SetStatus("Exporting to Excel");
        // Clears any earlier Stop before the progress dialog can set a new one.
        ResetCancel();
        progress.OnStop = [this] { Cancel(); };
        if (Settings().ShowProgress)
            progress.show();
        const std::string path = SheetFilePath(Settings().WSFileName, programFolder);
        // The writer passes zero-based row numbers; the progress shows row + 1. Pumping events
        // lets a Stop click be handled during the write, and returning false ends the write, so
        // `written` comes back false.
        const bool written = WriteSheetFile(path, sheet, Settings().PrintWYSIWYG, [&](std::size_t row) {
            progress.SetRow(static_cast<int>(row) + 1, static_cast<int>(row));
            if (PumpEvents)
                PumpEvents();
            return !CancelRequested();
        });
        progress.close();
        if (!written) {
            dialogs_.ShowMessage("Printing cancelled");
            return;
        }
        // Results of 32 or below count as failure of the desktop open, as OpenWithDesktop's
        // contract defines.
        if (OpenWithDesktop(path) <= 32)
            dialogs_.ShowMessage("No spreadsheet program found or not available.\rExport was written to file \"" +
                                 path + "\"");
    } catch (const Exception& error) {
        // Failures of type Exception, including CheckSource's error, end the export with an error
        // dialog instead of propagating.
        dialogs_.MessageDlg(ErrorText(error), mtError, mbOK);
    }
}

// Grid printing: the visible columns and the rows of a table view (or of a bare table
// model) on the list printer, and their export to a spreadsheet file or a text file.
#pragma once

#include <functional>
#include <string>

#include "printing/Tabulo.h"
#include "printing/WSUnit.h"

class QAbstractItemModel;
class QTableView;

class TDBGridPrint : public TCustomTabulo {
public:
    explicit TDBGridPrint(TDialogs& dialogs);

    // The grid whose visible columns are printed; its model gives the rows in order.
    void SetGrid(const QTableView* grid);
    // A model without a view: every column, 100 pixels wide, in the view's default font.
    void SetModel(const QAbstractItemModel* model);

    // Takes the grid's columns and rows over as column format, column titles and lines.
    // Raises "No grid assigned to Tabulor or none grid column available or visible!".
    void LoadFromGrid();
    // The grid as a sheet: the columns whose width × 4 is above 4, titles, widths (grid
    // width ÷ 6 characters), alignment and fonts, and every row.
    TSheet GridSheet() const;

    // ".. to &Excel": with PrintToFile the tab-separated text file WSFileName ("Content
    // exported to %s"); otherwise the workbook beside it (an existing one kept as ".BAK"),
    // opened with the desktop's program for it, or, when there is none, the place it was
    // written is shown. Failures are shown; Stop ends it with "Printing cancelled".
    void ExportToSheet(const std::string& programFolder, QWidget* parent = nullptr);
    // Opens a file with the desktop's program; the shell's result (above 32 is success).
    std::function<int(const std::string& path)> OpenWithDesktop;

protected:
    void CheckSource() const override;

private:
    struct TGridColumn {
        int Column = 0;
        TSheetColumn Sheet;
        double GridWidth = 0;  // pixels
    };
    std::vector<TGridColumn> VisibleColumns() const;
    QString Cell(int row, int column) const;
    void ExportText(const std::string& path);

    const QTableView* grid_ = nullptr;
    const QAbstractItemModel* model_ = nullptr;
};

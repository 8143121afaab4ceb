// The spreadsheet export of a grid: a real Office Open XML workbook (.xlsx) with the column
// titles in row 1, the records below, column widths, and, printed as seen, the alignment and
// fonts of the grid.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFont>
#include <QString>

#include "printing/TabuloLayout.h"

struct TSheetColumn {
    QString Title;
    double Width = 0;  // in characters; 0 leaves the spreadsheet's default
    TTabAlign TitleAlign = taLeft;
    TTabAlign Align = taLeft;
    QFont TitleFont;
    QFont Font;
    unsigned TitleColour = 0;  // 0xRRGGBB
    unsigned Colour = 0;
};

struct TSheet {
    std::string Name;  // the worksheet's name
    std::vector<TSheetColumn> Columns;
    std::vector<std::vector<QString>> Rows;
};

// The export file's path: `fileName` (in `programFolder` unless it names a folder) with the
// extension ".xlsx".
std::string SheetFilePath(const std::string& fileName, const std::string& programFolder);

// Renames an existing `path` to the same name with ".BAK" (an older ".BAK" file is deleted
// first). Raises ETabuloError when the file stays in the way.
void BackupExistingFile(const std::string& path);

// Writes the workbook; an existing file of the name is kept as ".BAK" first. Every cell is
// text, so nothing a cell holds ("=...", "0042") turns into a formula or a number. With
// `wysiwyg`, alignment, fonts and colours as the grid shows them. `progress` is asked every
// 100 rows with the row reached; false stops, and nothing is written (the result is false).
// Raises ETabuloError with the reason when the file cannot be written.
bool WriteSheetFile(const std::string& path, const TSheet& sheet, bool wysiwyg,
                    const std::function<bool(std::size_t row)>& progress = {});

// A worksheet name the format accepts: at most 31 characters, none of []:*?/\.
std::string SheetName(const std::string& name);

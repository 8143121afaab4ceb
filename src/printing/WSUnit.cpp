// The workbook file, written by libxlsxwriter.
#include "printing/WSUnit.h"

#include <filesystem>
#include <map>

#include <xlsxwriter.h>

#include "printing/Tabulo.h"

// Example: "data/out.txt" with folder "/app" becomes "/app/data/out.xlsx"; an empty name becomes
// "Tabulo.xlsx" in the folder. Any extension is replaced, and an absolute name keeps its own
// folder.
std::string SheetFilePath(const std::string& fileName, const std::string& programFolder)
{
    std::filesystem::path path = fileName.empty() ? std::filesystem::path("Tabulo") : std::filesystem::path(fileName);
    if (path.is_relative())
        path = std::filesystem::path(programFolder) / path;
    path.replace_extension(".xlsx");
    return path.string();
}

// A failed existence check is treated as no file. A failed removal of the old backup is not
// reported; only a failed rename, which rewrites `error`, raises.
void BackupExistingFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return;
    std::filesystem::path backup = path;
    backup.replace_extension(".BAK");
    std::filesystem::remove(backup, error);
    std::filesystem::rename(path, backup, error);
    if (error)
        throw ETabuloError("Cannot rename " + path + " to " + backup.string() + ": " + error.message());
}

// Each bracket, colon, star, question mark, slash, backslash and control character becomes '_'.
// The result is cut to 31 characters before trimming, so it may end shorter, and a leading
// apostrophe is replaced too. Example: "Q1/Q2: [draft]" gives "Q1_Q2_ _draft_". Text left empty
// becomes "SHEET1".
std::string SheetName(const std::string& name)
{
    QString result = QString::fromStdString(name);
    for (QChar& c : result)
        if (QString("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            c = '_';
    result = result.left(31).trimmed();
    if (result.startsWith('\''))
        result[0] = '_';
    return result.isEmpty() ? "SHEET1" : result.toStdString();
}

namespace {

// Any alignment other than right or centre is written as left.
uint8_t Alignment(TTabAlign align)
{
    return align == taRight ? LXW_ALIGN_RIGHT : align == taCenter ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT;
}

// A font without a point size, one set in pixels, is written at 10 points; colour 0 leaves the
// spreadsheet's default colour.
lxw_format* NewFormat(lxw_workbook* workbook, const QFont& font, TTabAlign align, unsigned colour)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_font_name(format, font.family().toUtf8().constData());
    format_set_font_size(format, font.pointSizeF() > 0 ? font.pointSizeF() : 10);
    if (font.bold())
        format_set_bold(format);
    if (font.italic())
        format_set_italic(format);
    if (font.underline())
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (font.strikeOut())
        format_set_font_strikeout(format);
    if (colour != 0)
        format_set_font_color(format, static_cast<lxw_color_t>(colour));
    format_set_align(format, Alignment(align));
    return format;
}

}  // namespace

bool WriteSheetFile(const std::string& path, const TSheet& sheet, bool wysiwyg,
                    const std::function<bool(std::size_t row)>& progress)
{
    // The workbook is written beside its place and moved there when complete, so a stopped
    // or failed export neither leaves half a file nor displaces the last one.
    const std::string part = path + ".part";
    lxw_workbook* workbook = workbook_new(part.c_str());
    if (!workbook)
        throw ETabuloError("Cannot create " + path);
    // Closes and deletes the partial file, then throws; it never returns, so each call ends the
    // export.
    const auto fail = [&](const std::string& reason) {
        workbook_close(workbook);
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw ETabuloError("Cannot write " + path + ": " + reason);
    };
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, SheetName(sheet.Name).c_str());
    if (!worksheet)
        fail("no worksheet");
    // Without `wysiwyg` both vectors stay null, which writes every cell in the workbook's default
    // format.
    std::vector<lxw_format*> titles(sheet.Columns.size(), nullptr);
    std::vector<lxw_format*> cells(sheet.Columns.size(), nullptr);
    for (std::size_t c = 0; c < sheet.Columns.size(); ++c) {
        const TSheetColumn& column = sheet.Columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        if (wysiwyg) {
            titles[c] = NewFormat(workbook, column.TitleFont, column.TitleAlign, column.TitleColour);
            cells[c] = NewFormat(workbook, column.Font, column.Align, column.Colour);
        }
        if (column.Width > 0)
            worksheet_set_column(worksheet, col, col, column.Width, nullptr);
        // Titles go into row 0; record r goes into row r + 1.
        const lxw_error result = worksheet_write_string(worksheet, 0, col, column.Title.toUtf8().constData(), titles[c]);
        if (result != LXW_NO_ERROR)
            fail(lxw_strerror(result));
    }
    for (std::size_t r = 0; r < sheet.Rows.size(); ++r) {
        // Asked before rows 0, 100, 200 and so on, so a stop can come even before the first
        // record; the partial file is closed and deleted and an existing file is left as it was.
        if (progress && r % 100 == 0 && !progress(r)) {
            workbook_close(workbook);
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return false;
        }
        const std::vector<QString>& row = sheet.Rows[r];
        // Cells past the last column are dropped, and empty cells are left blank.
        for (std::size_t c = 0; c < row.size() && c < sheet.Columns.size(); ++c) {
            if (row[c].isEmpty())
                continue;
            const lxw_error result = worksheet_write_string(worksheet, static_cast<lxw_row_t>(r + 1),
                                                            static_cast<lxw_col_t>(c), row[c].toUtf8().constData(), cells[c]);
            if (result != LXW_NO_ERROR)
                fail(lxw_strerror(result));
        }
    }
    // Only a successful close gives a complete file; then the old file moves to ".BAK" and the new
    // one takes its name.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw ETabuloError("Cannot write " + path + ": " + lxw_strerror(result));
    }
    BackupExistingFile(path);
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error)
        throw ETabuloError("Cannot write " + path + ": " + error.message());
    return true;
}

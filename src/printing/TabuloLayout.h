// The text rules of the list printer, free of pages and painters: the column format, the
// header and footer layout codes, the placeholders and the cutting of cells that are wider
// than their column.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

enum TTabAlign { taLeft, taCenter, taRight };

// One column of a column format: its alignment and its width in the measure unit.
struct TTabColumn {
    TTabAlign Align = taLeft;
    double Width = 0;
};

// "<25|^25|>25": one entry per column, an alignment character ("<", "^", ">") and a width.
// An entry without a known alignment character is left-aligned; a width that does not read
// as a number is 0.
std::vector<TTabColumn> ParseColumnFormat(const std::string& format);

// The cells of a line, split at "|".
std::vector<QString> SplitCells(const QString& line);

// The header and footer items of the settings dialog.
enum THFItem { hfEmpty = 0, hfDate = 1, hfPageNr = 2, hfTime = 3, hfText = 4 };

// The layout text of a header or footer line: "&l", "&c" and "&r" each followed by the piece
// of its column's item. Item 4 gives `text` in the centre column only.
std::string ComposeLayout(int left, int centre, int right, const std::string& text);

// What the layout codes and placeholders are filled with.
struct TLayoutValues {
    QDateTime Now = QDateTime::currentDateTime();
    std::string FileName;  // "&F" with its folder, "&f" without
    std::string Title;     // {$TITLE}
    int Page = 1;          // {$PAGE}
    int Line = 0;          // {$LINE}
};

// One column of an expanded layout text.
struct TLayoutCell {
    TTabAlign Align = taLeft;
    QString Text;
};

// Expands a layout text character by character: "&&", "&D", "&d", "&T", "&t", "&F", "&f",
// "&i" ({$TITLE}), "&p" ({$PAGE}); "&l", "&c" and "&r" close the current column and open a
// new one. A column that comes out empty holds a blank.
std::vector<TLayoutCell> ExpandLayout(const std::string& layout, const TLayoutValues& values);

// Replaces {$LINE}, {$PAGE}, {$DATE}, {$TIME} and {$TITLE}.
QString ReplacePlaceholders(const QString& text, const TLayoutValues& values);

// The short and long date and time texts of the layout codes and placeholders.
QString ShortDateText(const QDateTime& when);
QString LongDateText(const QDateTime& when);
QString ShortTimeText(const QDateTime& when);
QString LongTimeText(const QDateTime& when);

// The width of a text in the units the caller measures in.
using TTextWidth = std::function<double(const QString&)>;

// A cell cut to `width`. With `wrap`, the cell is cut at the last blank or control character
// that fits (at the width when there is none) and at its first line feed; the rest goes to
// `rest`. Without, the cell is cut to the width and nothing is carried.
QString CutCell(const QString& cell, double width, bool wrap, const TTextWidth& measure, QString& rest);

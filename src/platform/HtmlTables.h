// Qt's HTML reader gives every row of a table as many cells as its widest row has columns, and
// the layout then places each of them: twenty rows and one cell spanning a thousand columns
// are twenty thousand cells, and a message of 50 KB (six thousand empty rows and that one cell)
// makes six million, which take minutes and gigabytes before the window shows anything. Tables
// are therefore counted before Qt reads the HTML, and those beyond a bound for the whole
// document are shown as lines instead of a grid.
#pragma once

#include <QString>

// How many cells the tables of one document may have in all: about a second of layout.
constexpr qint64 kMaxTableCells = 50000;

// The HTML with every table that would take the cells of the document's tables past
// kMaxTableCells turned into lines: its rows begin new lines, its cells are set apart by
// blanks, and their contents stay. The cells of a table are counted as Qt makes them: its rows
// times its widest row, spanned columns and the columns that cells of rows above span down
// into included. A table inside a turned one is judged on its own.
QString WithBoundedTables(const QString& html);

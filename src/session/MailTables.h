// The five local tables of the session module, each one SQLite file in the shared data
// folder: including and excluding filters, addresses, address types and text snippets.
#pragma once

#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QString>

#include "session/Dialogs.h"
#include "session/TableReorganize.h"
#include "session/TableSchemas.h"

class TMailTables {
public:
    explicit TMailTables(TDialogs& dialogs);
    ~TMailTables();
    TMailTables(const TMailTables&) = delete;
    TMailTables& operator=(const TMailTables&) = delete;

    // Opens the including, excluding, address type and address tables in this order with the
    // opening rules, then makes sure the including table holds "All included" and the
    // excluding table "Nothing excluded". When none of the five table files exists (a first
    // start) all of them are created empty first. Returns the texts of the errors passed on:
    // a cancelled retry question, a file or row that could not be written; the tables
    // concerned stay closed and the others open.
    std::vector<std::string> OpenTables();
    bool IsOpen(TMailTable table) const { return open_[table]; }
    // The connection of the table, for the views' SQL models; it stays the same when the
    // table is closed and opened again.
    QSqlDatabase Database(TMailTable table) const;
    static std::string FileName(TMailTable table) { return TableSchema(table).FileName; }
    static std::string Label(TMailTable table) { return TableSchema(table).Label; }
    // The shared data folder + the file name.
    static std::string Path(TMailTable table);
    // The number of rows of an open table; 0 when it is closed, -1 when it cannot be read.
    int RecordCount(TMailTable table) const;

    void Close(TMailTable table);
    // Opens one table by the opening rules: a missing file shows the remedy message; a
    // database error asks whether to try again, and Cancel raises EFOpenError with the
    // database's text; a file without the table's fields shows the remedy message.
    void Open(TMailTable table);

    using TReorganizeResult = ::TReorganizeResult;
    // Closes the table and rebuilds its file from the readable rows; the caller opens it again.
    TReorganizeResult Reorganize(TMailTable table);

private:
    // Opens the connection; the database's error text, or empty. Without an error the table
    // is open when the file holds the table with all its fields.
    std::string TryOpen(TMailTable table);
    void EnsureRow(TMailTable table, const std::string& index);

    TDialogs& dialogs_;
    QString connections_[mtTableCount];
    bool open_[mtTableCount] = {};
};

// The message shown when a table cannot be opened: `file` names it ("File " + ...), and the
// remedy follows.
std::string TableRemedyText(const std::string& file);

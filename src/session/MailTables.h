// The five local tables of the session module, each one SQLite file in the shared data
// folder: including and excluding filters, addresses, address types and text snippets.
#pragma once

#include <string>

#include <QSqlDatabase>

#include "session/Dialogs.h"

enum TMailTable { mtIncl, mtExcl, mtAdrType, mtAdr, mtTextSnip, mtTableCount };

class TMailTables {
public:
    explicit TMailTables(TDialogs& dialogs);
    ~TMailTables();

    // Opens the tables in their order with the opening rules (remedy message, retry
    // question); a fresh data root gets every table created empty first.
    void OpenTables();
    bool IsOpen(TMailTable table) const;
    // The connection of an open table, for the views' SQL models.
    QSqlDatabase Database(TMailTable table) const;
    static std::string FileName(TMailTable table);  // "InclData.mti", ...
    static std::string Label(TMailTable table);     // "Including file", ...
    int RecordCount(TMailTable table) const;

    void Close(TMailTable table);
    void Open(TMailTable table);

    struct TReorganizeResult {
        int Result = 0;  // negative when the file could not be opened
        int Kept = 0;
        int Lost = 0;
    };
    // Rebuilds a closed table file from its readable rows.
    TReorganizeResult Reorganize(TMailTable table);

private:
    TDialogs& dialogs_;
    std::string connectionPrefix_;
    bool open_[mtTableCount] = {};
};

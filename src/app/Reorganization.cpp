#include "app/Reorganization.h"

#include <algorithm>

#include "app/MainRules.h"

void ReorganizeTable(TMailTables& tables, TMailTable table, TDialogs& dialogs)
{
    // A table that cannot be read counts no rows, rather than "-1" in the message.
    const int count = std::max(0, tables.RecordCount(table));
    const bool withAddresses = table == mtAdrType;
    if (withAddresses)
        tables.Close(mtAdr);
    tables.Close(table);
    const TMailTables::TReorganizeResult result = tables.Reorganize(table);
    dialogs.ShowMessage(ReorganizeMessage(TMailTables::FileName(table), count, result.Result, result.Kept, result.Lost));
    tables.Open(table);
    if (withAddresses)
        tables.Open(mtAdr);
}

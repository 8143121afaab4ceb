#include "app/Reorganization.h"

#include "app/MainRules.h"

void ReorganizeTable(TMailTables& tables, TMailTable table, TDialogs& dialogs)
{
    const int count = tables.RecordCount(table);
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

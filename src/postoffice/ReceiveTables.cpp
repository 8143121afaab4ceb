// Reading the requirement tables for the receive view and brisko-cli.
#include "postoffice/ReceiveTables.h"

#include <QSqlQuery>
#include <QVariant>

#include "session/TableSchemas.h"

std::vector<std::string> RequirementEntries(const TMailTables& tables, TMailTable table)
{
    // The fixed entry sits at index 0, so each record's position in the box is its table position
    // plus one. That is the index StoredRequirements and the saved InklIndex or ExklIndex refer
    // to.
    std::vector<std::string> entries = {table == mtIncl ? "All included" : "Nothing excluded"};
    // A closed table still yields a box holding its fixed entry, and so does a failed query
    // further down.
    if (!tables.IsOpen(table))
        return entries;
    const TTableSchema& schema = TableSchema(table);
    // The query runs on the table's own database connection. Both names go through QuoteName, so
    // Index is read as a column name.
    QSqlQuery query(tables.Database(table));
    // Table order is the order the records were added in.
    if (!query.exec(QString::fromStdString("SELECT " + QuoteName("Index") + " FROM " + QuoteName(schema.TableName)
                                           + " ORDER BY rowid")))
        return entries;
    while (query.next())
        entries.push_back(query.value(0).toString().toStdString());
    return entries;
}

namespace {

void Select(const std::vector<std::string>& entries, int index, int& selected, std::string& text)
{
    // Index 0 selects the fixed entry together with its text. Index 5 in a list of 3 entries gives
    // -1 and an empty text.
    if (index >= 0 && static_cast<std::size_t>(index) < entries.size()) {
        selected = index;
        text = entries[static_cast<std::size_t>(index)];
    } else {
        selected = -1;
        text.clear();
    }
}

}  // namespace

TReceiveRequirements StoredRequirements(const std::vector<std::string>& including, int inklIndex,
                                        const std::vector<std::string>& excluding, int exklIndex)
{
    TReceiveRequirements requirements;
    Select(including, inklIndex, requirements.IncludeIndex, requirements.IncludeText);
    Select(excluding, exklIndex, requirements.ExcludeIndex, requirements.ExcludeText);
    return requirements;
}

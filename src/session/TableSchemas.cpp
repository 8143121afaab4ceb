/*
 * Holds one fixed schema per mail table and turns a schema into the SQLite statements that create
 * it. These are one CREATE TABLE with column types, constraints and an optional composite key,
 * then one CREATE INDEX per sort order. Names are quoted with doubled double quotes and defaults
 * with doubled single quotes, so spaces or quotes in them stay literal.
 */
#include "session/TableSchemas.h"

namespace {

// Indexed directly by TMailTable, so the entries must stay in the enum's order and count.
const TTableSchema schemas[mtTableCount] = {
    {"InclData.mti", "Including file", "InclData", {{"Index", 25, true, "", false}}, {}, {}},
    {"ExclData.mti", "Excluding file", "ExclData", {{"Index", 25, true, "", false}}, {}, {}},
    {"AdrType.mti", "Adress types", "AdrType", {{"Type", 20, true, "", false}}, {}, {}},
    {"Addresses.mti",
     "Addresses",
     "Addresses",
     {{"Address", 35, true, "", false},
      {"Name", 35, true, "", false},
      {"Remarks", 40, false, "", false},
      {"Type", 20, true, "Undefiniert", false},
      {"TextTyp", 10, false, "TXT-Text", false}},
     {"Address", "Name"},
     {{"Name", {"Name", "Address"}}, {"Type", {"Type", "Address", "Name"}}}},
    {"TextSnip.mti",
     "Text snippets",
     "TextSnip",
     {{"Table Counter", 0, false, "", true}, {"TextSnipe", 0, false, "", false}},
     {},
     {}},
};

std::string QuoteValue(const std::string& value)
{
    std::string quoted = "'";
    for (char c : value) {
        quoted += c;
        // Doubles each single quote: O'Brien becomes 'O''Brien'.
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

std::string FieldList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + QuoteName(name);
    return list;
}

std::string ColumnDefinition(const TFieldDef& field)
{
    const std::string name = QuoteName(field.Name);
    // An auto-increment field becomes SQLite's rowid alias; its size, required flag and default
    // are ignored.
    if (field.AutoIncrement)
        return name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string column = name + (field.Size > 0 ? " VARCHAR(" + std::to_string(field.Size) + ")" : " TEXT");
    if (field.Required)
        column += " NOT NULL";
    if (!field.Default.empty())
        column += " DEFAULT " + QuoteValue(field.Default);
    // SQLite does not enforce the VARCHAR length, so the CHECK does: Type with size 20 and default
    // Undefiniert yields "Type" VARCHAR(20) NOT NULL DEFAULT 'Undefiniert' CHECK (length("Type")
    // <= 20).
    if (field.Size > 0)
        column += " CHECK (length(" + name + ") <= " + std::to_string(field.Size) + ")";
    return column;
}

}  // namespace

const TTableSchema& TableSchema(TMailTable table)
{
    // There is no range check, so table must be below mtTableCount.
    return schemas[table];
}

std::string QuoteName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::vector<std::string> CreateStatements(const TTableSchema& schema)
{
    std::string columns;
    for (const TFieldDef& field : schema.Fields)
        columns += (columns.empty() ? "" : ", ") + ColumnDefinition(field);
    if (!schema.Key.empty())
        columns += ", PRIMARY KEY (" + FieldList(schema.Key) + ")";
    // The table statement comes first because the indexes that follow refer to it; each index
    // takes its sort order's name.
    std::vector<std::string> statements{"CREATE TABLE " + QuoteName(schema.TableName) + " (" + columns + ")"};
    for (const auto& order : schema.SortOrders)
        statements.push_back("CREATE INDEX " + QuoteName(order.first) + " ON " + QuoteName(schema.TableName) + " (" +
                             FieldList(order.second) + ")");
    return statements;
}

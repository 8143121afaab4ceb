// The field definitions of the five local tables and the SQL that creates each table file:
// one SQLite database per ".mti" file, holding one table named after the file.
#pragma once

#include <string>
#include <vector>

enum TMailTable { mtIncl, mtExcl, mtAdrType, mtAdr, mtTextSnip, mtTableCount };

struct TFieldDef {
    std::string Name;
    int Size = 0;           // largest number of characters; 0 for a memo or a number
    bool Required = false;  // NOT NULL
    std::string Default;    // empty: no default
    bool AutoIncrement = false;  // the row's own number, assigned by the table
};

struct TTableSchema {
    std::string FileName;   // "InclData.mti"
    std::string Label;      // "Including file", as messages name the table
    std::string TableName;  // the table inside the file: the file name without ".mti"
    std::vector<TFieldDef> Fields;
    std::vector<std::string> Key;  // unique over these fields together; empty: no key
    // Named sort orders: index name and its fields.
    std::vector<std::pair<std::string, std::vector<std::string>>> SortOrders;
};

const TTableSchema& TableSchema(TMailTable table);

// A name quoted for SQL ("Table Counter" -> "\"Table Counter\"").
std::string QuoteName(const std::string& name);
// CREATE TABLE and CREATE INDEX statements of the table, in order.
std::vector<std::string> CreateStatements(const TTableSchema& schema);

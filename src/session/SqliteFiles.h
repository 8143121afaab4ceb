// Table files as SQLite databases: a connection of their own for every opened file, opening
// without creating a missing file, and creating a file with its table's schema.
#pragma once

#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "session/TableSchemas.h"

// A connection name that no other table, instance or reorganisation uses.
QString UniqueConnectionName(const std::string& purpose);

enum class TOpenFileMode { ExistingOnly, CreateMissing };
// Registers `connection` (or takes it when registered) for the file at `path` and opens it;
// ExistingOnly never creates a missing file. Check isOpen() and lastError() of the result.
QSqlDatabase OpenSqliteFile(const QString& connection, const std::string& path, TOpenFileMode mode);
// Closes and unregisters a connection; the caller holds no copy of it any more.
void RemoveConnection(const QString& connection);

// Runs one statement with its values bound in order; the error text on failure, else empty.
std::string ExecBound(QSqlDatabase& database, const std::string& sql, const std::vector<QVariant>& values = {});

// Creates the file at `path` holding the table with its schema and nothing else; raises
// EFCreateError with the database's reason when that fails.
void CreateTableFile(TMailTable table, const std::string& path);

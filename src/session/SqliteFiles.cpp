#include "session/SqliteFiles.h"

#include <atomic>

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "mime/msExceptions.h"

QString UniqueConnectionName(const std::string& purpose)
{
    static std::atomic<unsigned> counter{0};
    return QString::fromStdString("brisko-" + purpose + "-" + std::to_string(++counter));
}

QSqlDatabase OpenSqliteFile(const QString& connection, const std::string& path, TOpenFileMode mode)
{
    // A table that is closed and opened again keeps its connection, so that the views' models
    // holding it work again.
    QSqlDatabase database = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                               : QSqlDatabase::addDatabase("QSQLITE", connection);
    database.close();
    // A URI, so that a missing file is an error instead of a new empty database; the path is
    // percent-encoded, so no character of it can be read as a URI parameter.
    QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    uri += mode == TOpenFileMode::ExistingOnly ? "?mode=rw" : "?mode=rwc";
    database.setConnectOptions("QSQLITE_OPEN_URI");
    database.setDatabaseName(uri);
    database.open();
    return database;
}

void RemoveConnection(const QString& connection)
{
    {
        QSqlDatabase database = QSqlDatabase::database(connection, false);
        if (database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

std::string ExecBound(QSqlDatabase& database, const std::string& sql, const std::vector<QVariant>& values)
{
    QSqlQuery query(database);
    if (!query.prepare(QString::fromStdString(sql)))
        return query.lastError().text().toStdString();
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return query.lastError().text().toStdString();
    return {};
}

void CreateTableFile(TMailTable table, const std::string& path)
{
    const QString connection = UniqueConnectionName("create");
    std::string error;
    {
        QSqlDatabase database = OpenSqliteFile(connection, path, TOpenFileMode::CreateMissing);
        if (!database.isOpen())
            error = database.lastError().text().toStdString();
        for (const std::string& statement : CreateStatements(TableSchema(table))) {
            if (error.empty())
                error = ExecBound(database, statement);
        }
    }
    RemoveConnection(connection);
    if (!error.empty())
        throw EFCreateError("Cannot create file " + path + ": " + error);
}

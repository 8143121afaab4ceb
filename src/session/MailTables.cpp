/*
 * Keeps one SQLite connection per mail table, named once at construction so the views hold the
 * same handle across close and reopen. OpenTables creates the table files on a first start and
 * opens the start tables through Open. Open retries through the dialogs and checks the schema in
 * TryOpen. The two default rows are then added by EnsureRow. The open_ flags, set only by TryOpen
 * and cleared by Close, gate RecordCount and EnsureRow.
 */
#include "session/MailTables.h"

#include <filesystem>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "session/SqliteFiles.h"

namespace {

// The tables the session module opens at start, in their order; the snippet table is opened
// by its form.
constexpr TMailTable startTables[] = {mtIncl, mtExcl, mtAdrType, mtAdr};

// True only when not one table file exists; with any file present, the missing ones are reported
// by Open instead of created.
bool NoTableFileExists()
{
    for (int table = 0; table < mtTableCount; ++table) {
        if (std::filesystem::exists(TMailTables::Path(static_cast<TMailTable>(table))))
            return false;
    }
    return true;
}

}  // namespace

std::string TableRemedyText(const std::string& file)
{
    return file + "\r" + " could not been opened; remedy: \n\r" + "Test if file is available and /or\n\r" +
           "reorganize file (see Administration)";
}

TMailTables::TMailTables(TDialogs& dialogs) : dialogs_(dialogs)
{
    // One name per table, fixed here; Database and Close look the connection up by it.
    for (int table = 0; table < mtTableCount; ++table)
        connections_[table] = UniqueConnectionName("table-" + TableSchema(static_cast<TMailTable>(table)).TableName);
}

TMailTables::~TMailTables()
{
    // A table never opened has a name but no connection, so only added connections are removed.
    for (const QString& connection : connections_) {
        if (QSqlDatabase::contains(connection))
            RemoveConnection(connection);
    }
}

std::string TMailTables::Path(TMailTable table)
{
    return SharedDataFile(FileName(table));
}

QSqlDatabase TMailTables::Database(TMailTable table) const
{
    // false returns the handle without opening it, so a closed table stays closed.
    return QSqlDatabase::database(connections_[table], false);
}

std::vector<std::string> TMailTables::OpenTables()
{
    std::vector<std::string> errors;
    if (NoTableFileExists()) {
        std::error_code ignored;  // a folder that cannot be made shows when the files are created
        std::filesystem::create_directories(SharedDataFolder(), ignored);
        // Each failure is collected and the remaining files are still created.
        for (int table = 0; table < mtTableCount; ++table) {
            try {
                CreateTableFile(static_cast<TMailTable>(table), Path(static_cast<TMailTable>(table)));
            } catch (const Exception& error) {
                errors.push_back(error.Message());
            }
        }
    }
    // Errors are collected per table, so a cancelled retry on one still lets the later tables
    // open.
    for (TMailTable table : startTables) {
        try {
            Open(table);
        } catch (const Exception& error) {
            errors.push_back(error.Message());
        }
    }
    // One try block: if the including row throws, the excluding row is not attempted.
    try {
        EnsureRow(mtIncl, "All included");
        EnsureRow(mtExcl, "Nothing excluded");
    } catch (const Exception& error) {
        errors.push_back(error.Message());
    }
    return errors;
}

int TMailTables::RecordCount(TMailTable table) const
{
    // A closed table counts as 0, kept apart from -1, a failed query on an open table.
    if (!open_[table])
        return 0;
    QSqlQuery query(Database(table));
    if (!query.exec(QString::fromStdString("SELECT count(*) FROM " + QuoteName(TableSchema(table).TableName))) ||
        !query.next())
        return -1;
    return query.value(0).toInt();
}

void TMailTables::Close(TMailTable table)
{
    if (QSqlDatabase::contains(connections_[table]))
        Database(table).close();
    open_[table] = false;
}

void TMailTables::Open(TMailTable table)
{
    // A missing file is only reported; open_ stays false and OpenTables collects no error for it.
    if (!std::filesystem::exists(Path(table))) {
        dialogs_.ShowMessage(TableRemedyText("File " + SharedDataFolder() + FileName(table)));
        return;
    }
    // Clears open_, so the check after the loop reflects this attempt alone.
    Close(table);
    // Repeats until TryOpen reports no database error; Cancel leaves by throwing the last error
    // text.
    for (;;) {
        const std::string error = TryOpen(table);
        if (error.empty())
            break;
        const std::string question =
            "File " + Label(table) + " [ " + FileName(table) + " ] could not been opened; try again?)";
        if (dialogs_.MessageDlg(question, mtError, mbOKCancel) != mrOk)
            throw EFOpenError(error);
    }
    // No error but not open means the file lacks the table or a field.
    if (!open_[table])
        dialogs_.ShowMessage(TableRemedyText("File " + Label(table) + " [" + FileName(table) + "] "));
}

std::string TMailTables::TryOpen(TMailTable table)
{
    const TTableSchema& schema = TableSchema(table);
    QSqlDatabase database = OpenSqliteFile(connections_[table], Path(table), TOpenFileMode::ExistingOnly);
    if (!database.isOpen())
        return database.lastError().text().toStdString();
    // SQLite reads a file only when asked: a file that is no database shows here.
    QSqlQuery query(database);
    const bool read = query.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.addBindValue(QString::fromStdString(schema.TableName));
    // A failed prepare, exec or missing result row closes the connection and returns the query's
    // text, which Open turns into the retry question.
    if (!read || !query.exec() || !query.next()) {
        std::string error = query.lastError().text().toStdString();
        database.close();
        return error;
    }
    const QSqlRecord columns = database.record(QString::fromStdString(schema.TableName));
    // Example: a file holding the table but missing one schema field gives false; the connection
    // closes and an empty text returns.
    bool complete = query.value(0).toInt() > 0;
    for (const TFieldDef& field : schema.Fields)
        complete = complete && columns.contains(QString::fromStdString(field.Name));
    if (!complete) {
        database.close();
        return {};
    }
    open_[table] = true;
    return {};
}

void TMailTables::EnsureRow(TMailTable table, const std::string& index)
{
    if (!open_[table])
        return;
    QSqlDatabase database = Database(table);
    const std::string name = QuoteName(TableSchema(table).TableName);
    QSqlQuery query(database);
    // Index is quoted because INDEX is an SQL keyword.
    const bool read = query.prepare(QString::fromStdString("SELECT count(*) FROM " + name + " WHERE \"Index\" = ?"));
    query.addBindValue(QString::fromStdString(index));
    if (!read || !query.exec() || !query.next())
        throw EFOpenError(query.lastError().text().toStdString());
    // An existing row means nothing is inserted, so running on every start adds each default row
    // once.
    if (query.value(0).toInt() > 0)
        return;
    const std::string error = ExecBound(database, "INSERT INTO " + name + " (\"Index\") VALUES (?)",
                                        {QString::fromStdString(index)});
    if (!error.empty())
        throw EFCreateError(error);
}

TMailTables::TReorganizeResult TMailTables::Reorganize(TMailTable table)
{
    // Closing first keeps the file free while it is rebuilt; open_ stays false until the caller
    // opens it again.
    Close(table);
    return ReorganizeTableFile(table, Path(table));
}

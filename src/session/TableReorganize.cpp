#include "session/TableReorganize.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "mime/msExceptions.h"
#include "session/SqliteFiles.h"

namespace {

struct TRow {
    qint64 RowId = 0;
    std::vector<QVariant> Values;
};

// Where a look-up by key lands: an error means that a damaged page lies on the way.
struct TSeek {
    bool Ok = false;
    std::optional<qint64> First;  // the first key after the one looked up, when there is one
};

// Reads a table whose pages may be damaged: in key order, and past a damaged page by looking
// up ever larger keys until one can be reached again.
class TDamagedTableReader {
public:
    TDamagedTableReader(QSqlDatabase& database, const TTableSchema& schema, std::vector<std::string> fields)
        : database_(database), table_(QuoteName(schema.TableName)), fields_(std::move(fields))
    {
    }

    void ReadAll()
    {
        qint64 after = std::numeric_limits<qint64>::min();
        while (!ReadRun(after)) {
            damaged_ = true;
            std::optional<qint64> resume = FindReadableKey(after);
            if (!resume)
                return;  // nothing beyond the damage can be reached
            TSeek next = Seek(*resume);
            // Keys are handed out in ascending order from 1, so the gap tells how many rows
            // the damaged pages held.
            const qint64 low = after == std::numeric_limits<qint64>::min() ? 0 : after;
            if (next.First && *next.First > low)
                lostInDamage_ += *next.First - low - 1;
            after = *resume;
        }
    }

    // Whether a damaged page was met; rows may then be lost beyond what the keys tell.
    bool Damaged() const { return damaged_; }
    const std::vector<TRow>& Rows() const { return rows_; }
    qint64 LostInDamage() const { return lostInDamage_; }

private:
    // Appends the rows after `after` until the end (true) or a damaged page (false); `after`
    // follows the last row read.
    bool ReadRun(qint64& after)
    {
        std::string select = "SELECT rowid";
        for (const std::string& field : fields_)
            select += ", " + QuoteName(field);
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        query.prepare(QString::fromStdString(select + " FROM " + table_ + " WHERE rowid > ? ORDER BY rowid"));
        query.addBindValue(after);
        if (!query.exec())
            return false;
        while (query.next()) {
            TRow row;
            row.RowId = query.value(0).toLongLong();
            for (std::size_t i = 0; i < fields_.size(); ++i)
                row.Values.push_back(query.value(static_cast<int>(i + 1)));
            after = row.RowId;
            rows_.push_back(std::move(row));
        }
        return !query.lastError().isValid();
    }

    TSeek Seek(qint64 after)
    {
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        query.prepare(QString::fromStdString("SELECT rowid FROM " + table_ + " WHERE rowid > ? ORDER BY rowid LIMIT 1"));
        query.addBindValue(after);
        TSeek seek;
        if (!query.exec())
            return seek;
        if (query.next())
            seek.First = query.value(0).toLongLong();
        seek.Ok = !query.lastError().isValid();
        return seek;
    }

    // The smallest key beyond `after` from which the table can be read again, or none.
    std::optional<qint64> FindReadableKey(qint64 after)
    {
        qint64 failing = after;
        qint64 passing = 0;
        for (qint64 step = 1;;) {
            if (failing > std::numeric_limits<qint64>::max() - step)
                return std::nullopt;
            const qint64 probe = failing + step;
            if (Seek(probe).Ok) {
                passing = probe;
                break;
            }
            failing = probe;
            if (step <= std::numeric_limits<qint64>::max() / 2)
                step *= 2;
        }
        while (passing - failing > 1) {
            const qint64 middle = failing + (passing - failing) / 2;
            (Seek(middle).Ok ? passing : failing) = middle;
        }
        return passing;
    }

    QSqlDatabase& database_;
    std::string table_;
    std::vector<std::string> fields_;
    std::vector<TRow> rows_;
    qint64 lostInDamage_ = 0;
    bool damaged_ = false;
};

// The fields of the schema that the old file has, without the row number (its rowid).
std::optional<std::vector<std::string>> ReadableFields(QSqlDatabase& database, const TTableSchema& schema)
{
    QSqlQuery query(database);
    query.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.addBindValue(QString::fromStdString(schema.TableName));
    if (!query.exec() || !query.next())
        return std::nullopt;
    const QSqlRecord columns = database.record(QString::fromStdString(schema.TableName));
    std::vector<std::string> fields;
    for (const TFieldDef& field : schema.Fields) {
        if (!field.AutoIncrement && columns.contains(QString::fromStdString(field.Name)))
            fields.push_back(field.Name);
    }
    return fields;
}

void RemoveFile(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw EFCreateError("Cannot copy " + from + " to " + to + ": " + error.message());
}

void RenameFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error)
        throw EFCreateError("Cannot rename " + from + " to " + to + ": " + error.message());
}

// Writes the rows into a new file at `path`; returns how many the schema took.
int WriteFreshFile(TMailTable table, const std::string& path, const std::vector<std::string>& fields,
                   const std::vector<TRow>& rows)
{
    CreateTableFile(table, path);
    std::string columns = "rowid";
    std::string marks = "?";
    for (const std::string& field : fields) {
        columns += ", " + QuoteName(field);
        marks += ", ?";
    }
    const std::string insert =
        "INSERT INTO " + QuoteName(TableSchema(table).TableName) + " (" + columns + ") VALUES (" + marks + ")";
    const QString connection = UniqueConnectionName("reorganize-new");
    int kept = 0;
    std::string error;
    {
        QSqlDatabase database = OpenSqliteFile(connection, path, TOpenFileMode::ExistingOnly);
        if (!database.isOpen() || !database.transaction()) {
            error = database.lastError().text().toStdString();
        } else {
            for (const TRow& row : rows) {
                std::vector<QVariant> values{row.RowId};
                values.insert(values.end(), row.Values.begin(), row.Values.end());
                if (ExecBound(database, insert, values).empty())
                    ++kept;
            }
            if (!database.commit())
                error = database.lastError().text().toStdString();
        }
        // The old file is only replaced by one that is sound.
        if (error.empty()) {
            QSqlQuery check(database);
            if (!check.exec("PRAGMA integrity_check") || !check.next())
                error = check.lastError().text().toStdString();
            else if (check.value(0).toString() != "ok")
                error = check.value(0).toString().toStdString();
        }
    }
    RemoveConnection(connection);
    if (!error.empty())
        throw EFCreateError("Cannot write file " + path + ": " + error);
    return kept;
}

// SQLite's side files belong to the file that was replaced; left beside the new one they
// would be played back into it.
void RemoveSideFiles(const std::string& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        RemoveFile(path + suffix);
}

}  // namespace

TReorganizeResult ReorganizeTableFile(TMailTable table, const std::string& path)
{
    const TTableSchema& schema = TableSchema(table);
    TReorganizeResult result;
    if (!std::filesystem::exists(path)) {
        CreateTableFile(table, path);
        result.Result = -1;
        return result;
    }

    std::optional<std::vector<std::string>> fields;
    std::vector<TRow> rows;
    qint64 lostInDamage = 0;
    bool damaged = false;
    const QString connection = UniqueConnectionName("reorganize-old");
    {
        QSqlDatabase database = OpenSqliteFile(connection, path, TOpenFileMode::ExistingOnly);
        if (database.isOpen())
            fields = ReadableFields(database, schema);
        if (fields) {
            TDamagedTableReader reader(database, schema, *fields);
            reader.ReadAll();
            rows = reader.Rows();
            lostInDamage = reader.LostInDamage();
            damaged = reader.Damaged();
        }
    }
    RemoveConnection(connection);

    const std::string fresh = path + ".reorganize";
    RemoveFile(fresh);
    if (!fields) {
        CreateTableFile(table, fresh);
        RenameFile(path, path + ".damaged");
        RenameFile(fresh, path);
        RemoveSideFiles(path);
        result.Result = -1;
        return result;
    }
    try {
        result.Kept = WriteFreshFile(table, fresh, *fields, rows);
    } catch (...) {
        RemoveFile(fresh);
        throw;
    }
    const qint64 lost = lostInDamage + static_cast<qint64>(rows.size()) - result.Kept;
    result.Lost = static_cast<int>(std::min<qint64>(lost, std::numeric_limits<int>::max()));
    // What could not be carried over stays at hand for a recovery by other means.
    if (damaged || lost > 0)
        CopyFile(path, path + ".damaged");
    RenameFile(fresh, path);
    RemoveSideFiles(path);
    return result;
}

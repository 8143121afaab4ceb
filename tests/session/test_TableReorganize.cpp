// Reorganising a table file: damaged pages, missing files, files that are no database, and
// rows the schema refuses.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "platform/Folders.h"
#include "session/MailTables.h"
#include "session/ScriptedDialogs.h"
#include "session/SqliteFiles.h"

namespace {

// Each test gets a TestHome named reorganize, a scripted dialog sink whose calls can be checked
// afterwards, and the path of the mtIncl table file. SetUp creates the shared data folder before
// any file is written there.
class TableReorganizeTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(SharedDataFolder()); }

    // Runs `statements` on the file, each with the values of its row.
    void Fill(const std::string& path, const std::vector<std::pair<std::string, std::vector<QVariant>>>& statements)
    {
        // A fresh connection name per call lets Fill run more than once in a test without reusing
        // a connection that is still registered.
        const QString connection = UniqueConnectionName("test-fill");
        {
            // The database handle lives in its own scope, so no handle to the connection is left
            // when RemoveConnection runs.
            QSqlDatabase database = OpenSqliteFile(connection, path, TOpenFileMode::CreateMissing);
            // All statements run in one transaction. A failed assertion returns from Fill before
            // the commit, so a partial fill is never committed.
            ASSERT_TRUE(database.transaction());
            for (const auto& statement : statements)
                ASSERT_EQ("", ExecBound(database, statement.first, statement.second));
            ASSERT_TRUE(database.commit());
        }
        RemoveConnection(connection);
    }

    // Reads Index in rowid order, so the result shows both which rows survived and whether they
    // kept their insertion order.
    std::vector<std::string> Subjects(TMailTables& tables)
    {
        QSqlQuery query(tables.Database(mtIncl));
        EXPECT_TRUE(query.exec("SELECT \"Index\" FROM InclData ORDER BY rowid"));
        std::vector<std::string> subjects;
        while (query.next())
            subjects.push_back(query.value(0).toString().toStdString());
        return subjects;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes, so a damaged copy can be compared byte for byte.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TestHome home{"reorganize"};
    TScriptedDialogs dialogs;
    const std::string path = TMailTables::Path(mtIncl);
};

// Which page of the table file is overwritten with rubbish.
struct DamageCase {
    const char* name;
    // When true, the last page of the file is overwritten and share is ignored.
    bool lastPage;  // else the page at `share` of the file
    double share;
    // False for the last page: the rows on that page are not counted as lost, so Kept plus Lost
    // need not reach the row count.
    bool lossCounted;  // the rows of the last page lie beyond every key still readable
};

// Lets gtest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const DamageCase& damage, std::ostream* out)
{
    *out << damage.name;
}

class DamagedPage : public TableReorganizeTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPage, ItsRowsAreLostAndTheRestIsKept)
{
    CreateTableFile(mtIncl, path);
    std::vector<std::pair<std::string, std::vector<QVariant>>> rows;
    // Numbers are zero-padded to five digits, e.g. Subject 00007. This makes string order equal
    // insertion order, so is_sorted below can check that kept rows stay in order.
    constexpr int rowCount = 1000;
    for (int i = 1; i <= rowCount; ++i)
        rows.push_back({"INSERT INTO InclData (\"Index\") VALUES (?)", {QString("Subject %1").arg(i, 5, 10, QChar('0'))}});
    Fill(path, rows);

    const std::uintmax_t size = std::filesystem::file_size(path);
    constexpr std::uintmax_t pageSize = 4096;
    // Counts whole pages of the assumed 4096-byte page size.
    const std::uintmax_t pages = size / pageSize;
    ASSERT_GT(pages, 6u) << "the rows must fill several pages";
    // Page 1 is the schema and page 2 the table's root; the rows lie on the pages after them.
    const std::uintmax_t page = GetParam().lastPage ? pages : std::max<std::uintmax_t>(3, pages * GetParam().share);
    {
        // The damaged page number is 1-based. With lastPage it is the final page; otherwise it is
        // pages times share, never below 3. For 10 pages, share 0.5 gives page 5 and share 0.0
        // gives page 3. The page is filled with 0xff bytes at offset (page - 1) * pageSize.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>((page - 1) * pageSize));
        file << std::string(pageSize, '\xff');
    }
    TMailTables tables(dialogs);
    tables.Open(mtIncl);
    // RecordCount gives -1 while the table cannot be read, which proves the damage took effect.
    EXPECT_EQ(-1, tables.RecordCount(mtIncl)) << "the damage must show before the reorganisation";

    const TReorganizeResult result = tables.Reorganize(mtIncl);
    EXPECT_GE(result.Result, 0);
    // Kept must lie strictly between half the rows and all of them: one page was lost and the rest
    // recovered.
    EXPECT_GT(result.Kept, rowCount / 2);
    EXPECT_LT(result.Kept, rowCount);
    if (GetParam().lossCounted) {
        EXPECT_EQ(rowCount, result.Kept + result.Lost);
    }

    tables.Open(mtIncl);
    ASSERT_TRUE(tables.IsOpen(mtIncl));
    EXPECT_EQ(result.Kept, tables.RecordCount(mtIncl));
    const std::vector<std::string> subjects = Subjects(tables);
    EXPECT_TRUE(std::is_sorted(subjects.begin(), subjects.end()));
    QSqlQuery check(tables.Database(mtIncl));
    ASSERT_TRUE(check.exec("PRAGMA integrity_check") && check.next());
    EXPECT_EQ("ok", check.value(0).toString().toStdString());
    // The damaged file stays at hand.
    EXPECT_EQ(size, std::filesystem::file_size(path + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(path + ".reorganize"));
}

// The last argument names each instance after DamageCase::name, e.g.
// Pages/DamagedPage.ItsRowsAreLostAndTheRestIsKept/Middle.
INSTANTIATE_TEST_SUITE_P(Pages, DamagedPage,
                         testing::Values(DamageCase{"FirstRows", false, 0.0, true},
                                         DamageCase{"Middle", false, 0.5, true},
                                         DamageCase{"LastRows", true, 1.0, false}),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(TableReorganizeTest, RowsTheSchemaRefusesAreCountedAsLost)
{
    // A file of an older make: the same table without the constraints.
    Fill(path, {{"CREATE TABLE InclData (\"Index\" TEXT)", {}},
                {"INSERT INTO InclData VALUES (?)", {"Offer"}},
                {"INSERT INTO InclData VALUES (?)", {QVariant(QMetaType(QMetaType::QString))}},
                {"INSERT INTO InclData VALUES (?)", {QString(26, 'x')}},
                {"INSERT INTO InclData VALUES (?)", {"Invoice"}}});
    TMailTables tables(dialogs);

    // Reorganize is called without opening the table first.
    const TReorganizeResult result = tables.Reorganize(mtIncl);
    EXPECT_EQ(0, result.Result);
    EXPECT_EQ(2, result.Kept);
    EXPECT_EQ(2, result.Lost);
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    tables.Open(mtIncl);
    EXPECT_EQ((std::vector<std::string>{"Offer", "Invoice"}), Subjects(tables));
    // The fresh file carries the schema: a row without its required field is refused now.
    QSqlDatabase database = tables.Database(mtIncl);
    EXPECT_NE("", ExecBound(database, "INSERT INTO InclData (\"Index\") VALUES (?)",
                            {QVariant(QMetaType(QMetaType::QString))}));
}

// When no row is lost, no .damaged copy is made.
TEST_F(TableReorganizeTest, AnIntactFileKeepsEveryRowAndNoCopy)
{
    CreateTableFile(mtIncl, path);
    Fill(path, {{"INSERT INTO InclData (\"Index\") VALUES (?)", {"Offer"}},
                {"INSERT INTO InclData (\"Index\") VALUES (?)", {"Invoice"}}});
    TMailTables tables(dialogs);
    const TReorganizeResult result = tables.Reorganize(mtIncl);
    EXPECT_EQ(0, result.Result);
    EXPECT_EQ(2, result.Kept);
    EXPECT_EQ(0, result.Lost);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    tables.Open(mtIncl);
    EXPECT_EQ((std::vector<std::string>{"Offer", "Invoice"}), Subjects(tables));
}

// A missing file gives a negative result and zero counts. A later Open creates an empty table, and
// no dialog is shown at any point.
TEST_F(TableReorganizeTest, AMissingFileFailsAndIsCreatedEmpty)
{
    TMailTables tables(dialogs);
    const TReorganizeResult result = tables.Reorganize(mtIncl);
    EXPECT_LT(result.Result, 0);
    EXPECT_EQ(0, result.Kept);
    EXPECT_EQ(0, result.Lost);
    tables.Open(mtIncl);
    EXPECT_TRUE(tables.IsOpen(mtIncl));
    EXPECT_EQ(0, tables.RecordCount(mtIncl));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(TableReorganizeTest, AFileThatIsNoDatabaseFailsAndIsKeptBesideTheNewOne)
{
    // The content is text followed by 5000 0x01 bytes, which the checks below treat as no
    // database; it must reappear unchanged in the .damaged file.
    const std::string rubbish = "no database at all\r\n" + std::string(5000, '\x01');
    std::ofstream(path, std::ios::binary) << rubbish;
    TMailTables tables(dialogs);
    const TReorganizeResult result = tables.Reorganize(mtIncl);
    EXPECT_LT(result.Result, 0);
    EXPECT_EQ(rubbish, ReadFile(path + ".damaged"));
    tables.Open(mtIncl);
    EXPECT_TRUE(tables.IsOpen(mtIncl));
    EXPECT_TRUE(dialogs.Calls().empty());
}

}  // namespace

// The local tables: first start, opening rules with their messages, default rows, schemas.
#include <filesystem>
#include <fstream>

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "platform/Folders.h"
#include "session/MailTables.h"
#include "session/ScriptedDialogs.h"
#include "session/SqliteFiles.h"

namespace {

// Shared end of the remedy message shown for a missing file and for a database without its table.
// The CR and LF characters are part of the expected text.
const std::string remedyTail =
    "\r could not been opened; remedy: \n\rTest if file is available and /or\n\rreorganize file (see Administration)";

// Each test gets its own home folder and scripted dialogs, so files and recorded calls do not leak
// between tests.
class MailTablesTest : public testing::Test {
protected:
    // A first start in the temporary home: every table file is created.
    void CreateAllFiles()
    {
        // A separate dialogs object keeps the first-start messages out of the calls the test later
        // inspects.
        TScriptedDialogs quiet;
        TMailTables tables(quiet);
        ASSERT_TRUE(tables.OpenTables().empty());
    }

    // Counts rows in the table's own connection and returns -1 when the query yields no row. The
    // where text is pasted into the SQL as is, so callers must quote names and strings themselves.
    int CountRows(TMailTables& tables, TMailTable table, const std::string& where = "1 = 1")
    {
        QSqlQuery query(tables.Database(table));
        EXPECT_TRUE(query.exec(QString::fromStdString("SELECT count(*) FROM " + QuoteName(TableSchema(table).TableName) +
                                                      " WHERE " + where)));
        return query.next() ? query.value(0).toInt() : -1;
    }

    TestHome home{"mailtables"};
    TScriptedDialogs dialogs;
};

TEST_F(MailTablesTest, FirstStartCreatesEveryTableAndTheDefaultRowsOnce)
{
    {
        TMailTables tables(dialogs);
        EXPECT_TRUE(tables.OpenTables().empty());
        // These four tables are opened at start. The text snippet table stays closed.
        for (TMailTable table : {mtIncl, mtExcl, mtAdrType, mtAdr})
            EXPECT_TRUE(tables.IsOpen(table)) << TMailTables::FileName(table);
        EXPECT_FALSE(tables.IsOpen(mtTextSnip));  // opened by its form
        // Every table file exists after the first start, including files whose tables were not
        // opened.
        for (int table = 0; table < mtTableCount; ++table)
            EXPECT_TRUE(std::filesystem::exists(TMailTables::Path(static_cast<TMailTable>(table))));
        // The include table gets exactly one default row.
        EXPECT_EQ(1, CountRows(tables, mtIncl));
        EXPECT_EQ(1, CountRows(tables, mtIncl, "\"Index\" = 'All included'"));
        EXPECT_EQ(1, CountRows(tables, mtExcl, "\"Index\" = 'Nothing excluded'"));
    }
    // A second start on the existing files must neither add the default rows again nor show any
    // message.
    TMailTables second(dialogs);
    EXPECT_TRUE(second.OpenTables().empty());
    EXPECT_EQ(1, CountRows(second, mtIncl));
    EXPECT_EQ(1, CountRows(second, mtExcl));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(MailTablesTest, AMissingAddressTypeFileShowsTheRemedyAndTheOthersOpen)
{
    CreateAllFiles();
    // Removing one file after a normal first start makes only that table fail, while the other
    // files remain.
    std::filesystem::remove(TMailTables::Path(mtAdrType));

    TMailTables tables(dialogs);
    EXPECT_TRUE(tables.OpenTables().empty());
    // The message is the shared data folder path and file name followed by the remedy tail. It is
    // shown as a plain message, not as a question.
    EXPECT_EQ(std::vector<std::string>{"File " + SharedDataFolder() + "AdrType.mti" + remedyTail},
              dialogs.Texts("ShowMessage"));
    EXPECT_FALSE(tables.IsOpen(mtAdrType));
    // The missing file is not recreated on this start.
    EXPECT_FALSE(std::filesystem::exists(TMailTables::Path(mtAdrType)));
    for (TMailTable table : {mtIncl, mtExcl, mtAdr})
        EXPECT_TRUE(tables.IsOpen(table)) << TMailTables::FileName(table);
}

// answers are the dialog results queued in order. questions is the number of retry prompts
// expected.
struct RetryCase {
    const char* name;
    std::vector<int> answers;
    std::size_t questions;
};

// Prints the case name in gtest output instead of the raw bytes of the struct.
void PrintTo(const RetryCase& retry, std::ostream* out)
{
    *out << retry.name;
}

class MailTablesRetry : public MailTablesTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(MailTablesRetry, AFileThatIsNoDatabaseAsksUntilCancelled)
{
    CreateAllFiles();
    // 3000 bytes of 'x': the file exists but cannot be read as a database, which differs from a
    // missing file.
    std::ofstream(TMailTables::Path(mtExcl), std::ios::binary | std::ios::trunc) << std::string(3000, 'x');
    for (int answer : GetParam().answers)
        dialogs.Answer(answer);

    TMailTables tables(dialogs);
    const std::vector<std::string> errors = tables.OpenTables();

    // Every prompt repeats this text with OK and Cancel buttons. OK retries the open, and Cancel
    // gives up.
    const std::string question = "File Excluding file [ ExclData.mti ] could not been opened; try again?)";
    ASSERT_EQ(GetParam().questions, dialogs.Calls().size());
    for (const TScriptedDialogs::TCall& call : dialogs.Calls()) {
        EXPECT_EQ("MessageDlg", call.Kind);
        EXPECT_EQ(question, call.Text);
        EXPECT_EQ(mtError, call.Type);
        EXPECT_EQ(mbOKCancel, call.Buttons);
    }
    // Cancel passes the database's error on; the program goes on without that table.
    ASSERT_EQ(1u, errors.size());
    // The error passed on is the database's own text, which contains "not a database".
    EXPECT_NE(std::string::npos, errors[0].find("not a database")) << errors[0];
    EXPECT_FALSE(tables.IsOpen(mtExcl));
    for (TMailTable table : {mtIncl, mtAdrType, mtAdr})
        EXPECT_TRUE(tables.IsOpen(table));
}

// CancelAtOnce expects one prompt. TwiceOkThenCancel answers OK twice, so the open is tried three
// times and three prompts are recorded.
INSTANTIATE_TEST_SUITE_P(Answers, MailTablesRetry,
                         testing::Values(RetryCase{"CancelAtOnce", {mrCancel}, 1},
                                         RetryCase{"TwiceOkThenCancel", {mrOk, mrOk, mrCancel}, 3}),
                         [](const testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(MailTablesTest, ADatabaseWithoutTheTableShowsTheRemedyWithTheLabel)
{
    CreateAllFiles();
    const std::string path = TMailTables::Path(mtAdrType);
    std::filesystem::remove(path);
    // The file now opens as a database but lacks the address-type table.
    CreateTableFile(mtIncl, path);  // a database, but of another table

    TMailTables tables(dialogs);
    EXPECT_TRUE(tables.OpenTables().empty());
    // Here the message names the table's label and the file name in brackets, not the full path.
    EXPECT_EQ(std::vector<std::string>{"File Adress types [AdrType.mti] " + remedyTail}, dialogs.Texts("ShowMessage"));
    EXPECT_FALSE(tables.IsOpen(mtAdrType));
}

TEST_F(MailTablesTest, TheAddressTableKeepsItsFieldsKeyAndSortOrders)
{
    CreateAllFiles();
    TMailTables tables(dialogs);
    tables.OpenTables();
    QSqlDatabase database = tables.Database(mtAdr);
    const std::string insert = "INSERT INTO Addresses (Address, Name, Remarks, Type) VALUES (?, ?, ?, ?)";
    // A null QString value, so the column receives NULL rather than an empty string.
    const QVariant none = QVariant(QMetaType(QMetaType::QString));

    // Only Address and Name are given. Type and TextTyp must come from column defaults, which are
    // checked below.
    EXPECT_EQ("", ExecBound(database, "INSERT INTO Addresses (Address, Name) VALUES (?, ?)", {"a@b.c", "Anna"}));
    // Each row breaks one rule: the unique key on address and name, the required name, the
    // required type, or the 35-character and 40-character limits.
    struct Refused {
        const char* why;
        std::vector<QVariant> values;
    } refused[] = {
        {"same address and name", {"a@b.c", "Anna", none, "Undefined"}},
        {"no name", {"x@b.c", none, none, "Undefined"}},
        {"no type", {"x@b.c", "Xaver", none, none}},
        {"address over 35 characters", {std::string(36, 'a').c_str(), "Long", none, "Undefined"}},
        {"remarks over 40 characters", {"y@b.c", "Yvonne", std::string(41, 'r').c_str(), "Undefined"}},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.why);
        // ExecBound returns the database's error text, or an empty string on success.
        EXPECT_NE("", ExecBound(database, insert, row.values));
    }
    // Hostile text is a value like any other.
    EXPECT_EQ("", ExecBound(database, insert, {"o'b@c.d", "Robert'); DROP TABLE Addresses;--", none, "Undefined"}));
    // Only Anna and the quoted-text row are present, so none of the five refused inserts added a
    // row.
    EXPECT_EQ(2, CountRows(tables, mtAdr));

    QSqlQuery query(database);
    ASSERT_TRUE(query.exec("SELECT Type, TextTyp FROM Addresses WHERE Name = 'Anna'") && query.next());
    // Defaults filled in for the first insert, which gave neither column.
    EXPECT_EQ("Undefiniert", query.value(0).toString().toStdString());
    EXPECT_EQ("TXT-Text", query.value(1).toString().toStdString());
    // Lists only indexes with SQL text. SQLite's automatic key indexes have none, so only the Name
    // and Type sort orders remain.
    ASSERT_TRUE(query.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
    std::vector<std::string> orders;
    while (query.next())
        orders.push_back(query.value(0).toString().toStdString());
    EXPECT_EQ((std::vector<std::string>{"Name", "Type"}), orders);
}

TEST_F(MailTablesTest, SnippetsAreNumberedByTheTable)
{
    CreateAllFiles();
    TMailTables tables(dialogs);
    // OpenTables leaves the snippet table closed, so the test opens it explicitly.
    tables.Open(mtTextSnip);
    ASSERT_TRUE(tables.IsOpen(mtTextSnip));
    QSqlDatabase database = tables.Database(mtTextSnip);
    for (const char* text : {"{\\rtf1 one}", "{\\rtf1 two}"})
        EXPECT_EQ("", ExecBound(database, "INSERT INTO TextSnip (TextSnipe) VALUES (?)", {text}));
    QSqlQuery query(database);
    // The table fills Table Counter itself, numbering the rows 1 and 2 in insert order.
    ASSERT_TRUE(query.exec("SELECT \"Table Counter\" FROM TextSnip ORDER BY 1"));
    std::vector<int> numbers;
    while (query.next())
        numbers.push_back(query.value(0).toInt());
    EXPECT_EQ((std::vector<int>{1, 2}), numbers);
}

TEST_F(MailTablesTest, ATableClosedAndOpenedAgainKeepsItsConnection)
{
    CreateAllFiles();
    TMailTables tables(dialogs);
    tables.OpenTables();
    // A handle on the same connection. Close must close it, and Open must reopen that connection
    // rather than make a new one.
    QSqlDatabase held = tables.Database(mtIncl);
    tables.Close(mtIncl);
    EXPECT_FALSE(held.isOpen());
    // A closed table reports 0 records, not an error.
    EXPECT_EQ(0, tables.RecordCount(mtIncl));
    tables.Open(mtIncl);
    EXPECT_TRUE(held.isOpen());
    EXPECT_EQ(1, tables.RecordCount(mtIncl));
}

TEST_F(MailTablesTest, AFolderNameWithURICharactersIsTakenLiterally)
{
    // The folder name holds a space, '?', '#' and a percent escape, characters that carry meaning
    // in a SQLite URI. The checks show they end up in the path literally.
    const std::filesystem::path odd = home.Folder() / "odd ?mode=ro#%41 name";
    // The home points at a subfolder, while the table files land in the odd folder itself, as the
    // existence check below shows.
    ScopedEnv root("BRISKO_HOME", (odd / "home").string());
    TMailTables tables(dialogs);
    EXPECT_TRUE(tables.OpenTables().empty());
    EXPECT_TRUE(std::filesystem::exists(odd / "InclData.mti"));
    EXPECT_TRUE(tables.IsOpen(mtIncl));
    EXPECT_EQ(1, tables.RecordCount(mtIncl));  // written: the name did not make it read-only
}

}  // namespace

// Grid printing and the grid's exports: the workbook is opened and checked cell by cell.
#include <filesystem>
#include <fstream>

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "printing/DBGridPrint.h"
#include "printing/PdfOutput.h"
#include "session/ScriptedDialogs.h"

namespace {

// Runs the read_xlsx.py helper on the workbook and parses what it prints as JSON. Output that is
// empty or not valid JSON yields an empty object, so the checks that follow fail instead of
// crashing.
QJsonObject ReadWorkbook(const std::string& path)
{
    const std::string json = RunTool(BRISKO_PYTHON3, {QString(BRISKO_PRINTING_TESTS) + "/read_xlsx.py",
                                                      QString::fromStdString(path)});
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// Reads the whole file byte for byte, so CR/LF pairs and UTF-8 letters survive for exact
// comparison; a missing file reads as an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An address list as the address book shows it: name, town (centred), phone (right), and a
// hidden key column.
struct GridFixture : ::testing::Test {
    TScriptedDialogs Dialogs;
    // The model starts with no rows and four columns; the constructor appends three rows.
    QStandardItemModel Model{0, 4};
    QTableView Grid;
    TDBGridPrint Printer{Dialogs};
    QTemporaryDir Folder;
    std::vector<std::string> Opened;

    // The rows hold the awkward cases: umlauts, a formula-like name, a pipe inside a name and an
    // empty phone in the last row.
    GridFixture()
    {
        Model.setHorizontalHeaderLabels({"Key", "Name", "Town", "Phone"});
        // The right alignment on the Phone header is what the tests read back as the "right"
        // alignment of cell C1.
        Model.setHeaderData(3, Qt::Horizontal, int(Qt::AlignRight), Qt::TextAlignmentRole);
        const char* rows[][4] = {{"1", "Anna Weiß", "Köln", "0221 4711"},
                                 {"2", "=HYPERLINK(\"http://x\")", "Bonn", "0042"},
                                 {"3", "Bob | Builder", "Aachen", ""}};
        for (const auto& row : rows) {
            QList<QStandardItem*> items;
            for (const char* cell : row)
                items << new QStandardItem(QString::fromUtf8(cell));
            items[2]->setTextAlignment(Qt::AlignCenter);
            items[3]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only the Name items get the italic serif font, so B2 can be checked as not italic.
            QFont italic("DejaVu Serif", 11);
            italic.setItalic(true);
            items[1]->setFont(italic);
            Model.appendRow(items);
        }
        Grid.setModel(&Model);
        // Hiding Key makes Name the first exported column (A), and no column D appears.
        Grid.setColumnHidden(0, true);
        // The pixel widths give the expected results: 180/120/96 divided by 6 give the workbook
        // widths 30/20/16, and divided by 4 they give the column format 45/30/24.
        Grid.setColumnWidth(1, 180);
        Grid.setColumnWidth(2, 120);
        Grid.setColumnWidth(3, 96);
        QFont header("DejaVu Sans", 10);
        header.setBold(true);
        Grid.horizontalHeader()->setFont(header);
        Printer.SetGrid(&Grid);
        Printer.Settings().ShowProgress = false;
        // The export takes its stem from this name: the workbook is Addresses.xlsx with the sheet
        // "Addresses", the backup is Addresses.BAK, and the text export keeps the name as it
        // stands.
        Printer.Settings().WSFileName = "Addresses.TXT";
        // Replaces the desktop launch with a recorder. Returning 42 leads to no message; the
        // backup test returns 31 instead and expects the "no spreadsheet program" message.
        Printer.OpenWithDesktop = [this](const std::string& path) {
            Opened.push_back(path);
            return 42;
        };
    }
};

}  // namespace

TEST_F(GridFixture, WorkbookHoldsTitlesRecordsWidthsAlignmentAndFonts)
{
    Printer.ExportToSheet(Folder.path().toStdString());
    const std::string path = Folder.filePath("Addresses.xlsx").toStdString();
    // Exactly one open, of the .xlsx path, and no dialog along the way.
    ASSERT_EQ(Opened, std::vector<std::string>{path});
    EXPECT_TRUE(Dialogs.Calls().empty());
    const QJsonObject book = ReadWorkbook(path);
    EXPECT_EQ(book["sheet"].toString(), "Addresses");
    const QJsonObject cells = book["cells"].toObject();
    const auto text = [&cells](const char* cell) { return cells[cell].toObject()["text"].toString().toStdString(); };
    const auto attribute = [&cells](const char* cell, const char* name) { return cells[cell].toObject()[name]; };
    const auto font = [&cells](const char* cell) { return cells[cell].toObject()["font"].toObject(); };
    struct Expected {
        const char* Cell;
        std::string Text;
    } expected[] = {{"A1", "Name"},      {"B1", "Town"},   {"C1", "Phone"},
                    {"A2", "Anna Weiß"}, {"B2", "Köln"},   {"C2", "0221 4711"},
                    {"A3", "=HYPERLINK(\"http://x\")"},    {"B3", "Bonn"}, {"C3", "0042"},
                    {"A4", "Bob | Builder"}, {"B4", "Aachen"}};
    for (const Expected& cell : expected) {
        EXPECT_EQ(text(cell.Cell), cell.Text) << cell.Cell;
        // Every cell, including "0042" and the HYPERLINK text, must be stored as a string, so
        // leading zeros stay and no formula is made.
        EXPECT_EQ(attribute(cell.Cell, "type").toString(), "s") << cell.Cell;
    }
    // The empty phone in the last record writes no cell at all.
    EXPECT_FALSE(cells.contains("C4"));
    EXPECT_FALSE(cells.contains("D1"));
    EXPECT_EQ(attribute("A1", "align").toString(), "left");
    EXPECT_EQ(attribute("C1", "align").toString(), "right");
    EXPECT_EQ(attribute("B2", "align").toString(), "center");
    EXPECT_EQ(attribute("C3", "align").toString(), "right");
    EXPECT_EQ(font("A1")["name"].toString(), "DejaVu Sans");
    EXPECT_TRUE(font("A1")["bold"].toBool());
    EXPECT_EQ(font("A2")["name"].toString(), "DejaVu Serif");
    EXPECT_DOUBLE_EQ(font("A2")["size"].toDouble(), 11);
    EXPECT_TRUE(font("A2")["italic"].toBool());
    EXPECT_FALSE(font("B2")["italic"].toBool());
    const QJsonObject widths = book["widths"].toObject();
    // For example, 180 pixels / 6 = 30 for the Name column, with a tolerance of one unit.
    EXPECT_NEAR(widths["A"].toDouble(), 30, 1);
    EXPECT_NEAR(widths["B"].toDouble(), 20, 1);
    EXPECT_NEAR(widths["C"].toDouble(), 16, 1);
}

TEST_F(GridFixture, AnExistingWorkbookIsKeptAsBakAndNoProgramShowsWhereItWent)
{
    const std::string path = Folder.filePath("Addresses.xlsx").toStdString();
    const std::string backup = Folder.filePath("Addresses.BAK").toStdString();
    // The current workbook replaces an older backup, so the .BAK must end up holding "previous"
    // and not "older".
    std::ofstream(path) << "previous";
    std::ofstream(backup) << "older";
    Printer.OpenWithDesktop = [](const std::string&) { return 31; };
    Printer.ExportToSheet(Folder.path().toStdString());
    EXPECT_EQ(ReadText(backup), "previous");
    EXPECT_EQ(ReadWorkbook(path)["cells"].toObject()["A2"].toObject()["text"].toString(), "Anna Weiß");
    // The two lines of the message are split by a bare \r.
    EXPECT_EQ(Dialogs.Texts("ShowMessage"),
              std::vector<std::string>{"No spreadsheet program found or not available.\rExport was written to file \"" +
                                       path + "\""});
}

TEST_F(GridFixture, TextFileExportWhenPrintToFileIsSet)
{
    Printer.Settings().PrintToFile = true;
    Printer.ExportToSheet(Folder.path().toStdString());
    const std::string path = Folder.filePath("Addresses.TXT").toStdString();
    // The text export has no title row, skips the hidden Key column, separates cells with tabs and
    // ends every record with CR LF, even after an empty last field.
    EXPECT_EQ(ReadText(path), "Anna Weiß\tKöln\t0221 4711\r\n=HYPERLINK(\"http://x\")\tBonn\t0042\r\n"
                              "Bob | Builder\tAachen\t\r\n");
    EXPECT_EQ(Dialogs.Texts("ShowMessage"), std::vector<std::string>{"Content exported to " + path});
    EXPECT_TRUE(Opened.empty());
}

TEST_F(GridFixture, StopLeavesNoFile)
{
    // Cancelling from the first event pump stops the export before any file is left in the folder.
    Printer.PumpEvents = [this] { Printer.Cancel(); };
    Printer.ExportToSheet(Folder.path().toStdString());
    EXPECT_EQ(Dialogs.Texts("ShowMessage"), std::vector<std::string>{"Printing cancelled"});
    EXPECT_TRUE(QDir(Folder.path()).isEmpty());
    EXPECT_TRUE(Opened.empty());
}

TEST_F(GridFixture, PrintsTheVisibleColumnsWithTitlesOnEveryPage)
{
    // Two hundred extra records force the print onto more than one page.
    for (int i = 0; i < 200; ++i) {
        QList<QStandardItem*> items;
        for (const QString& cell : {QString::number(i + 10), QString("Member %1").arg(i), QString("Town"), QString("1")})
            items << new QStandardItem(cell);
        Model.appendRow(items);
    }
    Printer.LoadFromGrid();
    // Each column is written as an alignment sign (<, ^, >) followed by its pixel width divided by
    // 4, and the columns are joined by |.
    EXPECT_EQ(Printer.Settings().ColumnFormat, "<45|^30|>24");
    TPdfPrinter pdf;
    ASSERT_TRUE(Printer.PrintPages(pdf.Printer));
    const std::vector<std::string> pages = PdfPages(pdf.Path);
    ASSERT_GE(pages.size(), 2u);
    for (const std::string& page : pages) {
        EXPECT_NE(page.find("Name"), std::string::npos);
        EXPECT_NE(page.find("Phone"), std::string::npos);
    }
    // The pipe inside the name comes out as ¦ in the printed text.
    EXPECT_NE(pages[0].find("Bob ¦ Builder"), std::string::npos);
    EXPECT_EQ(pages[0].find("Key"), std::string::npos);
    EXPECT_NE(pages.back().find("Member 199"), std::string::npos);
}

TEST(GridPrint, WithoutGridOrVisibleColumnsItSaysSo)
{
    TScriptedDialogs dialogs;
    TDBGridPrint printer(dialogs);
    printer.Print();
    QStandardItemModel model(2, 1);
    QTableView grid;
    grid.setModel(&model);
    grid.setColumnHidden(0, true);
    printer.SetGrid(&grid);
    // The only column is hidden, so the export fails its column check; the folder path is never
    // written to.
    printer.ExportToSheet("/nonexistent/");
    const std::string text = "No grid assigned to Tabulor or none grid column available or visible!";
    // One identical message for each call: the print without a grid and the export without a
    // visible column.
    EXPECT_EQ(dialogs.Texts("MessageDlg"), (std::vector<std::string>{text, text}));
}

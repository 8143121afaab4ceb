// The list printer: layout codes, placeholders, columns, wrapping, copies, big lists and the
// text file, checked on the PDF files it prints.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/RegistrySettings.h"
#include "platform/TestHome.h"
#include "printing/PdfOutput.h"
#include "printing/Tabulo.h"
#include "session/ScriptedDialogs.h"

namespace {

// Each page's body lines, cut from the pdftotext layout: the lines that hold `marker`.
std::vector<std::string> LinesWith(const std::string& page, const std::string& marker)
{
    // Lines are split on '\n' only. A line that holds the marker several times is kept once.
    std::vector<std::string> result;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find(marker) != std::string::npos)
            result.push_back(line);
    return result;
}

// A list printer set up like the address list's, without windows.
struct TabuloFixture : ::testing::Test {
    TScriptedDialogs Dialogs;
    // The printer is given the scripted dialogs, so its messages and questions are recorded
    // instead of shown.
    TCustomTabulo Tabulo{Dialogs};
    TPdfPrinter Pdf;

    TabuloFixture()
    {
        Tabulo.Settings().ShowProgress = false;
        Tabulo.Settings().PrintTitle = "Club list";
        Tabulo.Settings().HeaderText = "Members of the club";
        Tabulo.Settings().FooterText = "Printed for the board";
        // The page number goes into the header on the left and the footer on the right, so every
        // page shows it twice.
        Tabulo.Settings().HLeft = hfPageNr;
        Tabulo.Settings().FRight = hfPageNr;
        // Three columns: left-aligned 50 wide, centred 40 wide and right-aligned 50 wide. AddLine
        // separates the cells with "|".
        Tabulo.Settings().ColumnFormat = "<50|^40|>50";
    }

    std::vector<std::string> PrintAll()
    {
        // Prints the whole list into the PDF and reads it back as the text of each page.
        EXPECT_TRUE(Tabulo.PrintPages(Pdf.Printer));
        return PdfPages(Pdf.Path);
    }
};

}  // namespace

struct LayoutCase {
    const char* Name;
    std::string Layout;
    // These are the expected cells in order. The date and time words are replaced before
    // comparing.
    std::vector<std::string> Cells;  // each "<", "^" or ">" followed by the text
};

// Gives gtest the case name instead of a byte dump of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.Name; }

class LayoutCodes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCodes, ExpandToAlignedColumns)
{
    TLayoutValues values;
    // A fixed clock makes the date and time codes predictable.
    values.Now = QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9));
    values.FileName = "/data/lists/Club.TXT";
    std::vector<std::string> cells;
    for (const TLayoutCell& cell : ExpandLayout(GetParam().Layout, values))
        cells.push_back(std::string(cell.Align == taLeft ? "<" : cell.Align == taCenter ? "^" : ">") +
                        cell.Text.toStdString());
    const auto now = values.Now;
    std::vector<std::string> expected;
    for (std::string cell : GetParam().Cells) {
        // Replaces every occurrence of a code with text formatted from the same time. The expected
        // values therefore follow the local date format instead of fixing one.
        const auto put = [&cell](const std::string& code, const QString& text) {
            for (auto at = cell.find(code); at != std::string::npos; at = cell.find(code))
                cell.replace(at, code.size(), text.toStdString());
        };
        put("SHORTDATE", ShortDateText(now));
        put("LONGDATE", LongDateText(now));
        put("SHORTTIME", ShortTimeText(now));
        put("LONGTIME", LongTimeText(now));
        expected.push_back(cell);
    }
    EXPECT_EQ(cells, expected);
}

// As these cases show, ComposeLayout's three numbers pick the left, centre and right parts. 0
// gives a blank, 1 the short date, 2 "Page {$PAGE}" and 3 the short time. 4 gives the text in the
// centre but a blank at the sides. An empty text still yields a single blank.
INSTANTIATE_TEST_SUITE_P(
    Tabulo, LayoutCodes,
    ::testing::Values(
        LayoutCase{"HeaderDefault", ComposeLayout(0, 4, 0, "Members"), {"< ", "^Members", "> "}},
        LayoutCase{"FooterDefault", ComposeLayout(1, 4, 2, "Board"), {"<SHORTDATE", "^Board", ">Page {$PAGE}"}},
        LayoutCase{"TextAtTheSideIsEmpty", ComposeLayout(4, 3, 4, "x"), {"< ", "^SHORTTIME", "> "}},
        LayoutCase{"EmptyTextGivesBlank", ComposeLayout(0, 4, 0, ""), {"< ", "^ ", "> "}},
        LayoutCase{"LongForms", "&l&D&r&T", {"<LONGDATE", ">LONGTIME"}},
        LayoutCase{"Ampersand", "&cTom && Jerry", {"^Tom & Jerry"}},
        LayoutCase{"FileNames", "&l&F&r&f", {"</data/lists/Club.TXT", ">Club.TXT"}},
        LayoutCase{"TitleAndPagePlaceholders", "&c&i - &p", {"^{$TITLE} - {$PAGE}"}},
        LayoutCase{"TextBeforeAnyCode", "plain&rright", {"<plain", ">right"}},
        LayoutCase{"UnknownCodeStays", "&c&x", {"^&x"}},
        LayoutCase{"TrailingAmpersand", "&cend&", {"^end&"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TabuloText, ColumnFormatReadsAlignmentAndWidth)
{
    // A cell with no alignment mark is left-aligned. Widths may have decimals, and an unreadable
    // width such as "x" gives 0.
    const std::vector<TTabColumn> columns = ParseColumnFormat("<25|^12.5|>7|30|>x");
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].Align, taLeft);
    EXPECT_EQ(columns[1].Align, taCenter);
    EXPECT_DOUBLE_EQ(columns[1].Width, 12.5);
    EXPECT_EQ(columns[2].Align, taRight);
    EXPECT_EQ(columns[3].Align, taLeft);
    EXPECT_DOUBLE_EQ(columns[3].Width, 30);
    EXPECT_DOUBLE_EQ(columns[4].Width, 0);
}

TEST(TabuloText, CutCellWrapsAtBlanksAndLineFeeds)
{
    // Width is measured as a character count, so the cut points can be traced by hand.
    const TTextWidth chars = [](const QString& text) { return double(text.size()); };
    QString rest;
    // "the quick brown" is 15 characters, over 12, so the cut falls at the last blank that fits.
    // That gives "the quick", and the blank is dropped from the rest.
    EXPECT_EQ(CutCell("the quick brown fox", 12, true, chars, rest), "the quick");
    EXPECT_EQ(rest, "brown fox");
    // A word with no blank is cut hard at the width, 5 characters here.
    EXPECT_EQ(CutCell("abcdefghijklmnop", 5, true, chars, rest), "abcde");
    EXPECT_EQ(rest, "fghijklmnop");
    // A line feed ends the cell even when there is room left.
    EXPECT_EQ(CutCell("one\ntwo", 20, true, chars, rest), "one");
    EXPECT_EQ(rest, "two");
    // Without wrapping, the cell is cut at exactly 12 characters and the rest is dropped, not
    // returned.
    EXPECT_EQ(CutCell("the quick brown fox", 12, false, chars, rest), "the quick br");
    EXPECT_TRUE(rest.isEmpty());
}

TEST_F(TabuloFixture, HeaderAndFooterOnEveryPageWithPlaceholdersReplaced)
{
    for (int i = 1; i <= 150; ++i)
        Tabulo.AddLine("Member " + std::to_string(i) + "|{$LINE}/{$PAGE}|{$TITLE}");
    const std::vector<std::string> pages = PrintAll();
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(PdfPageCount(Pdf.Path), static_cast<int>(pages.size()));
    EXPECT_EQ(static_cast<int>(pages.size()), Tabulo.PageCount());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string number = "Page " + std::to_string(i + 1);
        SCOPED_TRACE(number);
        EXPECT_NE(pages[i].find("Members of the club"), std::string::npos);
        EXPECT_NE(pages[i].find("Printed for the board"), std::string::npos);
        // Counting "Page n" only with a following blank or newline keeps "Page 1" from matching
        // inside "Page 12". Two hits are the header and the footer.
        EXPECT_EQ(Occurrences(pages[i], number + " ") + Occurrences(pages[i], number + "\n"), 2);
        EXPECT_NE(pages[i].find(ShortDateText(QDateTime::currentDateTime()).toStdString()), std::string::npos);
        // No placeholder may survive into the output, in the cells or in the header and footer.
        EXPECT_EQ(pages[i].find("{$"), std::string::npos);
    }
    EXPECT_NE(pages[0].find("1/1"), std::string::npos);
    EXPECT_NE(pages[0].find("Club list"), std::string::npos);
    EXPECT_NE(pages.back().find("150/" + std::to_string(pages.size())), std::string::npos);
}

TEST_F(TabuloFixture, ColumnsAreAlignedLeftCentredAndRight)
{
    Tabulo.AddLine("Ann|x|1.00");
    Tabulo.AddLine("Bartholomew|xxxxxxx|1234567.00");
    Tabulo.AddLine("Cy|xxx|99.5");
    // Only the middle cells contain "x", so exactly the three list rows are picked.
    const std::vector<std::string> rows = LinesWith(PrintAll().at(0), "x");
    ASSERT_EQ(rows.size(), 3u);
    const auto firstLetter = [](const std::string& row) { return row.find_first_not_of(' '); };
    const auto lastLetter = [](const std::string& row) { return row.find_last_not_of(' '); };
    // Left starts match and right ends match even though the texts differ in length, for example
    // 1.00 against 1234567.00. The middle cells must share a centre within one character.
    EXPECT_EQ(firstLetter(rows[0]), firstLetter(rows[1]));
    EXPECT_EQ(firstLetter(rows[0]), firstLetter(rows[2]));
    EXPECT_EQ(lastLetter(rows[0]), lastLetter(rows[1]));
    EXPECT_EQ(lastLetter(rows[0]), lastLetter(rows[2]));
    const auto middle = [](const std::string& row) {
        const auto from = row.find('x');
        return (from + row.rfind('x')) / 2.0;
    };
    EXPECT_NEAR(middle(rows[0]), middle(rows[1]), 1.0);
    EXPECT_NEAR(middle(rows[0]), middle(rows[2]), 1.0);
}

TEST_F(TabuloFixture, ColumnsWiderThanThePageAreNarrowedToIt)
{
    // With fitting off, three columns of 150 are wider than the page. All three cells still
    // appear, so the columns were narrowed to fit.
    Tabulo.Settings().FitPrintToPage = false;
    Tabulo.Settings().ColumnFormat = "<150|<150|>150";
    Tabulo.AddLine("first|second|third");
    const std::string page = PrintAll().at(0);
    for (const char* cell : {"first", "second", "third"})
        EXPECT_NE(page.find(cell), std::string::npos) << cell;
}

TEST_F(TabuloFixture, WordWrapCarriesTheRestIntoExtraLines)
{
    const std::string text = "alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike "
                             "november oscar papa quebec romeo sierra tango uniform victor whiskey";
    Tabulo.Settings().WordWrap = true;
    Tabulo.AddLine("opening|" + text + "|last");
    Tabulo.AddLine("second||");
    const std::string page = PrintAll().at(0);
    std::istringstream words(text);
    for (std::string word; words >> word;)
        EXPECT_NE(page.find(word), std::string::npos) << word;
    // The long middle cell needs more than one line, so several printed lines contain the letter
    // "a".
    EXPECT_GE(LinesWith(page, "a").size(), 4u);
    EXPECT_LT(page.find("opening"), page.find("whiskey"));
    // The wrapped continuation lines are printed before the next list line.
    EXPECT_LT(page.find("whiskey"), page.find("second"));

    Tabulo.Settings().WordWrap = false;
    TPdfPrinter cut;
    // Clear empties the list so the same line can be printed again into a second PDF. Without
    // wrapping, the cell is cut and its last word is gone.
    Tabulo.Clear();
    Tabulo.AddLine("opening|" + text + "|last");
    ASSERT_TRUE(Tabulo.PrintPages(cut.Printer));
    const std::string unwrapped = PdfPages(cut.Path).at(0);
    EXPECT_NE(unwrapped.find("alpha"), std::string::npos);
    EXPECT_EQ(unwrapped.find("whiskey"), std::string::npos);
}

TEST_F(TabuloFixture, CellsOfMegabytesAreLaidOutByTheLine)
{
    Tabulo.Settings().WordWrap = true;
    Tabulo.AddLine("endless|" + std::string(60000, 'x') + "|end");
    QElapsedTimer clock;
    clock.start();
    // Prepare lays out the pages without printing. 60000 characters wrapped into a 40-wide column
    // fill more than ten pages.
    Tabulo.Prepare();
    EXPECT_GT(Tabulo.PageCount(), 10);
    TCustomTabulo unwrapped(Dialogs);
    // This fresh printer keeps its default settings. Its 2 MB cell and the part after the line
    // feed still fit one page, so the cell is not wrapped.
    unwrapped.AddLine("endless|" + std::string(2000000, 'y') + "\n" + std::string(100, 'z') + "|end");
    unwrapped.Prepare();
    EXPECT_EQ(unwrapped.PageCount(), 1);
    // The timer covers both layouts together and must stay under one minute.
    EXPECT_LT(clock.elapsed(), 60000);
}

struct CopiesCase {
    const char* Name;
    bool Collate;
    std::vector<int> Order;
};

void PrintTo(const CopiesCase& c, std::ostream* out) { *out << c.Name; }

class TabuloCopies : public TabuloFixture, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(TabuloCopies, ThePrinterComponentPrintsEveryCopy)
{
    for (int i = 0; i < 150; ++i)
        Tabulo.AddLine("line " + std::to_string(i));
    // Settings().Copies alone decides the count. The PDF holds two copies, and the printer's own
    // count of 5 is found unchanged afterwards.
    Tabulo.Settings().Copies = 2;
    Tabulo.Settings().Collate = GetParam().Collate;
    Pdf.Printer.setCopyCount(5);
    Tabulo.Prepare();
    // With these settings, 150 lines fill exactly three pages.
    ASSERT_EQ(Tabulo.PageCount(), 3);
    const std::vector<std::string> pages = PrintAll();
    std::vector<int> order;
    // Page numbers are collected in output order: collated gives 1,2,3,1,2,3 and uncollated gives
    // 1,1,2,2,3,3.
    for (const std::string& page : pages)
        for (int number = 1; number <= 3; ++number)
            if (page.find("Page " + std::to_string(number)) != std::string::npos)
                order.push_back(number);
    EXPECT_EQ(order, GetParam().Order);
    EXPECT_EQ(Pdf.Printer.copyCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(Tabulo, TabuloCopies,
                         ::testing::Values(CopiesCase{"Collated", true, {1, 2, 3, 1, 2, 3}},
                                           CopiesCase{"Uncollated", false, {1, 1, 2, 2, 3, 3}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TabuloFixture, TwoThousandLinesKeepEveryLineInOrder)
{
    for (int i = 1; i <= 2000; ++i)
        Tabulo.AddLine("Name " + std::to_string(i) + "|Street " + std::to_string(i) + "|" + std::to_string(10000 + i));
    const std::vector<std::string> pages = PrintAll();
    EXPECT_EQ(PdfPageCount(Pdf.Path), Tabulo.PageCount());
    EXPECT_GT(pages.size(), 30u);
    std::string all;
    for (const std::string& page : pages)
        all += page;
    std::size_t at = 0;
    // Every 111th line must be found after the previous one, so order holds across more than 30
    // pages. The trailing blank keeps "Name 1" from matching "Name 10".
    for (int i = 1; i <= 2000; i += 111) {
        const std::size_t found = all.find("Name " + std::to_string(i) + " ", at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found;
    }
    // The last line's third cell is 10000 + 2000 = 12000, and it must sit on the last page.
    EXPECT_NE(pages.back().find("12000"), std::string::npos);
}

TEST_F(TabuloFixture, PageRangePrintsOnlyThosePages)
{
    for (int i = 0; i < 200; ++i)
        Tabulo.AddLine("row " + std::to_string(i));
    // The range is inclusive, so pages 2 and 3 make two PDF pages.
    ASSERT_TRUE(Tabulo.PrintPages(Pdf.Printer, 2, 3));
    const std::vector<std::string> pages = PdfPages(Pdf.Path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Page 2"), std::string::npos);
    EXPECT_NE(pages[1].find("Page 3"), std::string::npos);
}

TEST_F(TabuloFixture, NothingToPrintIsSaid)
{
    // An empty list is not printed. The message text is checked as it stands.
    Tabulo.Print();
    EXPECT_EQ(Dialogs.Texts("MessageDlg"), std::vector<std::string>{"No kontent for printing"});
}

TEST_F(TabuloFixture, PrintToFileWritesTheCellsSeparatedByTabs)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath("List.TXT").toStdString();
    Tabulo.AddLine("Ann|Main Street 1|{$LINE}");
    Tabulo.AddLine("Bob|Side Road|{$LINE}");
    // A dialog answer with the second field set to true turns the print into a text file. Its name
    // is then asked through the scripted dialogs and answered with the path.
    Tabulo.ExecPrintDialog = [](QPrinter&, int, QWidget*) { return TPrintChoice{true, true, 0, 0}; };
    Dialogs.Answer(path);
    Tabulo.Print();
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Cells are joined by tabs and lines end in CRLF. {$LINE} is filled in here too.
    EXPECT_EQ(text, "Ann\tMain Street 1\t1\r\nBob\tSide Road\t2\r\n");
    // Exactly two dialogs appear: the name query and the confirmation shown after saving.
    ASSERT_EQ(Dialogs.Calls().size(), 2u);
    EXPECT_EQ(Dialogs.Calls()[0].Caption, "Define filename");
    EXPECT_EQ(Dialogs.Calls()[0].Text, "Name:");
    EXPECT_EQ(Dialogs.Texts("ShowMessage"), std::vector<std::string>{"Content saved in file " + path});
}

TEST_F(TabuloFixture, SettingsThatMustNotChangeWhilePrintingSayWhich)
{
    for (int i = 0; i < 100; ++i)
        Tabulo.AddLine("row");
    // Laid out first: laying out pumps events too, before the print has begun.
    Tabulo.Prepare();
    std::vector<std::string> texts;
    // PumpEvents is called during printing. Only on its first call, while texts is still empty,
    // does the hook try each change once and record the error text or "no error".
    Tabulo.PumpEvents = [this, &texts] {
        const std::function<void()> changes[] = {
            [this] { Tabulo.SetMarginTop(10); },     [this] { Tabulo.SetMarginBottom(10); },
            [this] { Tabulo.SetMarginLeft(10); },    [this] { Tabulo.SetMarginRight(10); },
            [this] { Tabulo.SetPrintToFile(true); }, [this] { Tabulo.SetWSFileName("x"); },
            [this] { Tabulo.Clear(); }};
        if (!texts.empty())
            return;
        for (const auto& change : changes) {
            try {
                change();
                texts.push_back("no error");
            } catch (const ETabuloError& error) {
                texts.push_back(error.Message());
            }
        }
    };
    // The rejected changes do not stop the print, which still succeeds.
    ASSERT_TRUE(Tabulo.PrintPages(Pdf.Printer));
    EXPECT_EQ(texts, (std::vector<std::string>{"Unable to change top margin while printing",
                                               "Unable to change bottom margin while printing",
                                               "Unable to change left margin while printing",
                                               "Unable to change right margin while printing",
                                               "Can't change PrintToFile while printing",
                                               "Can't change FileName while printing",
                                               "Can't clear contents while printing"}));
    try {
        // A page number past the end throws, and the message gives the valid range.
        Tabulo.Page(Tabulo.PageCount() + 1);
        ADD_FAILURE();
    } catch (const ETabuloError& error) {
        EXPECT_EQ(error.Message(), "PageNumber must be between 1 and " + std::to_string(Tabulo.PageCount()));
    }
}

TEST_F(TabuloFixture, StopEndsTheDocumentWithThePagesSent)
{
    for (int i = 0; i < 200; ++i)
        Tabulo.AddLine("row " + std::to_string(i));
    int pumped = 0;
    Tabulo.Prepare();
    // The second pump cancels. PrintPages then returns false, and the PDF keeps the two pages
    // already sent instead of being discarded.
    Tabulo.PumpEvents = [this, &pumped] {
        if (++pumped == 2)
            Tabulo.Cancel();
    };
    EXPECT_FALSE(Tabulo.PrintPages(Pdf.Printer));
    EXPECT_EQ(PdfPageCount(Pdf.Path), 2);
}

TEST(TabuloRegistry, DefaultsWhenNothingIsStoredAndBackAfterWriting)
{
    TestHome home("tabulo");
    TTabuloSettings read;
    // PrintTitle is cleared first, so the check shows that reading fills in the default when
    // nothing is stored.
    read.PrintTitle.clear();
    ReadTabuloSettings(read, AdrPrintRegistryKey, true);
    EXPECT_EQ(read.PrintTitle, "List printout");
    EXPECT_EQ(read.HeaderText, "Define -Header- text under \"Settings\"");
    EXPECT_EQ(read.FooterText, "Define Footer text under \"Settings\"");
    EXPECT_EQ(read.HeaderFont.pointSize(), 10);
    EXPECT_TRUE(read.HeaderFont.bold());
    EXPECT_EQ(read.FooterFont.pointSize(), 8);
    EXPECT_EQ(read.PageBorders, pbTop | pbBottom);
    EXPECT_EQ(read.WSFileName, "Tabulo.TXT");
    EXPECT_EQ(read.ZoomPercent, 35);

    TTabuloSettings written = read;
    written.MarginLeft = 12.5;
    written.Inches = true;
    written.Portrait = false;
    written.PageBorders = 15;
    written.BodyFont.setItalic(true);
    written.FCenter = 3;
    written.PrintToFile = true;
    WriteTabuloSettings(written, AdrPrintRegistryKey, true);
    // Settings are stored as text under the "Setup" section, and a fractional margin is kept as
    // "12.5".
    EXPECT_EQ(ReadRegistryText(AdrPrintRegistryKey, "Setup", "MarginLeft", ""), "12.5");
    EXPECT_EQ(ReadRegistryText(AdrPrintRegistryKey, "Setup", "BFStyle", ""), "2");
    TTabuloSettings again;
    ReadTabuloSettings(again, AdrPrintRegistryKey, true);
    EXPECT_DOUBLE_EQ(again.MarginLeft, 12.5);
    EXPECT_TRUE(again.Inches);
    EXPECT_FALSE(again.Portrait);
    EXPECT_EQ(again.PageBorders, 15u);
    EXPECT_TRUE(again.BodyFont.italic());
    EXPECT_EQ(again.FCenter, 3);
    EXPECT_TRUE(again.PrintToFile);
}

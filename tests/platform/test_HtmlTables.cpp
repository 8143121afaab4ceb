// Tables that would make Qt build millions of cells are turned into lines before Qt reads the
// HTML, their text kept; ordinary tables stay exactly as they are. What counts is what Qt
// builds from the result: the rows times columns of every table in its document.
#include "platform/HtmlTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "platform/SafeHtmlDocument.h"

namespace {

QString Repeated(const QString& piece, int count)
{
    QString text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

struct TBuilt {
    // Rows times columns of every table, doubled for each table it is nested in: the work of
    // laying them out.
    qint64 Cells = 0;
    int Tables = 0;
    QString Text;
};

TBuilt WhatQtBuilds(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    TBuilt built;
    built.Text = document.toPlainText();
    std::function<void(QTextFrame*, int)> visit = [&](QTextFrame* frame, int nesting) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            built.Cells += (static_cast<qint64>(table->rows()) * table->columns()) << std::min(nesting, 40);
            ++built.Tables;
            ++nesting;
        }
        for (QTextFrame* child : frame->childFrames())
            visit(child, nesting);
    };
    visit(document.rootFrame(), 0);
    return built;
}

// A table of `rows` rows whose first row spans `columns` columns; Qt fills every other row
// with empty cells up to that width.
QString PaddedTable(int rows, int columns, const QString& text)
{
    return "<table><tr><td colspan=" + QString::number(columns) + ">" + text + "</td></tr>" +
           Repeated("<tr><td>.</td></tr>", rows - 1) + "</table>";
}

struct THostileCase {
    const char* Name;
    QString Html;
};

class HtmlTablesHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(HtmlTablesHostile, BecomeLinesThatKeepTheirText)
{
    const TBuilt built = WhatQtBuilds(WithBoundedTables(GetParam().Html));
    EXPECT_LE(built.Cells, kMaxTableCells);
    EXPECT_TRUE(built.Text.contains("wide")) << built.Text.left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tables, HtmlTablesHostile,
    testing::Values(
        // 54 KB that made Qt build six million cells.
        THostileCase{"EmptyRowsAboveAWideCell",
                     "<table>" + Repeated("<tr></tr>", 6000) + "<tr><td colspan=1000>wide</td></tr></table>"},
        THostileCase{"AThousandCellsInOneRow",
                     "<table><tr>" + Repeated("<td>wide</td>", 1000) + Repeated("<tr><td>r</td>", 100) + "</table>"},
        // The span behind a quoted ">", a reference and capitals, the tags behind blanks.
        THostileCase{"SpanInDisguise", "< TABLE><tr><td title=\">\" COLSPAN=\"&#49;000\">wide</td></tr>" +
                                           Repeated("<  tr><td>r</td></tr>", 100) + "</table >"},
        // The first row's cells reach down into every row, which has as many of its own.
        THostileCase{"CellsSpanningDown", "<table><tr>" + Repeated("<td rowspan=160>wide</td>", 160) + "</tr>" +
                                              Repeated("<tr>" + Repeated("<td>b</td>", 160) + "</tr>", 159) +
                                              "</table>"},
        // Closing the block around the inner table closes that table too: what follows belongs
        // to the outer one, whose many rows and one wide cell are counted apart.
        THostileCase{"WideCellAfterAnInnerTableEnds",
                     "<table>" + Repeated("<tr><td>r</td></tr>", 3000) +
                         "<tr><td><div><table><tr><td>in</td></div><td colspan=1000>wide</td></tr></table>"},
        THostileCase{"RowsAfterAnInnerTableEnds", "<table><tr><td colspan=1000>wide</td></tr><tr><td><div><table><tr><td>in</td></div>" +
                                                      Repeated("<tr><td>r</td></tr>", 3000) + "</table></table>"},
        THostileCase{"NoClosingTags", "<table><tr><td colspan=1000>wide" + Repeated("<tr><td>r", 100)},
        // Qt makes a table of rows and cells that stand outside any.
        THostileCase{"RowsOutsideATable", "<td colspan=1000>wide" + Repeated("<tr><td>r", 100)},
        // Qt reads no attributes without a blank behind the name: the quote starts nothing.
        THostileCase{"QuoteRightBehindATagName", "<table><tr><\"\"\"><td colspan=1000>wide</td>" +
                                                     Repeated("<tr><td>r</td>", 100) + "</table>"},
        // Each level of nesting doubles the work: 25 levels of one cell take minutes.
        THostileCase{"TablesInTables", Repeated("<table><tr><td>", 25) + "wide"},
        // A cell outside a row gets a table of its own inside the cell before it.
        THostileCase{"CellsOutsideRows", "<td>wide" + Repeated("</tr><td>b", 25)},
        THostileCase{"ThousandsOfCellsOutsideRows", "<td>wide" + Repeated("</tr><td>b", 3000)},
        // Qt makes one more of a cell after an empty tag.
        THostileCase{"EmptyTagsBeforeACell", "<table><tr>" + Repeated("<></x>", 60) + "<td colspan=1000>wide</td>" +
                                                 Repeated("<tr><td>r</td>", 5) + "</table>"}),
    [](const testing::TestParamInfo<THostileCase>& info) { return info.param.Name; });

TEST(HtmlTables, OrdinaryTablesStayAsTheyAre)
{
    // A newsletter's layout: a centred wrapper, a column of sections, each a small table of
    // tables, with sections, paragraphs and end tags as editors write them.
    const QString section = "<tr><td><table><tbody>" +
                            Repeated("<tr><td><table><tr><td><p>text<p><b>more</b></td></tr><tr><td>"
                                     "<a href=x><img src=y></a></td></tr></table></td><td>side</td></tr>",
                                     3) +
                            "</tbody></table></td></tr>";
    const QString html =
        "<table width=600 align=center><tr><td><table>" + Repeated(section, 40) + "</table></td></tr></table>"
        "<table border=1><tr><th>Name</th><th colspan=2>Amount</th></tr>"
        "<tr><td rowspan=2>a</td><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>"
        "<!-- <table><tr><td colspan=100000> --><p>&lt;table&gt; as text</p>" +
        PaddedTable(200, 200, "report");
    EXPECT_EQ(WithBoundedTables(html), html);
}

// The bound is for the whole document: the first tables within it keep their grid.
TEST(HtmlTables, TablesBeyondTheDocumentsBoundBecomeLines)
{
    const TBuilt built = WhatQtBuilds(WithBoundedTables(Repeated(PaddedTable(80, 80, "wide"), 10)));
    EXPECT_EQ(built.Tables, 7);
    EXPECT_LE(built.Cells, kMaxTableCells);
    EXPECT_EQ(built.Text.count("wide"), 10);
}

TEST(HtmlTables, TheSafeDocumentsHtmlIsBounded)
{
    const TBuilt built = WhatQtBuilds(TSafeHtmlDocument::Layable(
        "<table>" + Repeated("<tr></tr>", 6000) + "<tr><td colspan=1000>wide</td></tr></table>"));
    EXPECT_EQ(built.Tables, 0);
    EXPECT_TRUE(built.Text.contains("wide"));
}

}  // namespace

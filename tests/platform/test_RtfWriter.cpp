// The RTF writer and the converter operations: rich text read from HTML, written as RTF
// and read back keeps its text, character and paragraph formats, lists and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "mime/msExceptions.h"
#include "platform/RtfConverter.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

namespace fs = std::filesystem;

namespace {
// One document with each character format, three alignments, margins, a nested bullet list, a
// numbered list and a last paragraph that mixes characters inside and outside windows-1252, one
// character beyond 16 bits, RTF specials, a tab and a <br>. The literals are split before "e"
// because a \x escape would otherwise take the following hex digit.
const char* const RichHtml =
    "<p>plain <b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> <span style='font-size:18pt'>big</span> "
    "<span style='color:#ff0000'>red</span> <span style='background-color:#00ff00'>marked</span> "
    "<sup>up</sup> <sub>down</sub> <span style='font-family:Courier New'>mono</span> "
    "<a href='https://example.org/x?q=%22a%22#top'>link</a> <b><i><u>all three</u></i></b></p>"
    "<p align=center>centred</p><p align=right>righted</p><p align=justify>justified</p>"
    "<p style='margin-left:40px; margin-right:20px; text-indent:-10px'>indented</p>"
    "<ul><li>item one</li><li>item two<ul><li>nested</li></ul></li></ul><ol><li>first</li><li>second</li></ol>"
    "<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xD0\x9F\xD1\x80\xD0\xB8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 "
    "{braces} back\\slash tab\there<br>next line</p>";

QTextCharFormat FormatAt(QTextDocument& document, const QString& needle)
{
    QTextCursor found = document.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor cursor(&document);
    // charFormat reports the character before the cursor, hence the + 1 to read the needle's first
    // character.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// The block that holds the first match of the needle.
QTextBlock BlockOf(QTextDocument& document, const QString& needle)
{
    return document.find(needle).block();
}

// Runs HTML into a document, then WriteRtf, then ReadRtf into a second document; the members are
// declared before the constructor uses them, and each test builds its own instance.
struct RoundTrip {
    QTextDocument original;
    QTextDocument back;
    std::string rtf;
    explicit RoundTrip(const char* html)
    {
        original.setHtml(QString::fromUtf8(html));
        rtf = WriteRtf(original);
        ReadRtf(rtf, back);
    }
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument stop it being parsed as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(RtfWriter, TextSurvivesTheRoundTrip)
{
    RoundTrip trip(RichHtml);
    // The whole plain text, across paragraphs, lists and the mixed-script paragraph, must match
    // exactly.
    EXPECT_EQ(trip.back.toPlainText().toStdString(), trip.original.toPlainText().toStdString());
}

TEST(RtfWriter, CharacterFormatsSurviveTheRoundTrip)
{
    RoundTrip trip(RichHtml);
    for (const char* needle : {"plain", "bold", "italic", "under", "struck", "big", "red", "marked", "up", "down",
                               "mono", "link", "all three"}) {
        SCOPED_TRACE(needle);
        QTextCharFormat before = FormatAt(trip.original, needle);
        QTextCharFormat after = FormatAt(trip.back, needle);
        // Weight is compared only as bold or not, so a reader that maps any bold to 700 still
        // passes.
        EXPECT_EQ(after.fontWeight() >= QFont::DemiBold, before.fontWeight() >= QFont::DemiBold);
        EXPECT_EQ(after.fontItalic(), before.fontItalic());
        EXPECT_EQ(after.fontUnderline(), before.fontUnderline());
        EXPECT_EQ(after.fontStrikeOut(), before.fontStrikeOut());
        EXPECT_EQ(after.verticalAlignment(), before.verticalAlignment());
        // A size of 0 or no family means the original did not set one, so there is nothing to
        // compare.
        if (before.fontPointSize() > 0) {
            EXPECT_EQ(after.fontPointSize(), before.fontPointSize());
        }
        if (!before.fontFamilies().toStringList().isEmpty()) {
            EXPECT_EQ(after.fontFamilies().toStringList(), before.fontFamilies().toStringList());
        }
        EXPECT_EQ(after.foreground().style() != Qt::NoBrush, before.foreground().style() != Qt::NoBrush);
        if (before.foreground().style() != Qt::NoBrush) {
            EXPECT_EQ(after.foreground().color(), before.foreground().color());
        }
        EXPECT_EQ(after.background().style() != Qt::NoBrush, before.background().style() != Qt::NoBrush);
        if (before.background().style() != Qt::NoBrush) {
            EXPECT_EQ(after.background().color(), before.background().color());
        }
        EXPECT_EQ(after.isAnchor(), before.isAnchor());
        EXPECT_EQ(after.anchorHref().toStdString(), before.anchorHref().toStdString());
    }
    // The query's %22 and the #top fragment must come back unchanged rather than decoded or cut.
    EXPECT_EQ(FormatAt(trip.back, "link").anchorHref().toStdString(), "https://example.org/x?q=%22a%22#top");
}

TEST(RtfWriter, ParagraphFormatsSurviveTheRoundTrip)
{
    RoundTrip trip(RichHtml);
    for (const char* needle : {"plain", "centred", "righted", "justified", "indented", "item one", "nested", "first"}) {
        SCOPED_TRACE(needle);
        QTextBlockFormat before = BlockOf(trip.original, needle).blockFormat();
        QTextBlockFormat after = BlockOf(trip.back, needle).blockFormat();
        // Left and "absolute" are what any paragraph of a left-to-right text is.
        const Qt::Alignment mask = Qt::AlignHorizontal_Mask & ~(Qt::AlignLeft | Qt::AlignAbsolute);
        EXPECT_EQ(after.alignment() & mask, before.alignment() & mask);
        // Margins are compared exactly, so any rounding in the twips conversion must cancel out
        // between writing and reading.
        EXPECT_EQ(after.leftMargin(), before.leftMargin());
        EXPECT_EQ(after.rightMargin(), before.rightMargin());
        EXPECT_EQ(after.textIndent(), before.textIndent());
        EXPECT_EQ(after.topMargin(), before.topMargin());
        EXPECT_EQ(after.bottomMargin(), before.bottomMargin());
    }
}

TEST(RtfWriter, ListsSurviveTheRoundTrip)
{
    RoundTrip trip(RichHtml);
    struct Case {
        const char* needle;
        QTextListFormat::Style style;
        int indent;
    } cases[] = {
        {"item one", QTextListFormat::ListDisc, 1},
        {"item two", QTextListFormat::ListDisc, 1},
        {"nested", QTextListFormat::ListDisc, 2},
        {"first", QTextListFormat::ListDecimal, 1},
        {"second", QTextListFormat::ListDecimal, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        QTextList* before = BlockOf(trip.original, c.needle).textList();
        QTextList* after = BlockOf(trip.back, c.needle).textList();
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(before->format().style(), c.style);
        EXPECT_EQ(after->format().style(), c.style);
        // Nesting is checked through the list indent: the nested item must be at level 2.
        EXPECT_EQ(after->format().indent(), c.indent);
        EXPECT_EQ(after->count(), before->count());
    }
    // The paragraph after the lists must not be pulled into the last list.
    EXPECT_EQ(BlockOf(trip.back, "Gr").textList(), nullptr);
}

TEST(RtfWriter, WritesPlainWindows1252Rtf)
{
    RoundTrip trip(RichHtml);
    const std::string& rtf = trip.rtf;
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the header.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    for (const char* part : {"Gr\\'fc\\'dfe", "\\'80", "\\u1055?", "\\u20013?", "\\u-10179?\\u-8704?", "\\{braces\\}",
                             "back\\\\slash", "\\line", "HYPERLINK \"https://example.org/x?q=%22a%22#top\""}) {
        SCOPED_TRACE(part);
        EXPECT_NE(rtf.find(part), std::string::npos);
    }
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rtf[i]);
        ASSERT_LT(c, 0x80) << "at " << i;
        // The byte after a backslash is skipped, so "\{", "\}" and "\\" leave the depth unchanged;
        // any other brace counts, and the depth must never drop below 0 and must end at 0.
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++depth;
        else if (c == '}') {
            ASSERT_GE(--depth, 0) << "at " << i;
        }
    }
    EXPECT_EQ(depth, 0);
}

TEST(RtfWriter, TablesAreWrittenAsRowsAndReadAsText)
{
    RoundTrip trip("<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td><p>b2</p><p>more</p></td></tr></table>"
                   "<p>after</p>");
    EXPECT_NE(trip.rtf.find("\\trowd"), std::string::npos);
    EXPECT_NE(trip.rtf.find("\\row"), std::string::npos);
    // The second cell's two paragraphs come back as "b2\nmore"; cells are joined by tabs and rows
    // by newlines.
    EXPECT_EQ(trip.back.toPlainText().toStdString(), "a1\tb1\na2\tb2\nmore\nafter");
}

TEST(RtfWriter, PlainTextSurvivesTheRoundTrip)
{
    // The empty document and leading or trailing empty lines are included. "\n\nempty lines\n\n"
    // has five blocks, so the block count is checked as well as the text.
    for (const char* text : {"", "one line", "tab\there", "\n\nempty lines\n\n", "a\\b{c}d", "\xC2\xA0nbsp"}) {
        SCOPED_TRACE(text);
        QTextDocument original;
        original.setPlainText(QString::fromUtf8(text));
        QTextDocument back;
        ReadRtf(WriteRtf(original), back);
        EXPECT_EQ(back.toPlainText(), original.toPlainText());
        EXPECT_EQ(back.blockCount(), original.blockCount());
    }
}

TEST(RtfConverter, HtmlThroughRtfKeepsStylesAndLinks)
{
    // The fragments are matched as exact text, so the spacing of the generated HTML matters, as in
    // "font-weight:700" beside "text-decoration: underline".
    std::string html = RtfToHtml(HtmlToRtf(RichHtml));
    for (const char* part : {"font-weight:700", "font-style:italic", "text-decoration: underline",
                             "text-decoration: line-through", "font-size:18pt", "color:#ff0000",
                             "background-color:#00ff00", "vertical-align:super", "vertical-align:sub",
                             "font-family:'Courier New'", "href=\"https://example.org/x?q=%22a%22#top\"",
                             "align=\"center\"", "align=\"right\"", "align=\"justify\"", "margin-left:40px",
                             "<ul", "<ol", "Gr\xC3\xBC\xC3\x9F" "e", "\xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(html.find(part), std::string::npos);
    }
}

TEST(RtfConverter, ImportAndExportFiles)
{
    EXPECT_TRUE(ConverterAvailable());
    // The folder name includes the process id, and anything left from an earlier run is removed
    // first.
    fs::path folder = fs::temp_directory_path() / ("brisko-rtf-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    std::string rtf = "unchanged";
    // A missing file returns false and leaves the output string untouched, while a folder given as
    // the file throws EFOpenError.
    EXPECT_FALSE(ImportWithConverter((folder / "missing.htm").string(), rtf));
    EXPECT_EQ(rtf, "unchanged");
    EXPECT_THROW(ImportWithConverter(folder.string(), rtf), EFOpenError);

    // The bytes \xFC\xDF are windows-1252 and not valid UTF-8; the import must still turn them
    // into \'fc\'df.
    std::ofstream(folder / "TempHTML.$$$", std::ios::binary) << "<html><body><p><b>Gr\xFC\xDF" "e</b></p></body></html>";
    ASSERT_TRUE(ImportWithConverter((folder / "TempHTML.$$$").string(), rtf));
    EXPECT_NE(rtf.find("\\b"), std::string::npos);
    EXPECT_NE(rtf.find("Gr\\'fc\\'dfe"), std::string::npos) << "windows-1252 bytes that are no UTF-8";

    ASSERT_TRUE(ExportWithConverter((folder / "out.htm").string(), rtf));
    std::string html = ReadFile(folder / "out.htm");
    EXPECT_NE(html.find("font-weight:700"), std::string::npos);
    EXPECT_NE(html.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos);
    // A path below /dev/null cannot be created, so the export must throw EFCreateError.
    EXPECT_THROW(ExportWithConverter("/dev/null/out.htm", rtf), EFCreateError);
    fs::remove_all(folder);
}

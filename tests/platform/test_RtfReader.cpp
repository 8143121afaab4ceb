// The RTF reader: text, destinations, Unicode and code pages, links, lists, tables,
// character and paragraph formats, and input that is broken on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "platform/RtfReader.h"

namespace {
// One table row: `name` labels a failure through SCOPED_TRACE, `rtf` is the input and `text` is
// the expected plain text, compared as bytes after conversion to UTF-8.
struct TextCase {
    const char* name;
    // A std::string rather than a C string, so a case can carry NUL bytes; the NUL cases build it
    // with an explicit length.
    std::string rtf;
    const char* text;  // UTF-8
};

// Wraps `body` in a small header that selects windows-1252 and defines font f0, then closes the
// outer group, so Doc("a") reads as "a". Cases that test the header itself write their whole input
// by hand.
std::string Doc(const std::string& body) { return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}"; }

QString Text(const std::string& rtf) { return RtfToPlainText(rtf); }

// Walks the half-open range [begin, end) of a case array; EXPECT_EQ lets every case run even after
// one fails.
void ExpectText(const TextCase* begin, const TextCase* end)
{
    for (const TextCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(Text(c->rtf).toStdString(), c->text);
    }
}

// The format of the first character of `needle` in the document.
QTextCharFormat FormatAt(QTextDocument& document, const QString& needle)
{
    QTextCursor found = document.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor cursor(&document);
    // A cursor's charFormat is the format of the character before its position, so start + 1 gives
    // the needle's first character; a match at 4 reads position 5, which is character 4.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}
}  // namespace

// A final \par adds no empty last line, while \par\par in the middle keeps one; raw CR and LF are
// dropped, but a backslash followed by a line feed ends a paragraph.
TEST(RtfReader, TextAndParagraphs)
{
    // The NUL case builds "a\0b" with length 3 and appends a NUL after the closing brace, so bytes
    // inside and after the document are both covered.
    const TextCase cases[] = {
        {"paragraphs", Doc("one\\par two\\par"), "one\ntwo"},
        {"final paragraph without mark", Doc("one\\par two"), "one\ntwo"},
        {"empty paragraphs are kept", Doc("a\\par\\par b\\par"), "a\n\nb"},
        {"line break and tab", Doc("a\\line b\\tab c"), "a\nb\tc"},
        {"escaped specials", Doc("\\\\ \\{x\\}"), "\\ {x}"},
        {"line ends are no text", Doc("a\r\nb\nc\r"), "abc"},
        {"backslash before a line end is a paragraph", Doc("a\\\nb"), "a\nb"},
        {"named characters", Doc("\\lquote x\\rquote \\ldblquote y\\rdblquote \\endash\\emdash\\bullet"),
         "\u2018x\u2019\u201Cy\u201D\u2013\u2014\u2022"},
        {"non-breaking space and hyphens", Doc("a\\~b\\-c\\_d"), "a bc\u2011d"},
        {"space after a control word is its delimiter", Doc("\\b bold\\b0  x"), "bold x"},
        {"NUL bytes are ignored", Doc(std::string("a\0b", 3)) + std::string("\0", 1), "ab"},
        {"plain text without a header", "just text", "just text"},
        {"text after the final brace", Doc("a") + "b", "ab"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

// Each case puts a destination group before "x" and expects only the text outside it.
TEST(RtfReader, DestinationsNeverLeakIntoTheText)
{
    // In the \bin6 case the six bytes after the delimiter, "}{x\{", are taken as data, so the next
    // "}" closes the picture group and only "y" is left; "\bin3 xyz" likewise drops exactly three
    // bytes. The \chftn inside the footnote goes with the footnote, while the one outside yields
    // "1".
    const TextCase cases[] = {
        {"font and colour tables", "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}{\\colortbl;\\red255\\green0\\blue0;}x}", "x"},
        {"font table without inner groups", "{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;}x}", "x"},
        {"stylesheet and info", Doc("{\\stylesheet{\\s1 heading 1;}}{\\info{\\title T}{\\author A}}x"), "x"},
        {"picture data", Doc("{\\pict\\pngblip 89504e470d0a}x"), "x"},
        {"object with result", Doc("{\\object\\objemb{\\*\\objdata 0102}{\\result r}}x"), "x"},
        {"header and footer", Doc("{\\header h}{\\footerl f}x"), "x"},
        {"footnote keeps its number", Doc("a\\chftn{\\footnote\\chftn note}b"), "a1b"},
        {"unknown starred destination", Doc("{\\*\\unknownthing secret}x"), "x"},
        {"a star before text marks nothing", Doc("{\\*x\\b y}"), "xy"},
        {"generator", Doc("{\\*\\generator Msftedit 5.41;}x"), "x"},
        {"hidden text", Doc("a{\\v hidden}b"), "ab"},
        {"list table", Doc("{\\*\\listtable{\\list{\\listlevel{\\leveltext \\'01\\'b7;}}{\\listname L;}}}x"), "x"},
        {"binary payload with braces", Doc("{\\pict\\bin6 }{x\\{}}y"), "y"},
        {"binary outside a picture", Doc("a\\bin3 xyzb"), "ab"},
        {"nested table fallback text", Doc("a{\\nonesttables b}"), "a"},
        {"font table left open: the paragraph is text",
         "{\\rtf1{\\fonttbl{\\f0 Verdana;} \\pard\\f0 5% Auf\\par }}", "5% Auf"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

TEST(RtfReader, UnicodeAndFallbackCharacters)
{
    const TextCase cases[] = {
        {"fallback skipped", Doc("\\uc1\\u8364?x"), "\u20ACx"},
        {"default skip is one", Doc("\\u8364?x"), "\u20ACx"},
        {"uc0 skips nothing", Doc("\\uc0\\u8364 x"), "\u20ACx"},
        {"uc2 skips two hex bytes", Doc("\\uc2\\u24180\\'94\\'4e x"), "\u5E74 x"},
        {"negative values", Doc("\\u-4064?"), "\uF020"},
        {"surrogate pair from two negative values", Doc("\\u-10179?\\u-9047?"), "\U0001F4A9"},
        {"lone high surrogate", Doc("\\u-10179?x"), "\uFFFDx"},
        {"lone low surrogate", Doc("\\u-9047?x"), "\uFFFDx"},
        {"a control word counts as one fallback", Doc("\\u8364\\'80x"), "\u20ACx"},
        {"a brace ends the fallback", Doc("{\\u8364}?x"), "\u20AC?x"},
        {"uc belongs to its group", Doc("{\\uc2\\u8364 ab}\\u8364 cd"), "\u20AC\u20ACd"},
        {"pair across groups", Doc("{\\u-10179?}{\\u-9047?}"), "\U0001F4A9"},
        {"value beyond 16 bits", Doc("\\u99999999?x"), "\uFFFDx"},
        {"huge uc is bounded by the group", Doc("{\\uc99999999\\u8364 abc}d"), "\u20ACd"},
        {"no object placeholder from text", Doc("a\\u-4?b"), "a\uFFFDb"},
        {"no frame marker from text", Doc("a\\u-560?b"), "a\uFFFDb"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

// The meaning of a byte depends on the current font's \fcharset, then on \ansicpgN or \mac; an
// unknown page, or no \ansicpg at all, reads as windows-1252.
TEST(RtfReader, CodePages)
{
    // Double-byte pages take two escapes per character, so a lone lead byte at the end becomes
    // U+FFFD. In the raw bytes case a 0x5C trail byte would otherwise start a control word, so it
    // must stay part of the character under the charset 128 font. "\'z" drops the escape but keeps
    // "z", and "\'4" cut off by the closing brace is dropped.
    const TextCase cases[] = {
        {"windows-1252 by default", "{\\rtf1 \\'e4\\'80\\'93}", "\u00E4\u20AC\u201C"},
        {"windows-1251", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1\\'e2}", "\u0410\u0431\u0432"},
        {"Shift-JIS escapes", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a8\\'8c\\'b3\\'8b\\'43}", "\u304A\u5143\u6C17"},
        {"Shift-JIS raw bytes whose second byte is a backslash",
         "{\\rtf1\\ansi{\\fonttbl{\\f5\\fcharset128 MS Mincho;}}\\f5 \x83\x5c\x83\x7b\x83\x7d}", "\u30BD\u30DC\u30DE"},
        {"GBK", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3}", "\u4F60\u597D"},
        {"Big5", "{\\rtf1\\ansi\\ansicpg950 \\'a4\\'a4\\'a4\\'e5}", "\u4E2D\u6587"},
        {"font character set over the document's page",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f1 \\'e8\\f0 \\'e8}",
         "\u010D\u00E8"},
        {"Mac Roman", "{\\rtf1\\mac \\'8a\\'d2}", "\u00E4\u201C"},
        {"UTF-8 code page", "{\\rtf1\\ansi\\ansicpg65001 \\'c3\\'a4\\'e2\\'82\\'ac}", "\u00E4\u20AC"},
        {"unknown code page reads as windows-1252", "{\\rtf1\\ansi\\ansicpg12345 \\'e4}", "\u00E4"},
        {"invalid byte of a page", "{\\rtf1\\ansi\\ansicpg932 \\'82}", "\uFFFD"},
        {"raw 8-bit bytes", "{\\rtf1\\ansi \xe4\xf6}", "\u00E4\u00F6"},
        {"malformed hex escape is dropped", Doc("a\\'zb\\'4"), "azb"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

// Each field sits between "see " and " now", so the checks cover both the visible text and where
// the anchor starts and ends.
TEST(RtfReader, HyperlinksBecomeAnchors)
{
    struct Case {
        const char* name;
        std::string field;
        const char* text;
        const char* href;
    } cases[] = {
        {"RichEdit", "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a\"}}{\\fldrslt{\\ul\\cf1 link}}}",
         "link", "https://example.org/a"},
        {"TextEdit", "{\\field{\\*\\fldinst{HYPERLINK \"mailto:jo@example.org\"}}{\\fldrslt \\cf2 \\ul \\ulc2 link}}",
         "link", "mailto:jo@example.org"},
        {"location", "{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt link}}", "link", "#top"},
        {"unquoted target and switches", "{\\field{\\*\\fldinst HYPERLINK http://x.org \\\\o \"tip\"}{\\fldrslt link}}",
         "link", "http://x.org"},
        {"old fldinst without star", "{\\field{\\fldinst HYPERLINK \"http://y.org\"}{\\fldrslt link}}", "link",
         "http://y.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        // The colour table supplies indices 1 and 2 so that the \cf1 and \cf2 in the fields
        // resolve.
        ReadRtf(Doc("{\\colortbl;\\red0\\green0\\blue255;\\red1\\green2\\blue3;}see " + c.field + " now"), document);
        EXPECT_EQ(document.toPlainText().toStdString(), std::string("see ") + c.text + " now");
        QTextCharFormat format = FormatAt(document, c.text);
        // The href comes from the first argument, whether quoted or not. Switches such as \o are
        // passed over, and \l turns the target into "#" plus the location.
        EXPECT_TRUE(format.isAnchor());
        EXPECT_EQ(format.anchorHref().toStdString(), c.href);
        // " now" follows the field group, so this checks that the anchor format ends with the
        // field.
        EXPECT_FALSE(FormatAt(document, "now").isAnchor());
    }
}

// Fields other than HYPERLINK show their \fldrslt text. SYMBOL with an empty result shows
// character 200 (0xC8 = U+00C8), but a non-empty result wins. EQ shows only its base text, 35501 =
// U+8AAD, and drops the ruby characters.
TEST(RtfReader, OtherFieldsShowTheirResult)
{
    const TextCase cases[] = {
        {"page number", Doc("p{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}"), "p3"},
        {"symbol without a result", Doc("({\\field{\\*\\fldinst SYMBOL 200 \\\\f \"Symbol\"}{\\fldrslt }})"), "(\u00C8)"},
        {"symbol with a result", Doc("({\\field{\\*\\fldinst SYMBOL 183}{\\fldrslt x}})"), "(x)"},
        {"field without result", Doc("a{\\field{\\*\\fldinst HYPERLINK \"http://x\"}}b"), "ab"},
        {"ruby shows its base text",
         Doc("{\\field{\\*\\fldinst EQ \\\\* jc2 \\\\o\\\\ad(\\\\s\\\\up 10(\\u12424?\\u12415?),\\u35501?)}{\\fldrslt }}"),
         "\u8AAD"},
    };
    ExpectText(std::begin(cases), std::end(cases));
    QTextDocument document;
    ReadRtf(Doc("{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}"), document);
    // A field result outside HYPERLINK must carry no anchor format.
    EXPECT_FALSE(FormatAt(document, "3").isAnchor());
}

// \cell puts a tab between cells (none after the last), \row ends the line, and \par inside a cell
// is a newline. \nestcell also gives a tab, and the \nestrow in \nesttableprops gives nothing. A
// row that never ends still yields its text.
TEST(RtfReader, TablesAreReadAsText)
{
    const TextCase cases[] = {
        {"cells and rows", Doc("\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
                               "\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\cell d\\cell\\row\\pard after\\par"),
         "a\tb\nc\td\nafter"},
        {"empty cells keep their place", Doc("\\trowd\\pard\\intbl\\cell b\\cell\\cell d\\cell\\row"), "\tb\t\td"},
        {"paragraph inside a cell", Doc("\\pard\\intbl a\\par b\\cell c\\cell\\row"), "a\nb\tc"},
        {"nested cells", Doc("\\pard\\intbl a\\nestcell b\\nestcell{\\*\\nesttableprops\\nestrow}\\cell\\row"), "a\tb"},
        {"row never ended", Doc("\\pard\\intbl a\\cell b\\cell"), "a\tb"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

// The marker text in \pntext or \listtext is dropped from the text, yet it, or the \pn keywords,
// sets the list's style and suffix. In the last case there is no list table, so lower-alpha and
// ")" can come only from "a)".
TEST(RtfReader, ListsKeepTheirTextWithoutTheMarker)
{
    struct Case {
        const char* name;
        std::string rtf;
        QTextListFormat::Style style;
        const char* suffix;
    } cases[] = {
        {"WordPad bullets",
         Doc("{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-720\\li720 one\\par"
             "{\\pntext\\f1\\'B7\\tab}two\\par\\pard after\\par"),
         QTextListFormat::ListDisc, ""},
        {"WordPad numbers",
         Doc("{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 one\\par"
             "{\\pntext\\f0 2.\\tab}two\\par\\pard after\\par"),
         QTextListFormat::ListDecimal, "."},
        {"Word list text",
         Doc("{\\listtext\\pard\\plain\\f3 \\'b7\\tab}\\pard\\ls1\\ilvl0 one\\par"
             "{\\listtext\\pard\\plain\\f3 \\'b7\\tab}\\pard\\ls1\\ilvl0 two\\par\\pard after\\par"),
         QTextListFormat::ListDisc, ""},
        {"TextEdit letters", Doc("\\ls1\\ilvl0{\\listtext\ta)\t}one\\par{\\listtext\tb)\t}two\\par\\pard after\\par"),
         QTextListFormat::ListLowerAlpha, ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        ReadRtf(c.rtf, document);
        EXPECT_EQ(document.toPlainText().toStdString(), "one\ntwo\nafter");
        QTextBlock one = document.begin();
        QTextBlock two = one.next();
        // ASSERT returns from the whole TEST, so a missing list skips the remaining cases, not
        // just this one.
        ASSERT_NE(one.textList(), nullptr);
        EXPECT_EQ(one.textList(), two.textList());
        // A count of 2 means both paragraphs joined one list rather than each starting its own;
        // the "after" paragraph follows \pard and must not be in it.
        EXPECT_EQ(one.textList()->count(), 2);
        EXPECT_EQ(one.textList()->format().style(), c.style);
        EXPECT_EQ(one.textList()->format().numberSuffix().toStdString(), c.suffix);
        EXPECT_EQ(two.next().textList(), nullptr);
    }
}

// \fs counts half-points, so fs20 gives 10 pt and fs36 gives 18 pt. \plain resets to 12 pt and
// normal weight even after \b\i in the same group. \highlight and \cb both index the colour table,
// where entry 0 is the empty first ";" entry, so index 2 is (0, 128, 0). \b0 ends bold.
TEST(RtfReader, CharacterFormats)
{
    QTextDocument document;
    ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\froman Times New Roman;}}"
            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
            "\\f0\\fs20 plain {\\b bold} {\\i italic} {\\ul under}{\\ulnone nounder} {\\strike struck} "
            "{\\f1 times} {\\fs36 big} {\\cf1 red} {\\highlight2 marked} {\\cb2 shaded} {\\super up} {\\sub down} "
            "{\\b\\i\\plain reset} \\b on\\b0 off}",
            document);
    EXPECT_EQ(FormatAt(document, "plain").fontPointSize(), 10);
    EXPECT_EQ(FormatAt(document, "plain").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatAt(document, "plain").fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatAt(document, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatAt(document, "italic").fontItalic());
    EXPECT_TRUE(FormatAt(document, "under").fontUnderline());
    EXPECT_FALSE(FormatAt(document, "nounder").fontUnderline());
    EXPECT_TRUE(FormatAt(document, "struck").fontStrikeOut());
    EXPECT_EQ(FormatAt(document, "times").fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_EQ(FormatAt(document, "big").fontPointSize(), 18);
    EXPECT_EQ(FormatAt(document, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(document, "marked").background().color(), QColor(0, 128, 0));
    EXPECT_EQ(FormatAt(document, "shaded").background().color(), QColor(0, 128, 0));
    EXPECT_EQ(FormatAt(document, "up").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatAt(document, "down").verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_EQ(FormatAt(document, "reset").fontWeight(), QFont::Normal);
    EXPECT_EQ(FormatAt(document, "reset").fontPointSize(), 12);
    EXPECT_EQ(FormatAt(document, "on").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(document, "off").fontWeight(), QFont::Normal);
    // Text with no \cf must carry no foreground brush at all, not a black one.
    EXPECT_FALSE(FormatAt(document, "plain").foreground().style() != Qt::NoBrush);
}

// Indents and spacing are in twips and are divided by 15: li720 gives 48, ri360 gives 24, fi-360
// gives -24, sb120 gives 8 and sa240 gives 16. \pard resets alignment and margins for the next
// paragraph.
TEST(RtfReader, ParagraphFormats)
{
    QTextDocument document;
    ReadRtf(Doc("\\pard\\qc centre\\par\\pard\\qr right\\par\\pard\\qj justified\\par"
                "\\pard\\li720\\ri360\\fi-360\\sb120\\sa240 indented\\par\\pard left\\par"
                "{\\pard\\qc grouped\\par}after group\\par"),
            document);
    QTextBlock block = document.begin();
    // Masked, because the alignment may also carry vertical flags.
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    block = block.next();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    block = block.next();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    block = block.next();
    EXPECT_EQ(block.blockFormat().leftMargin(), 48);
    EXPECT_EQ(block.blockFormat().rightMargin(), 24);
    EXPECT_EQ(block.blockFormat().textIndent(), -24);
    EXPECT_EQ(block.blockFormat().topMargin(), 8);
    EXPECT_EQ(block.blockFormat().bottomMargin(), 16);
    block = block.next();
    EXPECT_EQ(block.text(), "left");
    EXPECT_EQ(block.blockFormat().leftMargin(), 0);
    // Left alignment may be stored either as AlignLeft or as no flag at all, so only the other
    // horizontal flags are ruled out.
    EXPECT_EQ(block.blockFormat().alignment() & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify), 0);
    block = block.next();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(block.next().text(), "after group");
}

// Broken input must neither crash nor hang, and the text around the damage survives.
TEST(RtfReader, GarbageInput)
{
    // There are 100000 opening and 100000 closing braces around "lost"; the expected "ab" shows
    // that text at that depth is not kept.
    const std::string deep = std::string(100000, '{') + "lost" + std::string(100000, '}');
    const TextCase cases[] = {
        {"truncated inside a group", "{\\rtf1{\\b bold", "bold"},
        {"truncated in a control word", "{\\rtf1 a\\par", "a"},
        {"truncated after a backslash", "{\\rtf1 a\\", "a"},
        {"truncated in a hex escape", "{\\rtf1 a\\'e", "a"},
        {"truncated in a binary payload", "{\\rtf1 a\\bin100 xy", "a"},
        {"stray closing braces", "}}}{\\rtf1 a}}}b", "ab"},
        {"only opening braces", "{{{{{{a", "a"},
        {"100 KB control word", Doc("a\\" + std::string(100000, 'x') + " b"), "ab"},
        {"100 KB parameter", Doc("a\\fs" + std::string(100000, '9') + " b"), "ab"},
        {"huge negative parameter", Doc("a\\li-" + std::string(50, '9') + " b"), "ab"},
        {"deep nesting", "{\\rtf1 a" + deep + "b}", "ab"},
        {"many unknown words", Doc([] { std::string s; for (int i = 0; i < 20000; ++i) s += "\\zz"; return s; }() + " x"), "x"},
        {"NUL bytes everywhere", std::string("{\\rtf1 a\0b\\par\0c}\0", 18), "ab\nc"},
        {"binary count beyond the end", Doc("a\\bin999999999 b"), "a"},
        {"font number and colour index out of range", Doc("\\f99999\\cf500\\highlight-4 x"), "x"},
        {"font size out of range", Doc("\\fs-5 a\\fs0 b"), "ab"},
    };
    ExpectText(std::begin(cases), std::end(cases));
}

TEST(RtfReader, DeepNestingIsLinear)
{
    // One million opening braces that are never closed. Only the time is checked, against a bound
    // of 20 seconds; the text is discarded.
    auto start = std::chrono::steady_clock::now();
    std::string input = "{\\rtf1 " + std::string(1000000, '{') + "x";
    Text(input);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

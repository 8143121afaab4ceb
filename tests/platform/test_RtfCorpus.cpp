// The RTF reader on sixty documents written by other programs (tests/data/rtf): the text
// it reads matches the reference text LibreOffice made of each, except where the table
// below says why not; every prefix of every document reads without harm; and formats the
// sources plainly state arrive in the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "platform/RtfReader.h"

namespace fs = std::filesystem;

namespace {
// BRISKO_TEST_DATA is a path given at build time.
const fs::path Folder = fs::path(BRISKO_TEST_DATA) / "rtf";

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The first manifest line is a header and is skipped. Each non-empty line after it yields its
// first tab-separated field, or the whole line if it has no tab.
std::vector<std::string> Documents()
{
    std::vector<std::string> names;
    std::ifstream manifest(Folder / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        if (!line.empty())
            names.push_back(line.substr(0, line.find('\t')));
    }
    return names;
}

// Both texts as the corpus compares them: NFC, every run of white space one blank, trimmed.
QString Normal(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).simplified();
}

// LibreOffice writes list numbers and bullets into its text, indented; a list item's
// marker is no part of the document's text here, so it goes from the reference.
QString ReferenceText(const fs::path& file)
{
    QString text = QString::fromStdString(ReadFile(file));
    // Matches, at the start of a line, two or more spaces followed by a bullet character, a
    // number, a single letter or a roman numeral with '.' or ')', and then white space.
    static const QRegularExpression marker(
        QStringLiteral("^ {2,}(?:[\u2022\u25E6\u25AA\u25A0\u25A1\u25CB\u25CF\u2013*o-]|\\d+[.)]|[a-zA-Z][.)]|"
                       "[ivxIVX]+[.)])\\s+"),
        QRegularExpression::MultilineOption);
    return text.replace(marker, QString());
}

// Where our text and the reference differ, and why; `kept` is text of the document that
// our reading must still contain.
struct Difference {
    const char* reason;
    const char* kept;
};

// Keyed by document file name. Each entry must still differ from its reference, so once the reader
// matches the reference the test fails until the entry is removed.
const std::map<std::string, Difference> Differences = {
    {"libreoffice__cp950listleveltext1.rtf",
     {"the reference writes the list numbers in Chinese counting (\u4E00\u3001, \u4E8C\u3001); they are drawn "
      "by the list, not part of the text",
      "test test test test"}},
    {"libreoffice__fail-forcepoint-82.rtf",
     {"fuzzer output, reference by unrtf (no judge): raw bytes that cut a control word in two are text to us",
      "Text 1 Text 2"}},
    {"pyth__zh-cn.rtf",
     {"the reference keeps translation-memory marks that the source hides (\\v); hidden text is left out",
      "\u5A01\u529B\u5BFC\u6F14\u9700\u8981"}},
    {"rtfpipe__Issue49.rtf",
     {"no judge: the body sits in a font table that is never closed; it is read as text, as RichEdit does",
      "5% Auf Patronen"}},
    {"tika__testRTFHyperlinkAndStyles.rtf",
     {"the reference has U+FFFD for \\'94 in a font of character set 1 (the document's code page, 1252): "
      "it is a closing quotation mark",
      "10\u201DFlour Tortilla"}},
};
}  // namespace

TEST(RtfCorpus, TextMatchesTheReference)
{
    std::vector<std::string> documents = Documents();
    // The counts below only add up for exactly this many documents.
    ASSERT_EQ(documents.size(), 60u);
    int same = 0;
    for (const std::string& name : documents) {
        SCOPED_TRACE(name);
        QString ours = Normal(RtfToPlainText(ReadFile(Folder / name)));
        QString reference = Normal(ReferenceText(Folder / (name + ".txt")));
        auto known = Differences.find(name);
        if (known == Differences.end()) {
            // Comparing std::string makes a mismatch print as readable text.
            EXPECT_EQ(ours.toStdString(), reference.toStdString());
            // Counts exact matches, which the final check sets against the table size.
            same += ours == reference;
            continue;
        }
        // A document listed in the table passes only if it still differs from its reference and
        // still contains its kept text.
        EXPECT_NE(ours, reference) << "now the same as the reference: drop it from the table";
        EXPECT_TRUE(ours.contains(Normal(QString::fromUtf8(known->second.kept))))
            << known->second.reason << "\nours: " << ours.left(400).toStdString();
    }
    // 55 is the 60 documents minus the five listed in the table.
    EXPECT_EQ(same, 55);
}

// Damaged and cut-off documents: every sixteenth of each file, and cuts inside a \'hh, a
// \uN and a \binN payload.
TEST(RtfCorpus, EveryPrefixReads)
{
    for (const std::string& name : Documents()) {
        SCOPED_TRACE(name);
        const std::string rtf = ReadFile(Folder / name);
        std::vector<std::size_t> cuts;
        // Fifteen cuts at even sixteenths. For a 1600-byte file these fall at 100, 200 and so on
        // up to 1500.
        for (std::size_t part = 1; part < 16; ++part)
            cuts.push_back(rtf.size() * part / 16);
        for (const char* token : {"\\'", "\\u", "\\bin"}) {
            // Only the first occurrence of each token gets a cut.
            std::size_t at = rtf.find(token);
            if (at != std::string::npos)
                cuts.push_back(std::min(rtf.size(), at + std::string(token).size() + 1));
        }
        for (std::size_t cut : cuts) {
            QTextDocument document;
            ReadRtf(std::string_view(rtf).substr(0, cut), document);
            // characterCount includes the document's final paragraph separator, hence the +1. A
            // prefix must never read as more characters than it has bytes.
            EXPECT_LE(document.characterCount(), static_cast<int>(cut) + 1);
        }
    }
}

TEST(RtfCorpus, FormatsTheSourcesState)
{
    auto read = [](const char* name, QTextDocument& document) { ReadRtf(ReadFile(Folder / name), document); };
    // Returns a cursor one past the start of the match. QTextCursor::charFormat describes the
    // character just before the cursor, so this gives the format of the needle's first character.
    auto at = [](QTextDocument& document, const char* needle) {
        QTextCursor found = document.find(QString::fromUtf8(needle));
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a lambda that returns a
        // value. A missing needle is reported and the check goes on.
        EXPECT_FALSE(found.isNull()) << needle;
        QTextCursor cursor(&document);
        cursor.setPosition(found.selectionStart() + 1);
        return cursor;
    };
    {
        SCOPED_TRACE("RichEdit links, centred paragraph");
        QTextDocument document;
        read("rtfjs__hyperlink.rtf", document);
        EXPECT_EQ(at(document, "this project").charFormat().anchorHref(), "https://github.com/tbluemel/rtf.js");
        EXPECT_EQ(at(document, "unsafe link").charFormat().anchorHref(), "http://github.com/tbluemel/rtf.js");
        EXPECT_FALSE(at(document, "paragraph that").charFormat().isAnchor());
        // Masking to the horizontal bits ignores any vertical alignment flags.
        EXPECT_EQ(at(document, "this project").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(at(document, "left-aligned").blockFormat().alignment() & Qt::AlignHCenter, 0);
    }
    {
        SCOPED_TRACE("TextEdit link");
        QTextDocument document;
        read("striprtf__mac_textedit_hyperlink.rtf", document);
        bool anchored = false;
        // Every fragment of every block is searched, because the link's text is not known; any
        // fragment with an href starting with "http" counts.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                anchored = anchored || it.fragment().charFormat().anchorHref().startsWith("http");
        }
        EXPECT_TRUE(anchored);
    }
    {
        SCOPED_TRACE("Word: bold, italic, underline, lists, table");
        QTextDocument document;
        read("tika__testRTFVarious.rtf", document);
        EXPECT_EQ(at(document, "Bold").charFormat().fontWeight(), QFont::Bold);
        EXPECT_TRUE(at(document, "italic").charFormat().fontItalic());
        EXPECT_TRUE(at(document, "underline").charFormat().fontUnderline());
        EXPECT_EQ(at(document, "superscript").charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
        EXPECT_EQ(at(document, "subscript").charFormat().verticalAlignment(), QTextCharFormat::AlignSubScript);
        QTextList* bullets = at(document, "Bullet 1").block().textList();
        ASSERT_NE(bullets, nullptr);
        // All three bullet items must share one QTextList, not get one list each.
        EXPECT_EQ(bullets->count(), 3);
        EXPECT_EQ(bullets, at(document, "Bullet 3").block().textList());
        QTextList* numbers = at(document, "Number bullet 1").block().textList();
        ASSERT_NE(numbers, nullptr);
        EXPECT_EQ(numbers->format().style(), QTextListFormat::ListDecimal);
        // A table row reads as one block, with its cells joined by tabs.
        EXPECT_EQ(at(document, "Row 1 Col 1").block().text().toStdString(), "Row 1 Col 1\tRow 1 Col 2\tRow 1 Col 3");
    }
    {
        SCOPED_TRACE("WordPad table cells");
        QTextDocument document;
        read("tika__testRTFTableCellSeparation.rtf", document);
        // The whole plain text is checked: cells separated by tabs and rows ended by newlines,
        // with the 8-bit characters read as their Unicode letters.
        EXPECT_EQ(document.toPlainText().toStdString(), "a\tb\nc\td\n\u00E4\t\u00EB\n\u00F6\t\u00FC\n");
    }
}

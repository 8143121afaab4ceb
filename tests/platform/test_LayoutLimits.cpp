// Documents that would keep Qt's layout busy forever (tall pictures, lines, fonts and margins,
// and megabytes of text) are laid out to their end and painted; what is cut off is the end,
// with a note, and ordinary mail is left exactly as it was.
#include "platform/LayoutLimits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextBrowser>
#include <QTextEdit>

#include "platform/SafeHtmlDocument.h"

namespace {

// Encodes a solid blue picture of the given size as PNG bytes, for the part resolver to hand out
// for any cid: picture.
QByteArray Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString Repeated(const QString& piece, int count)
{
    QString text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Laid out as the display view does: at a width, then painted.
QSizeF LaidOutAndPainted(QTextDocument& document)
{
    // A fixed width of 400 makes the layout wrap lines and compute heights. The size is taken
    // before painting a 400 by 300 window at the top, as the display view would.
    document.setTextWidth(400);
    const QSizeF size = document.documentLayout()->documentSize();
    QImage canvas(400, 300, QImage::Format_RGB32);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, 400, 300));
    return size;
}

// Qt's layout never finishes below this.
constexpr qreal kPageBottom = 8'388'607;

// Html is a function, so each large document is only built when its own case runs.
struct TallCase {
    const char* Name;
    std::function<QString()> Html;
};

// Lets gtest print a case by its name instead of dumping the bytes of the function object.
void PrintTo(const TallCase& c, std::ostream* out) { *out << c.Name; }

class TallDocument : public testing::TestWithParam<TallCase> {};

// Every picture reference resolves to the same 8 by 8 picture, so the heights come only from the
// HTML's attributes and styles. Laid out and painted, the document must have a height above zero
// and below kPageBottom.
TEST_P(TallDocument, IsLaidOutToTheEnd)
{
    TSafeHtmlDocument document;
    const QByteArray picture = Picture(8, 8);
    document.SetPartResolver([&picture](const QString&) { return std::optional<QByteArray>(picture); });
    document.setHtml(GetParam().Html());
    const QSizeF size = LaidOutAndPainted(document);
    EXPECT_GT(size.height(), 0);
    EXPECT_LT(size.height(), kPageBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, TallDocument,
    testing::Values(
        TallCase{"PictureGivenOnlyAWidth",
                 [] { return QStringLiteral("<p>Lo<img src=\"cid:pic\" width=\"4555555\"> x</p>"); }},
        TallCase{"PictureOfHugeSides",
                 [] { return QStringLiteral("<p>Lo<img src=\"cid:pic\" width=\"4555555\" height=\"4555555\"> x</p>"); }},
        TallCase{"PicturesWithSizesBeyondAnInt",
                 [] { return QStringLiteral("<img height=9999999999><td>><img height=9999999999"); }},
        TallCase{"ManyTallPicturesInOneParagraph",
                 [] {
                     return "<p>" + Repeated(QStringLiteral("<img src=\"cid:pic\" width=\"10\" height=\"10000\"><br>"), 900) +
                            "</p>";
                 }},
        TallCase{"ManyTallPicturesInParagraphs",
                 [] { return Repeated(QStringLiteral("<p><img src=\"cid:pic\" width=\"5\" height=\"10000\"></p>"), 900); }},
        TallCase{"TallLinesInOneParagraph",
                 [] { return QStringLiteral("<p style=\"line-height:3000000px\">x<br>y<br>z</p>"); }},
        TallCase{"LineBreaksCloseTogether",
                 [] { return QStringLiteral("<p style=\"line-height:3000000px\"><br><br>abc</p>"); }},
        TallCase{"TallLinesInParagraphs",
                 [] { return Repeated(QStringLiteral("<p style=\"line-height:17000px\">x</p>"), 600); }},
        TallCase{"ProportionalLines",
                 [] { return Repeated(QStringLiteral("<p style=\"font-size:200px;line-height:9000%\">x</p>"), 1000); }},
        TallCase{"LargeFonts", [] { return Repeated(QStringLiteral("<p style=\"font-size:16000px\">x</p>"), 1000); }},
        TallCase{"TallMargins", [] { return Repeated(QStringLiteral("<p style=\"margin-top:10000px\">x</p>"), 900); }},
        TallCase{"ManyParagraphs", [] { return Repeated(QStringLiteral("<p style=\"font-size:200px\">x</p>"), 40000); }},
        TallCase{"LongWrappedParagraph",
                 [] { return "<p style=\"font-size:100px\">" + Repeated(QStringLiteral("aaaa "), 80000) + "</p>"; }}),
    [](const testing::TestParamInfo<TallCase>& info) { return std::string(info.param.Name); });

TEST(LayoutLimits, WhatIsCutOffIsTheEndAndTheNoteSaysSo)
{
    // 60000 lines at 100 pixels are far taller than kPageBottom. The safe document therefore keeps
    // a prefix of the text and ends it with a line holding CutOffNote.
    const QString html = "<p style=\"font-size:100px\">" + Repeated(QStringLiteral("line<br>"), 60000) + "</p>";
    TSafeHtmlDocument document;
    document.setHtml(html);
    QTextDocument whole;
    whole.setHtml(html);
    const QString shown = document.toPlainText();
    EXPECT_TRUE(shown.endsWith("\n" + CutOffNote()));
    // Drops the note and the line break before it. What remains must be over 50000 characters and
    // must be the start of the uncut document's text.
    const QString kept = shown.chopped(CutOffNote().size() + 1);
    EXPECT_GT(kept.size(), 50000);
    EXPECT_TRUE(whole.toPlainText().startsWith(kept));
    EXPECT_LT(LaidOutAndPainted(document).height(), kPageBottom);
}

TEST(LayoutLimits, ATableIsCutOffAsAWhole)
{
    // The 25000 short lines fit, but the 8000-row table after them does not. The checks show the
    // table is dropped whole: no child frame, no cell text, all 25000 lines kept, then the note.
    const QString html = "<p style=\"font-size:100px\">" + Repeated(QStringLiteral("x<br>"), 25000) + "</p><table>" +
                         Repeated(QStringLiteral("<tr><td style=\"font-size:100px\">cell</td></tr>"), 8000) + "</table>";
    TSafeHtmlDocument document;
    document.setHtml(html);
    EXPECT_TRUE(document.rootFrame()->childFrames().isEmpty());
    EXPECT_FALSE(document.toPlainText().contains("cell"));
    EXPECT_EQ(document.toPlainText().count(QStringLiteral("x\n")), 25000);
    EXPECT_TRUE(document.toPlainText().endsWith(CutOffNote()));
}

TEST(LayoutLimits, ABrowserWithTheSafeDocumentCutsOffToo)
{
    QTextBrowser viewer;
    viewer.resize(400, 300);
    // The browser takes the safe document, parented to the viewer, as its own. setHtml on the
    // browser then goes through it, so the 7000000-pixel paragraph is cut and only Hello stays
    // before the note.
    viewer.setDocument(new TSafeHtmlDocument(&viewer));
    viewer.setHtml(QStringLiteral("<p>Hello</p><p style=\"line-height:7000000px\">a<br>b</p>"));
    EXPECT_EQ(viewer.toPlainText(), "Hello\n" + CutOffNote());
    EXPECT_LT(viewer.document()->documentLayout()->documentSize().height(), kPageBottom);
}

TEST(LayoutLimits, OrdinaryMailIsLeftAsItIs)
{
    const QString html = QStringLiteral(
        "<h1>Newsletter</h1><p style=\"line-height:150%\">Dear reader,<br>this month:</p>"
        "<ul><li>one</li><li style=\"font-size:40px\">two</li></ul><p><img src=\"cid:pic\" width=\"800\" height=\"600\"></p>"
        "<table border=\"1\"><tr><td style=\"line-height:30px\">cell</td></tr></table>");
    TSafeHtmlDocument document;
    const QByteArray picture = Picture(800, 600);
    document.SetPartResolver([&picture](const QString&) { return std::optional<QByteArray>(picture); });
    document.setHtml(html);
    LaidOutAndPainted(document);
    // An unbounded QTextDocument given the same HTML is the reference. After layout and painting,
    // the safe document's HTML must equal it exactly, so the bounds changed nothing.
    QTextDocument unbounded;
    unbounded.setHtml(html);
    EXPECT_EQ(document.toHtml(), unbounded.toHtml());
}

TEST(LayoutLimits, APlainTextControlShowsABigTextWholeAndCutsAHugeOne)
{
    QTextEdit control;
    control.resize(400, 300);
    // KeepLayable attaches the bounds to a document Qt made itself, here the one inside the
    // QTextEdit.
    KeepLayable(*control.document());
    // Two megabytes of ordinary lines.
    const QString big = Repeated(QStringLiteral("An ordinary line of a long plain text message, 50.\n"), 40000);
    // 40000 lines of about 50 characters, some two megabytes, must come back unchanged at the
    // default font.
    control.setPlainText(big);
    EXPECT_EQ(control.toPlainText(), big);
    // At a hundred pixels a character, the same text is far too tall.
    QFont font = control.document()->defaultFont();
    font.setPixelSize(100);
    // At 100 pixels the same 40000 lines would pass kPageBottom, so this time the text must end
    // with the note and the height must stay below the bound.
    control.document()->setDefaultFont(font);
    control.setPlainText(big);
    EXPECT_TRUE(control.toPlainText().endsWith(CutOffNote()));
    EXPECT_LT(control.document()->documentLayout()->documentSize().height(), kPageBottom);
}

TEST(LayoutLimits, TypingStaysOneUndoStep)
{
    QTextDocument document;
    // Three insertions through one cursor, with KeepLayable attached, must still merge into one
    // undo step, so a single undo empties the document.
    KeepLayable(document);
    QTextCursor cursor(&document);
    for (const char* typed : {"a", "b", "c"})
        cursor.insertText(QString::fromLatin1(typed));
    document.undo();
    EXPECT_TRUE(document.isEmpty());
}

}  // namespace

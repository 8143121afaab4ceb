// The body operations over a rich-text edit and an HTML viewer: showing received bodies,
// the hand-over between the outgoing view and the compose editor through the two hand-over
// files, the conversions between the three text types, and hostile bodies.
#include "session/TextFormats.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "mime/msExceptions.h"
#include "mime/msmsg.h"
#include "platform/RtfConverter.h"
#include "platform/SafeHtmlDocument.h"
#include "session/ScriptedDialogs.h"
#include "session/TextControls.h"

namespace fs = std::filesystem;

namespace {

// A paragraph with a bold word, an italic word and a link, then a second paragraph of non-ASCII
// text. StyledRtf carries the same content, so ExpectStyledText can check either one.
const char* const StyledHtml =
    "<html><body><p>Dear <b>Bob</b>, see <i>this</i> <a href=\"https://example.org/x\">page</a>.</p>"
    "<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p></body></html>";

// The non-ASCII characters are windows-1252 hex escapes under ansicpg1252, and the link is an RTF
// HYPERLINK field.
const char* const StyledRtf =
    "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Dear {\\b Bob}, see {\\i this} "
    "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/x\"}{\\fldrslt page}}.\\par Gr\\'fc\\'dfe \\'80\\par}";

QTextCharFormat FormatOf(const QTextDocument& document, const QString& text)
{
    // A null cursor means the text was not found; the failure message then prints the whole plain
    // text.
    QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString() << " in " << document.toPlainText().toStdString();
    // QTextCursor needs a non-const document, so the const is cast away; this cursor only reads.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // charFormat gives the format of the character before the cursor, so one past the start of the
    // match reads the match's first character.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// The text, bold word, italic word and link of StyledHtml / StyledRtf are all there.
void ExpectStyledText(const QTextDocument& document)
{
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral(u"Grüße €")));
    // Any weight from bold upwards counts as bold.
    EXPECT_GE(FormatOf(document, "Bob").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(document, "this").fontItalic());
    EXPECT_EQ(FormatOf(document, "page").anchorHref(), "https://example.org/x");
}

// The charset is always set, even to empty, replacing any earlier one; the content type is set
// only when one is given.
void FillBody(TmsMessage& message, const std::string& text, const std::string& contentType = {},
              const std::string& charset = {})
{
    message.Body() = SplitLines(text);
    if (!contentType.empty())
        message.SetContentType(contentType);
    message.SetBodyCharset(charset);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test gets its own home folder, a rich-text edit as the body control, a text browser as the
// HTML viewer, and a dialog sink that records messages.
class TextFormatsTest : public ::testing::Test {
protected:
    TestHome home_{"textformats"};
    QTextEdit control_;
    QTextBrowser viewer_;
    TScriptedDialogs dialogs_;
};

struct PrepareCase {
    int type;
    const char* name;
    bool rich;
};

TEST_F(TextFormatsTest, PrepareTextControlSetsTheModeAndKeepsTheText)
{
    // PrepareTextControl returns the type's name. Only the two rich types turn on rich text and
    // wrapping at the widget width.
    const PrepareCase cases[] = {{ttPlainText, "TXT-Text", false}, {ttRichText, "RTF-Text", true}, {ttHtml, "HTM-Text", true}};
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the wrap mode and the text each round shows that the mode comes from this
        // call. The bold word checked below shows the call leaves the existing content as it was.
        control_.setLineWrapMode(QTextEdit::NoWrap);
        control_.setHtml("<b>kept</b>");
        EXPECT_EQ(PrepareTextControl(control_, c.type), c.name);
        EXPECT_EQ(control_.acceptRichText(), c.rich);
        EXPECT_EQ(control_.lineWrapMode() == QTextEdit::WidgetWidth, c.rich);
        EXPECT_GE(FormatOf(*control_.document(), "kept").fontWeight(), QFont::Bold);
    }
}

TEST_F(TextFormatsTest, ShowRtfBodyShowsRichTextWithItsStyles)
{
    TmsMessage message;
    FillBody(message, StyledRtf, "text/rtf");
    ShowRtfBody(control_, message, DetectTextType(message));
    ExpectStyledText(*control_.document());
    // After ShowRtfBody the document counts as unmodified and has no undo history, so showing a
    // body is not an edit.
    EXPECT_FALSE(control_.document()->isModified());
    EXPECT_FALSE(control_.document()->isUndoAvailable());
}

TEST_F(TextFormatsTest, ShowRtfBodyShowsPlainTextInItsCharsetWithLinks)
{
    TmsMessage message;
    // The body is decoded from iso-8859-15 and CRLF becomes one line break. Web addresses become
    // links, and mail addresses get a mailto: link.
    FillBody(message, "Price: \xA4 5\r\nsee http://example.org/p or bob@example.org", {}, "iso-8859-15");
    ShowRtfBody(control_, message, DetectTextType(message));
    EXPECT_FALSE(control_.acceptRichText());
    EXPECT_EQ(control_.toPlainText(), QStringLiteral(u"Price: € 5\nsee http://example.org/p or bob@example.org"));
    EXPECT_EQ(FormatOf(*control_.document(), "example.org/p").anchorHref(), "http://example.org/p");
    EXPECT_EQ(FormatOf(*control_.document(), "bob@").anchorHref(), "mailto:bob@example.org");
}

TEST_F(TextFormatsTest, RtfIntoAPlainTextControlKeepsOnlyTheText)
{
    TmsMessage message;
    FillBody(message, StyledRtf, "text/rtf");
    // Passing ttPlainText overrides the detected type: only the text of the RTF is shown, without
    // bold.
    ShowRtfBody(control_, message, ttPlainText);
    EXPECT_TRUE(control_.toPlainText().startsWith("Dear Bob, see this page."));
    EXPECT_LT(FormatOf(*control_.document(), "Bob").fontWeight(), QFont::Bold);
}

// The viewer shows one message after the other in the same control; a plain body must not
// keep the font, size or weight that the styled body before it left at the cursor.
TEST_F(TextFormatsTest, APlainBodyTakesNoFormatFromTheBodyShownBefore)
{
    const std::string styled =
        "<html><body><p style=\"font-family:'Courier New'; font-size:20pt\"><b>Big</b> text</p></body></html>";
    // Puts the cursor after the first character of the bold word, so the control's current format
    // is bold and large when the plain body arrives.
    PrepareTextControl(control_, ttHtml);
    LoadControlText(control_, HtmlToRtf(styled));
    control_.moveCursor(QTextCursor::Start);
    control_.moveCursor(QTextCursor::Right);
    ASSERT_GE(control_.currentCharFormat().fontWeight(), QFont::Bold);

    TmsMessage message;
    FillBody(message, "plain words");
    ShowRtfBody(control_, message, DetectTextType(message));

    const QTextCharFormat format = FormatOf(*control_.document(), "plain");
    // The plain text must carry no font family or size property at all, not merely the default
    // values.
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontFamilies));
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
    EXPECT_LT(format.fontWeight(), QFont::Bold);
}

TEST_F(TextFormatsTest, ShowHtmlBodyFillsTheViewerAndTheRichTextControl)
{
    TmsMessage message;
    FillBody(message, StyledHtml, "text/html", "utf-8");
    ASSERT_EQ(DetectTextType(message), ttHtml);
    ShowHtmlBody(viewer_, control_, message);
    ExpectStyledText(*viewer_.document());
    ExpectStyledText(*control_.document());
    EXPECT_TRUE(control_.acceptRichText());
    // The HTML path must not leave its hand-over file behind.
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
}

TEST_F(TextFormatsTest, TheViewerLoadsNothingFromOutsideAndOnlyReportsLinks)
{
    const std::string pixel =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    // A local file the body points to; if it were read, the viewer's resource count would show it.
    std::ofstream(home_.Folder() / "secret.png") << "private";
    TmsMessage message;
    FillBody(message, "<html><img src=\"https://tracker.example/p.gif\"><img src=\"" +
                                             (home_.Folder() / "secret.png").string() + "\"><img src=\"data:image/png;base64," +
                                             pixel + "\"><img src=\"file:///dev/zero\"></html>",
                                         "text/html");
    ShowHtmlBody(viewer_, control_, message);
    auto& document = dynamic_cast<TSafeHtmlDocument&>(*viewer_.document());
    // A refused picture is a transparent pixel: an empty answer would make Qt load the file.
    for (const QUrl& refused : {QUrl("https://tracker.example/p.gif"),
                                QUrl::fromLocalFile((home_.Folder() / "secret.png").string().c_str()),
                                QUrl("file:///dev/zero")}) {
        // Asking the document directly for each resource runs the same check the layout would run,
        // without rendering.
        const QImage picture = qvariant_cast<QImage>(document.resource(QTextDocument::ImageResource, refused));
        EXPECT_EQ(picture.size(), QSize(1, 1)) << refused.toString().toStdString();
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << refused.toString().toStdString();
    }
    // The inline data: picture is the only one loaded. Requested counts every resource request and
    // Refused each refused one, so exactly one request is not refused.
    EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(QString::fromStdString("data:image/png;base64," + pixel))).isNull());
    // Only the data: picture was loaded.
    EXPECT_EQ(document.Refused(), document.Requested() - 1);
    // Clicked links are neither followed inside the viewer nor handed to the system.
    EXPECT_FALSE(viewer_.openLinks());
    EXPECT_FALSE(viewer_.openExternalLinks());
}

// cid: addresses are resolved against the Content-ID of the message's attachments. Of two
// requests, only the one without a matching part is refused.
TEST_F(TextFormatsTest, TheViewerShowsPicturesOfTheMessagesOwnParts)
{
    const QByteArray pixel = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    TmsMessage message;
    FillBody(message, "<html><img src=\"cid:pic@example.org\"><img src=\"cid:other@example.org\"></html>", "text/html");
    auto part = std::make_unique<TmsAttItem>();
    part->SetFileName("pic.png");
    part->SetContentID("pic@example.org");
    part->Data().Buffer() = pixel.toStdString();
    message.Attachments().Add(std::move(part));
    ShowHtmlBody(viewer_, control_, message);
    auto& document = dynamic_cast<TSafeHtmlDocument&>(*viewer_.document());
    document.resource(QTextDocument::ImageResource, QUrl("cid:pic@example.org"));
    document.resource(QTextDocument::ImageResource, QUrl("cid:other@example.org"));
    EXPECT_EQ(document.Requested(), 2);
    EXPECT_EQ(document.Refused(), 1);
}

TEST_F(TextFormatsTest, ConversionsBetweenTheTypesKeepTextStylesAndLinks)
{
    // Rich text to HTML, as a rich-text body is sent as HTML.
    control_.setAcceptRichText(true);
    LoadControlText(control_, StyledRtf);
    QTextDocument html;
    // EditorHtmlText turns the rich-text control into HTML that keeps the styles and the link.
    html.setHtml(QString::fromStdString(EditorHtmlText(control_)));
    ExpectStyledText(html);
    // HTML to rich text and back to RTF.
    TmsMessage message;
    FillBody(message, StyledHtml, "text/html", "utf-8");
    ShowHtmlBody(viewer_, control_, message);
    QTextEdit again;
    again.setAcceptRichText(true);
    // The control filled by ShowHtmlBody is exported as RTF and read into a fresh edit, a round
    // trip from HTML through rich text to RTF.
    LoadControlText(again, EditorRtfText(control_));
    ExpectStyledText(*again.document());
    // Plain text to rich text keeps the text.
    QTextEdit plain;
    // Braces and backslashes are RTF control characters, so they must be escaped for the plain
    // text to come back unchanged.
    plain.setPlainText(QStringLiteral(u"line one\nGrüße {x} \\y"));
    again.clear();
    LoadControlText(again, EditorRtfText(plain));
    EXPECT_EQ(again.toPlainText(), QStringLiteral(u"line one\nGrüße {x} \\y"));
}

TEST_F(TextFormatsTest, ConverterFilesIntoAndOutOfADocument)
{
    QTextDocument document;
    // A missing file makes the import return false.
    EXPECT_FALSE(ImportWithConverter((home_.Folder() / "missing.htm").string(), document));
    fs::create_directories(home_.Folder());
    const std::string page = (home_.Folder() / "page.htm").string();
    // The extra picture points to a device file; the import must not read it and still shows the
    // styled text.
    std::ofstream(page, std::ios::binary) << StyledHtml << "<img src=\"/dev/zero\">";
    ASSERT_TRUE(ImportWithConverter(page, document));
    ExpectStyledText(document);
    // A document filled by import starts unmodified.
    EXPECT_FALSE(document.isModified());

    const std::string exported = (home_.Folder() / "out.htm").string();
    ASSERT_TRUE(ExportWithConverter(exported, document));
    QTextDocument again;
    again.setHtml(QString::fromStdString(ReadFile(exported)));
    ExpectStyledText(again);
}

TEST_F(TextFormatsTest, OutgoingToEditorAndBackForPlainAndRichText)
{
    QTextEdit outgoing;
    outgoing.setAcceptRichText(true);
    LoadControlText(outgoing, StyledRtf);
    // For a rich-text control, the file at TempHtmlFile holds RTF, as the check below shows.
    SaveEditorToHandover(outgoing);
    ASSERT_TRUE(HandoverFileExists(TempHtmlFile()));
    EXPECT_TRUE(ReadFile(TempHtmlFile()).starts_with("{\\rtf"));

    PrepareTextControl(control_, ttRichText);
    // LoadHandoverIntoEditor reads the hand-over file and deletes it.
    ASSERT_TRUE(LoadHandoverIntoEditor(control_));
    ExpectStyledText(*control_.document());
    EXPECT_FALSE(HandoverFileExists(TempHtmlFile()));

    // The editor left without changes hands nothing back: the outgoing text stays.
    EXPECT_FALSE(LoadHandoverIntoEditor(outgoing));
    ExpectStyledText(*outgoing.document());
}

TEST_F(TextFormatsTest, AnHtmlBodyGoesToTheEditorAndComesBackChanged)
{
    TmsMessage message;
    FillBody(message, StyledHtml, "text/html", "utf-8");
    QTextEdit outgoing;
    QTextBrowser outgoingViewer;
    ShowHtmlBody(outgoingViewer, outgoing, message);
    // SaveBodyAndEditor writes both hand-over files, and LoadEditorHandover below reads and
    // removes both.
    SaveBodyAndEditor(outgoing, message);
    ASSERT_TRUE(fs::exists(TempHtmlFile()));
    ASSERT_TRUE(fs::exists(TempRtfFile()));

    PrepareTextControl(control_, ttHtml);
    LoadEditorHandover(control_, viewer_);
    ExpectStyledText(*viewer_.document());
    ExpectStyledText(*control_.document());
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
    EXPECT_FALSE(fs::exists(TempRtfFile()));

    QTextCursor cursor(control_.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(u" Añadido"));
    // With the modified flag set, ReturnEditorHandover writes the edited text back to the
    // hand-over files and empties both editor controls, without any dialog.
    ReturnEditorHandover(control_, viewer_, true, dialogs_);
    EXPECT_TRUE(control_.toPlainText().isEmpty());
    EXPECT_TRUE(viewer_.toPlainText().isEmpty());
    EXPECT_TRUE(dialogs_.Calls().empty());

    // A Latin-1 charset is set first, to show that TakeBackFromEditor stores the changed body in
    // UTF-8 and relabels it.
    message.SetBodyCharset("iso-8859-1");
    TakeBackFromEditor(outgoing, outgoingViewer, message, true);
    EXPECT_TRUE(outgoing.toPlainText().endsWith(QStringLiteral(u"Añadido")));
    EXPECT_TRUE(outgoingViewer.toPlainText().endsWith(QStringLiteral(u"Añadido")));
    ExpectStyledText(*outgoingViewer.document());
    const TBodyText body = MessageBodyText(message);
    EXPECT_NE(body.Text.find("A\xC3\xB1" "adido"), std::string::npos);
    EXPECT_EQ(body.Charset, "utf-8");
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
    EXPECT_FALSE(fs::exists(TempRtfFile()));
}

TEST_F(TextFormatsTest, LeavingTheEditorUnchangedKeepsTheOutgoingText)
{
    // The flag stays set from an earlier round in which the text was changed.
    const bool editorModified = true;
    control_.setPlainText("editor text");
    ReturnEditorHandover(control_, viewer_, false, dialogs_);
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
    EXPECT_FALSE(fs::exists(TempRtfFile()));
    EXPECT_TRUE(control_.toPlainText().isEmpty());

    TmsMessage message;
    FillBody(message, "<html>outgoing body</html>", "text/html");
    QTextEdit outgoing;
    outgoing.setPlainText("outgoing text");
    ShowHtml(viewer_, "outgoing view");
    TakeBackFromEditor(outgoing, viewer_, message, editorModified);
    EXPECT_EQ(outgoing.toPlainText(), "outgoing text");
    EXPECT_EQ(viewer_.toPlainText(), "outgoing view");
    EXPECT_EQ(message.Body(), (TStringList{"<html>outgoing body</html>"}));
}

TEST_F(TextFormatsTest, AFailedHtmlExportIsReportedAndTheRichTextStillGoesBack)
{
    // A folder is made beneath the HTML hand-over path, so that path is a folder and the HTML
    // export fails.
    fs::create_directories(fs::path(TempHtmlFile()) / "blocker");
    control_.setPlainText("kept text");
    ReturnEditorHandover(control_, viewer_, true, dialogs_);
    // The failure is reported once through MessageDlg, and the RTF file is still written with the
    // text.
    EXPECT_EQ(dialogs_.Texts("MessageDlg"), (std::vector<std::string>{"Error when backloading HTML file"}));
    ASSERT_TRUE(fs::exists(TempRtfFile()));
    EXPECT_NE(ReadFile(TempRtfFile()).find("kept text"), std::string::npos);
}

TEST_F(TextFormatsTest, ViewerTextToHandoverGivesTheRenderedText)
{
    // The rendered text is returned and written to the hand-over file: paragraphs are joined by
    // CRLF, tags are dropped and entities are decoded.
    ShowHtml(viewer_, QStringLiteral("<p>one <b>two</b></p><p>three &amp; four</p>"));
    EXPECT_EQ(ViewerTextToHandover(viewer_), "one two\r\nthree & four");
    EXPECT_EQ(ReadFile(TempHtmlFile()), "one two\r\nthree & four");
}

TEST_F(TextFormatsTest, HtmlBodyToRtfTakesTheHtmlTheCallerWrote)
{
    // With no hand-over file yet, HtmlBodyToRtf returns false.
    EXPECT_FALSE(HtmlBodyToRtf(control_));
    {
        TmsMessage message;
        FillBody(message, StyledHtml, "text/html", "utf-8");
        // The message is destroyed before the conversion, so only the written file carries the
        // body.
        WriteBodyToHandover(message);
    }
    ASSERT_TRUE(HtmlBodyToRtf(control_));
    ExpectStyledText(*control_.document());
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
}

TEST_F(TextFormatsTest, BodiesGoToTheHandoverFileInUtf8ExceptRtf)
{
    {
        TmsMessage message;
        // A Latin-1 body is recoded to UTF-8 in the hand-over file.
        FillBody(message, "Gr\xFC\xDF" "e", {}, "iso-8859-1");
        WriteBodyToHandover(message);
    }
    EXPECT_EQ(ReadFile(TempHtmlFile()), "Gr\xC3\xBC\xC3\x9F" "e");
    {
        TmsMessage message;
        // An RTF body is written byte for byte, even with a declared charset.
        FillBody(message, "{\\rtf1 Gr\xFC}", "text/rtf", "iso-8859-1");
        WriteBodyToHandover(message);
    }
    EXPECT_EQ(ReadFile(TempHtmlFile()), "{\\rtf1 Gr\xFC}");
}

TEST_F(TextFormatsTest, AnUnreadableHandoverFileIsAnError)
{
    // A folder in place of the hand-over file cannot be opened as a file, so loading throws
    // EFOpenError instead of returning false.
    fs::create_directories(TempHtmlFile());
    EXPECT_THROW(LoadHandoverIntoEditor(control_), EFOpenError);
}

struct HostileCase {
    const char* name;
    std::string body;
    const char* contentType;
};

std::string Repeat(const std::string& part, std::size_t count)
{
    std::string text;
    // Reserving the final size first avoids repeated reallocation for inputs of up to a megabyte.
    text.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

TEST_F(TextFormatsTest, HostileBodiesNeverCrash)
{
    // The explicit lengths keep the embedded NUL bytes, which a plain string literal would cut off
    // at the first one.
    const HostileCase cases[] = {
        {"one line of a megabyte", std::string(1 << 20, 'x'), ""},
        {"a line of 30,000 links", Repeat("http://a.b/ c@d.ef ", 1 << 14), ""},
        {"nul bytes", std::string("text\0with\0nuls\0", 15), ""},
        {"nul bytes in html", std::string("<html>\0<b>\0</b></html>", 22), "text/html"},
        {"nul bytes in rtf", std::string("{\\rtf1 a\0b\\b\0 c}", 16), "text/rtf"},
        {"unbalanced rtf", "{\\rtf1 {\\b open {{{{ \\par", "text/rtf"},
        {"deeply nested rtf", "{\\rtf1 " + std::string(200000, '{') + "x", "text/rtf"},
        {"huge rtf numbers", "{\\rtf1 \\fs99999999999999 \\u-99999999999 \\cf4294967296 x}", "text/rtf"},
        {"truncated rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0", "text/rtf"},
        {"rtf of closing braces", "{\\rtf1" + std::string(100000, '}'), "text/rtf"},
        {"rtf paragraph of 40,000 runs", "{\\rtf1 " + Repeat("{\\b a}{\\i b}", 20000) + "}", "text/rtf"},
        // Qt's HTML reader takes time in the square of the nesting depth: deeper is only slower.
        {"deeply nested html", "<html>" + Repeat("<div><b>", 4000) + "x", "text/html"},
        {"local device in html", "<html><img src=\"/dev/zero\" width=10 height=10><img src=\"file:///dev/urandom\"></html>",
         "text/html"},
        {"bytes of every value", [] {
             // Every byte value 0 to 255 once, repeated 64 times, for 16,384 bytes.
             std::string all;
             for (int i = 0; i < 256; ++i)
                 all += static_cast<char>(i);
             return Repeat(all, 64);
         }(),
         ""},
    };
    // Each body goes through every display, conversion and hand-over path on the same controls, so
    // what one case leaves behind meets the next. A case passes if nothing crashes and the HTML
    // export is never empty.
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TmsMessage message;
        FillBody(message, c.body, c.contentType);
        const int type = DetectTextType(message);
        ShowRtfBody(control_, message, type);
        ShowRtfBody(control_, message, ttPlainText);
        ShowHtmlBody(viewer_, control_, message);
        EXPECT_FALSE(EditorHtmlText(control_).empty());
        SaveBodyAndEditor(control_, message);
        // LoadEditorHandover consumes the files SaveBodyAndEditor wrote, so none may remain after
        // the loop.
        LoadEditorHandover(control_, viewer_);
    }
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
    EXPECT_FALSE(fs::exists(TempRtfFile()));
}

}  // namespace

// Text types: their names, and how the type of a body is recognised from its declared
// content type, the body-only attachments, alternatives and the start of the text.
#include "session/TextTypes.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mime/msmsg.h"

namespace {

TEST(TextTypeNames, NameAndContentTypeOfEachType)
{
    EXPECT_EQ(TextTypeName(ttPlainText), "TXT-Text");
    EXPECT_EQ(TextTypeName(ttRichText), "RTF-Text");
    EXPECT_EQ(TextTypeName(ttHtml), "HTM-Text");
    EXPECT_EQ(TextTypeContentType(ttPlainText), "text/plain");
    EXPECT_EQ(TextTypeContentType(ttRichText), "text/rtf");
    EXPECT_EQ(TextTypeContentType(ttHtml), "text/html");
    // A stored number from elsewhere that is out of range shows plain text, never a crash.
    EXPECT_EQ(TextTypeName(7), "TXT-Text");
    // A negative number falls back to plain text as well.
    EXPECT_EQ(TextTypeContentType(-1), "text/plain");
}

TEST(TextTypeNames, IndexOfANameIsPlainTextWhenUnknown)
{
    EXPECT_EQ(TextTypeIndex("HTM-Text"), ttHtml);
    EXPECT_EQ(TextTypeIndex("RTF-Text"), ttRichText);
    // Names are matched case-sensitively, so the lower-case name falls back to plain text, like
    // the empty one.
    EXPECT_EQ(TextTypeIndex("htm-text"), ttPlainText);
    EXPECT_EQ(TextTypeIndex(""), ttPlainText);
}

struct SniffCase {
    const char* name;
    std::string text;
    int type;
};

// These rows pin down the 255-character window. With 255 'a', the tag starts outside it. With 250
// 'a', only part of "<HTML>" is inside (250 + 6 = 256), so neither counts. In the last row the
// length 8 is given explicitly so that the NUL bytes stay in the string. The tag after them is
// still found.
const SniffCase kSniffs[] = {
    {"rtf at the start", "{\\rtf1\\ansi hello}", ttRichText},
    {"rtf in any case", "{\\RTF1 x}", ttRichText},
    {"html tag in any case", "<!DOCTYPE html>\r\n<Html>\r\n<body>x</body>", ttHtml},
    {"html tag with attributes", "<html lang=\"en\"><body>x</body></html>", ttHtml},
    {"html tag after 255 characters", std::string(255, 'a') + "<HTML>", ttPlainText},
    {"html tag cut at 255 characters", std::string(250, 'a') + "<HTML>", ttPlainText},
    {"a word beginning with html is no tag", "<htmlish> text", ttPlainText},
    {"rtf wins over html", "<html>{\\rtf1}", ttRichText},
    {"plain text", "Dear Bob,\r\nsee you.", ttPlainText},
    {"empty", "", ttPlainText},
    {"nul bytes", std::string("\0\0<html>", 8), ttHtml},
};

TEST(SniffTextType, LooksAtTheFirst255Characters)
{
    for (const SniffCase& c : kSniffs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SniffTextType(c.text), c.type);
    }
}

TEST(SniffTextType, RtfMustBeginTheTextToBeReadAsRtf)
{
    // Line breaks and spaces before "{\rtf" are skipped, but any other text in front of it is not.
    EXPECT_TRUE(LooksLikeRtf("\r\n  {\\rtf1 x}"));
    EXPECT_FALSE(LooksLikeRtf("see {\\rtf1 x}"));
    EXPECT_FALSE(LooksLikeRtf(""));
}

// Builds one attachment from a file name, a content type and data, and moves ownership of it into
// the message's list.
void AddAttachment(TmsMessage& message, const std::string& name, const std::string& type, const std::string& data)
{
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(name);
    item->SetContentType(type);
    item->Data().Write(data.data(), data.size());
    message.Attachments().Add(std::move(item));
}

struct DetectCase {
    const char* name;
    // Fills an empty message with the body, content type and attachments of one case.
    std::function<void(TmsMessage&)> fill;
    int type;
    const char* text;  // the body text the views show
};

// The expected texts show that body lines are joined with CRLF, so "Hello" and "Bob" become
// "Hello\r\nBob". A declared content type decides the type even when the text has no tag. A
// non-empty body wins over a text alternative. Among alternatives only, the first one with a text
// content type is used, and the image is skipped. "_HTMBODY.HTM" is recognised behind a path and
// in upper case. With no text anywhere, the result is plain text and an empty string.
const DetectCase kDetects[] = {
    {"plain lines", [](TmsMessage& m) { m.Body() = {"Hello", "Bob"}; }, ttPlainText, "Hello\r\nBob"},
    {"declared html without an html tag",
     [](TmsMessage& m) {
         m.Body() = {"<div><b>Hi</b></div>"};
         m.SetContentType("text/html");
     },
     ttHtml, "<div><b>Hi</b></div>"},
    {"declared rtf",
     [](TmsMessage& m) {
         m.Body() = {"{\\rtf1 x}"};
         m.SetContentType("text/rtf");
     },
     ttRichText, "{\\rtf1 x}"},
    {"rtf in a plain body", [](TmsMessage& m) { m.Body() = {"{\\rtf1\\ansi", "x}"}; }, ttRichText, "{\\rtf1\\ansi\r\nx}"},
    {"html body beside an attachment",
     [](TmsMessage& m) {
         m.Body() = {"<HTML><body>x</body></HTML>"};
         AddAttachment(m, "report.pdf", "application/pdf", "%PDF");
     },
     ttHtml, "<HTML><body>x</body></HTML>"},
    {"html only as _htmbody.htm",
     [](TmsMessage& m) { AddAttachment(m, "C:\\Temp\\_HTMBODY.HTM", "text/html", "<p>only</p>"); }, ttHtml,
     "<p>only</p>"},
    {"rtf only as _rtfbody.rtf", [](TmsMessage& m) { AddAttachment(m, "_rtfbody.rtf", "text/rtf", "{\\rtf1 r}"); },
     ttRichText, "{\\rtf1 r}"},
    {"plain body with an html alternative",
     [](TmsMessage& m) {
         m.Body() = {"plain version"};
         AddAttachment(m, "_alt.0", "text/html", "<html><p>rich</p></html>");
     },
     ttPlainText, "plain version"},
    {"alternatives only: the first text one",
     [](TmsMessage& m) {
         AddAttachment(m, "_alt.0", "image/png", "PNG");
         AddAttachment(m, "_alt.1", "text/html", "<p>first text</p>");
         AddAttachment(m, "_alt.2", "text/plain", "second");
     },
     ttHtml, "<p>first text</p>"},
    {"alternatives before a named attachment",
     [](TmsMessage& m) {
         AddAttachment(m, "_alt.0", "text/plain", "plain alt");
         AddAttachment(m, "_alt.1", "text/html", "<p>x</p>");
         AddAttachment(m, "report.pdf", "application/pdf", "%PDF");
     },
     ttPlainText, "plain alt"},
    {"attachments but no text", [](TmsMessage& m) { AddAttachment(m, "report.pdf", "application/pdf", "%PDF"); },
     ttPlainText, ""},
    {"nothing at all", [](TmsMessage&) {}, ttPlainText, ""},
};

TEST(DetectTextType, FromContentTypeAttachmentsAndText)
{
    for (const DetectCase& c : kDetects) {
        SCOPED_TRACE(c.name);
        TmsMessage message;
        c.fill(message);
        // The detected type and the text shown are checked on the same message, so both must pick
        // the same source.
        EXPECT_EQ(DetectTextType(message), c.type);
        EXPECT_EQ(MessageBodyText(message).Text, c.text);
    }
}

TEST(MessageBodyText, BodyLinesCarryTheirCharset)
{
    TmsMessage message;
    // The body holds a non-ASCII byte sequence. Only the charset and content type that travel with
    // it are checked.
    message.Body() = {"Gr\xFC\xDF" "e"};
    message.SetBodyCharset("ISO-8859-15");
    TBodyText body = MessageBodyText(message);
    // The declared charset name comes back in lower case: "ISO-8859-15" becomes "iso-8859-15".
    EXPECT_EQ(body.Charset, "iso-8859-15");
    // With no content type set, the body reads as text/plain.
    EXPECT_EQ(body.ContentType, "text/plain");
}

}  // namespace

// The message reader: plain text with uuencoded files, single text bodies, multipart and
// nested alternatives, single-part attachments, the failure path that keeps the original,
// errors that leave the reader, attachment names, and hostile input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MessageSamples.h"
#include "mime/msExceptions.h"
#include "mime/msSafeName.h"
#include "mime/msmsg.h"

namespace {

using namespace std::string_literals;
using samples::Crlf;
using samples::Read;

// Crlf ends each line with CRLF, so further header lines can be appended directly. No blank line
// follows, so every user adds the one that closes the header block.
const std::string kHeaders = Crlf({"From: Ann <ann@example.com>", "To: bob@example.org", "Subject: Test"});
// With Mime-Version the body is read as MIME. Without it, only some Content-Types are followed, as
// ReadBentParts.MessageWithoutMimeVersion shows.
const std::string kMimeHeaders = kHeaders + Crlf({"Mime-Version: 1.0"});

// A MIME message with the given Content-Type header and body lines.
std::string Mime(const std::string& contentType, std::initializer_list<std::string_view> lines)
{
    // The first CRLF ends the Content-Type line and the second is the blank line that ends the
    // header block.
    return kMimeHeaders + "Content-Type: " + contentType + "\r\n\r\n" + Crlf(lines);
}

// These are the three lines the reader appends to the body on the failure path, with the error
// text in the middle. They must match character for character.
TStringList FailureLines(const std::string& error)
{
    return {"The following error has been occured while processing the message:", error,
            "The original message will be stored as an attachment"};
}

// The failure path: the explanation at the end of the body and the whole input kept.
void ExpectOriginalKept(const TmsMessage& message, const std::string& input, const std::string& error)
{
    // Only the last three body lines and the last attachment are checked, because text and parts
    // read before the error stay in front of them.
    const TStringList& body = message.Body();
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(TStringList(body.end() - 3, body.end()), FailureLines(error));
    ASSERT_GE(message.Attachments().Count(), 1u);
    const TmsAttItem& original = message.Attachments().Items(message.Attachments().Count() - 1);
    EXPECT_EQ(original.FileName(), "original.eml");
    EXPECT_EQ(original.ContentType(), "message/rfc822");
    EXPECT_EQ(original.Encoding(), 0);
    // The kept original holds the whole input byte for byte, with encoding 0 and the name
    // original.eml.
    EXPECT_EQ(original.Data().Bytes(), input);
}

// Plain text and uuencoded files -------------------------------------------------------------

TEST(ReadPlainText, UuencodedFileAfterTheText)
{
    // Text before the begin line becomes the body, minus the blank line just before it. The line
    // after "end" is dropped, and reading the file sets the message encoding to meUU.
    const std::string input = kHeaders + Crlf({"", "Hello Bob,", "here is the file.", "", "begin 644 hello.bin",
                                               "/2&5L;&\\L('=O<FQD(0T*", "`", "end",
                                               "This text after the file is not kept."});
    auto message = Read(input);
    EXPECT_EQ(message->Body(), (TStringList{"Hello Bob,", "here is the file."}));
    EXPECT_EQ(message->Encoding(), meUU);
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "hello.bin");
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "Hello, world!\r\n");
    EXPECT_EQ(message->Subject(), "Test");
    // The From value is split into the address and the display name before the angle brackets.
    EXPECT_EQ(message->Sender(), TmsMailAddress("ann@example.com", "Ann"));
}

TEST(ReadPlainText, SeveralFilesAndTheirNames)
{
    // The first name is quoted and keeps its blank. "END" in capitals ends a file. The path in the
    // second name is cut to its last piece. The third begin line has no name, so it gets att2.txt
    // after its place among the files.
    const std::string input = kHeaders + Crlf({"", "Files:", "begin 644 \"my file.bin\"", ",4$L#!&)I;F%R>0#_", "`",
                                               "END", "between the files", "", "begin 600 ../../etc/x.bin",
                                               "/2&5L;&\\L('=O<FQD(0T*", "end", "", "begin 644",
                                               "/2&5L;&\\L('=O<FQD(0T*"});
    auto message = Read(input);
    EXPECT_EQ(message->Body(), TStringList{"Files:"});
    ASSERT_EQ(message->Attachments().Count(), 3u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "my file.bin");
    // The explicit length of 12 keeps the NUL byte inside the expected data.
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), std::string("PK\x03\x04" "binary\0\xFF", 12));
    EXPECT_EQ(message->Attachments().Items(1).FileName(), "x.bin");
    // A file without a name, and without its end line: read to the end of the data.
    EXPECT_EQ(message->Attachments().Items(2).FileName(), "att2.txt");
    EXPECT_EQ(message->Attachments().Items(2).Data().Bytes(), "Hello, world!\r\n");
}

TEST(ReadPlainText, BadUuencodedLineKeepsTheOriginal)
{
    // The length character M announces a full uuencoded line, but only two control bytes follow.
    // No partial file is kept: the only attachment is the original.
    const std::string input = kHeaders + Crlf({"", "text", "begin 644 a.bin", "M\x01\x02", "end"});
    auto message = Read(input);
    TStringList expected = FailureLines("Error decoding the attachment");
    expected.insert(expected.begin(), "text");
    EXPECT_EQ(message->Body(), expected);
    ASSERT_EQ(message->Attachments().Count(), 1u);
    ExpectOriginalKept(*message, input, "Error decoding the attachment");
}

// Text bodies --------------------------------------------------------------------------------

TEST(ReadTextBody, DotLinesAreKept)
{
    // Dot lines are not unstuffed, and a lone "." does not end the text, in MIME and in plain
    // messages alike.
    auto message = Read(Mime("text/plain", {"line", "..", ".x", "."}));
    EXPECT_EQ(message->Body(), (TStringList{"line", "..", ".x", "."}));
    auto plain = Read(kHeaders + Crlf({"", "no mime", "."}));
    EXPECT_EQ(plain->Body(), (TStringList{"no mime", "."}));
}

struct TextBodyCase {
    const char* what;
    std::string input;
    TStringList body;
    std::string contentType;
    TmsCharSet charSet;
    std::string bodyCharset;
};

TEST(ReadTextBody, EncodingsTypesAndCharsets)
{
    // No Content-Type gives text/plain with an empty BodyCharset. The charset parameter is kept in
    // lower case. Quoted-printable, whether declared or announced by X-MIME-Autoconverted, joins
    // soft breaks and sets csISO8859. Base64 text is split into lines at its decoded CRLFs. The
    // type is lowered, so TEXT/RTF becomes text/rtf. iso-2022-jp gives csISO2022jp unless the body
    // is quoted-printable. A name parameter with exactly the value shown keeps the part a body.
    const TextBodyCase cases[] = {
        {"plain us-ascii", Mime("text/plain; charset=us-ascii", {"a", "", "b"}), {"a", "", "b"}, "text/plain",
         csUSASCII, "us-ascii"},
        {"no Content-Type at all", kMimeHeaders + Crlf({"", "a"}), {"a"}, "text/plain", csUSASCII, ""},
        {"quoted-printable", kMimeHeaders + Crlf({"Content-Type: text/plain; charset=\"UTF-8\"",
                                                  "Content-Transfer-Encoding: Quoted-Printable", "",
                                                  "Gr=C3=BC=C3=9Fe an alle, die sehr lange Zeilen schreiben und =",
                                                  "weiter", "=3D"}),
         {"Gr\xC3\xBC\xC3\x9F" "e an alle, die sehr lange Zeilen schreiben und weiter", "="}, "text/plain",
         csISO8859, "utf-8"},
        {"quoted-printable by autoconversion",
         kMimeHeaders + Crlf({"Content-Type: text/plain", "X-MIME-Autoconverted: from 8bit to quoted-printable by x",
                              "", "a=3Db"}),
         {"a=b"}, "text/plain", csISO8859, ""},
        {"base64", kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: base64", "",
                                        "TGluZSAx", "DQpMaW5lIDI=", ""}),
         {"Line 1", "Line 2"}, "text/plain", csUSASCII, ""},
        {"HTML", Mime("text/html; charset=iso-8859-1", {"<p>Hi</p>"}), {"<p>Hi</p>"}, "text/html", csUSASCII,
         "iso-8859-1"},
        {"RTF", Mime("TEXT/RTF", {"{\\rtf1}"}), {"{\\rtf1}"}, "text/rtf", csUSASCII, ""},
        {"iso-2022-jp", Mime("text/plain; charset=ISO-2022-JP", {"\x1b$B$3\x1b(B"}), {"\x1b$B$3\x1b(B"},
         "text/plain", csISO2022jp, "iso-2022-jp"},
        {"iso-2022-jp in quoted-printable: the later rule wins",
         kMimeHeaders + Crlf({"Content-Type: text/plain; charset=iso-2022-jp",
                              "Content-Transfer-Encoding: quoted-printable", "", "=1B$B$3=1B(B"}),
         {"\x1b$B$3\x1b(B"}, "text/plain", csISO8859, "iso-2022-jp"},
        {"a name of cc:Mail keeps it a text body", Mime("text/plain; name=\"cc:Mail\"", {"memo"}), {"memo"},
         "text/plain", csUSASCII, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must give a text body only; the attachment count stays 0 in every row.
        auto message = Read(c.input);
        EXPECT_EQ(message->Body(), c.body);
        EXPECT_EQ(message->ContentType(), c.contentType);
        EXPECT_EQ(message->CharSet(), c.charSet);
        EXPECT_EQ(message->BodyCharset(), c.bodyCharset);
        EXPECT_EQ(message->Attachments().Count(), 0u);
    }
}

TEST(ReadTextBody, UuencodedFileInsideReadsThePlainTextAgain)
{
    // A begin line inside a MIME text body makes the reader read the message again as plain text,
    // so the uuencoded file is taken and only the text before it stays.
    auto message = Read(Mime("text/plain", {"see file", "", "begin 644 hello.bin", "/2&5L;&\\L('=O<FQD(0T*", "end"}));
    EXPECT_EQ(message->Body(), TStringList{"see file"});
    EXPECT_EQ(message->Encoding(), meUU);
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "Hello, world!\r\n");
    // Reading the headers once more does not add the recipients a second time.
    EXPECT_EQ(message->Recipients().Count(), 1u);
    EXPECT_EQ(message->Sender().Address(), "ann@example.com");
}

TEST(ReadTextBody, NamedTextIsASinglePartAttachment)
{
    // A name parameter makes a single text part a file: the body stays empty and the data keeps
    // each line with its CRLF, the last one included.
    auto message = Read(Mime("text/plain; name=\"notes.txt\"", {"line 1", "line 2"}));
    EXPECT_TRUE(message->Body().empty());
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "notes.txt");
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "line 1\r\nline 2\r\n");
}

TEST(ReadTextBody, VMailsystemTextIsReadAsText)
{
    // Only the X-Mailer value ending in #0001 turns an application/octet-stream body into text.
    // The #0002 message below, otherwise the same, gives an attachment.
    const std::string input = kMimeHeaders + Crlf({"X-Mailer: V Mailsystem R #0001",
                                                   "Content-Type: application/octet-stream", "", "Just text"});
    auto message = Read(input);
    EXPECT_EQ(message->Body(), TStringList{"Just text"});
    EXPECT_EQ(message->Attachments().Count(), 0u);
    // The message's own copy of the headers keeps the field.
    EXPECT_EQ(GetHeaderValue(message->Headers(), "Content-Type"), "application/octet-stream");

    auto other = Read(kMimeHeaders + Crlf({"X-Mailer: V Mailsystem R #0002", "Content-Type: application/octet-stream",
                                           "", "AAAA"}));
    EXPECT_EQ(other->Attachments().Count(), 1u);
}

// Errors that leave the reader ----------------------------------------------------------------

TEST(ReadErrors, UnreadableHeaderBlockLeavesTheReader)
{
    TmsMessage message;
    // The 0xFF line makes the top-level header block unreadable. Here the reader throws instead of
    // taking the failure path, and leaves no body and no attachments.
    const std::string input = "From: a@example.com\r\n\xFF\xFF\xFF\xFF\r\nSubject: x\r\n\r\nbody\r\n";
    try {
        message.LoadFromBytes(input);
        ADD_FAILURE() << "no error";
    } catch (const EMessageParserError& error) {
        EXPECT_EQ(error.Message(), "Unable to retrieve headers");
    }
    EXPECT_TRUE(message.Body().empty());
    EXPECT_EQ(message.Attachments().Count(), 0u);
}

TEST(ReadErrors, InvalidBase64InATextBodyLeavesTheReader)
{
    TmsMessage message;
    // Invalid base64 in a text body throws EInOutError rather than keeping the original. Headers
    // read before the body, such as the subject, stay set.
    TmsMemoryStream stream(kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: base64", "",
                                                "TGluZSAx", "not*base64"}));
    try {
        message.LoadFromStream(stream);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "Invalid Character");
    }
    EXPECT_EQ(message.Subject(), "Test");
}

TEST(ReadErrors, InvalidEncodedWordInAHeaderLeavesTheReader)
{
    // A bad encoded word in a header also leaves Read by exception, not through the failure path.
    EXPECT_THROW(Read(Crlf({"From: a@example.com", "Subject: =?utf-8?B?a*b?=", "", "x"})), EInOutError);
}

// Multipart ----------------------------------------------------------------------------------

TEST(ReadMultipart, AlternativePlainAndHtml)
{
    // The first alternative becomes the body; the preamble and epilogue are dropped. The HTML
    // alternative becomes _alt.0 with encoding 0, and its data has no final CRLF because that line
    // end belongs to the closing boundary.
    const std::string input = Mime("multipart/alternative; boundary=\"XYZ\"",
                                   {"preamble", "--XYZ", "Content-Type: text/plain; charset=us-ascii", "",
                                    "Plain text", "--XYZ", "Content-Type: text/html", "", "<p>HTML</p>", "--XYZ--",
                                    "epilogue"});
    auto message = Read(input);
    EXPECT_EQ(message->Body(), TStringList{"Plain text"});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    const TmsAttItem& html = message->Attachments().Items(0);
    EXPECT_EQ(html.FileName(), "_alt.0");
    EXPECT_EQ(html.ContentType(), "text/html");
    EXPECT_EQ(html.Encoding(), 0);
    EXPECT_EQ(html.Data().Bytes(), "<p>HTML</p>");
    EXPECT_EQ(message->ContentType(), "multipart/alternative");
    // The match stops at the opening quote, so any boundary value written back passes.
    EXPECT_TRUE(samples::Write(*message).find("Content-Type: multipart/alternative; boundary=\"") !=
                std::string::npos);
}

TEST(ReadMultipart, MixedWithNestedAlternativesAndANamedPdf)
{
    // Quoted-printable in the alternatives is decoded in both the body and the HTML copy (encoding
    // 2), and the base64 PDF gets encoding 1. After "--outer--" the epilogue and the "--outer"
    // part that follows are ignored, so only two attachments result.
    const std::string input =
        Mime("multipart/mixed; boundary=\"outer\"",
             {"--outer", "Content-Type: multipart/alternative; boundary=\"inner\"", "", "--inner",
              "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "Plain =3D text", "",
              "--inner", "Content-Type: text/html", "Content-Transfer-Encoding: quoted-printable", "",
              "<p>Plain =3D text</p>", "--inner--", "", "--outer",
              "Content-Type: application/pdf; name=\"report.pdf\"", "Content-Transfer-Encoding: base64",
              "Content-Disposition: attachment; filename=\"report.pdf\"", "", "JVBERi0xLjQKAP/+", "--outer--",
              "epilogue", "--outer", "Content-Type: text/plain", "", "not a part"});
    auto message = Read(input);
    EXPECT_EQ(message->Body(), TStringList{"Plain = text"});
    EXPECT_EQ(message->CharSet(), csISO8859);
    ASSERT_EQ(message->Attachments().Count(), 2u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "_alt.0");
    EXPECT_EQ(message->Attachments().Items(0).ContentType(), "text/html");
    EXPECT_EQ(message->Attachments().Items(0).Encoding(), 2);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "<p>Plain = text</p>");
    const TmsAttItem& pdf = message->Attachments().Items(1);
    EXPECT_EQ(pdf.FileName(), "report.pdf");
    EXPECT_EQ(pdf.ContentType(), "application/pdf");
    EXPECT_EQ(pdf.Encoding(), 1);
    EXPECT_EQ(pdf.Data().Bytes(), std::string("%PDF-1.4\n\0\xFF\xFE", 12));
}

TEST(ReadMultipart, NestedAlternativesHoldingOnlyTheTextKeepTheAttachmentsAfter)
{
    // An inner alternative holding just the text part still lets the outer parts after it be read
    // as attachments.
    auto message = Read(Mime("multipart/mixed; boundary=\"o\"",
                             {"--o", "Content-Type: multipart/alternative; boundary=\"i\"", "", "--i", "", "Text",
                              "--i--", "--o", "Content-Type: application/pdf; name=\"a.pdf\"",
                              "Content-Transfer-Encoding: base64", "", "JVBERi0xLjQKAP/+", "--o--"}));
    EXPECT_EQ(message->Body(), TStringList{"Text"});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "a.pdf");
}

TEST(ReadMultipart, OnlyPartIsTheBodyAndSetsTheType)
{
    // When the only part is text, it becomes the body, and the message takes that part's type,
    // here text/html.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "Content-Type: text/html", "", "<p>x</p>", "--b--"}));
    EXPECT_EQ(message->Body(), TStringList{"<p>x</p>"});
    EXPECT_EQ(message->Attachments().Count(), 0u);
    EXPECT_EQ(message->ContentType(), "text/html");
}

TEST(ReadMultipart, EmptyTextPartGivesOneEmptyLine)
{
    // A first part with neither headers nor text gives a body of one empty line, not an empty
    // body. AAAA decodes to three zero bytes.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "", "--b", "Content-Type: image/png; name=\"a.png\"",
                              "Content-Transfer-Encoding: base64", "", "AAAA", "--b--"}));
    EXPECT_EQ(message->Body(), TStringList{""});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), std::string(3, '\0'));
}

TEST(ReadMultipart, FirstPartInBase64IsTheFirstAttachment)
{
    // A named base64 first part is not taken as the body; the body stays empty and both parts are
    // kept in order.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "Content-Type: application/pdf; name=\"a.pdf\"",
                              "Content-Transfer-Encoding: base64", "", "JVBERi0xLjQKAP/+", "--b",
                              "Content-Type: image/png; name=\"b.png\"", "Content-Transfer-Encoding: base64", "",
                              "AAAA", "--b--"}));
    EXPECT_TRUE(message->Body().empty());
    ASSERT_EQ(message->Attachments().Count(), 2u);
    EXPECT_EQ(message->Attachments().Items(0).FileName(), "a.pdf");
    EXPECT_EQ(message->Attachments().Items(1).FileName(), "b.png");
}

// A message without text lines whose first part is a text file: the file stays a file.
TEST(ReadMultipart, NamedFirstPartIsAnAttachmentNotTheBody)
{
    // Each header set names the first part in a different way, and each makes it a file. Its data
    // "first" has no final CRLF.
    const std::pair<const char*, std::string> cases[] = {
        {"name parameter", "Content-Type: text/plain; name=\"notes.txt\""},
        {"RFC 2231 name", "Content-Type: text/plain; name*=utf-8''notes.txt"},
        {"attachment disposition", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt"},
    };
    for (const auto& [what, headers] : cases) {
        SCOPED_TRACE(what);
        // The headers are inserted raw, so the disposition case can carry two header lines joined
        // by its own CRLF.
        auto message = Read(kMimeHeaders + Crlf({"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b"}) +
                            headers + "\r\n" + Crlf({"", "first", "--b", "Content-Type: text/plain; name=\"b.txt\"",
                                                      "", "second", "--b--"}));
        EXPECT_TRUE(message->Body().empty());
        ASSERT_EQ(message->Attachments().Count(), 2u);
        EXPECT_EQ(message->Attachments().Items(0).FileName(), "notes.txt");
        EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "first");
        EXPECT_EQ(message->Attachments().Items(1).FileName(), "b.txt");
    }
    // A part marked inline without a name stays the body.
    auto inlineText = Read(Mime("multipart/mixed; boundary=\"b\"",
                                {"--b", "Content-Type: text/plain", "Content-Disposition: inline", "", "Body", "--b",
                                 "Content-Type: text/plain; name=\"b.txt\"", "", "second", "--b--"}));
    EXPECT_EQ(inlineText->Body(), TStringList{"Body"});
    EXPECT_EQ(inlineText->Attachments().Count(), 1u);
}

TEST(ReadMultipart, BoundaryLinesMayCarryTrailingBlanks)
{
    // Blanks and tabs after a boundary line, the closing one included, do not stop it from
    // matching.
    auto message = Read(Mime("multipart/mixed; boundary=b",
                             {"--b \t", "", "Text", "--b  ", "Content-Type: text/plain; name=\"a.txt\"", "",
                              "data", "--b-- ", "epilogue"}));
    EXPECT_EQ(message->Body(), TStringList{"Text"});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "data");
}

// The line end before a boundary line belongs to the boundary: the data of a 7-bit or
// quoted-printable part loses it, a base64 part has none to lose.
TEST(ReadMultipart, LineEndBeforeTheBoundaryBelongsToIt)
{
    // Worked example: the first part holds "Text\r\n\r\n\r\n" before "--b". Dropping the
    // boundary's CRLF leaves two lines, "Text" and "". The part "two=\r\n\r\n" loses the boundary
    // CRLF and then the soft break "=\r\n", leaving "two".
    auto message = Read(Mime("multipart/mixed; boundary=b",
                             {"--b", "", "Text", "", "", "--b", "Content-Type: text/plain; name=\"a.txt\"", "",
                              "one", ".", "", "--b", "Content-Type: text/plain; name=\"q.txt\"",
                              "Content-Transfer-Encoding: quoted-printable", "", "two=", "", "--b--"}));
    EXPECT_EQ(message->Body(), (TStringList{"Text", ""}));
    ASSERT_EQ(message->Attachments().Count(), 2u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "one\r\n.\r\n");
    EXPECT_EQ(message->Attachments().Items(1).Data().Bytes(), "two");
}

TEST(ReadMultipart, MissingClosingLineAfterAnAttachmentIsNoError)
{
    // A missing closing line is accepted after an attachment. The failure cases show that after a
    // lone text part it is an error.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "Content-Type: text/plain", "", "Text", "--b",
                              "Content-Type: application/octet-stream; name=\"a.bin\"",
                              "Content-Transfer-Encoding: base64", "", "AAEC"}));
    EXPECT_EQ(message->Body(), TStringList{"Text"});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), std::string("\0\1\2", 3));
}

TEST(ReadMultipart, XUuencodePart)
{
    // X-UUENCODE as a transfer encoding is decoded from the begin line to the end line, and the
    // part gets encoding 1.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "", "Text", "--b", "Content-Type: application/octet-stream; name=\"h.bin\"",
                              "Content-Transfer-Encoding: X-UUENCODE", "", "begin 644 h.bin",
                              "/2&5L;&\\L('=O<FQD(0T*", "`", "end", "--b--"}));
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Encoding(), 1);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), "Hello, world!\r\n");
}

TEST(ReadMultipart, SevenBitPartsKeepLongLinesAndNulBytes)
{
    // The data is the long line, a CRLF and the three bytes with the NUL. Only the line end before
    // the boundary is removed.
    const std::string longLine(100 * 1024, 'x');
    const std::string withNul("a\0b", 3);
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "", longLine, "--b", "Content-Type: text/plain; name=\"a.txt\"", "", longLine,
                              withNul, "--b--"}));
    EXPECT_EQ(message->Body(), TStringList{longLine});
    ASSERT_EQ(message->Attachments().Count(), 1u);
    EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), longLine + "\r\n" + withNul);
}

// Real mail that bends the rules --------------------------------------------------------------

struct BentPartCase {
    // partLines must end with a line end, since the closing boundary is appended directly after
    // it.
    const char* what;
    std::string partLines;  // the attachment part after its boundary line
    std::string data;
    std::uint8_t encoding;
};

TEST(ReadBentParts, AttachmentDataIsDecoded)
{
    // The transfer encoding is matched ignoring case, trailing blanks, a tab and a parenthesized
    // comment. An unknown one keeps the raw bytes with encoding 0. Base64 with no blank line
    // before it, base64 lines not a multiple of four, and a header-only part are all read. Binary
    // and 8bit files keep bare CR and LF and lose only the final CRLF (11 bytes become 9), while
    // 8bit text has bare LF made into CRLF.
    const BentPartCase cases[] = {
        {"transfer encoding with a trailing blank", Crlf({"Content-Transfer-Encoding: base64 ", "", "QUJD"}), "ABC", 1},
        {"transfer encoding in capitals", Crlf({"Content-Transfer-Encoding: BASE64", "", "QUJD"}), "ABC", 1},
        {"transfer encoding with a comment", Crlf({"Content-Transfer-Encoding: Base64 (binary)", "", "QUJD"}), "ABC", 1},
        {"quoted-printable with a trailing tab", Crlf({"Content-Transfer-Encoding: Quoted-Printable\t", "", "a=3Db"}),
         "a=b", 2},
        {"unknown transfer encoding keeps the raw bytes", Crlf({"Content-Transfer-Encoding: x-gzip64", "", "QUJD"}),
         "QUJD", 0},
        {"header block running into the base64 data",
         Crlf({"Content-Type: application/octet-stream; name=\"a.bin\"", "Content-Transfer-Encoding: base64", "QUJD",
               "REVG"}),
         "ABCDEF", 1},
        {"header block running into a boundary line", Crlf({"Content-Type: application/octet-stream"}), "", 0},
        {"base64 lines of uneven length", Crlf({"Content-Transfer-Encoding: base64", "", "QUJ", "DREV", "GR0g="}),
         "ABCDEFGH", 1},
        // Kept as bytes, and written again in base64, the only form that keeps them.
        {"binary file with bare CR and LF bytes",
         Crlf({"Content-Type: application/octet-stream", "Content-Transfer-Encoding: binary", ""}) +
             std::string("a\nb\rc\r\n\0\n\r\n", 11),
         std::string("a\nb\rc\r\n\0\n", 9), 1},
        {"8bit file with bare LF bytes",
         Crlf({"Content-Type: application/pdf; name=\"a.pdf\"", "Content-Transfer-Encoding: 8bit", ""}) +
             "%PDF\n\xE2\xE3\n\n\r\n",
         "%PDF\n\xE2\xE3\n\n", 1},
        {"8bit text keeps its lines", Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: 8bit", ""}) +
                                          "\xFC\nb\r\n",
         "\xFC\r\nb", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = Read(kMimeHeaders + Crlf({"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b", "", "Text",
                                                 "--b"}) +
                            c.partLines + "--b--\r\n");
        EXPECT_EQ(message->Body(), TStringList{"Text"});
        ASSERT_EQ(message->Attachments().Count(), 1u);
        EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), c.data);
        EXPECT_EQ(message->Attachments().Items(0).Encoding(), c.encoding);
    }
}

TEST(ReadBentParts, TextBodyAndSinglePartAttachmentAreDecoded)
{
    // The encoding name rules for attachments apply in the same way to a text body and a
    // single-part attachment.
    const std::pair<const char*, std::string> bodies[] = {
        {"base64 body with a trailing blank and uneven lines",
         kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: BASE64 ", "", "TGlu", "ZSAx"})},
        {"quoted-printable body in capitals",
         kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: QUOTED-PRINTABLE", "", "Line=20=",
                              "1"})},
    };
    for (const auto& [what, input] : bodies) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Read(input)->Body(), TStringList{"Line 1"});
    }
    auto single = Read(kMimeHeaders + Crlf({"Content-Type: application/pdf; name=\"a.pdf\"",
                                            "Content-Transfer-Encoding: Base64 ", "", "JVBER", "i0xLjQKAP/+"}));
    ASSERT_EQ(single->Attachments().Count(), 1u);
    EXPECT_EQ(single->Attachments().Items(0).Data().Bytes(), std::string("%PDF-1.4\n\0\xFF\xFE", 12));

    // As received by POP3: the "." line and the line end before it end the text, not the file.
    auto binary = Read(kMimeHeaders + Crlf({"Content-Type: application/zip; name=\"a.zip\"",
                                            "Content-Transfer-Encoding: binary", ""}) +
                       "PK\n\r\x03\r\n.\r\n");
    ASSERT_EQ(binary->Attachments().Count(), 1u);
    EXPECT_EQ(binary->Attachments().Items(0).Data().Bytes(), "PK\n\r\x03");
    EXPECT_EQ(binary->Attachments().Items(0).Encoding(), 1);
}

// Without Mime-Version a Content-Type that names a file, an enclosed message or a multipart
// is still followed; text stays plain text, uuencoded files included.
TEST(ReadBentParts, MessageWithoutMimeVersion)
{
    // Without Mime-Version, a named image part is still decoded as a file and a multipart is still
    // split. text/plain stays plain text, with uuencoded files taken. A type without a slash gives
    // plain text.
    auto picture = Read(kHeaders + Crlf({"Content-Type: image/jpeg; name=\"photo.jpg\"",
                                         "Content-Transfer-Encoding: base64", "", "/9j/4A=="}));
    EXPECT_TRUE(picture->Body().empty());
    ASSERT_EQ(picture->Attachments().Count(), 1u);
    EXPECT_EQ(picture->Attachments().Items(0).FileName(), "photo.jpg");
    EXPECT_EQ(picture->Attachments().Items(0).Data().Bytes(), "\xFF\xD8\xFF\xE0");

    auto mixed = Read(kHeaders + Crlf({"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "Text", "--b",
                                       "Content-Type: application/pdf; name=a.pdf", "", "pdf", "--b--"}));
    EXPECT_EQ(mixed->Body(), TStringList{"Text"});
    ASSERT_EQ(mixed->Attachments().Count(), 1u);
    EXPECT_EQ(mixed->Attachments().Items(0).FileName(), "a.pdf");

    auto text = Read(kHeaders + Crlf({"Content-Type: text/plain", "", "see file", "begin 644 h.bin",
                                      "/2&5L;&\\L('=O<FQD(0T*", "end"}));
    EXPECT_EQ(text->Body(), TStringList{"see file"});
    EXPECT_EQ(text->Encoding(), meUU);
    ASSERT_EQ(text->Attachments().Count(), 1u);

    auto noType = Read(kHeaders + Crlf({"Content-Type: plain", "", "words"}));
    EXPECT_EQ(noType->Body(), TStringList{"words"});
    EXPECT_EQ(noType->Attachments().Count(), 0u);
}

// Failure path -------------------------------------------------------------------------------

struct FailureCase {
    const char* what;
    std::string input;
    TStringList bodyBefore;
    std::size_t partsBefore;  // attachments read before the error; they stay
    std::string error;
};

// After the text part, each repetition is a bare boundary line plus a blank line: an empty part
// with no headers, read as one attachment.
std::string ManyEmptyParts(int count, const std::string& closing)
{
    std::string text = Mime("multipart/mixed; boundary=\"b\"", {"--b", "", "Text"});
    for (int i = 0; i < count; ++i)
        text += "--b\r\n\r\n";
    return text + closing;
}

TEST(ReadFailurePath, KeepsTheOriginalWithAnExplanation)
{
    // 10001 extra parts pass the limit after 10000 are kept. A missing boundary, a text part with
    // no closing line and a missing inner boundary give "Cannot find boundary". Alternatives with
    // no outer line after them give the closing-boundary error, with the HTML copy already kept.
    // Bad base64 in an attachment and unreadable part headers take this path, unlike the same
    // faults in a text body or the top-level headers.
    const FailureCase cases[] = {
        {"more parts than any real message has", ManyEmptyParts(10001, "--b--\r\n"), {"Text"}, 10000,
         "Too many parts"},
        {"boundary not in the text", Mime("multipart/mixed; boundary=\"nowhere\"", {"--elsewhere", "", "Text"}), {},
         0, "Cannot find boundary"},
        {"only the text part and no closing line", Mime("multipart/mixed; boundary=\"b\"", {"--b", "", "Only text"}),
         {"Only text"}, 0, "Cannot find boundary"},
        {"nested boundary not found",
         Mime("multipart/mixed; boundary=\"o\"",
              {"--o", "Content-Type: multipart/alternative; boundary=\"i\"", "", "Text", "--o--"}),
         {}, 0, "Cannot find boundary"},
        {"no outer line after the alternatives",
         Mime("multipart/mixed; boundary=\"o\"",
              {"--o", "Content-Type: multipart/alternative; boundary=\"i\"", "", "--i", "", "Text", "--i",
               "Content-Type: text/html", "", "<p>Text</p>", "--i--"}),
         {"Text"}, 1, "Cannot find closing boundary"},
        {"invalid base64 in an attachment",
         Mime("multipart/mixed; boundary=\"b\"",
              {"--b", "", "Text", "--b", "Content-Type: application/pdf; name=\"a.pdf\"",
               "Content-Transfer-Encoding: base64", "", "JVBE", "*not base64*", "--b--"}),
         {"Text"}, 0, "Error decoding the attachment"},
        {"invalid base64 in a single-part attachment",
         kMimeHeaders + Crlf({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", "JVBE!"}), {},
         0, "Error decoding the attachment"},
        {"unreadable part headers",
         Mime("multipart/mixed; boundary=\"b\"", {"--b", "", "Text", "--b", "\xFF\xFF\xFF\xFF", "", "x", "--b--"}),
         {"Text"}, 0, "Unable to retrieve headers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = Read(c.input);
        TStringList expected = c.bodyBefore;
        for (const std::string& line : FailureLines(c.error))
            expected.push_back(line);
        EXPECT_EQ(message->Body(), expected);
        // The extra attachment is original.eml, appended after the parts read before the error.
        ASSERT_EQ(message->Attachments().Count(), c.partsBefore + 1);
        ExpectOriginalKept(*message, c.input, c.error);
        EXPECT_EQ(message->Subject(), "Test");
    }
}

TEST(ReadFailurePath, TenThousandPartsAreStillRead)
{
    // Exactly 10000 empty parts stay within the limit, so all of them are kept and no error lines
    // appear.
    auto message = Read(ManyEmptyParts(10000, "--b--\r\n"));
    EXPECT_EQ(message->Body(), TStringList{"Text"});
    EXPECT_EQ(message->Attachments().Count(), 10000u);
}

// Single-part attachments --------------------------------------------------------------------

TEST(ReadSinglePart, PdfInBase64WithoutName)
{
    // An unnamed single part is named att0.txt whatever its type. Base64 decoding ignores the
    // empty line and the trailing "." line.
    auto message = Read(kMimeHeaders + Crlf({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "",
                                             "JVBERi0x", "LjQKAP/+", "", "."}));
    EXPECT_TRUE(message->Body().empty());
    ASSERT_EQ(message->Attachments().Count(), 1u);
    const TmsAttItem& item = message->Attachments().Items(0);
    EXPECT_EQ(item.FileName(), "att0.txt");
    EXPECT_EQ(item.ContentType(), "application/pdf");
    EXPECT_EQ(item.Encoding(), 1);
    EXPECT_EQ(item.Data().Bytes(), std::string("%PDF-1.4\n\0\xFF\xFE", 12));
}

TEST(ReadSinglePart, NameFromDispositionAndTypeFromTheMessage)
{
    // The name comes from the disposition, but the type stays the message's own type rather than
    // the one for .pdf. With 7bit, the data keeps the "." line and every CRLF as received.
    auto message = Read(kMimeHeaders + Crlf({"Content-Type: application/x-own", "Content-Transfer-Encoding: 7bit",
                                             "Content-Disposition: attachment; filename=\"data.pdf\"", "", "line",
                                             "."}));
    ASSERT_EQ(message->Attachments().Count(), 1u);
    const TmsAttItem& item = message->Attachments().Items(0);
    EXPECT_EQ(item.FileName(), "data.pdf");
    EXPECT_EQ(item.ContentType(), "application/x-own");
    EXPECT_EQ(item.Encoding(), 0);
    EXPECT_EQ(item.Data().Bytes(), "line\r\n.\r\n");
}

// Attachment names ---------------------------------------------------------------------------

struct NameCase {
    // partHeaders may hold several header lines joined by CRLF and must not end with one, as the
    // caller appends it.
    const char* what;
    std::string partHeaders;
    const char* fileName;
};

TEST(ReadAttachmentNames, DecodedAndMadeSafe)
{
    // RFC 2047 B and Q words and RFC 2231 values, whole or in numbered pieces, are decoded to
    // UTF-8, with latin-1 converted. The path is cut to the last piece after slashes or
    // backslashes, even when they come from decoding. ".." alone becomes "attachment". LF and NUL
    // bytes become underscores.
    const NameCase cases[] = {
        {"plain name", "Content-Type: application/pdf; name=\"report.pdf\"", "report.pdf"},
        {"filename of the disposition", "Content-Disposition: attachment; filename=report.pdf", "report.pdf"},
        {"RFC 2047 B word", "Content-Type: application/pdf; name=\"=?utf-8?B?w5xiZXJzaWNodA==?=.pdf\"",
         "\xC3\x9C" "bersicht.pdf"},
        {"RFC 2047 Q word in latin-1", "Content-Type: application/pdf; name=\"=?iso-8859-1?Q?=DCbersicht.pdf?=\"",
         "\xC3\x9C" "bersicht.pdf"},
        {"RFC 2231 filename", "Content-Disposition: attachment; filename*=utf-8''%C3%9Cbersicht.pdf",
         "\xC3\x9C" "bersicht.pdf"},
        {"RFC 2231 in latin-1", "Content-Disposition: attachment; filename*=iso-8859-1''%DCbersicht.pdf",
         "\xC3\x9C" "bersicht.pdf"},
        {"RFC 2231 in pieces", "Content-Type: application/pdf;\r\n name*0*=utf-8''%C3%9Cber;\r\n name*1=sicht.pdf",
         "\xC3\x9C" "bersicht.pdf"},
        {"climbing up with slashes", "Content-Type: application/pdf; name=\"../../etc/passwd\"", "passwd"},
        {"climbing up with backslashes", "Content-Type: application/pdf; name=\"..\\..\\boot.ini\"", "boot.ini"},
        {"absolute path", "Content-Disposition: attachment; filename=\"/etc/cron.d/job\"", "job"},
        {"parent folder alone", "Content-Type: application/pdf; name=\"..\"", "attachment"},
        {"encoded climbing", "Content-Type: application/pdf; name=\"=?utf-8?Q?..=2F..=2Fx.pdf?=\"", "x.pdf"},
        {"RFC 2231 climbing", "Content-Disposition: attachment; filename*=utf-8''..%2F..%2Fx.pdf", "x.pdf"},
        {"control characters", "Content-Disposition: attachment; filename*=utf-8''a%0Ab%00c.pdf", "a_b_c.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case puts a text part first and gives the named part the same AAAA base64 data, so
        // the name is the only thing that differs between cases.
        auto message = Read(kMimeHeaders + Crlf({"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b", "",
                                                 "Text", "--b"}) +
                            c.partHeaders + "\r\n" + Crlf({"Content-Transfer-Encoding: base64", "", "AAAA", "--b--"}));
        ASSERT_EQ(message->Attachments().Count(), 1u);
        EXPECT_EQ(message->Attachments().Items(0).FileName(), c.fileName);
        EXPECT_EQ(message->Attachments().Items(0).Data().Bytes(), std::string(3, '\0'));
    }
}

TEST(ReadAttachmentNames, NamedPartTakesTheTypeOfItsExtension)
{
    // A named part with a generic type takes the type of its extension. The unnamed second part
    // gets att1.txt and keeps image/png. Without a transfer encoding it has encoding 0.
    auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                             {"--b", "", "Text", "--b", "Content-Type: application/octet-stream; name=\"r.pdf\"",
                              "Content-Transfer-Encoding: base64", "", "AAAA", "--b", "Content-Type: image/png", "",
                              "png?", "--b--"}));
    ASSERT_EQ(message->Attachments().Count(), 2u);
    EXPECT_EQ(message->Attachments().Items(0).ContentType(), "application/pdf");
    EXPECT_EQ(message->Attachments().Items(1).FileName(), "att1.txt");
    EXPECT_EQ(message->Attachments().Items(1).ContentType(), "image/png");
    EXPECT_EQ(message->Attachments().Items(1).Encoding(), 0);
}

// An unnamed part keeps its type, which is written again when the message is saved: only a
// plain "type/subtype" is kept.
TEST(ReadAttachmentNames, UnnamedPartKeepsOnlyAPlainType)
{
    // Parameters after ";" are dropped. A type with a quote, an "=", a byte above 127, no slash or
    // an empty first half becomes application/octet-stream. The single-part check below shows the
    // same rule for a whole-message attachment.
    const std::pair<std::string, const char*> cases[] = {
        {"image/x-png", "image/x-png"},
        {"application/vnd.ms-excel; x=y", "application/vnd.ms-excel"},
        {"application/x\"y=\"z\"", "application/octet-stream"},
        {"text/html=x", "application/octet-stream"},
        {"image/\xE9", "application/octet-stream"},
        {"noslash", "application/octet-stream"},
        {"/png", "application/octet-stream"},
    };
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        auto message = Read(Mime("multipart/mixed; boundary=\"b\"",
                                 {"--b", "", "Text", "--b", "Content-Type: " + type, "", "data", "--b--"}));
        ASSERT_EQ(message->Attachments().Count(), 1u);
        EXPECT_EQ(message->Attachments().Items(0).ContentType(), expected);
    }
    auto single = Read(kMimeHeaders + Crlf({"Content-Type: application/x\"y", "", "data"}));
    ASSERT_EQ(single->Attachments().Count(), 1u);
    EXPECT_EQ(single->Attachments().Items(0).ContentType(), "application/octet-stream");
}

// Sizes --------------------------------------------------------------------------------------

TEST(ReadSizes, LongLinesAreReadWhole)
{
    // A 100 KiB line comes back as one line, followed by the next line, in plain and MIME messages
    // alike.
    const std::string line(100 * 1024, 'y');
    auto plain = Read(kHeaders + "\r\n" + line + "\r\nnext\r\n");
    EXPECT_EQ(plain->Body(), (TStringList{line, "next"}));
    auto mime = Read(Mime("text/plain", {line}));
    EXPECT_EQ(mime->Body(), TStringList{line});
}

TEST(ReadSizes, QuotedPrintableParagraphOf100KB)
{
    std::string encoded;
    // Worked example: 102400 / 75 gives 1365 pieces of 74 q's, each ending in a soft break. The
    // body is therefore one line of 101010 q's followed by "end=", where =3D was decoded.
    const std::size_t pieces = 100 * 1024 / 75;
    for (std::size_t i = 0; i < pieces; ++i)
        encoded += std::string(74, 'q') + "=\r\n";
    encoded += "end=3D\r\n";
    auto message = Read(kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable",
                                             ""}) +
                        encoded);
    EXPECT_EQ(message->Body(), TStringList{std::string(pieces * 74, 'q') + "end="});
}

// Articles -----------------------------------------------------------------------------------

TEST(ReadArticle, FillsNewsFields)
{
    TmsArticle article;
    // News headers are read into their own fields alongside the usual body.
    article.LoadFromBytes(Crlf({"From: Ann <ann@example.com>", "Newsgroups: comp.mail.misc", "Path: a!b",
                                "Message-ID: <1@x>", "Subject: News", "Mime-Version: 1.0",
                                "Content-Type: text/plain", "", "Body"}));
    EXPECT_EQ(article.NewsGroups(), "comp.mail.misc");
    EXPECT_EQ(article.Path(), "a!b");
    EXPECT_EQ(article.MessageID(), "<1@x>");
    EXPECT_EQ(article.Body(), TStringList{"Body"});
}

// Hostile input ------------------------------------------------------------------------------

// Whatever the input, reading ends, raises at most one of the engine's own errors, and
// leaves only safe attachment names; what was read can be written and read once more.
void ReadHostile(const std::string& input)
{
    // Nothing about the content is asserted. The checks are only that loading ends, that the names
    // are fixed points of SafeFileName, and that a written message can be loaded again.
    TmsMessage message;
    try {
        message.LoadFromBytes(input);
    } catch (const Exception&) {
        // The engine's own errors are a legitimate outcome for garbage.
    }
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const std::string& name = message.Attachments().Items(i).FileName();
        // A name equal to SafeFileName of itself shows that reading already applied the same
        // cleaning.
        EXPECT_EQ(SafeFileName(name), name);
    }
    std::string written;
    try {
        written = samples::Write(message);
    } catch (const EMessageError&) {
        // A line break decoded into a header value is refused, not written.
        return;
    }
    TmsMessage again;
    try {
        again.LoadFromBytes(written);
    } catch (const Exception&) {
        // Header garbage written back as it was read may still be garbage.
    }
}

std::string RichMessage()
{
    // One message holds nested alternatives, a quoted-printable soft break, a two-piece RFC 2231
    // name, base64 and x-uuencode. Cutting it at any byte leaves one of these open.
    return Mime("multipart/mixed; boundary=\"o\"",
                {"--o", "Content-Type: multipart/alternative; boundary=\"i\"", "", "--i",
                 "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: quoted-printable", "",
                 "Gr=C3=BC=C3=9Fe =", "x", "--i", "Content-Type: text/html", "", "<p>x</p>", "--i--", "--o",
                 "Content-Type: application/pdf; name*0*=utf-8''%C3%9C; name*1=.pdf",
                 "Content-Transfer-Encoding: base64", "", "JVBERi0xLjQKAP/+", "--o",
                 "Content-Type: application/octet-stream; name=\"h.bin\"", "Content-Transfer-Encoding: x-uuencode",
                 "", "begin 644 h.bin", "/2&5L;&\\L('=O<FQD(0T*", "`", "end", "--o--"});
}

TEST(ReadHostile, TruncatedAtEveryByte)
{
    const std::string full = RichMessage();
    // The sizes run from 0 through the full length inclusive, so the empty input and the whole
    // message are both read.
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(size);
        ReadHostile(full.substr(0, size));
    }
}

TEST(ReadHostile, GarbageTable)
{
    // Each of the 10000 parts opens a further multipart/alternative with the next boundary, and
    // none is ever closed.
    std::string nested = kMimeHeaders + "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (int i = 0; i < 10000; ++i)
        nested += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/alternative; boundary=\"b" +
                  std::to_string(i + 1) + "\"\r\n\r\n";
    // 100000 header lines, then 50000 continuation lines of one Subject, all without a body.
    std::string endlessHeaders;
    for (int i = 0; i < 100000; ++i)
        endlessHeaders += "X-Header-" + std::to_string(i) + ": value\r\n";
    std::string endlessContinuation = "Subject: x\r\n";
    for (int i = 0; i < 50000; ++i)
        endlessContinuation += " more\r\n";

    // The s suffix makes the NUL case a std::string that keeps its NUL bytes. Other rows use lone
    // CRs as line ends, an empty or missing boundary, an inner boundary equal to the outer one, a
    // begin line with only a quote, a soft break at the very end, base64 of only padding, and RFC
    // 2231 piece numbers out of range or with bad percent escapes.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"only a line end", "\r\n"},
        {"NUL bytes everywhere", "From: a\0b\r\nMime-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                 "boundary=\"\0\"\r\n\r\n--\0\r\n\0\r\n--\0--\r\n"s},
        {"10,000 nested multipart headers", nested},
        {"endless header block", endlessHeaders},
        {"endless continuation", endlessContinuation},
        {"100 KB header line", "Subject: " + std::string(100 * 1024, 'h') + "\r\n\r\nx"},
        {"100 KB boundary", Mime("multipart/mixed; boundary=\"" + std::string(100 * 1024, 'b') + "\"",
                                 {"--" + std::string(100 * 1024, 'b'), "", "x"})},
        {"lone CRs", "From: a@b\rMime-Version: 1.0\rContent-Type: multipart/mixed; boundary=b\r\r--b\r\rText\r--b--"},
        {"empty boundary", Mime("multipart/mixed; boundary=\"\"", {"--", "", "x", "--", "", "y", "----"})},
        {"no boundary parameter", Mime("multipart/mixed", {"--", "x"})},
        {"inner boundary equals the outer",
         Mime("multipart/mixed; boundary=b", {"--b", "Content-Type: multipart/alternative; boundary=b", "", "--b", "",
                                              "x", "--b--", "--b--"})},
        {"begin line without data", kHeaders + "\r\nbegin 644 x\r\n"},
        {"begin line with quote only", kHeaders + "\r\nbegin 644 \"\r\nM\r\nend\r\n"},
        {"QP soft break at the very end",
         kMimeHeaders + Crlf({"Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", ""}) +
             "=\r\n="},
        {"base64 padding only",
         kMimeHeaders + Crlf({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", "====", "="})},
        {"RFC 2231 pieces out of range",
         Mime("multipart/mixed; boundary=b", {"--b", "", "x", "--b", "Content-Type: a/b; name*99*=x; name*-1=y; "
                                              "name*0*=''%; name*1*=%G", "", "d", "--b--"})},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        ReadHostile(input);
    }
}

TEST(ReadHostile, RandomPiecesOfMail)
{
    // "\0"s is a one-byte string holding NUL; without the suffix it would convert to an empty
    // string.
    const std::string pieces[] = {
        "\r\n", "\n", "\r", "--b", "--b--", "--i", "--i--", "Mime-Version: 1.0\r\n",
        "Content-Type: multipart/mixed; boundary=b\r\n", "Content-Type: multipart/alternative; boundary=i\r\n",
        "Content-Transfer-Encoding: base64\r\n", "Content-Transfer-Encoding: quoted-printable\r\n",
        "Content-Transfer-Encoding: x-uue\r\n", "Content-Type: text/plain; name=\"a/../b\"\r\n", "begin 644 f\r\n",
        "`\r\n", "end\r\n", "=?utf-8?Q?=C3?=", "=?x?B?", "=\r\n", "=4", "AAAA", "M", "\xFF\xFF\xFF\xFF", "\0"s, " ",
        "\t", ".", "X-Mailer: V Mailsystem R #0001\r\n"};
    // The fixed seed makes each run build the same 1000 inputs, so a failing round number from the
    // trace can be replayed.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 200);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 1000; ++round) {
        std::string input;
        // n counts down from a length of 0 to 200. At every n divisible by 7, one random byte is
        // added instead of a piece, so about one step in seven is a raw byte.
        for (int n = length(random); n > 0; --n) {
            if (n % 7 == 0)
                input += static_cast<char>(byte(random));
            else
                input += pieces[pick(random)];
        }
        SCOPED_TRACE(round);
        ReadHostile(input);
    }
}

}  // namespace

// Every message the writer produces reads back to the same model: sender, lists, subject,
// priority, receipt request, body lines and attachments byte for byte. Where the text form
// cannot carry a detail, the case states the normalised form it reads back as, and why.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "MessageSamples.h"
#include "mime/msmsg.h"

namespace {

using namespace std::string_literals;
using samples::AddAttachment;

// Builds reproducible test data: the same size and seed give the same bytes, so a failing case
// reruns with identical content. Each byte is drawn from the full 0..255 range, so NUL and 8-bit
// bytes occur.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // The string starts as size NUL bytes and the loop overwrites each one in place; size 0
    // returns an empty string without drawing any number.
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

// An attachment named as a form adds a file: type and encoding from the extension.
void AddFile(TmsMessage& message, std::string_view fileName, std::string data)
{
    // Only the name and the bytes are set here. Moving data into the buffer avoids a second copy
    // of large inputs such as the 5000-byte report. Add then takes ownership of the item.
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    item->Data().Buffer() = std::move(data);
    message.Attachments().Add(std::move(item));
}

// The builder runs on top of the shared header fields set by the test; the optional normaliser
// runs only on the expected copy, never on the message that is written.
struct RoundTripCase {
    const char* name;
    std::function<void(TmsMessage&)> build;
    // Turns a copy of the written message into what reading gives back; empty: the same.
    std::function<void(TmsMessage&)> normalise;
};

// GoogleTest calls this overload when it prints a parameter, so failure messages show the case
// name rather than the raw bytes of a struct that holds function objects.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// If the counts differ, ASSERT_EQ returns from this helper only, before the loop can index past
// the shorter list. The caller's later checks still run.
void ExpectSameList(const TmsAddressList& actual, const TmsAddressList& expected)
{
    ASSERT_EQ(actual.Count(), expected.Count());
    for (std::size_t i = 0; i < expected.Count(); ++i)
        EXPECT_EQ(actual.Items(i), expected.Items(i)) << "entry " << i;
}

// Compares field by field rather than with one equality check, so a failure names the field that
// differs. The callers' SCOPED_TRACE tells the first reading from the second.
void ExpectSameModel(TmsMessage& actual, TmsMessage& expected)
{
    EXPECT_EQ(actual.Sender(), expected.Sender());
    {
        SCOPED_TRACE("To");
        ExpectSameList(actual.Recipients(), expected.Recipients());
    }
    {
        SCOPED_TRACE("CC");
        ExpectSameList(actual.CC(), expected.CC());
    }
    // The read model must carry no blind copies, whatever the source held. Expected has already
    // had its list cleared by the test.
    EXPECT_EQ(actual.BCC().Count(), 0u);
    EXPECT_EQ(actual.Subject(), expected.Subject());
    EXPECT_EQ(actual.Priority(), expected.Priority());
    EXPECT_EQ(actual.ReturnReceipt(), expected.ReturnReceipt());
    EXPECT_EQ(actual.Encoding(), expected.Encoding());
    EXPECT_EQ(actual.CharSet(), expected.CharSet());
    EXPECT_EQ(actual.ContentType(), expected.ContentType());
    EXPECT_EQ(actual.Body(), expected.Body());
    // Stops the helper before the loop when the attachment counts differ, so Items(i) stays in
    // range for both messages.
    ASSERT_EQ(actual.Attachments().Count(), expected.Attachments().Count());
    for (std::size_t i = 0; i < expected.Attachments().Count(); ++i) {
        SCOPED_TRACE("attachment " + std::to_string(i));
        const TmsAttItem& a = actual.Attachments().Items(i);
        const TmsAttItem& e = expected.Attachments().Items(i);
        EXPECT_EQ(a.FileName(), e.FileName());
        EXPECT_EQ(a.ContentType(), e.ContentType());
        EXPECT_EQ(a.Encoding(), e.Encoding());
        // The length is checked on its own so a failure reports both sizes. The content check uses
        // EXPECT_TRUE, so a mismatch in a 1048576-byte file does not print both buffers.
        EXPECT_EQ(a.Data().Bytes().size(), e.Data().Bytes().size());
        EXPECT_TRUE(a.Data().Bytes() == e.Data().Bytes());
    }
}

// An empty fixture: each instantiated test gets one entry of kCases through GetParam.
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Written, read, written again and read again: both readings give the expected model.
TEST_P(RoundTrip, ReadsBackTheSameModel)
{
    const RoundTripCase& c = GetParam();
    TmsMessage source;
    source.Sender().SetName("Ann E. Example");
    source.Sender().SetAddress("ann@example.com");
    source.Recipients().AddAddress("bob@example.org", "Bob");
    // The second To entry has an empty name, so an address without a display name must also read
    // back unchanged.
    source.Recipients().AddAddress("carol@example.net", "");
    source.CC().AddAddress("dave@example.com", "Dave D.");
    source.BCC().AddAddress("hidden@example.com", "Hidden");
    source.SetSubject("Round trip");
    // The builder runs after the common fields are set, so a case can change them; EightBitUtf8,
    // for example, renames Recipients item 0.
    c.build(source);

    TmsMessage expected;
    // The expectation is a separate copy taken before writing. Normalising it therefore leaves the
    // source that gets written untouched.
    expected.Assign(source);
    // Blind copies go to the SMTP envelope only: the text never names them.
    expected.BCC().Clear();
    // A null normaliser means the reading must equal the source exactly, apart from the cleared
    // BCC list.
    if (c.normalise)
        c.normalise(expected);

    const std::string text = samples::Write(source);
    auto first = samples::Read(text);
    {
        SCOPED_TRACE("first reading");
        ExpectSameModel(*first, expected);
    }
    // Writing the first reading and reading it again checks that the normalised form is stable.
    // For example, a body already turned to csISO8859 must stay csISO8859 and must not drift
    // further on a second pass.
    auto second = samples::Read(samples::Write(*first));
    {
        SCOPED_TRACE("second reading");
        ExpectSameModel(*second, expected);
    }
}

// Quoted-printable text reads back as ISO-8859 (the charset the writer has always used it for).
void QuotedPrintableBody(TmsMessage& m) { m.SetCharSet(csISO8859); }

// Every byte above 127 comes in multi-byte sequences, so any message using this text cannot be
// sent as 7-bit. Several cases reuse it to force 8-bit handling.
const std::string kUtf8Body = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC 5";
const std::string kHiragana = "\x1b$B$3$s$K$A$O\x1b(B";

// Each name becomes the test name suffix through the generator below, so names must be unique and
// made only of letters, digits and underscores.
const RoundTripCase kCases[] = {
    {"Plain7Bit", [](TmsMessage& m) { m.Body() = {"Hello Bob,", "", "see you.", "Ann"}; }, nullptr},
    {"EmptyBody", [](TmsMessage&) {}, nullptr},
    {"PriorityHighAndReceipt",
     [](TmsMessage& m) {
         m.Body() = {"Now."};
         m.SetPriority(ptHigh);
         m.SetReturnReceipt(true);
     },
     nullptr},
    {"PriorityLow",
     [](TmsMessage& m) {
         m.Body() = {"Later."};
         m.SetPriority(ptLow);
     },
     nullptr},
    {"EightBitUtf8",
     [](TmsMessage& m) {
         m.Body() = {kUtf8Body, "", "\xC3\x89lise"};
         m.SetSubject("Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 ein l\xC3\xA4ngerer Betreff, der auf mehrere "
                      "kodierte W\xC3\xB6rter verteilt werden muss");
         m.Sender().SetName("J\xC3\xBCrgen M\xC3\xBCller");
         m.Recipients().Items(0).SetName("\xC3\x89lise, Paris");
         m.CC().Items(0).SetName("Fran\xC3\xA7ois");
     },
     QuotedPrintableBody},
    {"EightBitUtf8WithAttachment",
     [](TmsMessage& m) {
         m.Body() = {kUtf8Body};
         AddFile(m, "a.pdf", "%PDF");
     },
     QuotedPrintableBody},
    {"LongLines",
     [](TmsMessage& m) {
         std::string words;
         while (words.size() < 10000)
             words += "word ";
         // The words line grows by five bytes per loop until it reaches exactly 10000 bytes, after
         // 2000 repetitions. The 10000-x line has no space to break at, and the last line ends in
         // a blank that must survive.
         m.Body() = {std::string(256, 'a'), words, std::string(10000, 'x'), "short", "trailing blank "};
     },
     QuotedPrintableBody},
    {"HtmlOnlyBody",
     [](TmsMessage& m) {
         m.Body() = {"<html>", "<p style=\"color: red\">Hi &amp; bye</p>", "</html>"};
         m.SetContentType("text/html");
     },
     QuotedPrintableBody},
    {"RtfOnlyBody",
     [](TmsMessage& m) {
         m.Body() = {"{\\rtf1\\ansi", "Hi\\par", "}"};
         m.SetContentType("text/rtf");
     },
     QuotedPrintableBody},
    // The HTML file form and the HTML body form are the same text: it reads back as the body.
    {"HtmlBodyFile", [](TmsMessage& m) { AddAttachment(m, "_htmbody.htm", "text/html", 2, "<html>\r\n<p>Hi</p>\r\n"); },
     [](TmsMessage& m) {
         // The file disappears and its text becomes the body. Splitting at CR LF gives two lines,
         // because the final CR LF adds no empty last line.
         m.Attachments().Clear();
         m.Body() = {"<html>", "<p>Hi</p>"};
         m.SetContentType("text/html");
         m.SetCharSet(csISO8859);
     }},
    // With attachments after it, the HTML part is the first text part: its source becomes the
    // body lines, where the viewer tells HTML from plain text by the content.
    {"HtmlBodyFileWithAttachments",
     [](TmsMessage& m) {
         AddAttachment(m, "_htmbody.htm", "text/html", 2, "<html>\r\n<p>Hi</p>\r\n");
         AddFile(m, "a.pdf", "%PDF");
         AddAttachment(m, "b.txt", "text/plain", 0, "b\r\n");
     },
     [](TmsMessage& m) {
         // Only the HTML file is removed. The PDF and b.txt move to indices 0 and 1, and the
         // content type stays as the source had it.
         m.Attachments().Delete(0);
         m.Body() = {"<html>", "<p>Hi</p>"};
         m.SetCharSet(csISO8859);
     }},
    {"RtfBodyFileWithAttachment",
     [](TmsMessage& m) {
         AddAttachment(m, "_rtfbody.rtf", "text/rtf", 0, "{\\rtf1\r\nHi\\par\r\n}\r\n");
         AddFile(m, "a.pdf", "%PDF");
     },
     [](TmsMessage& m) {
         m.Attachments().Delete(0);
         // Unlike the HTML cases, the RTF normaliser leaves the charset as built.
         m.Body() = {"{\\rtf1", "Hi\\par", "}"};
     }},
    {"BodyAndAlternative",
     [](TmsMessage& m) {
         m.Body() = {"Hello"};
         // No normaliser: a body plus an alternative file named "_alt.0" must read back exactly as
         // built.
         AddAttachment(m, "_alt.0", "text/html", 2, "<p>Hello</p>\r\n");
     },
     nullptr},
    {"NestedAlternativesAndPdf",
     [](TmsMessage& m) {
         m.Body() = {"Hello", ""};
         AddAttachment(m, "_alt.0", "text/html", 2, "<p>Hello</p>\r\n");
         AddFile(m, "report.pdf", RandomBytes(5000, 1));
     },
     nullptr},
    {"AttachmentsOfAllEncodings",
     [](TmsMessage& m) {
         m.Body() = {"Files:"};
         AddAttachment(m, "plain.txt", "text/plain", 0, "line 1\r\n.\r\n\r\n.hidden\r\nline 5\r\n");
         AddAttachment(m, "quoted.txt", "text/plain", 2, "a=b\r\n" + std::string(200, 'q') + "\r\n.\r\n");
         AddAttachment(m, "latin.txt", "text/plain", 2, kUtf8Body + "\r\n");
         // Each size is also its seed, so every file has different content: 0 and 1 cover the
         // empty and one-byte edges, 56 to 58 straddle 57, and 1 << 20 gives 1048576 bytes.
         for (std::size_t size : {0, 1, 56, 57, 58, 1 << 20})
             AddAttachment(m, "data" + std::to_string(size) + ".bin", "application/octet-stream", 1,
                           RandomBytes(size, static_cast<unsigned>(size)));
     },
     nullptr},
    // Text travels with CR LF line ends; each line and each empty line arrives.
    {"TextAttachmentsWithUnixAndMacLineEnds",
     [](TmsMessage& m) {
         m.Body() = {"Files:"};
         AddAttachment(m, "unix.txt", "text/plain", 2, "a\n\nb\n\n\n");
         AddAttachment(m, "mac.txt", "text/plain", 2, "c\r\rd\r");
         AddAttachment(m, "mixed.txt", "text/plain", 2, "e\n\r\n\rf\r\n");
         AddAttachment(m, "seven.txt", "text/plain", 0, "g\n\nh\n");
     },
     [](TmsMessage& m) {
         // Each line end becomes CR LF. For mac.txt, "c\r\rd\r" reads as c, an empty line and d.
         // For mixed.txt, LF, CR LF and a lone CR each end one line, giving e, two empty lines,
         // then f.
         m.Attachments().Items(0).Data().Buffer() = "a\r\n\r\nb\r\n\r\n\r\n";
         m.Attachments().Items(1).Data().Buffer() = "c\r\n\r\nd\r\n";
         m.Attachments().Items(2).Data().Buffer() = "e\r\n\r\n\r\nf\r\n";
         m.Attachments().Items(3).Data().Buffer() = "g\r\n\r\nh\r\n";
     }},
    // 8-bit text cannot travel as 7 bit: the writer sends it quoted-printable.
    {"EightBitTextAttachmentInSevenBit",
     [](TmsMessage& m) {
         m.Body() = {"Text"};
         AddAttachment(m, "latin.txt", "text/plain", 0, kUtf8Body + "\r\n");
     },
     [](TmsMessage& m) { m.Attachments().Items(0).SetEncoding(2); }},
    {"NoBodyTextAttachmentFirst",
     [](TmsMessage& m) {
         AddAttachment(m, "notes.txt", "text/plain", 0, "first\r\nsecond\r\n");
         AddFile(m, "report.pdf", "%PDF-1.4");
     },
     nullptr},
    {"NoBodyQuotedAttachmentFirst",
     [](TmsMessage& m) {
         AddAttachment(m, "notes.txt", "text/plain", 2, "first\r\n");
         AddAttachment(m, "more.txt", "text/plain", 2, "second\r\n");
     },
     nullptr},
    {"SingleBinaryAttachment", [](TmsMessage& m) { AddFile(m, "photo.png", RandomBytes(1000, 2)); }, nullptr},
    {"SingleTextAttachment", [](TmsMessage& m) { AddAttachment(m, "notes.txt", "text/plain", 2, "a\r\nb\r\n"); },
     nullptr},
    {"Uuencoded",
     [](TmsMessage& m) {
         m.SetEncoding(meUU);
         m.Body() = {"See the files.", "", "Ann"};
         AddFile(m, "data.bin", RandomBytes(135, 3));
         AddFile(m, "small.bin", "abc");
         AddFile(m, "empty.bin", "");
     },
     nullptr},
    {"UuencodedWithoutFiles",
     [](TmsMessage& m) {
         m.SetEncoding(meUU);
         m.Body() = {"Only text"};
     },
     // Nothing in a text without files tells that it was written the uuencode way.
     [](TmsMessage& m) { m.SetEncoding(meMIME); }},
    // The reader converts every encoded word to UTF-8.
    {"Iso2022jp",
     [](TmsMessage& m) {
         m.SetCharSet(csISO2022jp);
         m.SetSubject(kHiragana);
         m.Sender().SetName("\x1b$B;3ED\x1b(B");
         m.Body() = {kHiragana, "", "ascii"};
     },
     [](TmsMessage& m) {
         // Only the subject and the sender name are replaced with UTF-8; the body lines stay in
         // their written bytes.
         m.SetSubject("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF");
         m.Sender().SetName("\xE5\xB1\xB1\xE7\x94\xB0");
     }},
    {"Iso2022jpWithAttachment",
     [](TmsMessage& m) {
         m.SetCharSet(csISO2022jp);
         m.Body() = {kHiragana};
         AddFile(m, "a.pdf", "%PDF");
     },
     nullptr},
    {"EightBitAttachmentName", [](TmsMessage& m) {
         m.Body() = {"Text"};
         // No normaliser, so a file name with 8-bit bytes must read back byte for byte.
         AddFile(m, "\xC3\x9C" "bersicht.pdf", "%PDF");
     },
     nullptr},
    {"FileNamesThatNeedTheExtendedForm",
     [](TmsMessage& m) {
         AddFile(m, "He said \"hi\".txt", "x\r\n");
         AddFile(m, "tab\there \"too\".pdf", "%PDF");
         AddFile(m, "literal =?utf-8?Q?x?= name.pdf", "%PDF");
         // The leading and trailing blanks are part of the name and must come back.
         AddFile(m, " blanks around.pdf ", "%PDF");
     },
     // A tab is a control character: the reader makes every control character in a received
     // name a "_".
     [](TmsMessage& m) { m.Attachments().Items(1).SetFileName("tab_here \"too\".pdf"); }},
    {"NulBytesInSevenBitText",
     [](TmsMessage& m) {
         // The s suffix is needed because a plain literal would stop at the first NUL. For
         // example, "a\0b"s has size 3, and "\0"s has size 1.
         m.Body() = {"a\0b"s, "\0"s};
         AddAttachment(m, "nul.txt", "text/plain", 0, "c\0d\r\n"s);
     },
     nullptr},
    {"NulBytesInQuotedPrintableText",
     [](TmsMessage& m) {
         // Concatenating with a std::string keeps the NUL inside the quoted-printable body line.
         m.Body() = {kUtf8Body + "\0tail"s};
         AddAttachment(m, "nul.txt", "text/plain", 2, "c\0d\r\n"s);
     },
     QuotedPrintableBody},
    {"BodyLinesLikeUuencodeBegin", [](TmsMessage& m) { m.Body() = {"Go:", "begin 100 meters", "end", "`"}; },
     QuotedPrintableBody},
    {"HtmlBodyLineLikeUuencodeBegin",
     [](TmsMessage& m) {
         m.Body() = {"<pre>", "begin 644 x.txt", "</pre>"};
         m.SetContentType("text/html");
     },
     QuotedPrintableBody},
    {"DotLines", [](TmsMessage& m) { m.Body() = {".", "..", ".hidden", "end", "."}; }, nullptr},
    {"DotLinesInMultipart",
     [](TmsMessage& m) {
         m.Body() = {".", "..", "."};
         AddFile(m, "a.pdf", "%PDF");
     },
     nullptr},
    {"TrailingEmptyLines", [](TmsMessage& m) { m.Body() = {"text", "", ""}; }, nullptr},
    {"TrailingEmptyLinesInMultipart",
     [](TmsMessage& m) {
         m.Body() = {"text", "", ""};
         AddFile(m, "a.pdf", "%PDF");
     },
     nullptr},
    {"TrailingEmptyLinesQuotedPrintable",
     [](TmsMessage& m) {
         m.Body() = {kUtf8Body, "", ""};
         AddFile(m, "a.pdf", "%PDF");
     },
     QuotedPrintableBody},
};

// The name generator returns the case's name, so reports read as
// Shapes/RoundTrip.ReadsBackTheSameModel/DotLines and so on.
INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(RoundTripArticle, ReadsBackTheNewsFields)
{
    TmsArticle source;
    source.Sender().SetName("Ann E. Example");
    source.Sender().SetAddress("ann@example.com");
    source.SetNewsGroups("comp.mail.misc,comp.lang.c++");
    source.SetSubject("Gr\xC3\xBC\xC3\x9F" "e");
    source.Headers() = {"Organization: none"};
    source.Body() = {"News.", ".", ""};
    AddAttachment(source, "a.pdf", "application/pdf", 1, RandomBytes(100, 4));

    TmsArticle read;
    // The article is loaded directly with LoadFromBytes rather than through samples::Read, and it
    // is read only once.
    read.LoadFromBytes(samples::Write(source));
    // Articles never quote the name, and the reader takes the quotes off anyway.
    EXPECT_EQ(read.Sender(), source.Sender());
    EXPECT_EQ(read.NewsGroups(), source.NewsGroups());
    EXPECT_EQ(read.Subject(), source.Subject());
    EXPECT_EQ(read.Body(), source.Body());
    // The extra header line added in the source is looked up by name after reading.
    EXPECT_EQ(GetHeaderValue(read.Headers(), "Organization"), "none");
    ASSERT_EQ(read.Attachments().Count(), 1u);
    // Only the bytes of the single attachment are compared, not its name, type or encoding.
    EXPECT_TRUE(read.Attachments().Items(0).Data().Bytes() == source.Attachments().Items(0).Data().Bytes());
}

}  // namespace

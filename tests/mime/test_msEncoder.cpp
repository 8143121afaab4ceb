// The message writer: the exact text of e-mails and articles, multipart framing, attachment
// data forms, truthful labels for 8-bit text, and refusal of header injection.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "MessageSamples.h"
#include "mime/msEncoder.h"
#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msmsg.h"

namespace {

using samples::AddAttachment;
using samples::Crlf;
using samples::Write;

// Every boundary the text declares, in order of appearance.
std::vector<std::string> Boundaries(const std::string& text)
{
    // Matches only a boundary of eight digits from 0 to 8 inside quotes, the form the NewBoundary
    // test pins down. A boundary written any other way would not be counted, so the size checks in
    // the multipart tests would fail. The regex is static, so it is compiled once across calls.
    static const std::regex declared("boundary=\"([0-8]{8})\"");
    std::vector<std::string> found;
    // Each match's first group is the digits without the quotes. Matches come in text order, so in
    // a nested message the outer boundary, declared in the top header block, comes before the
    // inner one.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declared); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// Gives the sender "S" and one recipient "R", exactly the two lines kFromTo expects at the top of
// written text. Tests that inspect the message after writing keep the pointer and pass *message to
// Write.
std::unique_ptr<TmsMessage> MessageFromTo()
{
    auto message = std::make_unique<TmsMessage>();
    message->Sender().SetAddress("s@example.com");
    message->Sender().SetName("S");
    message->Recipients().AddAddress("r@example.com", "R");
    return message;
}

// Address fields start their value at the eleventh column, so "From:" and "To:" carry padding
// spaces. Joined with Crlf, each line ends in CRLF, so later blocks can be appended directly.
const std::string kFromTo = Crlf({"From:     S <s@example.com>", "To:       R <r@example.com>"});
// The labels given to a body of short us-ascii lines under the default character set; many
// expected texts are built from these two constants plus a Mime-Version line.
const std::string kTextPart7Bit =
    Crlf({"Content-Type: text/plain; charset=\"us-ascii\"", "Content-Transfer-Encoding: 7bit"});

// Header block ------------------------------------------------------------------------------

TEST(WriteMessage, PlainMessageToTwoRecipients)
{
    // Expected order is From, To, Subject, Mime-Version, the text labels, a blank line and the
    // body. A second recipient makes To end in a comma and continue on a line indented by ten
    // spaces. The name with a dot is quoted while single-word names are not, and the empty middle
    // body line stays an empty line.
    TmsMessage message;
    message.Sender().SetName("J. Smith");
    message.Sender().SetAddress("j.smith@example.com");
    message.Recipients().AddAddress("ann@example.com", "Ann");
    message.Recipients().AddAddress("bob@example.org", "Bob");
    message.SetSubject("Lunch");
    message.Body() = {"Shall we meet at noon?", "", "J."};
    EXPECT_EQ(Write(message), Crlf({"From:     \"J. Smith\" <j.smith@example.com>",
                                    "To:       Ann <ann@example.com>,",
                                    "          Bob <bob@example.org>",
                                    "Subject: Lunch",
                                    "Mime-Version: 1.0",
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "Shall we meet at noon?",
                                    "",
                                    "J."}));
}

TEST(WriteMessage, AddressFieldsAndDisplayNames)
{
    // With an empty display name the space before the bracket remains, so "From:" is followed by
    // six spaces. A name that already holds quotes is written unchanged despite its dots, and a
    // name with a comma is quoted so the comma cannot split the list. A name of letters and a
    // space stays bare. The BCC address does not appear, and with no subject and an empty body
    // there is no Subject line and nothing after the blank line.
    TmsMessage message;
    message.Sender().SetAddress("me@example.com");
    message.Recipients().AddAddress("a@example.com", "");
    message.CC().AddAddress("c1@example.com", "Already \"quoted\" J.R.");
    message.CC().AddAddress("c2@example.com", "Smith, John");
    message.CC().AddAddress("c3@example.com", "Plain Name");
    message.BCC().AddAddress("hidden@example.com", "Hidden");
    EXPECT_EQ(Write(message), Crlf({"From:      <me@example.com>",
                                    "To:        <a@example.com>",
                                    "CC:       Already \"quoted\" J.R. <c1@example.com>,",
                                    "          \"Smith, John\" <c2@example.com>,",
                                    "          Plain Name <c3@example.com>",
                                    "Mime-Version: 1.0",
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    ""}));
}

// Expected order is the addresses, then Return-Receipt-To built from the sender address,
// X-Priority 1 for ptHigh, the own lines that are not standard fields, and then Subject and
// Mime-Version. The stale Subject with its tab-indented continuation, To, Content-Type, the
// lower-case mime-version and X-Priority are all dropped, so field names are matched without
// regard to case.
TEST(WriteMessage, ReceiptAndPriorityComeBeforeOwnHeadersAndSubject)
{
    auto message = MessageFromTo();
    message->SetReturnReceipt(true);
    message->SetPriority(ptHigh);
    message->SetSubject("Urgent");
    message->Headers() = {"Subject: stale", "\tcontinued", "X-Mailer: Tarnwel Brisko 5.6.x",
                          "To: stale@example.com", "Reply-To: back@example.com", "Content-Type: text/html",
                          "mime-version: 1.0", "X-Priority: 5"};
    message->Body() = {"Now."};
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Return-Receipt-To: <s@example.com>",
                                               "X-Priority: 1",
                                               "X-Mailer: Tarnwel Brisko 5.6.x",
                                               "Reply-To: back@example.com",
                                               "Subject: Urgent",
                                               "Mime-Version: 1.0"}) +
                                       kTextPart7Bit + Crlf({"", "Now."}));
    // The standard fields are gone from the message's own lines for good.
    EXPECT_EQ(message->Headers(), (TmsHeaders{"X-Mailer: Tarnwel Brisko 5.6.x", "Reply-To: back@example.com"}));
}

// A message read from a single-part attachment message carries that part's description in
// its own header lines; written again with other content, the description would be false.
TEST(WriteMessage, OwnHeadersLoseTheOldPartDescription)
{
    // The loaded text is a single pdf part whose Content-Type, Content-Transfer-Encoding and
    // folded Content-Disposition land among the message's own header lines. After a text body is
    // set, only X-Kept survives from them, and the written message becomes multipart/mixed.
    TmsMessage message;
    message.LoadFromBytes(Crlf({"From: s@example.com", "To: r@example.com", "Mime-Version: 1.0",
                                "Content-Type: application/pdf; name=\"a.pdf\"", "Content-Transfer-Encoding: base64",
                                "Content-Disposition: attachment;", " filename=\"a.pdf\"", "X-Kept: yes", "",
                                "JVBERi0xLjQ="}));
    message.Body() = {"Now with text."};
    const std::string text = Write(message);
    // Cutting at the first empty line plus two characters keeps the CRLF of the last header line,
    // matching what Crlf produces, and drops the blank line itself. at(0) throws if no boundary
    // was declared, which fails the test instead of reading past the end.
    const std::string headerBlock = text.substr(0, text.find("\r\n\r\n") + 2);
    EXPECT_EQ(headerBlock, Crlf({"From:      <s@example.com>", "To:        <r@example.com>", "X-Kept: yes",
                                 "Mime-Version: 1.0",
                                 "Content-Type: multipart/mixed; boundary=\"" + Boundaries(text).at(0) + "\""}));
}

// A read message may carry a field twice; a second Content-Type or Subject left among the own
// lines would contradict the writer's line, and readers take the first.
TEST(WriteMessage, EveryCopyOfAStandardFieldIsRemoved)
{
    // Two Content-Type lines in different case, one with a tab continuation, two Subjects and a
    // Cc. Write is called only for its effect on Headers and its text is discarded; afterwards
    // only the two X- lines remain, in their original order.
    auto message = MessageFromTo();
    message->Headers() = {"Content-Type: multipart/mixed; boundary=x", "X-A: 1", "content-type: text/plain",
                          "\tformat=flowed", "Subject: one", "Subject: two", "X-B: 2", "Cc: old@example.com"};
    Write(*message);
    EXPECT_EQ(message->Headers(), (TmsHeaders{"X-A: 1", "X-B: 2"}));
}

TEST(WriteMessage, LowPriority)
{
    // ptLow maps to X-Priority 5. Searching with CRLF on both sides requires the field to be a
    // whole line rather than part of another value.
    auto message = MessageFromTo();
    message->SetPriority(ptLow);
    EXPECT_NE(Write(*message).find("\r\nX-Priority: 5\r\n"), std::string::npos);
}

TEST(WriteArticle, NewsHeaders)
{
    // Newsgroups is written straight after From, and no To line appears. The subject set on the
    // article replaces the own stale Subject and is written with two spaces after the colon, where
    // the message tests show one.
    TmsArticle article;
    article.Sender().SetName("J. Smith");
    article.Sender().SetAddress("j@example.com");
    article.SetNewsGroups("comp.mail.misc,comp.lang.c");
    article.SetSubject("Question");
    article.Headers() = {"Newsgroups: stale", "Organization: none", "Subject: stale"};
    article.Body() = {"Body"};
    EXPECT_EQ(Write(article), Crlf({"From:     J. Smith <j@example.com>",
                                    "Newsgroups: comp.mail.misc,comp.lang.c",
                                    "Newsgroups: stale",
                                    "Organization: none",
                                    "Subject:  Question",
                                    "Mime-Version: 1.0",
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "Body"}));
}

// Header injection --------------------------------------------------------------------------

TEST(WriteMessage, LineBreaksInHeaderFieldsAreRefused)
{
    // Pairs a label for SCOPED_TRACE with a function that spoils one field. The lambdas capture
    // nothing, so they convert to this plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(TmsMessage&);
    };
    // Breaks come as CRLF, a lone LF and a lone CR. They reach each input that ends up in a header
    // here: subject, sender address and name, To address, CC name, an own header line, and an
    // attachment's name and type. The number passed to AddAttachment selects the data form, which
    // the later tests show written as Base64 for 1, Quoted-Printable for 2 and 7bit for 0.
    const Case cases[] = {
        {"subject", [](TmsMessage& m) { m.SetSubject("Hi\r\nBcc: victim@example.com"); }},
        {"subject with a lone LF", [](TmsMessage& m) { m.SetSubject("Hi\nX: y"); }},
        {"sender address", [](TmsMessage& m) { m.Sender().SetAddress("s@example.com>\r\nBcc: v@x"); }},
        {"sender name", [](TmsMessage& m) { m.Sender().SetName("S\rX"); }},
        {"recipient address", [](TmsMessage& m) { m.Recipients().AddAddress("r@x\nBcc: v@x", ""); }},
        {"CC name", [](TmsMessage& m) { m.CC().AddAddress("c@x", "C\r\nBcc: v@x"); }},
        {"own header line", [](TmsMessage& m) { m.Headers() = {"X-Note: a\r\nBcc: v@x"}; }},
        {"attachment name",
         [](TmsMessage& m) { AddAttachment(m, "a.pdf\"\r\nX: y", "application/pdf", 1, "x"); }},
        {"attachment type",
         [](TmsMessage& m) { AddAttachment(m, "a.pdf", "application/pdf\r\nX: y", 1, "x"); }},
    };
    // Each case starts from a fresh message with a body, so only the spoiled field differs. An
    // exception of a type other than EMessageError escapes the loop and fails the test. A Write
    // that returns normally is recorded by ADD_FAILURE without stopping the remaining cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = MessageFromTo();
        message->Body() = {"Hi"};
        c.spoil(*message);
        try {
            Write(*message);
            ADD_FAILURE() << "no error";
        } catch (const EMessageError& error) {
            EXPECT_TRUE(error.Message().starts_with("Line break in the header field ")) << error.Message();
        }
    }
}

TEST(WriteArticle, LineBreakInNewsgroupsIsRefused)
{
    // A line break inside the newsgroups value must make Write throw EMessageError; the text of
    // the error is not checked here.
    TmsArticle article;
    article.Sender().SetAddress("j@example.com");
    article.SetNewsGroups("a.b\r\nControl: cancel");
    EXPECT_THROW(Write(article), EMessageError);
}

// Text part ---------------------------------------------------------------------------------

TEST(WriteMessage, LongBodyLineSwitchesToQuotedPrintable)
{
    // A 300-character line is too long to keep as 7bit, so the whole body switches to
    // quoted-printable and the line is split by soft breaks. Four pieces of 65 letters plus "="
    // carry 260 letters and the last 40 follow on their own line: 4 times 65 plus 40 is 300.
    // "short" needs no escaping and is written unchanged.
    auto message = MessageFromTo();
    message->Body() = {std::string(300, 'a'), "short"};
    const std::string piece = std::string(65, 'a') + "=";
    EXPECT_EQ(Write(*message),
              kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/plain; charset=\"us-ascii\"",
                              "Content-Transfer-Encoding: quoted-printable", "", piece, piece, piece, piece,
                              std::string(40, 'a'), "short"}));
}

TEST(WriteMessage, A255CharacterLineStaysSevenBit)
{
    // Together with the previous test this brackets the limit: a line of 255 characters keeps the
    // 7bit label and is written whole, while one of 300 does not.
    auto message = MessageFromTo();
    message->Body() = {std::string(255, 'a')};
    EXPECT_EQ(Write(*message),
              kFromTo + Crlf({"Mime-Version: 1.0"}) + kTextPart7Bit + Crlf({"", std::string(255, 'a')}));
}

TEST(WriteMessage, DotLinesAreWrittenAsTheyAreAndTheBodyStaysUnchanged)
{
    // Leading dots in the body are not doubled: ".", ".." and ".hidden" come out unchanged.
    // Writing also leaves Body holding the same four lines.
    auto message = MessageFromTo();
    message->Body() = {".", "..", ".hidden", "end"};
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Mime-Version: 1.0"}) + kTextPart7Bit +
                                   Crlf({"", ".", "..", ".hidden", "end"}));
    EXPECT_EQ(message->Body(), (TStringList{".", "..", ".hidden", "end"}));
}

// A reader takes a text body line like "begin 100 ..." for the start of a uuencoded file;
// written quoted-printable with its first letter escaped, it reads back as text.
TEST(WriteMessage, BodyLineLikeAUuencodeBeginIsEscaped)
{
    // "begin" followed by a space is matched without regard to case. The first letter is escaped
    // as its hex code, 0x62 for "b" and 0x42 for "B", while "beginning" has no space after "begin"
    // and stays. One such line is enough to switch the whole body to quoted-printable.
    auto message = MessageFromTo();
    message->Body() = {"Run:", "begin 100 meters", "Begin 644 x.txt", "beginning 123"};
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/plain; charset=\"us-ascii\"",
                                               "Content-Transfer-Encoding: quoted-printable", "", "Run:",
                                               "=62egin 100 meters", "=42egin 644 x.txt", "beginning 123"}));
    // The same escape applies to an HTML body, here with the line inside a pre block.
    auto html = MessageFromTo();
    html->Body() = {"<pre>", "begin 644 x", "</pre>"};
    html->SetContentType("text/html");
    EXPECT_NE(Write(*html).find("\r\n=62egin 644 x\r\n"), std::string::npos);
}

// One row of the label table: the body lines and both character-set settings go in, and the
// expected Content-Type value, transfer label and encoded lines come out.
struct CharsetCase {
    const char* what;
    TStringList body;
    TmsCharSet charSet;
    const char* bodyCharset;
    const char* contentType;
    const char* transfer;
    TStringList encodedBody;
};

TEST(WriteMessage, TextPartLabels)
{
    // iso-8859-1 is quoted-printable even for plain ASCII, so "=" becomes "=3D". The iso-2022-jp
    // text holds only 7-bit bytes and stays 7bit. With us-ascii set, 8-bit text is labelled utf-8
    // when its bytes form valid UTF-8 and windows-1252 otherwise. A recorded body charset names
    // 8-bit text, except a recorded us-ascii, which falls back to the UTF-8 check.
    const CharsetCase cases[] = {
        {"7-bit us-ascii", {"Hi"}, csUSASCII, "", "text/plain; charset=\"us-ascii\"", "7bit", {"Hi"}},
        {"iso-8859-1 is always quoted-printable", {"a=b"}, csISO8859, "", "text/plain; charset=\"iso-8859-1\"",
         "quoted-printable", {"a=3Db"}},
        {"iso-2022-jp stays 7bit", {"\x1b$B$3$s\x1b(B"}, csISO2022jp, "", "text/plain; charset=\"iso-2022-jp\"",
         "7bit", {"\x1b$B$3$s\x1b(B"}},
        {"8-bit UTF-8 text", {"Gr\xC3\xBC\xC3\x9F" "e"}, csUSASCII, "", "text/plain; charset=\"utf-8\"",
         "quoted-printable", {"Gr=C3=BC=C3=9Fe"}},
        {"8-bit text that is not UTF-8", {"Gr\xFC\xDF" "e"}, csUSASCII, "", "text/plain; charset=\"windows-1252\"",
         "quoted-printable", {"Gr=FC=DFe"}},
        {"8-bit text with its recorded charset", {"Gr\xFC\xDF" "e"}, csISO8859, "iso-8859-15",
         "text/plain; charset=\"iso-8859-15\"", "quoted-printable", {"Gr=FC=DFe"}},
        {"a recorded us-ascii is no label for 8-bit text", {"\xC3\xBC"}, csUSASCII, "us-ascii",
         "text/plain; charset=\"utf-8\"", "quoted-printable", {"=C3=BC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = MessageFromTo();
        // The three setters are applied in this order to a fresh message. The expected text ends
        // with the blank line that closes the header block, and each encoded line is then appended
        // with its CRLF.
        message->SetBody(c.body);
        message->SetCharSet(c.charSet);
        message->SetBodyCharset(c.bodyCharset);
        std::string expected = kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: " + std::string(c.contentType),
                                               "Content-Transfer-Encoding: " + std::string(c.transfer), ""});
        for (const std::string& line : c.encodedBody)
            expected += line + "\r\n";
        EXPECT_EQ(Write(*message), expected);
    }
}

// Subjects and display names with 8-bit text travel as RFC 2047 words of at most 75
// characters, folded onto continuation lines, and decode to the original text.
TEST(WriteMessage, EightBitSubjectAndNamesBecomeEncodedWords)
{
    auto message = MessageFromTo();
    // Forty copies of a two-byte sequence plus " x" make 160 bytes. That is too long for one
    // encoded word of at most 75 characters, so the subject must span several words on
    // continuation lines.
    std::string subject;
    for (int i = 0; i < 40; ++i)
        subject += "\xC3\xBC x";
    message->SetSubject(subject);
    message->Sender().SetName("J\xC3\xBCrgen M.");
    // The recipient name holds a comma as well as 8-bit bytes, so after reading back it must still
    // be one recipient with the whole name.
    message->Recipients().Items(0).SetName("\xC3\x89lise, Paris");
    const std::string text = Write(*message);

    TmsHeaders lines;
    // Splits the written text at CRLF up to and including the empty line that ends the header
    // block, so no body line is examined. The empty line is the last element of lines.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
        if (lines.back().empty())
            break;
    }
    // Matches one encoded word in utf-8 with either Q or B encoding; icase also accepts the
    // charset and the letters in upper case.
    static const std::regex word("=\\?utf-8\\?[QB]\\?[^?]*\\?=", std::regex::icase);
    int words = 0;
    for (const std::string& line : lines) {
        // No header line may keep raw 8-bit bytes, and each encoded word found is held to 75
        // characters. More than three words in total shows that the long subject was split.
        EXPECT_FALSE(Has8BitBytes(line)) << line;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it) {
            ++words;
            EXPECT_LE(it->length(), 75) << line;
        }
    }
    EXPECT_GT(words, 3);
    // GetHeaderValue reads the Subject from the written lines, and the value must equal ShortText
    // applied to the original subject.
    EXPECT_EQ(GetHeaderValue(lines, "Subject"), ShortText(subject));
    TmsMessage read;
    // A fresh message parses the written header lines and must give back the exact sender and
    // recipient names, so encoding and folding are undone on reading.
    read.ParseHeaders(lines);
    EXPECT_EQ(read.Sender().Name(), "J\xC3\xBCrgen M.");
    ASSERT_EQ(read.Recipients().Count(), 1u);
    EXPECT_EQ(read.Recipients().Items(0).Name(), "\xC3\x89lise, Paris");
}

TEST(WriteMessage, Iso2022jpSubjectAndNameAreEncodedWords)
{
    // With csISO2022jp set, the subject and the display name are written as B-form encoded words
    // with the ISO-2022-JP charset. The expected words come from EncodeHeaderWord, so the writer's
    // output is tied to that function's output rather than to fixed text.
    auto message = MessageFromTo();
    message->SetCharSet(csISO2022jp);
    message->SetSubject("\x1b$B$3$s\x1b(B");
    message->Sender().SetName("\x1b$B$3\x1b(B");
    message->Body() = {"x"};
    const std::string text = Write(*message);
    EXPECT_NE(text.find("\r\nSubject: " + EncodeHeaderWord("\x1b$B$3$s\x1b(B") + "\r\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with("From:     " + EncodeHeaderWord("\x1b$B$3\x1b(B") + " <s@example.com>\r\n"));
    EXPECT_TRUE(EncodeHeaderWord("\x1b$B$3\x1b(B").starts_with("=?ISO-2022-JP?B?"));
}

// Formatted bodies --------------------------------------------------------------------------

TEST(WriteMessage, HtmlBodyIsQuotedPrintableAndTheBodyStaysSource)
{
    // The HTML body gets no charset parameter and is written quoted-printable, so the "=" in the
    // attribute becomes "=3D".
    auto message = MessageFromTo();
    message->Body() = {"<p style=\"x\">Hi</p>"};
    message->SetContentType("text/html");
    const std::string expected = kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/html",
                                                 "Content-Transfer-Encoding: quoted-printable", "",
                                                 "<p style=3D\"x\">Hi</p>"});
    EXPECT_EQ(Write(*message), expected);
    // Writing twice gives the same text: the source is not replaced by its encoded form.
    EXPECT_EQ(message->Body(), TStringList{"<p style=\"x\">Hi</p>"});
    EXPECT_EQ(Write(*message), expected);
}

TEST(WriteMessage, RtfBodyWithCharset)
{
    // With text/rtf and csISO2022jp set, the label names iso-8859-1 and the body goes
    // quoted-printable, even though "{\rtf1 Hi}" needs no escaping.
    auto message = MessageFromTo();
    message->Body() = {"{\\rtf1 Hi}"};
    message->SetContentType("text/rtf");
    message->SetCharSet(csISO2022jp);
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/rtf; charset=\"iso-8859-1\"",
                                               "Content-Transfer-Encoding: quoted-printable", "", "{\\rtf1 Hi}"}));
}

TEST(WriteMessage, HtmlOnlyAttachmentIsTheWholeBody)
{
    // A lone HTML attachment named _htmbody.htm, here given with a Windows directory, becomes the
    // message's own content, with no name and no disposition. The trailing CRLF of its data adds
    // no empty line. Attachment labels use the spelling "Quoted-Printable", while a body gets
    // "quoted-printable".
    auto message = MessageFromTo();
    AddAttachment(*message, "C:\\Temp\\_htmbody.htm", "text/html", 2, "<p>Hi</p>\r\n");
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/html",
                                               "Content-Transfer-Encoding: Quoted-Printable", "", "<p>Hi</p>"}));
}

// Single attachment -------------------------------------------------------------------------

TEST(WriteMessage, SingleAttachmentWithoutBody)
{
    // The directory is stripped from the name. The 57 zero bytes are 19 groups of three and give
    // 76 "A" characters with no padding, and an empty line follows the data.
    auto message = MessageFromTo();
    AddAttachment(*message, "/home/u/zeros.bin", "application/octet-stream", 1, std::string(57, '\0'));
    EXPECT_EQ(Write(*message),
              kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: application/octet-stream; name=\"zeros.bin\"",
                              "Content-Transfer-Encoding: Base64",
                              "Content-Disposition: attachment; filename=\"zeros.bin\"", "", std::string(76, 'A'),
                              ""}));
}

// One attachment row: the raw data, the number for its data form and the type passed in, then the
// Content-Type value, transfer label and lines expected back.
struct DataCase {
    const char* what;
    std::string data;
    std::uint8_t encoding;
    const char* contentType;
    const char* typeLine;
    const char* transfer;
    TStringList lines;
};

TEST(WriteMessage, AttachmentDataForms)
{
    // 58 bytes split into 57 for a full 76-character line and one byte left over, written as
    // "AA==" with padding; empty data still gives one empty line. CRLF, a bare LF and a bare CR
    // all end lines in 7bit data, and dots are not doubled. 7bit text with 8-bit bytes moves to
    // quoted-printable and gains a utf-8 charset, a charset already in the type is kept, and a
    // non-text type with 8-bit bytes keeps its bytes under an 8bit label.
    const DataCase cases[] = {
        {"base64 short", "%PDF-1.4", 1, "application/pdf", "application/pdf", "Base64", {"JVBERi0xLjQ="}},
        {"base64 empty", "", 1, "application/pdf", "application/pdf", "Base64", {""}},
        {"base64 two lines", std::string(58, '\0'), 1, "application/pdf", "application/pdf", "Base64",
         {std::string(76, 'A'), "AA=="}},
        {"quoted-printable", "a=b\r\n.\r\nend", 2, "text/plain", "text/plain", "Quoted-Printable",
         {"a=3Db", ".", "end"}},
        {"7 bit keeps lines and dots", "one\r\n.\r\ntwo\nthree\r", 0, "text/plain", "text/plain", "7bit",
         {"one", ".", "two", "three"}},
        {"7-bit text with 8-bit bytes goes quoted-printable with a charset", "Gr\xC3\xBC\xC3\x9F" "e", 0,
         "text/plain", "text/plain; charset=\"utf-8\"", "Quoted-Printable", {"Gr=C3=BC=C3=9Fe"}},
        {"a text type with its own charset keeps it", "\xFC", 2, "text/plain; charset=iso-8859-1",
         "text/plain; charset=iso-8859-1", "Quoted-Printable", {"=FC"}},
        {"7-bit non-text with 8-bit bytes is labelled 8bit", "From: x\r\n\xFC\r\n", 0, "message/rfc822",
         "message/rfc822", "8bit", {"From: x", "\xFC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = MessageFromTo();
        // Every row uses the name "file.dat", so the name and filename parameters are fixed and
        // only the type, transfer label and data lines vary.
        AddAttachment(*message, "file.dat", c.contentType, c.encoding, c.data);
        std::string expected =
            kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: " + std::string(c.typeLine) + "; name=\"file.dat\"",
                            "Content-Transfer-Encoding: " + std::string(c.transfer),
                            "Content-Disposition: attachment; filename=\"file.dat\"", ""});
        for (const std::string& line : c.lines)
            expected += line + "\r\n";
        EXPECT_EQ(Write(*message), expected);
    }
}

// A quote would end the quoted name early at every reader; such names travel in the
// extended parameter form, which carries any byte.
TEST(WriteMessage, NamesThatCannotBeQuotedUseTheExtendedForm)
{
    // "dir/" is removed from the name. What remains holds quotes, so both name and filename use
    // the utf-8 extended form, with a space as %20, a quote as %22, and no quotes around the
    // value.
    auto message = MessageFromTo();
    AddAttachment(*message, "dir/He said \"hi\".txt", "text/plain", 2, "x");
    EXPECT_EQ(Write(*message),
              kFromTo + Crlf({"Mime-Version: 1.0", "Content-Type: text/plain; name*=utf-8''He%20said%20%22hi%22.txt",
                              "Content-Transfer-Encoding: Quoted-Printable",
                              "Content-Disposition: attachment; filename*=utf-8''He%20said%20%22hi%22.txt", "", "x"}));
}

// Multipart ---------------------------------------------------------------------------------

TEST(WriteMessage, BodyAndTwoAttachments)
{
    // A body and two attachments give one multipart/mixed with a single boundary. It holds a
    // preamble line, the body part first, then each attachment in the order added, each part
    // followed by an empty line before the next delimiter. A closing delimiter with two trailing
    // dashes ends it, and the Windows directory is stripped from the pdf name.
    auto message = MessageFromTo();
    message->Body() = {"See attached."};
    AddAttachment(*message, "C:\\Docs\\report.pdf", "application/pdf", 1, "%PDF-1.4");
    AddAttachment(*message, "notes.txt", "text/plain", 2, "Hello\r\nWorld\r\n");
    const std::string text = Write(*message);
    const std::vector<std::string> boundaries = Boundaries(text);
    ASSERT_EQ(boundaries.size(), 1u);
    const std::string& b = boundaries[0];
    EXPECT_EQ(text, kFromTo + Crlf({"Mime-Version: 1.0",
                                    "Content-Type: multipart/mixed; boundary=\"" + b + "\"",
                                    "",
                                    "This is a multipart message in MIME format",
                                    "",
                                    "--" + b,
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "See attached.",
                                    "",
                                    "--" + b,
                                    "Content-Type: application/pdf; name=\"report.pdf\"",
                                    "Content-Transfer-Encoding: Base64",
                                    "Content-Disposition: attachment; filename=\"report.pdf\"",
                                    "",
                                    "JVBERi0xLjQ=",
                                    "",
                                    "--" + b,
                                    "Content-Type: text/plain; name=\"notes.txt\"",
                                    "Content-Transfer-Encoding: Quoted-Printable",
                                    "Content-Disposition: attachment; filename=\"notes.txt\"",
                                    "",
                                    "Hello",
                                    "World",
                                    "",
                                    "--" + b + "--"}));
}

TEST(WriteMessage, NestedAlternativesBeforeAnAttachment)
{
    // An attachment named "_alt.0" is written as an alternative to the body, so body and HTML go
    // into a multipart/alternative part inside the multipart/mixed, before the pdf. The inner part
    // has no preamble, and its Content-Type has two spaces after the colon plus a 7bit label. Its
    // closing delimiter is followed directly by the next outer delimiter, with no blank line
    // between.
    auto message = MessageFromTo();
    message->Body() = {"Plain"};
    AddAttachment(*message, "_alt.0", "text/html", 2, "<p>Plain</p>");
    AddAttachment(*message, "report.pdf", "application/pdf", 1, "%PDF-1.4");
    const std::string text = Write(*message);
    const std::vector<std::string> boundaries = Boundaries(text);
    // The outer boundary comes first because it is declared in the top header block. The two must
    // differ, or a reader could not tell the levels apart.
    ASSERT_EQ(boundaries.size(), 2u);
    const std::string& outer = boundaries[0];
    const std::string& inner = boundaries[1];
    EXPECT_NE(outer, inner);
    EXPECT_EQ(text, kFromTo + Crlf({"Mime-Version: 1.0",
                                    "Content-Type: multipart/mixed; boundary=\"" + outer + "\"",
                                    "",
                                    "This is a multipart message in MIME format",
                                    "",
                                    "--" + outer,
                                    "Content-Type:  multipart/alternative; boundary=\"" + inner + "\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "--" + inner,
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "Plain",
                                    "",
                                    "--" + inner,
                                    "Content-Type: text/html",
                                    "Content-Transfer-Encoding: Quoted-Printable",
                                    "",
                                    "<p>Plain</p>",
                                    "",
                                    "--" + inner + "--",
                                    "--" + outer,
                                    "Content-Type: application/pdf; name=\"report.pdf\"",
                                    "Content-Transfer-Encoding: Base64",
                                    "Content-Disposition: attachment; filename=\"report.pdf\"",
                                    "",
                                    "JVBERi0xLjQ=",
                                    "",
                                    "--" + outer + "--"}));
}

TEST(WriteMessage, OnlyAlternatives)
{
    // With no other attachment, the alternatives become the top-level type, and only one boundary
    // is declared.
    auto message = MessageFromTo();
    message->Body() = {"Plain"};
    AddAttachment(*message, "_alt.0", "text/html", 2, "<p>Plain</p>");
    const std::string text = Write(*message);
    const std::vector<std::string> boundaries = Boundaries(text);
    ASSERT_EQ(boundaries.size(), 1u);
    const std::string& b = boundaries[0];
    EXPECT_EQ(text, kFromTo + Crlf({"Mime-Version: 1.0",
                                    "Content-Type: multipart/alternative; boundary=\"" + b + "\"",
                                    "",
                                    "This is a multipart message in MIME format",
                                    "",
                                    "--" + b,
                                    "Content-Type: text/plain; charset=\"us-ascii\"",
                                    "Content-Transfer-Encoding: 7bit",
                                    "",
                                    "Plain",
                                    "",
                                    "--" + b,
                                    "Content-Type: text/html",
                                    "Content-Transfer-Encoding: Quoted-Printable",
                                    "",
                                    "<p>Plain</p>",
                                    "",
                                    "--" + b + "--"}));
}

TEST(WriteMessage, HtmlBodyFileFirstIsBareAndTheNextPartIsNamed)
{
    // Without a body, the _htmbody.htm file becomes the first part with no name or disposition,
    // and the pdf after it is named as usual. The attachment with an empty name gets neither a
    // name parameter nor a disposition, and its one byte "x" is "eA==" in base64.
    auto message = MessageFromTo();
    AddAttachment(*message, "_htmbody.htm", "text/html", 2, "<p>Hi</p>");
    AddAttachment(*message, "a.pdf", "application/pdf", 1, "%PDF-1.4");
    AddAttachment(*message, "", "application/octet-stream", 1, "x");
    const std::string text = Write(*message);
    const std::vector<std::string> boundaries = Boundaries(text);
    ASSERT_EQ(boundaries.size(), 1u);
    const std::string& b = boundaries[0];
    EXPECT_EQ(text, kFromTo + Crlf({"Mime-Version: 1.0",
                                    "Content-Type: multipart/mixed; boundary=\"" + b + "\"",
                                    "",
                                    "This is a multipart message in MIME format",
                                    "",
                                    "--" + b,
                                    "Content-Type: text/html",
                                    "Content-Transfer-Encoding: Quoted-Printable",
                                    "",
                                    "<p>Hi</p>",
                                    "",
                                    "--" + b,
                                    "Content-Type: application/pdf; name=\"a.pdf\"",
                                    "Content-Transfer-Encoding: Base64",
                                    "Content-Disposition: attachment; filename=\"a.pdf\"",
                                    "",
                                    "JVBERi0xLjQ=",
                                    "",
                                    "--" + b,
                                    "Content-Type: application/octet-stream",
                                    "Content-Transfer-Encoding: Base64",
                                    "",
                                    "eA==",
                                    "",
                                    "--" + b + "--"}));
}

// A stored "multipart/mixed" outlives the attachments it was computed for; the text must not
// become a multipart without parts.
TEST(WriteMessage, StoredMultipartTypeWithoutAttachmentsWritesThePlainBody)
{
    // A multipart Content-Type stored with no attachments is ignored: both stored values give the
    // plain single-part text.
    for (const char* stored : {"multipart/mixed", "multipart/alternative"}) {
        SCOPED_TRACE(stored);
        auto message = MessageFromTo();
        message->Body() = {"Hi"};
        message->SetContentType(stored);
        EXPECT_EQ(Write(*message), kFromTo + Crlf({"Mime-Version: 1.0"}) + kTextPart7Bit + Crlf({"", "Hi"}));
    }
}

TEST(NewBoundary, EightDigitsBelowNineAndNeverTwiceInARow)
{
    // The encoder is built on an empty message and stream only to draw boundaries; nothing is
    // written. The 200 draws check the form and that no boundary equals the one just before it,
    // which says nothing about repeats further apart.
    TmsMemoryStream stream;
    TmsMessage message;
    TmsMessageEncoder encoder(message, stream);
    static const std::regex digits("[0-8]{8}");
    std::string previous;
    for (int i = 0; i < 200; ++i) {
        std::string boundary = encoder.NewBoundary();
        EXPECT_TRUE(std::regex_match(boundary, digits)) << boundary;
        EXPECT_NE(boundary, previous);
        previous = boundary;
    }
}

// Uuencoded form ----------------------------------------------------------------------------

TEST(WriteMessage, UuencodedForm)
{
    // In the uuencoded form no Mime-Version or content labels are written, even with csISO2022jp
    // set. The Subject follows the addresses, and the body lines, "." included, are kept as they
    // are. Each file follows a blank line as "begin 600" and its name without directory, then its
    // data lines and "end".
    auto message = MessageFromTo();
    message->SetEncoding(meUU);
    message->SetCharSet(csISO2022jp);
    message->SetSubject("Files");
    message->Body() = {"Two files.", "."};
    AddAttachment(*message, "dir/zeros.bin", "application/octet-stream", 1, std::string(45, '\0'));
    AddAttachment(*message, "abc.txt", "text/plain", 2, "abc");
    // The first character of a data line is its byte count plus 32: "M" is 77 for a full line of
    // 45 bytes, and "#" is 35 for the 3 bytes of "abc". Zero bits are written as "`" instead of a
    // space, so 45 zero bytes give 60 of them.
    EXPECT_EQ(Write(*message), kFromTo + Crlf({"Subject: Files",
                                               "",
                                               "Two files.",
                                               ".",
                                               "",
                                               "begin 600 zeros.bin",
                                               "M" + std::string(60, '`'),
                                               "``",
                                               "`",
                                               "end",
                                               "",
                                               "begin 600 abc.txt",
                                               "#86)C`",
                                               "`",
                                               "end"}));
}

TEST(WriteMessage, WritesFromTheStartOfTheStream)
{
    // The stream already holds 10000 bytes, and its position is at the end. SaveToStream must
    // still put the From line at offset 0; what happens to the old bytes after the written text is
    // not checked.
    auto message = MessageFromTo();
    TmsMemoryStream stream(std::string(10000, 'x'));
    stream.Seek(0, TSeekOrigin::soEnd);
    message->SaveToStream(stream);
    EXPECT_TRUE(stream.Bytes().starts_with("From:     S <s@example.com>\r\n"));
}

}  // namespace

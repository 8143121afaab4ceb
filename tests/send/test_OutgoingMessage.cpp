// Composing the outgoing message from the form's fields: the headers of the set and the
// form, the shape by text type, the refusal of line breaks, and what a sent message carries.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "mime/msExceptions.h"
#include "send/HtmlPlainText.h"
#include "send/OutgoingLoad.h"
#include "send/OutgoingMessage.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// The connection set most tests use: a sender address and name, with no reply address.
TClientRec Client()
{
    TClientRec client;
    client.MailAddress = "alice@example.org";
    client.MailName = "Alice Able";
    return client;
}

// The smallest form ComposeMessage accepts: one To entry, a subject and a one-line plain body.
TOutgoingFields Fields()
{
    TOutgoingFields fields;
    fields.To = {"bob@example.org,Bob"};
    fields.Subject = "Hello";
    fields.Body = {"Hi Bob"};
    return fields;
}

// Each test gets its own home folder, an empty message to compose into, and a size total that
// starts at 1000.
class OutgoingMessageTest : public testing::Test {
protected:
    // Writes the bytes to a file in the home folder, creating the folder first, and returns the
    // path for use as an attachment.
    std::string Attachment(const std::string& name, const std::string& bytes)
    {
        const fs::path path = home.Folder() / name;
        fs::create_directories(home.Folder());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    TestHome home{"outgoing"};
    TmsMessage message;
    // ComposeMessage adds to this running total, and the tests read the amount added from it.
    std::int32_t total = 1000;
};

TEST_F(OutgoingMessageTest, TheFormAndTheSetGiveTheHeaderLines)
{
    TClientRec client = Client();
    client.ReturAddress = "replies@example.org";
    TOutgoingFields fields = Fields();
    fields.Cc = {"carol@example.org, Carol"};
    fields.Bcc = {"dave@example.org,Dave"};
    fields.Priority = ptHigh;
    fields.ReturnReceipt = true;

    ComposeMessage(fields, client, message, total);

    EXPECT_EQ("alice@example.org", message.Sender().Address());
    EXPECT_EQ("Alice Able", message.Sender().Name());
    // Only three extra lines land in Headers: the reply address with the sender's name, the
    // priority and the mailer line. Cc, Bcc, the receipt request and the priority value are also
    // kept on the message's own lists and flags.
    const TmsHeaders expected = {"Reply-To: \"Alice Able\" <replies@example.org>", "X-Priority: High",
                                 "X-Mailer: Tarnwel Brisko 5.6.x"};
    EXPECT_EQ(expected, message.Headers());
    ASSERT_EQ(1u, message.CC().Count());
    // The blank after the comma of the Cc entry does not reach the name.
    EXPECT_EQ("Carol", message.CC().Items(0).Name());
    EXPECT_EQ("dave@example.org", message.BCC().Items(0).Address());
    EXPECT_TRUE(message.ReturnReceipt());
    EXPECT_EQ(ptHigh, message.Priority());
    // The message without attachments adds 4 to the total: 1000 becomes 1004.
    EXPECT_EQ(1004, total);
}

TEST_F(OutgoingMessageTest, AVanishedAttachmentIsLeftOutAndTheOthersCount)
{
    TOutgoingFields fields = Fields();
    // The second path was never written, so it names a file that does not exist.
    fields.Attachments = {Attachment("a.bin", std::string(100, 'x')), (home.Folder() / "gone.bin").string()};
    ComposeMessage(fields, Client(), message, total);
    // The missing file is skipped without an error. The 100-byte file adds its size on top of the
    // 4 the message adds, so 1000 becomes 1104.
    ASSERT_EQ(1u, message.Attachments().Count());
    EXPECT_EQ(1104, total);
}

TEST_F(OutgoingMessageTest, MissingSenderOrRecipientsAreRefused)
{
    TOutgoingFields fields = Fields();
    fields.To.clear();
    // An empty To list and an empty sender address each make ComposeMessage throw EMessageError.
    EXPECT_THROW(ComposeMessage(fields, Client(), message, total), EMessageError);
    TClientRec noSender = Client();
    noSender.MailAddress.clear();
    EXPECT_THROW(ComposeMessage(Fields(), noSender, message, total), EMessageError);
}

TEST_F(OutgoingMessageTest, AForwardedAttachmentNeverTakesAnotherFileOfItsName)
{
    TOutgoingFields fields = Fields();
    fields.Attachments = {Attachment("report.txt", "this message's report\r\n")};
    ComposeMessage(fields, Client(), message, total);
    // The composed message is written out as a file, and a different report.txt is placed in the
    // folder the load extracts attachments into.
    const fs::path file = home.Folder() / "forward.eml";
    std::ofstream(file, std::ios::binary) << MessageText(message);
    const fs::path folder = home.Folder() / "att";
    fs::create_directories(folder);
    std::ofstream(folder / "report.txt", std::ios::binary) << "another message's report\r\n";
    TScriptedDialogs dialogs;

    // The load runs twice. Each time the attachment must land in "report (2).txt" with this
    // message's bytes, and must never be matched to the other file of the same name.
    for (int round = 0; round < 2; ++round) {
        std::optional<TOutgoingFields> loaded =
            LoadOutgoingFields(message, file.string(), false, folder.string() + "/", dialogs);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(1u, loaded->Attachments.size());
        // The second load finds its own copy again instead of writing a third.
        EXPECT_EQ((folder / "report (2).txt").string(), loaded->Attachments[0]);
        std::ifstream in(loaded->Attachments[0], std::ios::binary);
        EXPECT_EQ("this message's report\r\n", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The file that was already there keeps its own content after both loads.
    std::ifstream other(folder / "report.txt", std::ios::binary);
    EXPECT_EQ("another message's report\r\n", std::string(std::istreambuf_iterator<char>(other), {}));
}

struct ShapeCase {
    const char* name;
    // The form's text type number; the test gives 1 an RTF body and 2 an HTML body, and 0 keeps
    // the plain body.
    int textType;
    bool attachments;
    const char* structure;  // the content types of the written text, in order
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class MessageShape : public OutgoingMessageTest, public testing::WithParamInterface<ShapeCase> {};

// The Content-Type lines of a written text, in order, without their parameters.
std::string ContentTypes(const std::string& text)
{
    std::string types;
    // Matches only Content-Type lines that follow a CR LF. Group 2 is the bare type without its
    // parameters, and the matches are joined with commas in text order, for example
    // "multipart/mixed,text/plain".
    std::regex line("\r\n(Content-Type: +)([a-z]+/[a-z-]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        types += (types.empty() ? "" : ",") + (*it)[2].str();
    return types;
}

TEST_P(MessageShape, EachTextTypeHasItsShape)
{
    TOutgoingFields fields = Fields();
    fields.TextType = GetParam().textType;
    // Each text type needs a body in its own markup for the shape and the round trip to be
    // checked.
    if (fields.TextType == 1)
        fields.Body = {"{\\rtf1\\ansi Hi {\\b Bob}\\par}"};
    if (fields.TextType == 2)
        fields.Body = {"<html><body><p>Hi <b>Bob</b></p></body></html>"};
    if (GetParam().attachments)
        fields.Attachments = {Attachment("notes.txt", "some notes\r\n"), Attachment("data.bin", "\x01\x02\x03")};
    ComposeMessage(fields, Client(), message, total);
    const std::string text = MessageText(message);
    EXPECT_EQ(GetParam().structure, ContentTypes(text)) << text;
    // What the form gets back when the message is opened again is what it wrote.
    fs::create_directories(home.Folder());
    const fs::path file = home.Folder() / "again.eml";
    std::ofstream(file, std::ios::binary) << text;
    TScriptedDialogs dialogs;
    fs::create_directories(home.Folder() / "att");
    std::optional<TOutgoingFields> loaded =
        LoadOutgoingFields(message, file.string(), false, (home.Folder() / "att/").string(), dialogs);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fields.TextType, loaded->TextType);
    EXPECT_EQ(fields.Body, loaded->Body);
    EXPECT_EQ(fields.Attachments.size(), loaded->Attachments.size());
}

// Without attachments the body is the only part. With attachments everything is wrapped in
// multipart/mixed. An RTF or HTML body then becomes multipart/alternative with a plain text part
// first, followed by the .txt attachment as text/plain and the .bin one as
// application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    TextTypes, MessageShape,
    testing::Values(ShapeCase{"Plain", 0, false, "text/plain"},
                    ShapeCase{"PlainWithAttachments", 0, true, "multipart/mixed,text/plain,text/plain,application/octet-stream"},
                    ShapeCase{"Rich", 1, false, "text/rtf"},
                    ShapeCase{"RichWithAttachments", 1, true,
                              "multipart/mixed,multipart/alternative,text/plain,text/rtf,text/plain,application/octet-stream"},
                    ShapeCase{"Html", 2, false, "text/html"},
                    ShapeCase{"HtmlWithAttachments", 2, true,
                              "multipart/mixed,multipart/alternative,text/plain,text/html,text/plain,application/octet-stream"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// spoil puts a line break into one field of the form or of the connection set; text is the exact
// error message expected.
struct LineBreakCase {
    const char* name;
    void (*spoil)(TOutgoingFields&, TClientRec&);
    const char* text;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.name; }

class LineBreakRefused : public OutgoingMessageTest, public testing::WithParamInterface<LineBreakCase> {};

TEST_P(LineBreakRefused, BeforeAnythingIsComposed)
{
    TOutgoingFields fields = Fields();
    TClientRec client = Client();
    GetParam().spoil(fields, client);
    // A marker subject set beforehand shows that a refused compose changes nothing in the message.
    // The check therefore runs before any field is written.
    message.SetSubject("untouched");
    try {
        ComposeMessage(fields, client, message, total);
        FAIL() << "composed";
    } catch (const EMessageError& error) {
        EXPECT_EQ(GetParam().text, error.Message());
    }
    EXPECT_EQ("untouched", message.Subject());
}

// The quoted value ends at its first CR or LF, so the Cc case still shows its name part. A lone CR
// or a lone LF is refused just like CR LF.
INSTANTIATE_TEST_SUITE_P(
    Fields, LineBreakRefused,
    testing::Values(
        LineBreakCase{"To", [](TOutgoingFields& f, TClientRec&) { f.To = {"bob@example.org\r\nBcc: x@y,Bob"}; },
                      "The To address \"bob@example.org\" must not contain a line break."},
        LineBreakCase{"Cc", [](TOutgoingFields& f, TClientRec&) { f.Cc = {"c@example.org,Carol\nX: y"}; },
                      "The Cc address \"c@example.org,Carol\" must not contain a line break."},
        LineBreakCase{"Bcc", [](TOutgoingFields& f, TClientRec&) { f.Bcc = {"d@example.org\r"}; },
                      "The Bcc address \"d@example.org\" must not contain a line break."},
        LineBreakCase{"Subject", [](TOutgoingFields& f, TClientRec&) { f.Subject = "Hi\r\nBcc: spy@example.org"; },
                      "The subject must not contain a line break."},
        LineBreakCase{"AttachmentName", [](TOutgoingFields& f, TClientRec&) { f.Attachments = {"/tmp/a\nb.txt"}; },
                      "The attachment name \"/tmp/a\" must not contain a line break."},
        LineBreakCase{"SenderName", [](TOutgoingFields&, TClientRec& c) { c.MailName = "Alice\r\nX: y"; },
                      "The sender name of the connection set must not contain a line break."},
        LineBreakCase{"ReplyAddress", [](TOutgoingFields&, TClientRec& c) { c.ReturAddress = "r@x\n"; },
                      "The reply address of the connection set must not contain a line break."}),
    [](const testing::TestParamInfo<LineBreakCase>& info) { return std::string(info.param.name); });

TEST(SentMessage, CarriesADateAndAUniqueIdOfTheSendersDomain)
{
    TmsMessage message;
    message.Sender().SetAddress("alice@mail.example.org");
    message.Headers() = {"Date: old", "Message-ID: <old@x>", "X-Mailer: Tarnwel Brisko 5.6.x"};
    // StampForSending replaces the old Date and Message-ID lines in place. Their order and the
    // other header lines stay as they were.
    StampForSending(message, 1'800'000'000);
    ASSERT_EQ(3u, message.Headers().size());
    // A header date: weekday, day, month name, a four-digit year starting with 20, time and a
    // signed four-digit zone.
    EXPECT_TRUE(std::regex_match(message.Headers()[0],
                                 std::regex("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{1,2} [A-Z][a-z]{2} 20[0-9]{2} "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}")))
        << message.Headers()[0];
    EXPECT_TRUE(std::regex_match(message.Headers()[1], std::regex("Message-ID: <[0-9a-f.]+@mail\\.example\\.org>")))
        << message.Headers()[1];
    EXPECT_EQ("X-Mailer: Tarnwel Brisko 5.6.x", message.Headers()[2]);

    // A thousand IDs for the same address and time must all differ, so each ID holds more than the
    // address and the time.
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(NewMessageID("alice@example.org", 1'800'000'000));
    EXPECT_EQ(1000u, ids.size());
    // An address without @ falls back to localhost. Characters such as >, CR and LF are dropped
    // from the domain.
    EXPECT_TRUE(NewMessageID("no domain", 0).ends_with("@localhost>"));
    EXPECT_TRUE(NewMessageID("x@bad>domain\r\n", 0).ends_with("@baddomain>"));
}

// One rendering case: the HTML input and the plain text HtmlPlainText must return for it.
struct HtmlCase {
    const char* name;
    const char* html;
    const char* text;
};

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }

class HtmlRendering : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlRendering, GivesThePlainText) { EXPECT_EQ(GetParam().text, HtmlPlainText(GetParam().html)); }

// Paragraph ends and br tags become CR LF, whitespace runs collapse to one blank and are trimmed,
// and known entities and numeric references are decoded. Unknown named entities stay as written,
// and &nbsp; becomes a blank. Head, style, script and comments vanish, and a tag left open at the
// end drops out. In BadNumber the first two references each become the three bytes shown, while
// the one with more digits stays as written.
INSTANTIATE_TEST_SUITE_P(
    Html, HtmlRendering,
    testing::Values(HtmlCase{"Paragraphs", "<html><body><p>One <b>two</b></p><p>three</p></body></html>",
                             "One two\r\nthree"},
                    HtmlCase{"Breaks", "a<br>b<BR/>c", "a\r\nb\r\nc"},
                    HtmlCase{"WhiteSpace", "<p>  a \n\t b  </p>", "a b"},
                    HtmlCase{"Entities", "&lt;x&gt; &amp; &quot;&#65;&#x42;&nbsp;&euro;", "<x> & \"AB &euro;"},
                    HtmlCase{"ScriptAndStyleDropped",
                             "<head><title>T</title><style>p{}</style></head><script>x<y</script>z", "z"},
                    HtmlCase{"Comment", "a<!-- <p> -->b", "ab"},
                    HtmlCase{"UnclosedTag", "a<b", "a"},
                    HtmlCase{"BadNumber", "&#x7FFFFFF;&#0;&#123456789;", "\xEF\xBF\xBD\xEF\xBF\xBD&#123456789;"}),
    [](const testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

}  // namespace

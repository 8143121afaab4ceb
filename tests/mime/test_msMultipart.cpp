// The reader's walk through multipart structures: every subtype, nested to any depth, the
// first text as the body, its versions as "_alt." entries, every other leaf an attachment
// with its decoded bytes, its name and its content id; enclosed messages as one ".eml".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageSamples.h"
#include "mime/msmsg.h"

namespace {

using samples::Crlf;
using samples::Read;

// Headers shared by every generated message. Mime adds the Content-Type line and the blank line
// that ends the header, so each case gives only its type and its body lines.
const std::string kMimeHeaders = Crlf({"From: Ann <ann@example.com>", "To: bob@example.org", "Subject: Nested",
                                       "Mime-Version: 1.0"});

std::string Mime(const std::string& contentType, std::initializer_list<std::string_view> lines)
{
    return kMimeHeaders + "Content-Type: " + contentType + "\r\n\r\n" + Crlf(lines);
}

// One attachment flattened for comparison. The content id is expected without its angle brackets
// and surrounding blanks, so both "<pic@x>" and "< pic@x >" give "pic@x".
struct Part {
    std::string name;
    std::string contentType;
    std::string data;
    std::string contentId;
};

// Prints the byte count instead of the data, keeping failure output readable for binary parts.
void PrintTo(const Part& part, std::ostream* out)
{
    *out << part.name << " (" << part.contentType << ", " << part.data.size() << " bytes, cid " << part.contentId
         << ")";
}

// Field-by-field equality lets EXPECT_EQ compare whole vectors of Part.
bool operator==(const Part& a, const Part& b)
{
    return a.name == b.name && a.contentType == b.contentType && a.data == b.data && a.contentId == b.contentId;
}

// Keeps the attachment list's order, so each expected vector must list the leaves in the order the
// reader adds them.
std::vector<Part> PartsOf(const TmsMessage& message)
{
    std::vector<Part> parts;
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const TmsAttItem& item = message.Attachments().Items(i);
        parts.push_back({item.FileName(), item.ContentType(), item.Data().Bytes(), item.ContentID()});
    }
    return parts;
}

// body is the expected Body() lines. parts is the expected attachments in list order.
struct NestedCase {
    const char* name;
    std::string input;
    TStringList body;
    std::vector<Part> parts;
};

void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }

class ReadNested : public testing::TestWithParam<NestedCase> {};

// Compares the body and the full attachment list, so any leaf added, dropped or reordered fails.
TEST_P(ReadNested, ListsTheBodyAndEveryLeaf)
{
    auto message = Read(GetParam().input);
    EXPECT_EQ(message->Body(), GetParam().body);
    EXPECT_EQ(PartsOf(*message), GetParam().parts);
}

// A picture of three bytes, in base64.
const std::string kPng = "AAEC";
// Spelled with an explicit length because the first byte is NUL, which would end a C string.
const std::string kPngBytes("\0\1\2", 3);

// Nameless leaves are named "attN" with N their index in the attachment list. This is why the gif
// in RelatedWithAnAlternativeRoot is "att1.txt" after "_alt.0", and why an image still gets
// ".txt". A text version after the body becomes "_alt.0". Enclosed messages and digest parts end
// in ".eml", a given name included. Audio and signature parts are expected as
// application/octet-stream. Base64 text counts as the body inside alternative or related, but not
// as the first part of a plain mix. A missing inner closing line is ended by the enclosing
// boundary.
INSTANTIATE_TEST_SUITE_P(
    Structures, ReadNested,
    testing::Values(
        // The layout of most desktop and phone mail programs.
        NestedCase{"AlternativeHoldingRelated",
                   Mime("multipart/alternative; boundary=a",
                        {"--a", "Content-Type: text/plain", "", "Plain", "--a",
                         "Content-Type: multipart/related; boundary=r; type=\"text/html\"", "", "--r",
                         "Content-Type: text/html", "", "<img src=\"cid:pic@x\">", "--r",
                         "Content-Type: image/png; name=\"pic.png\"", "Content-Transfer-Encoding: base64",
                         "Content-ID: <pic@x>", "", kPng, "--r--", "--a--"}),
                   {"Plain"},
                   {{"_alt.0", "text/html", "<img src=\"cid:pic@x\">", ""}, {"pic.png", "image/png", kPngBytes, "pic@x"}}},
        NestedCase{"HtmlOnlyWithAnInlinePicture",
                   Mime("multipart/alternative; boundary=a",
                        {"--a", "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/html",
                         "", "<p>Hi</p>", "--r", "Content-Type: image/png", "Content-Transfer-Encoding: base64",
                         "Content-ID: < pic@x >", "", kPng, "--r--", "--a--"}),
                   {"<p>Hi</p>"},
                   {{"att0.txt", "image/png", kPngBytes, "pic@x"}}},
        NestedCase{"MixedHoldingRelatedParallelMixedAndSigned",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "", "Text", "--m", "Content-Type: multipart/parallel; boundary=p", "", "--p",
                         "Content-Type: image/png; name=a.png", "Content-Transfer-Encoding: base64", "", kPng, "--p",
                         "Content-Type: audio/basic; name=b.bin", "", "au", "--p--", "--m",
                         "Content-Type: multipart/mixed; boundary=x", "", "--x",
                         "Content-Type: text/plain; name=c.txt", "", "c", "--x--", "--m",
                         "Content-Type: multipart/signed; boundary=s; protocol=\"application/pgp-signature\"", "",
                         "--s", "Content-Type: application/pdf; name=d.pdf", "Content-Transfer-Encoding: base64", "",
                         kPng, "--s", "Content-Type: application/pgp-signature; name=signature.bin", "", "sig",
                         "--s--", "--m", "Content-Type: multipart/x-unknown; boundary=u", "", "--u",
                         "Content-Type: application/octet-stream; name=e.bin", "", "e", "--u--", "--m--"}),
                   {"Text"},
                   {{"a.png", "image/png", kPngBytes, ""},
                    {"b.bin", "application/octet-stream", "au", ""},
                    {"c.txt", "text/plain", "c", ""},
                    {"d.pdf", "application/pdf", kPngBytes, ""},
                    {"signature.bin", "application/octet-stream", "sig", ""},
                    {"e.bin", "application/octet-stream", "e", ""}}},
        // The case of the display test: three levels, the body two levels down.
        NestedCase{"MixedAlternativeRelatedAndAFile",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: multipart/alternative; boundary=a", "", "--a",
                         "Content-Type: text/plain", "", "Plain", "--a",
                         "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/html", "",
                         "<p>Html</p>", "--r", "Content-Type: image/png; name=pic.png",
                         "Content-Transfer-Encoding: base64", "Content-ID: <pic@x>", "", kPng, "--r--", "", "--a--",
                         "", "--m", "Content-Type: application/pdf; name=report.pdf",
                         "Content-Transfer-Encoding: base64", "", kPng, "--m--"}),
                   {"Plain"},
                   {{"_alt.0", "text/html", "<p>Html</p>", ""},
                    {"pic.png", "image/png", kPngBytes, "pic@x"},
                    {"report.pdf", "application/pdf", kPngBytes, ""}}},
        // A related message whose root is an alternative says so in its "type" parameter.
        NestedCase{"RelatedWithAnAlternativeRoot",
                   Mime("multipart/related; boundary=r; type=\"multipart/alternative\"",
                        {"--r", "Content-Type: multipart/alternative; boundary=a", "", "--a", "", "Plain", "--a",
                         "Content-Type: text/html", "", "<p>Html</p>", "--a--", "--r", "Content-Type: image/gif",
                         "Content-Transfer-Encoding: base64", "Content-ID: <g1>", "", kPng, "--r--"}),
                   {"Plain"},
                   {{"_alt.0", "text/html", "<p>Html</p>", ""}, {"att1.txt", "image/gif", kPngBytes, "g1"}}},
        NestedCase{"EnclosedMessagesStayWhole",
                   Mime("multipart/mixed; boundary=outer",
                        {"--outer", "", "Text", "--outer", "Content-Type: message/rfc822", "",
                         "Content-Type: multipart/mixed; boundary=inner", "", "--inner", "", "inner", "--inner--",
                         "--outer", "Content-Type: message/rfc822; name=\"Forwarded message\"", "", "Subject: x", "",
                         "y", "--outer--"}),
                   {"Text"},
                   {{"att0.eml", "message/rfc822",
                     "Content-Type: multipart/mixed; boundary=inner\r\n\r\n--inner\r\n\r\ninner\r\n--inner--", ""},
                    {"Forwarded message.eml", "message/rfc822", "Subject: x\r\n\r\ny", ""}}},
        NestedCase{"EnclosedMessageFirstIsNoBody",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: message/rfc822", "", "Subject: x", "", "y", "--m", "", "Text",
                         "--m--"}),
                   TStringList{},
                   {{"att0.eml", "message/rfc822", "Subject: x\r\n\r\ny", ""}, {"att1.txt", "text/plain", "Text", ""}}},
        NestedCase{"DigestPartsAreMessages",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "", "Text", "--m", "Content-Type: multipart/digest; boundary=d", "", "--d", "",
                         "Subject: one", "", "1", "--d", "", "Subject: two", "", "2", "--d--", "--m--"}),
                   {"Text"},
                   {{"att0.eml", "message/rfc822", "Subject: one\r\n\r\n1", ""},
                    {"att1.eml", "message/rfc822", "Subject: two\r\n\r\n2", ""}}},
        // A line of an enclosing boundary ends the inner parts whose closing line is missing.
        NestedCase{"InnerClosingLineMissing",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: multipart/alternative; boundary=a", "", "--a", "", "Plain", "--a",
                         "Content-Type: text/html", "", "<p>Html</p>", "--m",
                         "Content-Type: application/pdf; name=a.pdf", "", "pdf", "--m--"}),
                   {"Plain"},
                   {{"_alt.0", "text/html", "<p>Html</p>", ""}, {"a.pdf", "application/pdf", "pdf", ""}}},
        // Phone and desktop mail programs send their UTF-8 text in base64: the document's
        // root and its versions are text all the same.
        NestedCase{"RelatedRootInBase64",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: multipart/related; boundary=r", "", "--r",
                         "Content-Type: text/html; charset=utf-8", "Content-Transfer-Encoding: base64", "",
                         "PGh0bWw+PHA+R3LDvMOfZTwvcD4NCjxpbWcgc3JjPSJjaWQ6cGljQHgiPjwvaHRtbD4=", "--r",
                         "Content-Type: image/png", "Content-Transfer-Encoding: base64", "Content-ID: <pic@x>", "",
                         kPng, "--r--", "--m", "Content-Type: application/pdf; name=a.pdf",
                         "Content-Transfer-Encoding: base64", "", kPng, "--m--"}),
                   {"<html><p>Gr\xC3\xBC\xC3\x9F" "e</p>", "<img src=\"cid:pic@x\"></html>"},
                   {{"att0.txt", "image/png", kPngBytes, "pic@x"}, {"a.pdf", "application/pdf", kPngBytes, ""}}},
        NestedCase{"AlternativeVersionsInBase64",
                   Mime("multipart/alternative; boundary=a",
                        {"--a", "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64", "",
                         "UGxhaW4=", "--a", "Content-Type: text/html; charset=utf-8",
                         "Content-Transfer-Encoding: base64", "", "PHA+SHRtbDwvcD4=", "--a--"}),
                   {"Plain"},
                   {{"_alt.0", "text/html", "<p>Html</p>", ""}}},
        // In a plain mix a first part in base64 is a file, as it always was.
        NestedCase{"MixedFirstPartInBase64",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: text/plain", "Content-Transfer-Encoding: base64", "", "UGxhaW4=",
                         "--m", "Content-Type: text/html", "Content-Transfer-Encoding: base64", "",
                         "PHA+SHRtbDwvcD4=", "--m--"}),
                   TStringList{},
                   {{"att0.txt", "text/plain", "Plain", ""}, {"att1.txt", "text/html", "<p>Html</p>", ""}}},
        NestedCase{"BodyInsideAnInnerPartWithoutItsClosingLine",
                   Mime("multipart/mixed; boundary=m",
                        {"--m", "Content-Type: multipart/related; boundary=r", "", "--r", "", "Text", "--m--"}),
                   {"Text"}, std::vector<Part>{}}),
    [](const testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// Builds depth+1 multipart/mixed containers, boundaries b0 to b(depth), each holding the next. The
// text sits in the innermost one. For depth 1, the b0 part opens b1, whose only part holds "Deep
// text", and then "--b1--" and "--b0--" close them.
std::string Nested(std::size_t depth)
{
    std::string text = kMimeHeaders + "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (std::size_t i = 0; i < depth; ++i)
        text += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i + 1) +
                "\"\r\n\r\n";
    text += "--b" + std::to_string(depth) + "\r\n\r\nDeep text\r\n";
    // Counts i from depth down to 0 so the closing lines run innermost first. The
    // test-then-decrement form stops cleanly at zero for an unsigned index.
    for (std::size_t i = depth + 1; i-- > 0;)
        text += "--b" + std::to_string(i) + "--\r\n";
    return text;
}

// Nested(64) is read down to its text. With one container more, the reader stops walking: the body
// has three lines with "Too deeply nested parts" as the second, and the input is kept as the
// single attachment "original.eml".
TEST(ReadNestedDepth, SixtyFourLevelsAreWalkedMoreAreKeptWhole)
{
    EXPECT_EQ(Read(Nested(64))->Body(), TStringList{"Deep text"});
    auto tooDeep = Read(Nested(65));
    ASSERT_EQ(tooDeep->Body().size(), 3u);
    EXPECT_EQ(tooDeep->Body()[1], "Too deeply nested parts");
    ASSERT_EQ(tooDeep->Attachments().Count(), 1u);
    EXPECT_EQ(tooDeep->Attachments().Items(0).FileName(), "original.eml");
}

TEST(ReadNestedFailures, KeepTheOriginal)
{
    // The first case has a nested multipart without a boundary parameter. The second ends after
    // the nested closing line, with no line of the enclosing boundary.
    const std::pair<const char*, std::string> cases[] = {
        {"nested multipart without a boundary parameter",
         Mime("multipart/mixed; boundary=m", {"--m", "", "Text", "--m", "Content-Type: multipart/related", "", "x",
                                              "--m--"})},
        {"no enclosing line after a nested closing line",
         Mime("multipart/mixed; boundary=m", {"--m", "", "Text", "--m", "Content-Type: multipart/related; boundary=r",
                                              "", "--r", "Content-Type: image/png", "", "x", "--r--"})},
    };
    for (const auto& [what, input] : cases) {
        SCOPED_TRACE(what);
        auto message = Read(input);
        // In both failures the body keeps "Text" as its first line and gains further lines. The
        // input is kept as the last attachment, "original.eml".
        ASSERT_GE(message->Body().size(), 3u);
        EXPECT_EQ(message->Body().front(), "Text");
        EXPECT_EQ(message->Attachments().Items(message->Attachments().Count() - 1).FileName(), "original.eml");
    }
}

// The writer holds a read nested message as body, versions and files; reading its text again
// gives the same.
TEST(ReadNestedRoundTrip, WrittenAndReadAgainKeepsBodyAndParts)
{
    // Same shape as MixedAlternativeRelatedAndAFile, except that the picture has no content id.
    auto message = Read(Mime("multipart/mixed; boundary=m",
                             {"--m", "Content-Type: multipart/alternative; boundary=a", "", "--a", "", "Plain", "--a",
                              "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/html", "",
                              "<p>Html</p>", "--r", "Content-Type: image/png; name=pic.png",
                              "Content-Transfer-Encoding: base64", "", kPng, "--r--", "--a--", "--m",
                              "Content-Type: application/pdf; name=report.pdf", "Content-Transfer-Encoding: base64",
                              "", kPng, "--m--"}));
    // The message is written back to text with the samples writer and that text is read again.
    auto again = Read(samples::Write(*message));
    EXPECT_EQ(again->Body(), TStringList{"Plain"});
    ASSERT_EQ(again->Attachments().Count(), 3u);
    // The html version keeps the name "_alt.0" through the round trip, and the order of the three
    // entries stays the same as after the first read.
    const char* names[] = {"_alt.0", "pic.png", "report.pdf"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again->Attachments().Items(i).FileName(), names[i]);
        EXPECT_EQ(again->Attachments().Items(i).ContentType(), message->Attachments().Items(i).ContentType());
    }
    // Only the two binary parts have their bytes compared; the html version is checked by name and
    // type alone.
    EXPECT_EQ(again->Attachments().Items(1).Data().Bytes(), kPngBytes);
    EXPECT_EQ(again->Attachments().Items(2).Data().Bytes(), kPngBytes);
}

}  // namespace

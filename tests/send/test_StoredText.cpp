// Which queue files go as they were stored, and what of them is sent.
#include <gtest/gtest.h>

#include "send/StoredText.h"

namespace {

// The set's sender identity. replyTo goes into ReturAddress and is empty by default, meaning the
// set has no reply-to.
TClientRec Client(const std::string& replyTo = "")
{
    TClientRec client;
    client.MailAddress = "alice@example.org";
    client.MailName = "Alice";
    client.ReturAddress = replyTo;
    return client;
}

// One stored file, the reply-to address of the set, and whether StoredTextToSend is expected to
// return text for it.
struct StoredCase {
    const char* name;
    std::string stored;
    std::string replyTo;
    bool asStored;
};

// Lets gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredTextTest : public testing::TestWithParam<StoredCase> {};

// has_value() tells whether the stored text may be sent as stored; nullopt means it may not.
TEST_P(StoredTextTest, GoesAsStoredOnlyForTheSetsSender)
{
    TmsMessage envelope;
    EXPECT_EQ(GetParam().asStored,
              StoredTextToSend(GetParam().stored, Client(GetParam().replyTo), 1'800'000'000, envelope).has_value());
}

// The body starts with CRLF. Appended after the last header line's own CRLF, it forms the empty
// line that ends the header block.
const std::string kBody = "\r\nText\r\n";

// The From line must match both the name and the address of the set. A Reply-To line must be
// present exactly when the set has a reply-to address. Text with no empty line after the headers
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredTextTest,
    testing::Values(
        StoredCase{"SetsSender", "From:     Alice <alice@example.org>\r\nTo:       Bob <bob@example.org>\r\n" + kBody, "", true},
        StoredCase{"OtherAddress", "From:     Alice <alice@example.net>\r\nTo:       Bob <bob@example.org>\r\n" + kBody, "", false},
        StoredCase{"OtherName", "From:     Alicia <alice@example.org>\r\nTo:       Bob <bob@example.org>\r\n" + kBody, "", false},
        StoredCase{"SetsReplyTo",
                   "From:     Alice <alice@example.org>\r\nReply-To: \"Alice\" <r@example.org>\r\nTo: <b@x.org>\r\n" + kBody,
                   "r@example.org", true},
        StoredCase{"ReplyToTheSetNoLongerHas",
                   "From:     Alice <alice@example.org>\r\nReply-To: \"Alice\" <r@example.org>\r\nTo: <b@x.org>\r\n" + kBody, "",
                   false},
        StoredCase{"ReplyToMissing", "From:     Alice <alice@example.org>\r\nTo: <b@x.org>\r\n" + kBody, "r@example.org", false},
        StoredCase{"NoHeaderBlock", "From:     Alice <alice@example.org>\r\nTo: <b@x.org>\r\n", "", false}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// Bcc, Date and Message-ID are dropped along with their folded continuation lines. A new Date
// header is put first and a new Message-ID is added. Everything from From on, including a "Date:"
// line in the body, comes out unchanged.
TEST(StoredText, DropsBccDateAndIdWithTheirContinuationsAndKeepsTheRest)
{
    const std::string stored = "Bcc:      Hidden <h@example.org>,\r\n          <i@example.org>\r\n"
                               "From:     Alice <alice@example.org>\r\n"
                               "To:       Bob <bob@example.org>\r\n"
                               "Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n"
                               "Message-ID:\r\n <old@example.org>\r\n"
                               "Subject: Hi\r\n"
                               "\r\n"
                               "Date: in the body stays\r\n";
    TmsMessage envelope;
    std::optional<std::string> text = StoredTextToSend(stored, Client(), 1'800'000'000, envelope);
    ASSERT_TRUE(text);
    const std::size_t from = text->find("From:");
    ASSERT_NE(std::string::npos, from);
    // The fresh Date is the very first header of the text.
    EXPECT_TRUE(text->starts_with("Date: "));
    EXPECT_NE(std::string::npos, text->find("\r\nMessage-ID: <"));
    // Compares everything from "From:" to the end: the three kept headers, the empty line and the
    // body, with the Bcc, Date and Message-ID lines gone.
    EXPECT_EQ("From:     Alice <alice@example.org>\r\nTo:       Bob <bob@example.org>\r\nSubject: Hi\r\n\r\n"
              "Date: in the body stays\r\n",
              text->substr(from));
    EXPECT_EQ(1u, envelope.Recipients().Count());
    ASSERT_EQ(2u, envelope.BCC().Count());
    EXPECT_EQ("i@example.org", envelope.BCC().Items(1).Address());
    EXPECT_EQ("alice@example.org", envelope.Sender().Address());
}

}  // namespace

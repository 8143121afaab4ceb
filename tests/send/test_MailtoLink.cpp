// mailto: links as the form and the command line get them, hostile ones included.
#include <gtest/gtest.h>

#include "mime/msExceptions.h"
#include "send/MailtoLink.h"

namespace {

// One link case: the link, whether ParseMailto must accept it, and the To and Cc lists, subject
// and body expected when it does.
struct MailtoCase {
    const char* name;
    // A std::string, not a const char*, so that TooLong and LongSubjectCut can build their links
    // by concatenation.
    std::string link;
    bool accepted;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
};

void PrintTo(const MailtoCase& c, std::ostream* os) { *os << c.name; }

class MailtoTest : public testing::TestWithParam<MailtoCase> {};

TEST_P(MailtoTest, Fields)
{
    const MailtoCase& c = GetParam();
    std::optional<TMailtoFields> fields = ParseMailto(c.link);
    // A refused link must come back as an empty optional; ParseMailto is not expected to throw for
    // any row here.
    ASSERT_EQ(fields.has_value(), c.accepted);
    if (!fields)
        return;
    EXPECT_EQ(fields->To, c.to);
    EXPECT_EQ(fields->Cc, c.cc);
    EXPECT_EQ(fields->Subject, c.subject);
    EXPECT_EQ(fields->Body, c.body);
}

// The scheme and the field names match in any case. Percent escapes are decoded both in the
// address part and in field values. A malformed escape such as "100%" or "%zz" stays as written. A
// lone CR or LF in the body becomes CR LF. Unknown fields and the fragment are dropped, and to=
// entries are appended to the To list.
INSTANTIATE_TEST_SUITE_P(
    Links, MailtoTest,
    testing::Values(
        MailtoCase{"Plain", "mailto:ann@example.org", true, {"ann@example.org"}, {}, "", ""},
        MailtoCase{"SchemeAnyCase", "MAILTO:ann@example.org", true, {"ann@example.org"}, {}, "", ""},
        MailtoCase{"TwoAddresses", "mailto:a@x.org,b@y.org", true, {"a@x.org", "b@y.org"}, {}, "", ""},
        MailtoCase{"AllFields", "mailto:a@x.org?cc=c@x.org&subject=Hello%20there&body=Line%201%0D%0ALine%202",
                   true, {"a@x.org"}, {"c@x.org"}, "Hello there", "Line 1\r\nLine 2"},
        MailtoCase{"ToInQuery", "mailto:?to=a@x.org&to=b@x.org", true, {"a@x.org", "b@x.org"}, {}, "", ""},
        MailtoCase{"FieldNamesAnyCase", "mailto:a@x.org?SUBJECT=Hi&Body=x", true, {"a@x.org"}, {}, "Hi", "x"},
        MailtoCase{"PercentInAddress", "mailto:ann%40example.org", true, {"ann@example.org"}, {}, "", ""},
        MailtoCase{"BrokenPercentKept", "mailto:a@x.org?subject=100%&body=%zz", true, {"a@x.org"}, {}, "100%", "%zz"},
        MailtoCase{"BareLineFeedsInBody", "mailto:a@x.org?body=a%0Ab%0Dc", true, {"a@x.org"}, {}, "", "a\r\nb\r\nc"},
        MailtoCase{"OtherFieldsIgnored", "mailto:a@x.org?bcc=spy@x.org&in-reply-to=%3Cx%3E", true, {"a@x.org"}, {}, "", ""},
        MailtoCase{"Fragment", "mailto:a@x.org#frag", true, {"a@x.org"}, {}, "", ""},
        MailtoCase{"Utf8Subject", "mailto:a@x.org?subject=%C3%BCber", true, {"a@x.org"}, {}, "\xC3\xBC" "ber", ""},
        MailtoCase{"LineBreakInSubject", "mailto:a@x.org?subject=Hi%0D%0ABcc:%20spy@x.org", false, {}, {}, "", ""},
        MailtoCase{"LineBreakInAddress", "mailto:a@x.org%0D%0ARCPT%20TO:spy@x.org", false, {}, {}, "", ""},
        MailtoCase{"LineBreakInCc", "mailto:a@x.org?cc=c@x.org%0A", false, {}, {}, "", ""},
        MailtoCase{"NulInSubject", "mailto:a@x.org?subject=a%00b", false, {}, {}, "", ""},
        MailtoCase{"OtherScheme", "http://example.org", false, {}, {}, "", ""},
        MailtoCase{"TooLong", "mailto:a@x.org?body=" + std::string(MailtoMaxLength, 'x'), false, {}, {}, "", ""},
        MailtoCase{"LongSubjectCut", "mailto:a@x.org?subject=" + std::string(300, 's'), true, {"a@x.org"}, {},
                   std::string(255, 's'), ""}),
    [](const testing::TestParamInfo<MailtoCase>& info) { return std::string(info.param.name); });

TEST(NewMessageFields, FromALinkOrAnAddress)
{
    // NewMessageFields makes each parsed address a form entry with an empty name, hence the
    // trailing comma. It splits the body at CR LF into lines.
    TOutgoingFields fields = NewMessageFields("mailto:a@x.org,b@x.org?cc=c@x.org&subject=Hi&body=one%0D%0Atwo");
    EXPECT_EQ((std::vector<std::string>{"a@x.org,", "b@x.org,"}), fields.To);
    EXPECT_EQ((std::vector<std::string>{"c@x.org,"}), fields.Cc);
    EXPECT_EQ("Hi", fields.Subject);
    EXPECT_EQ((TStringList{"one", "two"}), fields.Body);

    // Text without the mailto: scheme becomes a single To entry exactly as given, with no comma
    // added.
    EXPECT_EQ((std::vector<std::string>{"bob@example.org"}), NewMessageFields("bob@example.org").To);
    // Unlike ParseMailto, which returns nothing for a refused link, this path throws
    // EMessageError.
    EXPECT_THROW(NewMessageFields("mailto:a@x.org?subject=a%0D%0AX:%20y"), EMessageError);
}

}  // namespace

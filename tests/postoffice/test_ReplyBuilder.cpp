// Replies, replies to all and forwards made from a read message: subjects, recipients, the
// text block, and that nothing from the received headers breaks a header line of the reply.
#include "postoffice/ReplyBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/msStreams.h"
#include "mime/msmsg.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

namespace {

// Flattens an address list into "address|name" strings so gmock matchers can compare whole lists
// in order. An entry without a name ends in a bare "|", which is how the name-less rows in the
// recipient table are written.
std::vector<std::string> Addresses(const TmsAddressList& list)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.push_back(list.Items(i).Address() + "|" + list.Items(i).Name());
    return result;
}

// The replying user's name, address and time text, passed to ReplyTextBlock and BuildReply. The
// text-block test expects all three back in the block's second line.
const TReplyIdentity Me{"Alice Example", "alice@example.com", "13.12.2026 05:00:00"};

const char* const TeamMail = "From: \"Carol Sender\" <carol@example.org>\r\n"
                             "To: alice@example.com\r\n"
                             "Cc: dave@example.net, \"Eve E\" <eve@example.net>\r\n"
                             "Subject: [Team] Plan\r\n"
                             "\r\n"
                             "First line\r\n"
                             "Second line\r\n";

}  // namespace

// Every row uses the same sender. A reply or reply-to-all prefixes "Re: " and loses only the first
// '[' and the first ']': "[a] [b]" becomes "a [b]" and then "Re: a [b]". A forward gets no prefix
// and instead appends the sender's address and name in parentheses.
TEST(ReplySubject, TableOfKinds)
{
    const TmsMailAddress sender("carol@example.org", "Carol Sender");
    struct Case {
        const char* Name;
        const char* Subject;
        int Kind;
        const char* Expected;
    } cases[] = {
        {"reply drops the first bracket pair", "[Team] Plan", rkReply, "Re: Team Plan"},
        {"reply to all the same", "[Team] Plan", rkReplyAll, "Re: Team Plan"},
        {"forward names the sender", "[Team] Plan", rkForward,
         "Team Plan (Weiterleitung von: carol@example.org, Carol Sender)"},
        {"only the first of each bracket goes", "[a] [b]", rkReply, "Re: a [b]"},
        {"reply to a reply adds another Re", "Re: Plan", rkReply, "Re: Re: Plan"},
        {"empty subject", "", rkReply, "Re: "},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the row's name to any failure, because inside the loop every
        // failure would otherwise point at the same EXPECT line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReplySubject(c.Subject, c.Kind, sender), c.Expected);
    }
}

TEST(ReplySubject, CutTo255Bytes)
{
    // A reply never uses the sender, so a default one is enough. The 300 bytes plus the 4-byte
    // prefix make 304, which is cut to 255.
    const std::string subject = ReplySubject(std::string(300, 'x'), rkReply, {});
    EXPECT_EQ(subject.size(), 255u);
    // The prefix is still in front after the cut, so the bytes are removed from the end.
    EXPECT_EQ(subject.substr(0, 4), "Re: ");
}

// Each row loads a raw message and lets SetReplyRecipients rewrite To and Cc in place. A plain
// reply goes to the reply target only. Reply-to-all with one To puts the sender there and keeps
// Cc, and with two or more To entries it keeps them and appends the sender. A forward clears both
// lists.
TEST(ReplyRecipients, TableOfKinds)
{
    struct Case {
        const char* Name;
        const char* Mail;
        int Kind;
        std::vector<std::string> To;
        std::vector<std::string> Cc;
    } cases[] = {
        {"reply goes to the sender only", TeamMail, rkReply, {"carol@example.org|Carol Sender"}, {}},
        {"reply to all with one To: the sender in To, Cc kept", TeamMail, rkReplyAll,
         {"carol@example.org|Carol Sender"}, {"dave@example.net|", "eve@example.net|Eve E"}},
        {"reply to all with two To keeps both and adds the sender",
         "From: carol@example.org\r\nTo: a@x.org, b@x.org\r\nSubject: s\r\n\r\nx\r\n", rkReplyAll,
         {"a@x.org|", "b@x.org|", "carol@example.org|"}, {}},
        {"reply uses Reply-To", "From: carol@example.org\r\nReply-To: \"List\" <list@x.org>\r\nTo: a@x.org\r\n"
                                "Subject: s\r\n\r\nx\r\n",
         rkReply, {"list@x.org|List"}, {}},
        {"reply to all ignores Reply-To", "From: carol@example.org\r\nReply-To: list@x.org\r\nTo: a@x.org\r\n"
                                          "Subject: s\r\n\r\nx\r\n",
         rkReplyAll, {"carol@example.org|"}, {}},
        {"forward has no recipients", TeamMail, rkForward, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TmsMessage message;
        message.LoadFromBytes(c.Mail);
        // A Bcc entry is added before every call, so the last check shows that each kind, forwards
        // included, empties Bcc.
        message.BCC().AddAddress("hidden@x.org", "");
        SetReplyRecipients(message, c.Kind);
        // ElementsAreArray also checks order, so the sender coming last in the two-To row is part
        // of the expectation.
        EXPECT_THAT(Addresses(message.Recipients()), ElementsAreArray(c.To));
        EXPECT_THAT(Addresses(message.CC()), ElementsAreArray(c.Cc));
        EXPECT_EQ(message.BCC().Count(), 0u);
    }
}

TEST(ReplyTextBlock, ReplyQuotesTheLinesUnchanged)
{
    // The quoted lines come back unchanged, so an existing "> " is not doubled. The rule is 78
    // underscores above and below the begin line, and the greeting keeps its two trailing blanks.
    // The begin and end lines quote the original subject with its brackets.
    EXPECT_THAT(ReplyTextBlock(rkReply, "[Team] Plan", Me, {"> kept", "plain"}),
                ElementsAre("Reply from:",
                            "Alice Example, < alice@example.com > - 13.12.2026 05:00:00  (Processed by Tarnwel Brisko)",
                            "", "Hello  ", "", "", std::string(78, '_'),
                            "Reply to sender, Subject: \"[Team] Plan\", begin", std::string(78, '_'), "> kept",
                            "plain", "", "Reply to sender, Subject: \"[Team] Plan\", end"));
}

TEST(ReplyTextBlock, BeginAndEndLinesByKind)
{
    struct Case {
        int Kind;
        const char* Begin;
        const char* End;
    } cases[] = {
        {rkReply, "Reply to sender, Subject: \"S\", begin", "Reply to sender, Subject: \"S\", end"},
        {rkReplyAll, "Reply distributed to all, Subject: \"S\", begin", "Reply distributed to all, Subject: \"S\", end"},
        {rkForward, "Forwarded, Subject: \"S\", begin", "Forwarded, Subject: \"S\", end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Begin);
        // Seven fixed lines come before the begin line, which is why index 7 is used. A reply with
        // one quoted line has 12 entries: seven, begin, rule, quote, empty line and end. A
        // forward's 11 means its quoted line is left out.
        const TStringList block = ReplyTextBlock(c.Kind, "S", Me, {"quoted"});
        EXPECT_EQ(block.at(7), c.Begin);
        EXPECT_EQ(block.back(), c.End);
        // A forward carries the message itself, not a quote of it.
        EXPECT_EQ(block.size(), c.Kind == rkForward ? 11u : 12u);
    }
}

TEST(BuildReply, ReplyBodyIsTheBlockAndPlainText)
{
    TmsMessage message;
        message.LoadFromBytes("From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Html\r\n"
                              "Content-Type: text/html\r\n\r\n<html><body><b>Hi</b></body></html>\r\n");
    // The quoted text is passed in rather than taken from the HTML source. The expected index 9 is
    // the quote, right after the begin line (7) and its rule (8).
    BuildReply(message, rkReply, Me, {"Hi"});
    EXPECT_EQ(message.Subject(), "Re: Html");
    EXPECT_EQ(message.Body().at(0), "Reply from:");
    EXPECT_EQ(message.Body().at(9), "Hi");
    // The reply body is plain text even though the message it was built from was text/html.
    EXPECT_EQ(message.ContentType(), "text/plain");
}

TEST(BuildReply, ForwardKeepsBodyAndAttachments)
{
    TmsMessage message;
        message.LoadFromBytes("From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Html\r\n"
                              "Content-Type: text/html\r\n\r\n<html><body><b>Hi</b></body></html>\r\n");
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName("plan.pdf");
    message.Attachments().Add(std::move(item));
    // This is a copy of the lines as they are before the forward, so the later comparison sees the
    // untouched body.
    const TStringList body = message.Body();
    BuildReply(message, rkForward, Me, {"ignored"});
    EXPECT_EQ(message.Body(), body);
    EXPECT_EQ(message.Attachments().Count(), 1u);
    // The From header has no display name, so the parenthesis ends in ", )" with an empty name
    // after the comma.
    EXPECT_EQ(message.Subject(), "Html (Weiterleitung von: carol@example.org, )");
}

// Encoded words, a Reply-To and addresses of a hostile message may carry line breaks; the
// reply written from it has no header line that the received message put there.
TEST(BuildReply, LineBreaksFromReceivedHeadersNeverReachTheReplyHeader)
{
    // All three kinds are run because they take header values from different fields: reply-to
    // address, recipients, sender and subject.
    for (int kind : {rkReply, rkReplyAll, rkForward}) {
        SCOPED_TRACE(kind);
        TmsMessage message;
        message.LoadFromBytes("From: \"=?utf-8?Q?Carol=0D=0ABcc:_victim@x.org?=\" <carol@example.org>\r\n"
                                  "To: a@x.org, b@x.org\r\n"
                                  "Reply-To: =?utf-8?Q?list@x.org=0D=0AX-Injected:_1?=\r\n"
                                  "Subject: =?utf-8?Q?Plan=0D=0ABcc:_victim@x.org?=\r\n\r\nbody\r\n");
        // Breaks are also set directly on the sender name, the subject, a Cc address, a Cc name
        // holding a bare LF, and an attachment file name. These values never passed through the
        // header decoder.
        message.Sender().SetName("Carol\r\nBcc: victim@x.org");
        message.SetSubject("Plan\r\nBcc: victim@x.org");
        message.CC().AddAddress("c@x.org\r\nX-Injected: 2", "C\nX-Injected: 3");
        auto item = std::make_unique<TmsAttItem>();
        item->SetFileName("plan.txt\r\nX-Injected: 4");
        message.Attachments().Add(std::move(item));
        BuildReply(message, kind, Me, {"body"});
        TmsMemoryStream stream;
        message.SaveToStream(stream);
        const std::string written = stream.Bytes();
        // Only the header part, up to the first empty line, is checked.
        const std::string header = written.substr(0, written.find("\r\n\r\n"));
        // Each searched text starts with a line break. A value that merely contains "Bcc:" inside
        // one header line passes; only a new line that starts with the name fails.
        EXPECT_THAT(header, Not(HasSubstr("\r\nBcc:")));
        EXPECT_THAT(header, Not(HasSubstr("\r\nX-Injected:")));
        // This catches a break without its CR, as the Cc name given with a lone "\n" could
        // produce.
        EXPECT_THAT(header, Not(HasSubstr("\nBcc:")));
    }
}

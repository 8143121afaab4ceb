/*
 * Rewrites a shown message in place into a reply, a reply to all or a forward. BuildReply first
 * flattens line breaks in the sender and in each attachment's file name and content type. It then
 * sets the new subject from the subject read before any change, then the recipients, and for
 * replies replaces the body with the text block. OneLine is the one rule behind every cleaning.
 * ReplyTextBlock builds its begin and end lines from ReplyBeginLine, so both carry the same
 * subject.
 */
#include "postoffice/ReplyBuilder.h"

#include <algorithm>

#include "mime/msText.h"
#include "mime/msaddred.h"

namespace {

// Values from a received message become header lines of the reply; a line break in them
// would start a header of its own.
std::string OneLine(std::string text)
{
    // Each CR and each LF becomes one blank, so the length stays the same: "a\r\nb" becomes "a  b"
    // with two blanks.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

void AddOneLine(TmsAddressList& list, const TmsMailAddress& address)
{
    list.AddAddress(OneLine(address.Address()), OneLine(address.Name()));
}

void CleanList(TmsAddressList& list)
{
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TmsMailAddress& address = list.Items(i);
        address.SetAddress(OneLine(address.Address()));
        address.SetName(OneLine(address.Name()));
    }
}

// Seventy-eight underscores frame the begin line in the text block.
const std::string Underscores(78, '_');

}  // namespace

std::string ReplySubject(const std::string& subject, int kind, const TmsMailAddress& sender)
{
    std::string result = kind == rkForward
                             ? subject + " (Weiterleitung von: " + sender.Address() + ", " + sender.Name() + ")"
                             : "Re: " + subject;
    // Only the first "[" and then the first "]" go: "Re: [a] [b]" becomes "Re: a] [b]" and then
    // "Re: a [b]".
    for (char bracket : {'[', ']'}) {
        const std::size_t at = result.find(bracket);
        if (at != std::string::npos)
            result.erase(at, 1);
    }
    // Line breaks are flattened after the brackets are removed, and ShortText gets the one-line
    // subject.
    return ShortText(OneLine(result));
}

void SetReplyRecipients(TmsMessage& message, int kind)
{
    switch (kind) {
    case rkReply: {
        message.Recipients().Clear();
        message.CC().Clear();
        message.BCC().Clear();
        // The target starts as the sender, and ParseAddress fills it from a non-empty Reply-To.
        const std::string replyTo = GetHeaderValue(message.Headers(), "Reply-To");
        TmsMailAddress target = message.Sender();
        if (!replyTo.empty())
            ParseAddress(replyTo, target);
        AddOneLine(message.Recipients(), target);
        break;
    }
    case rkReplyAll:
        // Exactly one To recipient is dropped; with two or more, all are kept and the sender is
        // added after them. With none, nothing is cleared.
        if (message.Recipients().Count() == 1)
            message.Recipients().Clear();
        message.BCC().Clear();
        AddOneLine(message.Recipients(), message.Sender());
        // AddOneLine already cleaned the sender; CleanList flattens the kept To and Cc entries in
        // place.
        CleanList(message.Recipients());
        CleanList(message.CC());
        break;
    // Covers rkForward and any other kind number: the message leaves with no recipients.
    default:
        message.Recipients().Clear();
        message.CC().Clear();
        message.BCC().Clear();
        break;
    }
}

std::string ReplyBeginLine(int kind, const std::string& subject)
{
    const char* start = kind == rkForward    ? "Forwarded, Subject: \""
                        : kind == rkReplyAll ? "Reply distributed to all, Subject: \""
                                             : "Reply to sender, Subject: \"";
    // For example, rkReply with subject "Hi" gives: Reply to sender, Subject: "Hi", begin.
    return start + subject + "\", begin";
}

TStringList ReplyTextBlock(int kind, const std::string& subject, const TReplyIdentity& me,
                           const TStringList& quoted)
{
    const std::string begin = ReplyBeginLine(kind, subject);
    TStringList block{
        "Reply from:",
        me.MailName + ", < " + me.MailAddress + " > - " + me.Now + "  (Processed by Tarnwel Brisko)",
        "",
        "Hello  ",
        "",
        "",
        Underscores,
        begin,
        Underscores,
    };
    if (kind != rkForward)
        block.insert(block.end(), quoted.begin(), quoted.end());
    block.push_back("");
    // Cuts the closing quote and ", begin" off the begin line and appends the end form, so subject
    // "Hi" ends with: Reply to sender, Subject: "Hi", end.
    block.push_back(begin.substr(0, begin.size() - std::string("\", begin").size()) + "\", end");
    return block;
}

void BuildReply(TmsMessage& message, int kind, const TReplyIdentity& me, const TStringList& quoted)
{
    // Read before the message changes, so both the new subject and the block use the received
    // subject.
    const std::string subject = message.Subject();
    message.Sender().SetName(OneLine(message.Sender().Name()));
    message.Sender().SetAddress(OneLine(message.Sender().Address()));
    TmsAttList& parts = message.Attachments();
    for (std::size_t i = 0; i < parts.Count(); ++i) {
        TmsAttItem& part = parts.Items(i);
        const std::string type = part.ContentType();
        // The type and encoding are read before the file name is set and written back after it, so
        // each part ends with the values it had when read.
        const std::uint8_t encoding = part.Encoding();
        part.SetFileName(OneLine(part.FileName()));
        part.SetContentType(OneLine(type));
        part.SetEncoding(encoding);
    }
    // Uses the sender already flattened above, so a forward subject's address and name stay on one
    // line.
    message.SetSubject(ReplySubject(subject, kind, message.Sender()));
    SetReplyRecipients(message, kind);
    TStringList block = ReplyTextBlock(kind, subject, me, quoted);
    // A forward returns here and keeps its body, content type and attachments; only the subject,
    // recipients and cleaned names change.
    if (kind == rkForward)
        return;
    // The block is UTF-8 (the quoted text comes as the user saw it); a subject or a name
    // taken over in another 8-bit charset is made UTF-8 too, so the label tells the truth.
    for (std::string& line : block)
        line = ToUtf8(line);
    message.SetBody(block);
    message.SetBodyCharset("utf-8");
    // The quoted text is plain now, whatever the original was.
    message.SetContentType("text/plain");
}

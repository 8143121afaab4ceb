// Turns a shown message into a reply, a reply to all or a forward: the new subject, the
// recipients and the text block that introduces the quoted text.
#pragma once

#include <string>

#include "mime/msmsg.h"

// Which command asked; the numbers are the tags of the viewer's actions.
enum TReplyKind { rkReply = 0, rkReplyAll = 1, rkForward = 2 };

// Who answers and when: the connection set's name and address and the current date and time
// as the desktop writes them (short date, long time).
struct TReplyIdentity {
    std::string MailName;
    std::string MailAddress;
    std::string Now;
};

// "Re: " + subject, or for a forward subject + " (Weiterleitung von: " + address + ", " +
// name + ")"; then without the first "[" and the first "]"; line breaks become blanks.
std::string ReplySubject(const std::string& subject, int kind, const TmsMailAddress& sender);

// Sets the recipients: a reply goes to the "Reply-To" address or else the sender; a reply to
// all keeps Cc and, unless there was only one, the To recipients, and adds the sender; a
// forward has none. Line breaks in the addresses and names taken over become blanks.
void SetReplyRecipients(TmsMessage& message, int kind);

// The begin line of the block: "Reply to sender, Subject: \"" + subject + "\", begin" and so on.
std::string ReplyBeginLine(int kind, const std::string& subject);

// The text block around the quoted lines (quoted only for replies).
TStringList ReplyTextBlock(int kind, const std::string& subject, const TReplyIdentity& me,
                           const TStringList& quoted);

// All of it on the message object: subject, recipients and, for replies, the body replaced
// by the text block (a reply is plain text). A forward keeps its body and attachments.
// Line breaks in the sender and the attachment names taken over become blanks as well.
// `quoted` holds the text shown to the user, line by line, in UTF-8; the reply's body is
// UTF-8 and labelled so.
void BuildReply(TmsMessage& message, int kind, const TReplyIdentity& me, const TStringList& quoted);

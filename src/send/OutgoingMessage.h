// The outgoing message: what the outgoing form's fields become when the message is stored
// or sent, and what a message handed to a server carries besides (Date, Message-ID).
// The form may call everything here: it fills a TOutgoingFields from its controls and lets
// ComposeMessage build the message; CheckTypedFields refuses a field with a line break
// before anything is stored or sent.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "mime/msText.h"
#include "mime/msmsg.h"
#include "platform/ConnectionSets.h"

// The form's fields as the user left them.
struct TOutgoingFields {
    // Entries "address,name" (typed) or "address, name" (loaded), in list order.
    std::vector<std::string> To;
    std::vector<std::string> Cc;
    std::vector<std::string> Bcc;
    std::string Subject;
    // 0 plain text, 1 rich text, 2 HTML (TTextType).
    int TextType = 0;
    // The body's lines: plain text, the RTF text or the HTML text, by TextType.
    TStringList Body;
    // Full paths of the attachment rows.
    std::vector<std::string> Attachments;
    TmsPriority Priority = ptNormal;
    bool ReturnReceipt = false;

    bool BodyHasText() const;
};

// The "X-Mailer" line every outgoing message carries.
inline constexpr const char* OutgoingMailerLine = "X-Mailer: Tarnwel Brisko 5.6.x";

// Raises EMessageError with a text that names the field when a CR or LF sits in a field the
// user typed (an address entry, the subject, an attachment's name) or in the set's sender
// data: it would end a header line or an SMTP command and start one of the text's choosing.
void CheckTypedFields(const TOutgoingFields& fields, const TClientRec& client);

// Fills `message` from the fields and the active set (cleared first): sender, subject, body
// and content type by text type, Reply-To, X-Priority and X-Mailer lines, the three address
// lists, every attachment whose file exists (a vanished one is left out), priority and
// return receipt. An HTML or rich-text body with attachments goes out as an alternative of
// a plain-text rendering and the formatted text, inside the mixed message. Adds the size of
// each attached file and 4 to `totalBytes`. Checks the fields first (CheckTypedFields) and
// lets the message check itself (Validate): both raise EMessageError.
void ComposeMessage(const TOutgoingFields& fields, const TClientRec& client, TmsMessage& message,
                    std::int32_t& totalBytes);
// The same for a message read from a queue file: the fields it gives the form
// (OutgoingFieldsOf) with its own attachments, taken from `loaded` as they are instead of
// through files, so that sending the queue writes and reads no attachment files.
void ComposeQueuedMessage(TmsMessage& loaded, const TClientRec& client, TmsMessage& message,
                          std::int32_t& totalBytes);

// A new "<unique@domain>" id, the domain taken from the sender's address ("localhost" when
// it has none); never the same twice in one run.
std::string NewMessageID(std::string_view senderAddress, std::time_t now);
// The "Date" header value of a moment, in this computer's zone: "Sun, 13 Dec 2026 14:05:09 +0100".
std::string MailDateText(std::time_t now);
// Replaces the message's own Date and Message-ID lines by fresh ones, for a message about
// to be handed to a server.
void StampForSending(TmsMessage& message, std::time_t now);

// The message's text as the writer produces it: the bytes of a file and of an SMTP transfer.
std::string MessageText(TmsMessage& message);
// The text of a queue file: the message's text with its Bcc list in a "Bcc:" field in front,
// which the writer never writes: read back, the queued message still reaches every Bcc
// recipient, and the text sent is written without it.
std::string QueueFileText(TmsMessage& message);

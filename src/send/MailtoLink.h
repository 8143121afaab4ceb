// mailto: links (a clicked link, the desktop's handler, "brisko mailto:..."): the fields of
// a new outgoing message. The form may call NewMessageFields (open mode 4) or ParseMailto.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "send/OutgoingMessage.h"

// Longest link taken; a longer one is refused whole.
inline constexpr std::size_t MailtoMaxLength = 64 * 1024;

struct TMailtoFields {
    std::vector<std::string> To;  // addresses, percent-decoded
    std::vector<std::string> Cc;
    std::string Subject;          // decoded, at most 255 characters
    std::string Body;             // decoded, lines joined by CR LF
};

// Reads "mailto:" links: the addresses before "?", the fields to, cc, subject and body
// (names without regard to case; other fields ignored), percent-decoding everywhere.
// Nothing for a text that is no mailto: link, is longer than MailtoMaxLength or names an
// address, a Cc or a subject holding a control character (a line break would become a
// header or command of the link's choosing).
std::optional<TMailtoFields> ParseMailto(std::string_view link);

// The fields of a new message for open mode 4: a mailto: link gives its addresses (entries
// "address,"), Cc, subject and body lines; any other text is one address for the To list.
// Raises EMessageError "The mailto: link cannot be used." for a link ParseMailto refuses.
TOutgoingFields NewMessageFields(std::string_view linkOrAddress);

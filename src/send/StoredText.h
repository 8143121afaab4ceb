// Sending a queue file as it was stored. A message the outgoing form composed and stored
// with the active set's sender would be composed again into the same text, but for its
// Date, its Message-ID and the boundaries drawn: sending the stored bytes keeps them exactly
// as the user stored them and spares decoding and encoding every attachment again.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "mime/msmsg.h"
#include "platform/ConnectionSets.h"

// The text to send for the stored text `stored`, when its From and Reply-To are what the
// active set writes: the header block without its Bcc, Date and Message-ID fields, with a
// fresh Date and Message-ID in front, and the body untouched. `envelope` gets the sender and
// the recipients (To, Cc and the stored Bcc list) from the header block. Nothing when the
// text names another sender or reply address, or has no header block: it must be composed
// again. `stored` may be the start of the file alone, as long as its header block is complete:
// the body follows as far as `stored` holds it.
std::optional<std::string> StoredTextToSend(const std::string& stored, const TClientRec& client, std::time_t now,
                                            TmsMessage& envelope);

// Reading a message file back into the outgoing form's fields: a queued message reopened, a
// sent one opened again, a reply or a forward prepared by the display view.
// The form may call LoadOutgoingFields from its LoadMessageFile and show what it returns.
#pragma once

#include <optional>
#include <string>

#include "mime/msmsg.h"
#include "send/OutgoingMessage.h"
#include "session/Dialogs.h"

// The entry text of a loaded address: address + ", " + name.
std::string LoadedAddressEntry(const TmsMailAddress& address);

// Whether an attachment holds a version of the text ("_alt.", "_htmbody.htm",
// "_rtfbody.rtf") rather than a file of the user's.
bool IsTextVersion(const TmsAttItem& item);
// The form's fields for a loaded message, without attachments. The text type is the body's;
// a message this program sent with a formatted text and attachments gives back the
// formatted text, not its plain rendering.
TOutgoingFields OutgoingFieldsOf(const TmsMessage& message);

// Loads `path` into `message` and returns the form's fields for it (OutgoingFieldsOf); nothing
// when the path's extension is not ".eml" (any case) or the file does not exist. Attachments
// are taken over unless `reply` is set and the message has recipients: each is written into
// `attachmentFolder`, and its path becomes an attachment row. A file of its name that holds
// the same bytes is used as it is; one with other bytes (another message's file of the same
// name) is left alone and the attachment gets a name of its own ("name (2).ext"). One that
// cannot be written shows "Attachment " + name + " could not been adopted" and the next one
// follows. Raises the reader's and the file's errors.
std::optional<TOutgoingFields> LoadOutgoingFields(TmsMessage& message, const std::string& path, bool reply,
                                                  const std::string& attachmentFolder, TDialogs& dialogs);

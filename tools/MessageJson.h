// The message model as JSON fields: what brisko-cli dump prints and what the writer tests
// record of the messages they write.
#pragma once

#include "JsonWriter.h"

class TmsMessage;

// Adds the model's fields to the open object: sender, to, cc, bcc, subject, priority,
// return_receipt, content_type, encoding, charset, body_charset, headers, body_lines,
// body_text_sha256 and attachments (name, content_type, encoding, size, sha256, text_sha256).
void WriteMessageFields(JsonWriter& json, TmsMessage& message);

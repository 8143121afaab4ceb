// What the message reader takes from the header fields of a part (or of a single-part
// message): its transfer encoding, charset, whether it is a file, and its content id.
#pragma once

#include <string>
#include <string_view>

#include "mime/msaddred.h"

// The transfer encoding as one lower-case token ("base64"): senders add blanks, comments
// and capitals.
std::string TransferEncodingOf(const TmsHeaders& headers);
// The lower-case charset parameter of a Content-Type value.
std::string PartCharset(std::string_view contentType);
// A part that names a file or calls itself an attachment, as a single-part message would
// be judged by its name.
bool IsAttachmentPart(const TmsHeaders& headers);
// The Content-ID without its angle brackets, as a "cid:" link names it; empty without one.
std::string ContentIdOf(const TmsHeaders& headers);
// "Name: value" (blanks before the colon allowed, as old mailers wrote them).
bool IsHeaderFieldLine(std::string_view line);

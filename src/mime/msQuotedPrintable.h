// Quoted-printable coder: text bodies and text attachments on the way out, QP parts and
// Q-encoded header words on the way in. Paragraphs and lines may be of any size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/msStreams.h"

// Encodes raw bytes paragraph by paragraph (CR LF, a lone CR or a lone LF ends a
// paragraph); pieces of at most 65 characters cut before a blank, soft breaks "=", bytes
// below 32 (NUL included), "=" and 128 and above as "=XX". Each encoded line is appended to
// out followed by CR LF.
void QPEncodeText(std::string_view raw, std::string& out);

// Decodes one encoded line and appends its bytes to out: a line ending in "=" is a soft
// break (no line end appended); otherwise CR LF is appended unless the line's decoded text
// ends in Ctrl-Z. "=" with two hexadecimal digits (either case, or the one digit left at
// the end of the line) becomes that byte; any other "=" stays.
void QPDecodeLineAppend(std::string_view line, std::string& out);

// The coder over a stream and a line list, both the caller's.
class TQuotedPrintable {
public:
    TQuotedPrintable(TmsStream& stream, std::vector<std::string>& lines) : stream_(stream), lines_(lines) {}

    // Reads the stream from position 0 and appends the encoded lines to the list.
    void Encode();
    // Writes the decoded bytes of the list's lines to the stream.
    void Decode();

private:
    TmsStream& stream_;
    std::vector<std::string>& lines_;
};

// The first line of the decoded form of one short text (empty when there is none).
std::string QPDecodeText(std::string_view text);

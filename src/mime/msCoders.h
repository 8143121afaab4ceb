// Base64 and uuencode line coders. Lines may be of any length; the reader hands whole
// lines of real mail to them, and the writer cuts its own lines (57 bytes base64, 45 uuencode).
#pragma once

#include <string>
#include <string_view>

// Base64 of the bytes, padded with "=" to a multiple of 4; pumps events per line.
std::string Base64EncodeLine(std::string_view bytes);
// Decodes groups of four characters; blanks, tabs and CR are skipped, "=" pads, and any
// other character outside the alphabet raises EInOutError "Invalid Character". An
// incomplete last group of two or three characters gives its one or two whole bytes.
// Pumps events per line.
std::string Base64DecodeLine(std::string_view text);

// The same coders appending to an existing buffer, without pumping: the building blocks of
// the writer and the reader, which pump per batch of lines themselves.
void Base64EncodeAppend(std::string_view bytes, std::string& out);
void Base64DecodeAppend(std::string_view text, std::string& out);

// Base64 text spread over lines of any length, decoded as one stream: a group of four
// characters may begin on one line and end on the next. Lines of whole groups, the usual
// case, are decoded as they come.
class TBase64Decoder {
public:
    void Append(std::string_view line, std::string& out)
    {
        if (pending_.empty() && line.size() % 4 == 0)
            Base64DecodeAppend(line, out);
        else
            AppendUneven(line, out);
    }
    // Decodes what is left: an incomplete last group gives its whole bytes.
    void Finish(std::string& out);

private:
    void AppendUneven(std::string_view line, std::string& out);

    std::string pending_;
};

// The writer's base64 body: 57 bytes per 76-character line, each line followed by CR LF.
// A size that is a multiple of 57 (empty included) ends with one empty line.
void Base64EncodeBody(std::string_view data, std::string& out);

// One uuencoded line for up to 45 bytes: the count character and floor(4n/3)+1 characters
// (60 for a full line), so 45 bytes give 61 characters and 0 bytes give "``".
std::string UUEncodeLine(std::string_view bytes);
// Decodes one uuencoded line; a blank counts as 0, any character outside "`" and "!".."_"
// raises EInOutError "Invalid Character". Returns the first n decoded bytes.
std::string UUDecodeLine(std::string_view line);
void UUDecodeAppend(std::string_view line, std::string& out);

// True for "begin NNN name" (any case, at least 9 characters, a number after "begin").
bool IsUUBeginLine(std::string_view text);
// The name of a begin line: the text from the 11th character on, or the text between the
// first pair of double quotes when it starts with one.
std::string UUFileName(std::string_view beginLine);

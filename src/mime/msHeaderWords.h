// RFC 2047 encoded words: decoding received header text to UTF-8, and encoding the
// writer's subjects and display names.
#pragma once

#include <string>
#include <string_view>

// Replaces every encoded word by its text, converted from its charset to UTF-8 (iso-8859-1
// and us-ascii are read as windows-1252; an unknown charset keeps the bytes). "_" is a blank
// only inside Q words; white space between two adjacent encoded words is dropped, the blank
// between an encoded word and plain text stays; a CR or LF inside a word reads as a blank. A
// "=?" without an end leaves the rest as it is. The result is at most 255 bytes and never ends in a cut UTF-8 sequence. An invalid
// character inside a B word raises EInOutError "Invalid Character".
std::string DecodeHeaderWords(std::string_view text);

// A text that begins with ESC (an ISO-2022-JP escape) as one word "=?ISO-2022-JP?B?...?=";
// any other text unchanged.
std::string EncodeHeaderWord(std::string_view text);

// True when the text holds a byte of 128 or more.
bool Has8BitBytes(std::string_view text);

// A text holding 8-bit bytes as RFC 2047 UTF-8 words (bytes that are not UTF-8 read as
// windows-1252), each word at most 75 characters and never splitting a character, the
// words joined by CR LF and a blank (a folded header). 7-bit text comes back unchanged.
// firstLineUsed is the length of the header line before the text, so that the first line
// stays within 78 characters where it can.
std::string EncodeUtf8HeaderWords(std::string_view text, std::size_t firstLineUsed = 0);

// The bytes converted from the named charset to UTF-8 with iconv; iso-8859-1 and us-ascii
// are read as windows-1252; an unknown charset or a failed conversion keeps the bytes.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

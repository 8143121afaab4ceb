// Code pages of RTF text: which Windows code page a document or a font's character set
// means, which bytes start a double-byte character, and decoding byte runs to Unicode.
#pragma once

#include <map>
#include <string_view>

#include <QString>

// The code page a font character set (\fcharsetN) stands for; the document's code page for
// the ANSI and default sets and for numbers that name no code page.
int CodePageOfCharset(int charset, int documentCodePage);

// True when `byte` opens a two-byte character in a double-byte code page (932, 936, 949,
// 950, 1361, 10001); always false for single-byte pages and UTF-8.
bool IsLeadByte(int codePage, unsigned char byte);

// The windows-1252 byte for a character, or -1 when that code page cannot show it.
int Windows1252Byte(char16_t character);

// Decodes byte runs of one code page at a time. A code page that this system cannot
// convert is read as windows-1252; bytes that are no character of their page become
// U+FFFD, so no input is ever lost without a trace or refused.
class RtfTextDecoder {
public:
    RtfTextDecoder() = default;
    RtfTextDecoder(const RtfTextDecoder&) = delete;
    RtfTextDecoder& operator=(const RtfTextDecoder&) = delete;
    ~RtfTextDecoder();

    QString Decode(int codePage, std::string_view bytes);

private:
    // The open converter for a code page, or (void*)-1 when there is none.
    void* Converter(int codePage);

    std::map<int, void*> converters_;
};

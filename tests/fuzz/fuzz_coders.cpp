// Fuzz target for the transfer coders and the line reader: the decoders take any bytes
// without crashing, and whatever the encoders write decodes to exactly what they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msLineStream.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msStreams.h"

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// Calls line(view) for every line of text that the encoders end with CR LF.
template <typename Line>
void ForEachCrlfLine(std::string_view text, Line line)
{
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        Require(end != std::string_view::npos);
        line(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

void DecodersTakeAnyBytes(std::string_view data)
{
    try {
        Base64DecodeLine(data);
    } catch (const EInOutError&) {
    }
    try {
        UUDecodeLine(data);
    } catch (const EInOutError&) {
    }
    std::string decoded;
    QPDecodeLineAppend(data, decoded);
    Require(decoded.size() <= data.size() + 2);
    QPDecodeText(data);
    if (IsUUBeginLine(data))
        UUFileName(data);

    // The lines and their ends cover the text exactly, and no line holds a line end.
    TLineStream lines{std::string(data)};
    const char* const text = lines.Text().data();
    std::size_t covered = 0;
    for (;;) {
        std::string_view line = lines.ReadLine();
        if (lines.EndOfData())
            break;
        Require(line.data() == text + covered);
        Require(line.find_first_of("\r\n") == std::string_view::npos);
        std::size_t next = lines.Position();
        Require(next > covered && next - covered - line.size() <= 2);
        covered = next;
    }
    Require(covered == data.size());
    Require(lines.ReadLine() == TLineStream::EndMarker && lines.EndOfData());
}

void Base64RoundTrip(std::string_view data)
{
    std::string body;
    Base64EncodeBody(data, body);
    std::string decoded;
    ForEachCrlfLine(body, [&](std::string_view line) {
        Require(line.size() <= 76);
        Base64DecodeAppend(line, decoded);
    });
    Require(decoded == data);
    Require(Base64DecodeLine(Base64EncodeLine(data)) == data);
}

void UURoundTrip(std::string_view data)
{
    std::string decoded;
    for (std::size_t at = 0; at < data.size(); at += 45) {
        std::string line = UUEncodeLine(data.substr(at, 45));
        Require(line.size() <= 61);
        UUDecodeAppend(line, decoded);
    }
    Require(decoded == data);
}

// What the decoder gives back for the encoder's lines: each paragraph and then CR LF. A
// paragraph ends at a CR LF pair or at a lone CR or LF. (A paragraph ending in Ctrl-Z
// would lose its CR LF, so the caller keeps that byte out.)
std::string QPDecodedForm(std::string_view raw)
{
    std::string expected;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = start;
        while (end < raw.size() && !IsLineBreak(raw[end]))
            ++end;
        expected.append(raw.substr(start, end - start));
        expected += "\r\n";
        if (end == raw.size())
            break;
        start = end + 1;
        if (raw[end] == '\r' && start < raw.size() && raw[start] == '\n')
            ++start;
    }
    return expected;
}

void QPRoundTrip(std::string raw)
{
    for (char& c : raw)
        if (c == '\x1A')
            c = 'Z';
    std::string encoded;
    QPEncodeText(raw, encoded);
    std::string decoded;
    ForEachCrlfLine(encoded, [&](std::string_view line) {
        Require(line.size() <= 65 * 3 + 1);
        for (char c : line)
            Require(c >= ' ' && static_cast<unsigned char>(c) < 128);
        QPDecodeLineAppend(line, decoded);
    });
    Require(decoded == QPDecodedForm(raw));

    TmsMemoryStream stream(raw);
    std::vector<std::string> lines;
    TQuotedPrintable(stream, lines).Encode();
    TmsMemoryStream back;
    TQuotedPrintable(back, lines).Decode();
    Require(back.Bytes() == decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    DecodersTakeAnyBytes(data);
    Base64RoundTrip(data);
    UURoundTrip(data);
    QPRoundTrip(std::string(data));
    return 0;
}

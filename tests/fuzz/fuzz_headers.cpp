// Fuzz target: the header text functions on arbitrary bytes taken as raw header lines.
// A B word with an invalid character raises EInOutError, an expected outcome; any other
// exception, a crash, a hang, a sanitizer report or a broken invariant is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mime/msContentTypes.h"
#include "mime/msDate.h"
#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msSafeName.h"
#include "mime/msText.h"
#include "mime/msaddred.h"

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename F>
void Decoding(F&& call)
{
    try {
        call();
    } catch (const EInOutError&) {
    }
}

std::string Unfold(const std::string& header)
{
    std::string out;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header.compare(i, 3, "\r\n ") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += header[i];
        }
    }
    return out;
}

bool HasControlCharacters(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return true;
    return false;
}

// The writer's words read back as the text it was given. 7-bit text is written as it is, so
// it reads back unchanged only when it holds nothing that looks like an encoded word.
void CheckRoundTrip(std::string_view text, std::size_t firstLineUsed)
{
    if (text.size() > kShortTextMax || !IsValidUtf8(text) || HasControlCharacters(text))
        return;
    std::string header = EncodeUtf8HeaderWords(text, firstLineUsed);
    if (!Has8BitBytes(text) && text.find("=?") != std::string_view::npos)
        return;
    Require(DecodeHeaderWords(Unfold(header)) == text);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TmsHeaders lines = SplitLines(input);

    Decoding([&] { Require(GetHeaderValue(lines, "Subject").size() <= kShortTextMax); });
    Decoding([&] { Require(DecodeHeaderWords(input).size() <= kShortTextMax); });
    Decoding([&] {
        TStringList list;
        GetHeaderAddresses(lines, "To", list);
        for (const auto& entry : list) {
            Require(entry.size() <= kShortTextMax);
            TmsMailAddress address;
            ParseAddress(entry, address);
            Require(address.Name().size() <= kShortTextMax && address.Address().size() <= kShortTextMax);
        }
    });

    const std::string contentType = GetHeaderValue(lines, "Content-Type");
    GetMimeType(contentType);
    GetParamValue("boundary", contentType);
    GetParamValue("name", input);
    ContentTypeOfFile(input);
    const std::string safeName = SafeFileName(input);
    Require(safeName.size() <= kShortTextMax && IsValidUtf8(safeName));

    std::string zone;
    ParseDate(input, 32, zone);
    Require(zone.size() <= 32);
    Decoding([&] { ParseDate(GetHeaderValue(lines, "Date"), 32, zone); });
    long long moment = 0;
    if (HeaderMoment(input, moment))
        LocalDateTime(moment);

    TmsMailAddress address;
    ParseAddress(input, address);
    GetIntWord(input, 1);
    GetWord(input, 2, false);

    for (const auto& line : lines)
        CheckRoundTrip(line, line.size() % 80);
    RemoveHeader(lines, "Subject");
    return 0;
}

// Attachment names come in three dresses: plain quoted text, RFC 2047 words inside the
// quotes, and RFC 2231 extended parameters (name*=utf-8''%C3%9C...), possibly split into
// numbered pieces. All three end up as UTF-8 text.
#include "mime/msPartNames.h"

#include <map>

#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msPercent.h"
#include "mime/msaddred.h"

namespace {
// Piece numbers from this value up are dropped. Numbers have at most two digits, so only 64 to 99
// are lost.
constexpr int kMaxPieces = 64;

std::string Unquote(std::string_view value)
{
    value = TrimView(value);
    // Quotes are stripped only as a matching pair around the trimmed value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// One numbered piece of an RFC 2231 value. When extended is set, its text is percent-encoded;
// otherwise it is taken as written.
struct Piece {
    std::string text;
    bool extended = false;
};

// The RFC 2231 form of the parameter, or empty when the value has none.
std::string ExtendedValue(std::string_view param, std::string_view value)
{
    // The map orders pieces by number whatever order they arrive in. Emplace keeps the first piece
    // when a number repeats.
    std::map<int, Piece> pieces;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view token = TrimView(value.substr(start, end - start));
        start = end + 1;
        std::size_t equals = token.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = TrimView(token.substr(0, equals));
        // The key must continue with "*" right after the parameter name. A plain "name=" is
        // therefore skipped here, and so is a longer key such as "namex*".
        if (key.size() <= param.size() || !StartsWithNoCase(key, param) || key[param.size()] != '*')
            continue;
        std::string_view rest = key.substr(param.size() + 1);
        Piece piece;
        piece.text = Unquote(token.substr(equals + 1));
        int number = 0;
        if (rest.empty()) {
            // "name*" without a number is the single-piece extended form, numbered 0.
            piece.extended = true;
        } else {
            piece.extended = rest.back() == '*';
            if (piece.extended)
                rest.remove_suffix(1);
            // Only one or two digits are accepted, so "name*1*" gives piece 1 extended and
            // "name*01" also gives 1. Anything else, including "name**", drops the piece.
            if (rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            number = std::stoi(std::string(rest));
        }
        if (number < kMaxPieces)
            pieces.emplace(number, std::move(piece));
    }
    // Without a piece 0 there is no start, and the caller falls back to the plain form. Gaps after
    // 0 (pieces 0 and 2 only) are still joined.
    if (pieces.empty() || pieces.begin()->first != 0)
        return "";
    std::string charset;
    std::string bytes;
    for (auto& [number, piece] : pieces) {
        std::string_view text = piece.text;
        // Only an extended piece 0 carries the charset'language' prefix. For example,
        // "utf-8''%C3%9C" gives charset "utf-8" and text "%C3%9C". Without two apostrophes the
        // whole text is decoded as it stands.
        if (number == 0 && piece.extended) {
            std::size_t first = text.find('\'');
            std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = text.substr(0, first);
                text = text.substr(second + 1);
            }
        }
        bytes += piece.extended ? PercentDecode(text) : std::string(text);
    }
    // All pieces are joined before the single conversion, so a character whose bytes are split
    // across pieces stays whole. Without a charset the bytes are returned unconverted.
    return charset.empty() ? bytes : CharsetToUtf8(bytes, charset);
}
}  // namespace

std::string PartFileNameParam(std::string_view param, std::string_view headerValue)
{
    std::string extended = ExtendedValue(param, headerValue);
    // A non-empty RFC 2231 value wins over any plain value of the same parameter.
    if (!extended.empty())
        return ShortText(extended);
    std::string plain = GetParamValue(param, headerValue);
    try {
        // Otherwise the plain value is used, with any RFC 2047 words in it decoded.
        return DecodeHeaderWords(plain);
    } catch (const EInOutError&) {
        // A damaged encoded word in a name leaves the name as it was written.
        return plain;
    }
}

/*
 * Turns stored body bytes into the Unicode text the controls show, and edited text back into
 * bytes. Decoding converts through CharsetToUtf8 and ToUtf8, then makes every line end a single
 * "\n". Encoding does the reverse and writes CR LF line ends. HTML with no declared charset uses
 * the charset of the first <meta> tag that names a usable one.
 */
#include "TextDecoding.h"

#include <cctype>

#include "mime/msHeaderWords.h"
#include "mime/msText.h"
#include "mime/msmsg.h"

namespace {
// A <meta> tag that names the charset sits in the head, near the start of a document.
constexpr std::size_t kMetaSearchLength = 4096;

// The charset name ends at the first other character, such as a closing quote, ";" or "/".
bool IsCharsetNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':';
}

QString LineFeedsOnly(QString text)
{
    // CR LF must go before lone CR, or each CR LF would become two line feeds; "a\r\nb\rc" becomes
    // "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    return text;
}
}  // namespace

QString DecodeBodyText(std::string_view bytes, std::string_view charset)
{
    return LineFeedsOnly(QString::fromStdString(ToUtf8(CharsetToUtf8(bytes, charset))));
}

std::string HtmlMetaCharset(std::string_view html)
{
    // Only the lowercased first 4096 bytes are searched, so the name returned is lowercase.
    const std::string lower = LowerCase(html.substr(0, kMetaSearchLength));
    for (std::size_t meta = lower.find("<meta"); meta != std::string::npos; meta = lower.find("<meta", meta + 1)) {
        std::size_t end = lower.find('>', meta);
        // A tag with no '>' runs to the end of the searched text.
        std::string_view tag = std::string_view(lower).substr(meta, end == std::string::npos ? std::string::npos : end - meta);
        std::size_t key = tag.find("charset");
        if (key == std::string_view::npos)
            continue;
        // 7 is the length of "charset". `content="text/html; charset=ISO-8859-1"` yields
        // "iso-8859-1", because the closing quote stops the name.
        std::size_t pos = key + 7;
        while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '='))
            ++pos;
        while (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\''))
            ++pos;
        std::size_t start = pos;
        while (pos < tag.size() && IsCharsetNameChar(tag[pos]))
            ++pos;
        std::string_view name = tag.substr(start, pos - start);
        // Text that reached us as 8-bit lines cannot be UTF-16 or UTF-32, whatever the tag says.
        if (!name.empty() && !name.starts_with("utf-16") && !name.starts_with("utf-32"))
            return std::string(name);
    }
    // Empty tells DecodeHtmlText to fall back to DecodeBodyText's own guess.
    return {};
}

QString DecodeHtmlText(std::string_view bytes, std::string_view charset)
{
    // A declared charset wins over any <meta> tag.
    if (!charset.empty())
        return DecodeBodyText(bytes, charset);
    return DecodeBodyText(bytes, HtmlMetaCharset(bytes));
}

std::string EncodeText(const QString& text)
{
    // Line ends are made "\n" first so that an existing CR LF does not become CR CR LF; "a\r\nb"
    // comes out as "a\r\nb".
    std::string utf8 = LineFeedsOnly(text).toStdString();
    std::string out;
    // Room for one added CR per 32 bytes; more line ends just grow the string.
    out.reserve(utf8.size() + utf8.size() / 32);
    for (char c : utf8) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void StoreBodyText(TmsMessage& message, std::string_view utf8Text)
{
    message.SetBody(SplitLines(utf8Text));
    // The text given is UTF-8, whatever charset the old body had, so the charset is reset with it.
    message.SetBodyCharset("utf-8");
}

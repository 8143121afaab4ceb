/*
 * Names the text types, guesses a text's type, and finds a message's body. Each TextTypeEntries
 * entry is "name=content type", placed at its type's index and split at '=' by TextTypeName and
 * TextTypeContentType. MessageBodyText picks the body from the body lines or from special
 * attachments. DetectTextType trusts the body's content type first and sniffs the text otherwise.
 */
#include "TextTypes.h"

#include <cctype>

#include "mime/msmsg.h"

namespace {
// Only the first 255 characters are sniffed.
constexpr std::size_t kSniffLength = 255;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool HasHtmlTag(std::string_view lower)
{
    constexpr std::string_view tag = "<html";
    for (std::size_t pos = lower.find(tag); pos != std::string_view::npos; pos = lower.find(tag, pos + 1)) {
        std::size_t after = pos + tag.size();
        // "<html" counts only when '>' or a blank follows it, so "<htmlx" does not, and neither
        // does "<html" at the very end of the sniffed text.
        if (after < lower.size() && (lower[after] == '>' || IsBlank(lower[after])))
            return true;
    }
    return false;
}

std::string JoinLines(const TStringList& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are joined by CR LF, with none after the last line.
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string AttachmentName(const TmsAttItem& item)
{
    return LowerCase(LastPathComponent(item.FileName()));
}

bool IsTextContentType(std::string_view type)
{
    return EqualsNoCase(type, "text/plain") || EqualsNoCase(type, "text/html") || EqualsNoCase(type, "text/rtf");
}
}  // namespace

const TStringList& TextTypeEntries()
{
    static const TStringList entries{"TXT-Text=text/plain", "RTF-Text=text/rtf", "HTM-Text=text/html"};
    return entries;
}

std::string TextTypeName(int textType)
{
    // A type outside ttPlainText..ttHtml uses the first entry. "RTF-Text=text/rtf" gives the name
    // "RTF-Text" and the content type "text/rtf".
    const std::string& entry = TextTypeEntries().at(textType >= ttPlainText && textType <= ttHtml ? textType : 0);
    return entry.substr(0, entry.find('='));
}

std::string TextTypeContentType(int textType)
{
    const std::string& entry = TextTypeEntries().at(textType >= ttPlainText && textType <= ttHtml ? textType : 0);
    return entry.substr(entry.find('=') + 1);
}

int TextTypeIndex(std::string_view name)
{
    for (int type = ttPlainText; type <= ttHtml; ++type) {
        if (TextTypeName(type) == name)
            return type;
    }
    // An unknown name is taken as plain text.
    return ttPlainText;
}

int SniffTextType(std::string_view text)
{
    const std::string lower = LowerCase(text.substr(0, kSniffLength));
    // "{\rtf" may appear anywhere in the sniffed start, unlike LooksLikeRtf, which needs it first
    // after blanks.
    if (lower.find("{\\rtf") != std::string::npos)
        return ttRichText;
    if (HasHtmlTag(lower))
        return ttHtml;
    return ttPlainText;
}

bool LooksLikeRtf(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return StartsWithNoCase(text.substr(start), "{\\rtf");
}

TBodyText MessageBodyText(const TmsMessage& message)
{
    const TmsAttList& attachments = message.Attachments();
    // With body lines, or with no attachments, the lines are the body. Their content type is kept
    // only when it is one of the three text types.
    if (!message.Body().empty() || attachments.Count() == 0) {
        std::string type = message.ComputedContentType();
        return {JoinLines(message.Body()), IsTextContentType(type) ? LowerCase(type) : std::string(),
                message.BodyCharset()};
    }
    // A single attachment named "_htmbody.htm" or "_rtfbody.rtf" carries the body, with no
    // charset.
    if (attachments.Count() == 1) {
        const TmsAttItem& only = attachments.Items(0);
        const std::string name = AttachmentName(only);
        if (name == "_htmbody.htm")
            return {only.Data().Bytes(), "text/html", {}};
        if (name == "_rtfbody.rtf")
            return {only.Data().Bytes(), "text/rtf", {}};
    }
    for (std::size_t i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem& item = attachments.Items(i);
        // Only the leading attachments whose names start with "_alt." are searched. The first text
        // one wins, and any other name ends the search.
        if (!AttachmentName(item).starts_with("_alt."))
            break;
        if (IsTextContentType(item.ContentType()))
            return {item.Data().Bytes(), LowerCase(item.ContentType()), {}};
    }
    // No body found: empty text, type and charset.
    return {};
}

int DetectTextType(const TmsMessage& message)
{
    const TBodyText body = MessageBodyText(message);
    if (body.ContentType == "text/html")
        return ttHtml;
    if (body.ContentType == "text/rtf")
        return ttRichText;
    // Without an HTML or RTF content type, the text's start decides.
    return SniffTextType(body.Text);
}

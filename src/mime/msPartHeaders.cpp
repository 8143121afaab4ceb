// Header fields of received parts, read leniently: real mail writes them in every case and
// with stray blanks.
#include "mime/msPartHeaders.h"

#include "mime/msPartNames.h"
#include "mime/msText.h"

// The result is one lower-case token even when the field has blanks, a comment or parameters after
// the encoding name.
std::string TransferEncodingOf(const TmsHeaders& headers)
{
    const std::string field = GetHeaderValue(headers, "Content-Transfer-Encoding");
    std::string_view value = TrimView(field);
    // The value is cut at the first blank, tab, ";" or "(". For example, "  Base64 (x)" trims to
    // "Base64 (x)", is cut at index 6 to "Base64" and becomes "base64". With none of those bytes,
    // find_first_of gives npos and the whole value is kept.
    return LowerCase(value.substr(0, value.find_first_of(" \t;(")));
}

std::string PartCharset(std::string_view contentType) { return LowerCase(GetParamValue("charset", contentType)); }

bool IsAttachmentPart(const TmsHeaders& headers)
{
    std::string name = PartFileNameParam("name", GetHeaderValue(headers, "Content-Type"));
    // A name parameter alone marks a file, except when the name is exactly "cc:Mail". Such a part
    // is judged by its disposition instead.
    if (!name.empty() && name != "cc:Mail")
        return true;
    return StartsWithNoCase(GetHeaderValue(headers, "Content-Disposition"), "attachment");
}

std::string ContentIdOf(const TmsHeaders& headers)
{
    const std::string field = GetHeaderValue(headers, "Content-ID");
    std::string_view id = TrimView(field);
    // Angle brackets are removed only as a pair, and the inside is trimmed again, so "< a@b >"
    // becomes "a@b". A lone "<" stays as written.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = TrimView(id.substr(1, id.size() - 2));
    return ShortText(id);
}

bool IsHeaderFieldLine(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, colon);
    // Blanks before the colon are dropped, so "Subject :" counts. A name made only of blanks ends
    // up empty and is rejected below.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    if (name.empty())
        return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // A blank, control byte, DEL or non-ASCII byte inside the name means the line is not a
        // field. For example, the body line "see below: x" fails at its blank.
        if (byte <= 32 || byte >= 127)
            return false;
    }
    return true;
}

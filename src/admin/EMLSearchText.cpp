/*
 * Builds the text a decoded search looks at. It holds the header fields of each entity, with
 * encoded words decoded, and the text, HTML and RTF parts, transfer-decoded and converted from
 * their charsets, each followed by a newline. TTextCollector walks the message recursively: it
 * splits header from body, enters multipart bodies by their boundary and attached messages as
 * whole messages, up to depth 16. With storedTextSeen it skips fields without "=?" and plain parts
 * that are stored unchanged in an ASCII-keeping charset, since the raw byte search already covered
 * them. HtmlSearchText drops tags, comments, scripts and styles and resolves character references.
 */
#include "admin/EMLSearchText.h"

#include <cstring>
#include <string>
#include <utility>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msText.h"
#include "mime/msaddred.h"
#include "platform/RtfReader.h"
#include "session/TextDecoding.h"

namespace {
// Deeper nesting than this is no mail a person wrote; the rest is left unread.
constexpr int kMaxDepth = 16;

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from)
{
    // Keeps memmem from starting past the end. The returned offset counts from the start of the
    // whole text, not from `from`.
    if (from > text.size() || text.size() - from < needle.size())
        return std::string_view::npos;
    const void* found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

// Calls `line` for every line, without its CR LF or LF.
template <typename Function>
void ForEachLine(std::string_view text, Function line)
{
    // Empty text calls nothing, and text ending in LF gives no empty last line; for "a\r\nb" the
    // lines are "a" and "b".
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(pos, end - pos);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        line(piece);
        pos = end + 1;
    }
}

struct TEntity {
    std::string_view Header;
    std::string_view Body;
};

// The header ends at the first empty line; only the header is walked to find it.
TEntity SplitEntity(std::string_view entity)
{
    // An empty line is LF alone or CR LF. For "A: 1\r\n\r\nbody" the header is "A: 1\r\n" with its
    // line end, and the body is "body".
    std::size_t pos = 0;
    while (pos < entity.size()) {
        const std::size_t end = entity.find('\n', pos);
        if (end == std::string_view::npos)
            break;
        const std::size_t length = end - pos;
        if (length == 0 || (length == 1 && entity[pos] == '\r'))
            return {entity.substr(0, pos), entity.substr(end + 1)};
        pos = end + 1;
    }
    // Without an empty line the whole entity is header and the body is empty.
    return {entity, {}};
}

// Charsets in which ASCII text may be stored as other bytes, or other text as ASCII bytes.
bool KeepsAscii(const std::string& charset)
{
    // Compared by prefix in lower case; an empty charset returns true.
    const std::string name = LowerCase(charset);
    return !(name.starts_with("utf-16") || name.starts_with("utf-32") || name.starts_with("utf-7")
             || name.starts_with("iso-2022") || name.starts_with("ucs"));
}

// A field of a part's header; one whose encoded words are damaged counts as absent, so the
// part is read with the defaults instead of the file failing as a whole.
std::string PartField(const TmsHeaders& header, std::string_view name)
{
    // Only EInOutError is caught; any other exception still ends the file.
    try {
        return GetHeaderValue(header, name);
    } catch (const EInOutError&) {
        return {};
    }
}

class TTextCollector {
public:
    explicit TTextCollector(bool storedTextSeen) : storedTextSeen_(storedTextSeen) {}

    QString Text;

    void Entity(std::string_view entity, int depth)
    {
        const TEntity parts = SplitEntity(entity);
        // The header of every entity goes into the text, including those of parts whose body is
        // skipped below.
        const TmsHeaders header = HeaderFields(parts.Header);
        // An unreadable Content-Type gives an empty type, so the part is read as plain text.
        const std::string contentType = PartField(header, "Content-Type");
        const std::string type = LowerCase(GetMimeType(contentType));
        if (type.starts_with("multipart/")) {
            const std::string boundary = GetParamValue("boundary", contentType);
            // A multipart entity without a boundary, or one at the depth limit, falls through and
            // is then skipped as a type that is not text.
            if (!boundary.empty() && depth < kMaxDepth) {
                Multipart(parts.Body, boundary, depth);
                return;
            }
        }
        if (type == "message/rfc822" && depth < kMaxDepth) {
            Entity(parts.Body, depth + 1);
            return;
        }
        const bool html = type == "text/html";
        const bool rtf = type == "text/rtf" || type == "application/rtf";
        // An empty type is read as plain text; images, applications and other types add nothing.
        if (!(type.empty() || type == "text/plain" || html || rtf))
            return;
        const std::string encoding = LowerCase(PartField(header, "Content-Transfer-Encoding"));
        const std::string charset = GetParamValue("charset", contentType);
        // Such a part holds the same bytes the raw search already looked at, so decoding it could
        // add nothing; HTML and RTF always are decoded.
        if (storedTextSeen_ && !html && !rtf && encoding != "base64" && encoding != "quoted-printable"
            && KeepsAscii(charset))
            return;
        // Any other encoding, such as 7bit, 8bit or none, passes the bytes unchanged.
        const std::string bytes = TransferDecoded(parts.Body, encoding);
        if (html)
            Text += HtmlSearchText(DecodeHtmlText(bytes, charset));
        else if (rtf)
            Text += RtfToPlainText(bytes);
        else
            Text += DecodeBodyText(bytes, charset);
        // The newline keeps the last word of one part from joining the first word of the next.
        Text += u'\n';
    }

private:
    // The unfolded fields of a header, each decoded into the text as it goes.
    TmsHeaders HeaderFields(std::string_view header)
    {
        TmsHeaders lines;
        ForEachLine(header, [&lines](std::string_view line) {
            // A continuation line is trimmed and joined with one blank. One that comes before any
            // field starts a line of its own.
            if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t'))
                lines.back().append(" ").append(TrimView(line));
            else
                lines.emplace_back(line);
        });
        // The returned lines stay undecoded, for GetHeaderValue; only the text gets the decoded
        // form.
        for (const std::string& line : lines)
            if (!storedTextSeen_ || line.find("=?") != std::string::npos)
                Text += QString::fromStdString(ToUtf8(DecodedField(line))) + u'\n';
        return lines;
    }

    // The header word decoder gives at most 255 bytes, and a list of recipients is longer:
    // the value is decoded in pieces cut at blanks, which no encoded word holds.
    static std::string DecodedField(const std::string& line)
    {
        constexpr std::size_t kPieceLength = 200;
        const std::size_t colon = line.find(':');
        // A line without a colon, or without "=?" after it, is kept whole.
        if (colon == std::string::npos || line.find("=?", colon) == std::string::npos)
            return line;
        std::string decoded = line.substr(0, colon + 1);
        std::string_view rest = TrimView(std::string_view(line).substr(colon + 1));
        while (!rest.empty()) {
            std::size_t cut = rest.size();
            if (cut > kPieceLength) {
                const std::size_t blank = rest.find_last_of(" \t", kPieceLength);
                // The cut is the last blank at or before 200, else the first blank after it, else
                // the whole rest. For a 450-byte value with blanks only at 180 and 390, the pieces
                // are 180, 209 and 59 bytes long.
                cut = blank != std::string_view::npos && blank > 0 ? blank : rest.find_first_of(" \t", kPieceLength);
                if (cut == std::string_view::npos)
                    cut = rest.size();
            }
            // Each piece follows one blank, so the blanks between pieces shrink to one and the
            // name is followed by a blank.
            decoded += ' ';
            decoded += DecodedPiece(rest.substr(0, cut));
            rest = TrimView(rest.substr(cut));
        }
        return decoded;
    }

    static std::string DecodedPiece(std::string_view piece)
    {
        try {
            return DecodeHeaderWords(piece);
        } catch (const EInOutError&) {
            // A damaged encoded word is searched as it is stored.
            return std::string(piece);
        }
    }

    void Multipart(std::string_view body, const std::string& boundary, int depth)
    {
        const std::string delimiter = "--" + boundary;
        std::size_t partStart = std::string_view::npos;
        for (std::size_t pos = Find(body, delimiter, 0); pos != std::string_view::npos;
             pos = Find(body, delimiter, pos + 1)) {
            // A delimiter counts only at the start of a line.
            if (pos > 0 && body[pos - 1] != '\n')
                continue;
            // The preamble before the first delimiter is never read, since partStart is still
            // unset there.
            if (partStart != std::string_view::npos) {
                std::string_view part = body.substr(partStart, pos - partStart);
                // The line end before the delimiter belongs to the delimiter, not to the part.
                if (part.ends_with("\r\n"))
                    part.remove_suffix(2);
                else if (part.ends_with("\n"))
                    part.remove_suffix(1);
                Entity(part, depth + 1);
            }
            const std::size_t after = pos + delimiter.size();
            // A delimiter followed by "--" closes the body, and the epilogue after it is not read.
            if (body.substr(after).starts_with("--"))
                return;
            const std::size_t lineEnd = body.find('\n', after);
            // A delimiter on the last line without a line end ends the walk, with nothing after it
            // read.
            if (lineEnd == std::string_view::npos)
                return;
            partStart = lineEnd + 1;
        }
        // A part that the closing delimiter never ends still holds its text.
        if (partStart != std::string_view::npos)
            Entity(body.substr(partStart), depth + 1);
    }

    static std::string TransferDecoded(std::string_view body, const std::string& encoding)
    {
        std::string out;
        if (encoding == "base64") {
            // Base64 yields three bytes for every four, so this reserve roughly fits the output.
            out.reserve(body.size() / 4 * 3);
            ForEachLine(body, [&out](std::string_view line) {
                try {
                    Base64DecodeAppend(line, out);
                } catch (const EInOutError&) {
                    // A damaged line holds no text to find; the lines around it still do.
                }
            });
        } else if (encoding == "quoted-printable") {
            out.reserve(body.size());
            ForEachLine(body, [&out](std::string_view line) { QPDecodeLineAppend(line, out); });
        } else {
            out.assign(body);
        }
        return out;
    }

    bool storedTextSeen_;
};

struct TNamedCharacter {
    const char* Name;
    char16_t Character;
};

// The entities of mail written by hand and by mail programs: markup, Latin-1 and the
// typographic ones.
constexpr TNamedCharacter kNamedCharacters[] = {
    {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'},
    {"iexcl", u'¡'}, {"cent", u'¢'}, {"pound", u'£'}, {"curren", u'¤'}, {"yen", u'¥'}, {"brvbar", u'¦'},
    {"sect", u'§'}, {"uml", u'¨'}, {"copy", u'©'}, {"ordf", u'ª'}, {"laquo", u'«'}, {"not", u'¬'},
    {"shy", u'\u00AD'}, {"reg", u'®'}, {"macr", u'¯'}, {"deg", u'°'}, {"plusmn", u'±'}, {"sup2", u'²'},
    {"sup3", u'³'}, {"acute", u'´'}, {"micro", u'µ'}, {"para", u'¶'}, {"middot", u'·'}, {"cedil", u'¸'},
    {"sup1", u'¹'}, {"ordm", u'º'}, {"raquo", u'»'}, {"frac14", u'¼'}, {"frac12", u'½'}, {"frac34", u'¾'},
    {"iquest", u'¿'}, {"Agrave", u'À'}, {"Aacute", u'Á'}, {"Acirc", u'Â'}, {"Atilde", u'Ã'}, {"Auml", u'Ä'},
    {"Aring", u'Å'}, {"AElig", u'Æ'}, {"Ccedil", u'Ç'}, {"Egrave", u'È'}, {"Eacute", u'É'}, {"Ecirc", u'Ê'},
    {"Euml", u'Ë'}, {"Igrave", u'Ì'}, {"Iacute", u'Í'}, {"Icirc", u'Î'}, {"Iuml", u'Ï'}, {"ETH", u'Ð'},
    {"Ntilde", u'Ñ'}, {"Ograve", u'Ò'}, {"Oacute", u'Ó'}, {"Ocirc", u'Ô'}, {"Otilde", u'Õ'}, {"Ouml", u'Ö'},
    {"times", u'×'}, {"Oslash", u'Ø'}, {"Ugrave", u'Ù'}, {"Uacute", u'Ú'}, {"Ucirc", u'Û'}, {"Uuml", u'Ü'},
    {"Yacute", u'Ý'}, {"THORN", u'Þ'}, {"szlig", u'ß'}, {"agrave", u'à'}, {"aacute", u'á'}, {"acirc", u'â'},
    {"atilde", u'ã'}, {"auml", u'ä'}, {"aring", u'å'}, {"aelig", u'æ'}, {"ccedil", u'ç'}, {"egrave", u'è'},
    {"eacute", u'é'}, {"ecirc", u'ê'}, {"euml", u'ë'}, {"igrave", u'ì'}, {"iacute", u'í'}, {"icirc", u'î'},
    {"iuml", u'ï'}, {"eth", u'ð'}, {"ntilde", u'ñ'}, {"ograve", u'ò'}, {"oacute", u'ó'}, {"ocirc", u'ô'},
    {"otilde", u'õ'}, {"ouml", u'ö'}, {"divide", u'÷'}, {"oslash", u'ø'}, {"ugrave", u'ù'}, {"uacute", u'ú'},
    {"ucirc", u'û'}, {"uuml", u'ü'}, {"yacute", u'ý'}, {"thorn", u'þ'}, {"yuml", u'ÿ'}, {"OElig", u'Œ'},
    {"oelig", u'œ'}, {"Scaron", u'Š'}, {"scaron", u'š'}, {"Yuml", u'Ÿ'}, {"euro", u'€'}, {"ndash", u'–'},
    {"mdash", u'—'}, {"lsquo", u'‘'}, {"rsquo", u'’'}, {"sbquo", u'‚'}, {"ldquo", u'“'}, {"rdquo", u'”'},
    {"bdquo", u'„'}, {"bull", u'•'}, {"hellip", u'…'}, {"trade", u'™'},
};

// Tags after which the text goes on in a new block, so words on both sides stay apart.
bool SeparatesBlocks(const QString& tag)
{
    // Built once; the caller passes the tag in lower case.
    static const QStringList kBlockTags = {"br", "p", "div", "tr", "td", "th", "li", "ul", "ol", "table", "h1",
                                           "h2", "h3", "h4", "h5", "h6", "title", "blockquote", "pre", "hr"};
    return kBlockTags.contains(tag);
}

// The character reference at `pos` ("&amp;", "&#228;", "&#xE4;"); how many characters it
// took, 0 when it is none.
qsizetype CharacterReference(const QString& html, qsizetype pos, QString& out)
{
    constexpr qsizetype kLongestReference = 12;
    const qsizetype semicolon = html.indexOf(u';', pos + 1);
    // The semicolon must lie within 12 characters of the "&". For "&#x1F600;" it lies 8 on, and 9
    // characters are taken.
    if (semicolon < 0 || semicolon - pos > kLongestReference)
        return 0;
    const QString name = html.mid(pos + 1, semicolon - pos - 1);
    if (name.startsWith(u'#')) {
        bool valid = false;
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) ? name.mid(2).toUInt(&valid, 16)
                                                                                     : name.mid(1).toUInt(&valid, 10);
        // Zero, values past the Unicode range and surrogates are rejected, so the reference stays
        // as written; "&#;" and "&#x;" fail toUInt the same way.
        if (!valid || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        return semicolon - pos + 1;
    }
    // Names are matched with case, so "Auml" and "auml" give different letters.
    for (const TNamedCharacter& named : kNamedCharacters)
        if (name == QLatin1String(named.Name)) {
            out += QChar(named.Character);
            return semicolon - pos + 1;
        }
    return 0;
}
}  // namespace

QString HtmlSearchText(const QString& html)
{
    QString out;
    out.reserve(html.size());
    qsizetype pos = 0;
    const qsizetype size = html.size();
    while (pos < size) {
        const QChar c = html[pos];
        if (c == u'&') {
            const qsizetype taken = CharacterReference(html, pos, out);
            if (taken > 0) {
                pos += taken;
                continue;
            }
            // An "&" that starts no reference is kept as it is.
            out += c;
            ++pos;
            continue;
        }
        if (c != u'<') {
            out += c;
            ++pos;
            continue;
        }
        if (html.mid(pos, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), pos + 4);
            // A comment that never closes takes the rest of the text.
            pos = end < 0 ? size : end + 3;
            continue;
        }
        const qsizetype close = html.indexOf(u'>', pos + 1);
        // A "<" with no ">" after it ends the text there, and what follows it is dropped.
        if (close < 0)
            break;
        qsizetype nameStart = pos + 1;
        if (nameStart < close && html[nameStart] == u'/')
            ++nameStart;
        qsizetype nameEnd = nameStart;
        // The name ends at the first character that is not a letter or digit, so "<br/>" gives
        // "br".
        while (nameEnd < close && html[nameEnd].isLetterOrNumber())
            ++nameEnd;
        const QString tag = html.mid(nameStart, nameEnd - nameStart).toLower();
        pos = close + 1;
        // Only an opening tag that does not close itself hides content. That content, up to the
        // matching closing tag found without case, is skipped, and without one the rest of the
        // text goes.
        if ((tag == u"script" || tag == u"style") && html[pos - 2] != u'/' && html[nameStart - 1] != u'/') {
            const qsizetype end = html.indexOf(QLatin1String("</") + tag, pos, Qt::CaseInsensitive);
            const qsizetype endClose = end < 0 ? -1 : html.indexOf(u'>', end);
            pos = endClose < 0 ? size : endClose + 1;
            continue;
        }
        // Opening and closing block tags both add a newline; other tags add nothing, so
        // "<b>a</b>b" gives "ab".
        if (SeparatesBlocks(tag))
            out += u'\n';
    }
    return out;
}

QString DecodedSearchText(std::string_view message, bool storedTextSeen)
{
    // The whole file is the top entity, at depth 0.
    TTextCollector collector(storedTextSeen);
    collector.Entity(message, 0);
    return collector.Text;
}

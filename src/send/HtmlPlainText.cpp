/*
 * Turns an HTML text into plain lines in one pass. Tags and comments are dropped, the content of
 * script, style, head and title is skipped, and each tag that EndsLine lists ends a line. An "&"
 * goes to DecodeEntity, which writes numeric references through AppendUtf8. The `blank` flag and
 * the endLine lambda share the output, so there is at most one blank between words and none before
 * a CR LF.
 */
#include "send/HtmlPlainText.h"

#include <cctype>
#include <cstdint>

#include "mime/msText.h"

namespace {

// Writes one code point as one to four UTF-8 bytes, e.g. 0xE9 gives 0xC3 0xA9; zero, surrogates
// and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The entity at `text` (after its "&"); false when it is none of the known ones, and the "&"
// stays as it is.
bool DecodeEntity(std::string_view text, std::string& out, std::size_t& used)
{
    const std::size_t end = text.find(';');
    // The name must end within ten characters, so a lone "&" in text is not read as an entity
    // running to some far ";".
    if (end == std::string_view::npos || end > 10)
        return false;
    // Lower-cased so "&AMP;" matches and hex digits A to F fit the 'a'-based sum below: "#x4A"
    // gives 4*16+10 = 74.
    const std::string name = LowerCase(text.substr(0, end));
    used = end + 1;
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7)
            return false;
        std::uint32_t code = 0;
        for (char c : digits) {
            if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
                return false;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
        }
        AppendUtf8(out, code);
        return true;
    }
    static const struct { const char* name; const char* text; } kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& entity : kNamed) {
        if (name == entity.name) {
            out += entity.text;
            return true;
        }
    }
    return false;
}

bool EndsLine(std::string_view tag)
{
    static const char* const kBlocks[] = {"br", "p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                          "blockquote", "pre", "table", "ul", "ol", "hr"};
    for (const char* block : kBlocks)
        if (tag == block)
            return true;
    return false;
}

}  // namespace

std::string HtmlPlainText(std::string_view html)
{
    std::string out;
    bool blank = false;
    // Cuts trailing blanks, then adds CR LF unless the output is empty or already ends a line, so
    // several block tags in a row give one line break, not empty lines.
    auto endLine = [&] {
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        if (!out.empty() && !out.ends_with("\r\n"))
            out += "\r\n";
        blank = false;
    };
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            if (html.substr(i).starts_with("<!--")) {
                const std::size_t end = html.find("-->", i + 4);
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            // A "<" with no ">" after it ends the conversion, and the rest is dropped.
            const std::size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                break;
            const std::string_view inside = html.substr(i + 1, close - i - 1);
            i = close + 1;
            const bool closing = inside.starts_with('/');
            std::size_t nameEnd = closing ? 1 : 0;
            // The tag name is the run of letters and digits after "<" or "</"; attributes are
            // ignored.
            while (nameEnd < inside.size() && std::isalnum(static_cast<unsigned char>(inside[nameEnd])))
                ++nameEnd;
            const std::string tag = LowerCase(inside.substr(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)));
            if (!closing && (tag == "script" || tag == "style" || tag == "head" || tag == "title")) {
                // Their content is no text, and a "<" in a script is no tag: the skip ends
                // only at the element's own closing tag.
                const std::size_t end = FindNoCase(html.substr(i), "</" + tag);
                const std::size_t after = end == std::string_view::npos ? std::string_view::npos : html.find('>', i + end);
                i = after == std::string_view::npos ? html.size() : after + 1;
            } else if (EndsLine(tag)) {
                // Opening and closing block tags both end a line: "<p>a</p><p>b</p>" gives "a", CR
                // LF, "b".
                endLine();
            }
            continue;
        }
        ++i;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // White space only marks a pending blank, and only after text on the current line, so
            // a line's leading white space is dropped and "a \n\t b" becomes "a b".
            blank = !out.empty() && !out.ends_with("\r\n");
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        std::size_t used = 0;
        if (c == '&' && DecodeEntity(html.substr(i), out, used))
            i += used;
        else
            out += c;
    }
    // The result never ends in a blank or a line break.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n'))
        out.pop_back();
    return out;
}

/*
 * Holds the editor's rules free of widgets, each a pure function of its arguments. The editor's
 * commands call them and apply the results to Qt objects. They cover indent arithmetic in points,
 * link text and clicked-link handling, file-dialog filters and extension tests, and the caret's
 * position texts.
 */
#include "editor/EditorRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "session/TextTypes.h"

std::optional<TIndent> IndentStep(int firstLine, bool increase)
{
    // Decreasing is refused while the first line is under 10 pt.
    if (!increase && firstLine < 10)
        return std::nullopt;
    TIndent indent;
    indent.FirstLine = firstLine + (increase ? 15 : -15);
    // Offset is the distance from the nearest multiple of 15: FirstLine 20 gives 5, and FirstLine
    // 25 gives -5 because lround turns 1.67 into 2.
    indent.Offset = indent.FirstLine - 15 * static_cast<int>(std::lround(indent.FirstLine / 15.0));
    return indent;
}

QString EditorLinkUrl(const QString& linkText)
{
    // Any '@' in the text makes a mailto address.
    if (linkText.contains('@'))
        return "mailto:" + linkText;
    struct TScheme {
        const char* Start;
        const char* Prefix;
    };
    // HTTPS before HTTP: the longer beginning decides.
    static const std::array<TScheme, 5> Schemes = {{{"HTTPS", "https://"},
                                                    {"HTTP", "http://"},
                                                    {"FTP", "ftp://"},
                                                    {"FILE", "file://"},
                                                    {"NEWS", "news://"}}};
    QString prefix = "http://";
    for (const TScheme& scheme : Schemes) {
        if (linkText.startsWith(QLatin1String(scheme.Start), Qt::CaseInsensitive)) {
            prefix = scheme.Prefix;
            break;
        }
    }
    const qsizetype slashes = linkText.indexOf("//");
    return prefix + (slashes < 0 ? linkText : linkText.mid(slashes + 2));
}

THtmlLink ClassifyHtmlLink(const QString& target)
{
    THtmlLink link;
    const qsizetype colon = target.indexOf(':');
    if (target.startsWith("mailto:", Qt::CaseInsensitive)) {
        link.Kind = hlMailto;
        link.Target = target.mid(7);
    } else if (colon < 3 || target.startsWith("file:", Qt::CaseInsensitive)) {
        link.Kind = hlFile;
        qsizetype split = -1;
        for (qsizetype i = 0; i < target.size() && split < 0; ++i) {
            if (target[i] == ' ' || target[i] == '?')
                split = i;
        }
        link.Target = split < 0 ? target : target.left(split);
        link.Parameters = split < 0 ? QString() : target.mid(split + 1);
    } else if (target.startsWith("http:", Qt::CaseInsensitive) || target.startsWith("https:", Qt::CaseInsensitive)) {
        link.Kind = hlWeb;
        link.Target = target;
    } else {
        // Kind keeps the value THtmlLink starts with.
        link.Target = target;
    }
    return link;
}

TTypeActions ActionsForTextType(int textType)
{
    TTypeActions actions;
    actions.Formatting = textType == ttRichText || textType == ttHtml;
    actions.HtmlDisplay = textType == ttHtml;
    return actions;
}

std::string InsertFileFilter(int textType)
{
    static const std::array<const char*, 5> Entries = {
        "Plain Text (*.TXT *.txt)",
        "Rich Edit Formatiert (*.RTF *.rtf)",
        "HTML Text (*.htm *.html *.shtm *.shtml)",
        "Plain- + HTML-Quelltext (*.htm *.html *.shtm *.shtml *.txt)",
        "Alle Dateien (*)",
    };
    // The text type's own entry comes first and the rest follow in table order, joined by ";;".
    // Types other than rich text and HTML start with the plain-plus-HTML source entry.
    const std::size_t first = textType == ttRichText ? 1 : textType == ttHtml ? 2 : 3;
    std::string filter = Entries[first];
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (i != first)
            filter += std::string(";;") + Entries[i];
    }
    return filter;
}

bool IsHtmlFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name, so the path has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".htm" || extension == ".html" || extension == ".shtm" || extension == ".shtml";
}

int TopLineForHit(int caretLine)
{
    return std::max(0, caretLine - 3);
}

std::string RowColumnText(int line, int column)
{
    char text[64];
    // Fixed field widths (four places for the row, three for the column) keep the status text the
    // same length as the numbers change.
    std::snprintf(text, sizeof text, "Row: %4d \xC3\xB7 %3d", line, column);
    return text;
}

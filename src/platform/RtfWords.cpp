/*
 * Helpers for reading RTF words and field instructions: a list of destination names to read past,
 * a table of control words standing for one character, and three parsers of Qt strings.
 * HyperlinkTarget splits a field instruction into quoted or bare arguments and picks the target
 * from them; OverstrikeBase scans parentheses by depth for the base text of a \o(...);
 * StyleFromMarker finds the letters or digits of a list marker to choose a numbering style and
 * keeps what surrounds them as prefix and suffix. None of them hold state between calls.
 */
#include "RtfWords.h"

#include <algorithm>
#include <array>
#include <map>

#include <QRegularExpression>
#include <QStringList>

// Groups that hold no text of the document: read past them whole.
namespace {
constexpr std::array<std::string_view, 69> SkippedDestinations = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid", "atnref",
    "atntime", "author", "background", "bkmkend", "bkmkstart", "category", "colorschememapping", "comment",
    "company", "datafield", "datastore", "do", "doccomm", "docvar", "falt", "fchars", "filetbl", "footer",
    "footerf", "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
    "headerl", "headerr", "info", "keywords", "latentstyles", "lchars", "levelnumbers", "leveltext", "lfolevel",
    "list", "listlevel", "listname", "listoverride", "listoverridetable", "listpicture", "listtable", "manager",
    "nonesttables", "nonshppict", "object", "operator", "panose", "pict", "pntxta", "pntxtb", "revtbl",
    "rsidtbl", "stylesheet", "subject", "template", "themedata", "title",
};

}  // namespace

bool IsSkippedDestination(std::string_view word)
{
    // Linear search by exact name; an unknown word is not skipped.
    return std::find(SkippedDestinations.begin(), SkippedDestinations.end(), word) != SkippedDestinations.end();
}

char16_t NamedCharacter(std::string_view word)
{
    // Built once on first call; \line maps to QChar::LineSeparator, a break inside the paragraph,
    // and \tab to a tab.
    static const std::map<std::string_view, char16_t> names = {
        {"bullet", 0x2022},  {"emdash", 0x2014}, {"endash", 0x2013},  {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D}, {"zwnj", 0x200C},
        {"zwbo", 0x200B},    {"ltrmark", 0x200E}, {"rtlmark", 0x200F}, {"tab", u'\t'},
        {"line", QChar::LineSeparator},
    };
    auto found = names.find(word);
    // 0 stands for no such word, so callers must test it before inserting anything.
    return found == names.end() ? 0 : found->second;
}

QString HyperlinkTarget(const QString& instruction)
{
    QString text = instruction.trimmed();
    if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QStringList arguments;
    // Position 9 is just past the word HYPERLINK, matched without regard to case above.
    qsizetype pos = 9;
    while (pos < text.size()) {
        if (text[pos].isSpace()) {
            ++pos;
            continue;
        }
        qsizetype end;
        // A quoted argument runs to the next quote, or to the end when none follows, and may hold
        // spaces; its quotes are dropped.
        if (text[pos] == u'"') {
            end = text.indexOf(u'"', pos + 1);
            if (end < 0)
                end = text.size();
            arguments.append(text.mid(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        end = pos;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        arguments.append(text.mid(pos, end - pos));
        pos = end;
    }
    QString target;
    QString location;
    // \l takes the next argument as location and \o, \t swallow theirs; the first argument not
    // starting with a backslash is the target. Example: HYPERLINK "page" \l "part" gives
    // page#part, while only \l "part" gives #part.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("\\l") && i + 1 < arguments.size())
            location = arguments[++i];
        else if ((argument == QLatin1String("\\o") || argument == QLatin1String("\\t")) && i + 1 < arguments.size())
            ++i;
        else if (!argument.startsWith(u'\\') && target.isEmpty())
            target = argument;
    }
    if (!location.isEmpty())
        target += u'#' + location;
    return target;
}

void StyleFromMarker(const QString& marker, RtfListItem& item)
{
    QString text = marker.trimmed();
    qsizetype first = 0;
    // The core is the first run of letters or digits; what comes before it becomes the prefix and
    // what follows the suffix, so (a) gives prefix (, core a and suffix ).
    while (first < text.size() && !text[first].isLetterOrNumber())
        ++first;
    qsizetype last = first;
    while (last < text.size() && text[last].isLetterOrNumber())
        ++last;
    QString core = text.mid(first, last - first);
    // No letters or digits means a bullet: disc, unless the marker holds a section sign or a
    // square character, which give squares.
    if (core.isEmpty()) {
        item.style = text == QLatin1String("o") ? QTextListFormat::ListCircle : QTextListFormat::ListDisc;
        if (text.contains(u'\u00A7') || text.contains(u'\u25AA') || text.contains(u'\u25A0'))
            item.style = QTextListFormat::ListSquare;
        return;
    }
    bool number = false;
    core.toInt(&number);
    // A roman numeral needs every letter from the set and, when one letter long, must be i or I;
    // so c or d alone fall through to the alphabetic styles.
    auto isRoman = [](const QString& s, QLatin1String letters) {
        for (QChar c : s) {
            if (!QString(letters).contains(c))
                return false;
        }
        return s.size() > 1 || s == QLatin1String("i") || s == QLatin1String("I");
    };
    if (number)
        item.style = QTextListFormat::ListDecimal;
    else if (isRoman(core, QLatin1String("ivxlcdm")))
        item.style = QTextListFormat::ListLowerRoman;
    else if (isRoman(core, QLatin1String("IVXLCDM")))
        item.style = QTextListFormat::ListUpperRoman;
    else if (core.size() == 1 && core[0].isLower())
        item.style = QTextListFormat::ListLowerAlpha;
    else if (core.size() == 1 && core[0].isUpper())
        item.style = QTextListFormat::ListUpperAlpha;
    else if (core == QLatin1String("o"))
        item.style = QTextListFormat::ListCircle;
    else
        return;
    item.prefix = text.left(first);
    item.suffix = text.mid(last);
}

QString OverstrikeBase(const QString& instruction)
{
    qsizetype start = instruction.indexOf(QLatin1String("\\o"));
    if (start < 0)
        return {};
    start = instruction.indexOf(u'(', start);
    if (start < 0)
        return {};
    int depth = 0;
    qsizetype argument = start + 1;
    for (qsizetype i = start; i < instruction.size(); ++i) {
        QChar c = instruction[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u',' && depth == 1) {
            argument = i + 1;
        } else if (c == u')' && --depth == 0) {
            QString base = instruction.mid(argument, i - argument);
            static const QRegularExpression switches(QStringLiteral("\\\\[A-Za-z]+\\s*\\d*"));
            return base.remove(switches).trimmed();
        }
    }
    // Unbalanced parentheses give no base text.
    return {};
}

/*
 * Finds links in a paragraph's text and marks them as anchors in a document. FindLinks scans for
 * each ':' and '@'. From there it walks back over a scheme or a mail local part, checks that a
 * word starts there, and then walks forward to the link's end. MarkLinks runs FindLinks on each
 * block of a range and merges an anchor format over each range found.
 */
#include "TextLinks.h"

#include <array>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Compared case-insensitively, so "HTTP:" counts as well.
constexpr std::array<QStringView, 11> kSchemes{u"http",   u"https", u"ftp",  u"file",     u"mailto", u"gopher",
                                               u"nntp",   u"news",  u"wais", u"prospero", u"telnet"};
// 8 is the length of "prospero", the longest scheme, so the walk back from ':' never needs more
// letters.
constexpr qsizetype kLongestScheme = 8;
// The limits on local part and domain keep each walk bounded, however long the surrounding word
// is.
constexpr qsizetype kLocalPartMax = 64;
constexpr qsizetype kDomainMax = 255;

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiAlnum(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool IsLinkStop(QChar c)
{
    // ObjectReplacementCharacter stands for an embedded object such as a picture, which ends the
    // link.
    return c.isSpace() || c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == QChar::ObjectReplacementCharacter;
}

// Punctuation that ends a sentence or closes a bracket belongs to the text, not the link.
bool IsTrailingPunctuation(QChar c)
{
    return QStringView(u".,;:!?)]}'").contains(c);
}

bool IsLocalPartChar(QChar c)
{
    return IsAsciiAlnum(c) || QStringView(u"._%+-").contains(c);
}

bool IsDomainChar(QChar c)
{
    return IsAsciiAlnum(c) || c == u'.' || c == u'-';
}

bool IsKnownScheme(QStringView word)
{
    for (QStringView scheme : kSchemes) {
        if (word.compare(scheme, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The end of a link whose scheme ends at `colon`, or `colon` when nothing follows it.
qsizetype SchemeLinkEnd(QStringView text, qsizetype colon)
{
    qsizetype end = colon + 1;
    while (end < text.size() && !IsLinkStop(text[end]))
        ++end;
    while (end > colon + 1 && IsTrailingPunctuation(text[end - 1]))
        --end;
    return end;
}

// The end of the domain that follows the "@" at `at`, or `at` when there is no domain with a dot.
qsizetype MailDomainEnd(QStringView text, qsizetype at)
{
    qsizetype end = at + 1;
    // The domain may be at most 255 characters after the '@'.
    while (end < text.size() && end - at <= kDomainMax && IsDomainChar(text[end]))
        ++end;
    while (end > at + 1 && (text[end - 1] == u'.' || text[end - 1] == u'-'))
        --end;
    QStringView domain = text.sliced(at + 1, end - at - 1);
    // A domain must start with a letter or digit and contain a dot, so "a@localhost" is no link.
    if (domain.isEmpty() || !IsAsciiAlnum(domain.front()) || !domain.contains(u'.'))
        return at;
    return end;
}
}  // namespace

std::vector<TTextLink> FindLinks(QStringView text)
{
    std::vector<TTextLink> links;
    // The end of the last link found. Walks back stop there, so links never overlap.
    qsizetype taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u':' && c != u'@')
            continue;
        qsizetype start = i;
        // The walk back covers at most 8 letters for a scheme or 64 characters for a local part.
        const qsizetype reach = c == u':' ? kLongestScheme : kLocalPartMax;
        while (start > taken && i - start < reach &&
               (c == u':' ? IsAsciiLetter(text[start - 1]) : IsLocalPartChar(text[start - 1])))
            --start;
        // Nothing usable stands right before the ':' or '@'.
        if (start == i)
            continue;
        // The word must begin where the scan stopped, not continue before it.
        if (start > 0 && (c == u':' ? IsAsciiAlnum(text[start - 1]) : IsLocalPartChar(text[start - 1])))
            continue;
        qsizetype end = i;
        QString href;
        if (c == u':') {
            if (!IsKnownScheme(text.sliced(start, i - start)))
                continue;
            end = SchemeLinkEnd(text, i);
            // A scheme with nothing after its colon, as in "http: ", is no link.
            if (end == i + 1)
                continue;
            href = text.sliced(start, end - start).toString();
        } else {
            end = MailDomainEnd(text, i);
            if (end == i)
                continue;
            href = QStringLiteral("mailto:") + text.sliced(start, end - start).toString();
        }
        links.push_back({start, end - start, href});
        taken = end;
        // Scanning resumes right after the link, since the loop's ++i follows.
        i = end - 1;
    }
    return links;
}

void MarkLinks(QTextDocument& document)
{
    MarkLinks(document, document.begin(), document.lastBlock());
}

void MarkLinks(QTextDocument& document, const QTextBlock& first, const QTextBlock& last)
{
    // One edit for all links: the layout follows once, not after every link.
    QTextCursor edit(&document);
    edit.beginEditBlock();
    // The loop stops after the block numbered `end`, or at the invalid block past the document's
    // end.
    const int end = last.blockNumber();
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= end; block = block.next()) {
        const QString text = block.text();
        for (const TTextLink& link : FindLinks(text)) {
            QTextCursor cursor(&document);
            // charFormat gives the format of the character before the position, here the link's
            // first character. A link that is already an anchor is left alone, so running
            // MarkLinks again changes nothing.
            cursor.setPosition(block.position() + link.Start + 1);
            if (cursor.charFormat().isAnchor())
                continue;
            cursor.setPosition(block.position() + link.Start);
            cursor.setPosition(block.position() + link.Start + link.Length, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(link.Href);
            format.setForeground(Qt::blue);
            format.setFontUnderline(true);
            // Merging keeps the text's font and size and only adds the anchor, the colour and the
            // underline.
            cursor.mergeCharFormat(format);
        }
    }
    edit.endEditBlock();
}

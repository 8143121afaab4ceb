// Links found in plain text: schemes, bare mail addresses, the punctuation around them, and
// input that would make a careless search slow.
#include "session/TextLinks.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// One row of the table: the input text and the hrefs FindLinks must return, in order. An empty
// list means no link may be found at all.
struct LinkCase {
    const char* name;
    QString text;
    QStringList hrefs;
};

const LinkCase kLinks[] = {
    {"web address in a sentence", QStringLiteral("See https://example.org/a?b=1."), {"https://example.org/a?b=1"}},
    {"in brackets", QStringLiteral("(http://x.org/y)"), {"http://x.org/y"}},
    {"scheme in any case", QStringLiteral("FTP://host/file"), {"FTP://host/file"}},
    {"other schemes", QStringLiteral("news:comp.lang telnet://h file:///tmp/a wais://w gopher://g prospero://p nntp://n"),
     {"news:comp.lang", "telnet://h", "file:///tmp/a", "wais://w", "gopher://g", "prospero://p", "nntp://n"}},
    {"mailto", QStringLiteral("mailto:bob@example.org"), {"mailto:bob@example.org"}},
    {"bare mail address", QStringLiteral("write to bob.smith+x@mail.example.org, please"),
     {"mailto:bob.smith+x@mail.example.org"}},
    {"unknown scheme", QStringLiteral("javascript:alert(1) xhttp://a"), {}},
    {"a scheme with nothing behind it", QStringLiteral("http: and mailto:"), {}},
    {"address without a dotted domain", QStringLiteral("bob@localhost"), {}},
    {"two links", QStringLiteral("http://a.b and c@d.ef"), {"http://a.b", "mailto:c@d.ef"}},
    {"ends at angle brackets", QStringLiteral("<http://a.b/c>"), {"http://a.b/c"}},
};

TEST(FindLinks, SchemesAndMailAddresses)
{
    for (const LinkCase& c : kLinks) {
        SCOPED_TRACE(c.name);
        QStringList found;
        for (const TTextLink& link : FindLinks(c.text)) {
            found << link.Href;
            EXPECT_TRUE(link.Href.endsWith(c.text.sliced(link.Start, link.Length)));
        }
        // The whole list is compared, so an extra, missing or doubled match fails the case, and so
        // does a wrong order.
        EXPECT_EQ(found, c.hrefs);
    }
}

// A search that goes back over the text for every ":" or "@" would take hours on these;
// the test's time-out catches it.
TEST(FindLinks, HostileTextEndsInTime)
{
    EXPECT_TRUE(FindLinks(QString(1 << 20, u'a')).empty());
    EXPECT_TRUE(FindLinks(QString(1 << 20, u'@')).empty());
    EXPECT_TRUE(FindLinks(QStringLiteral("a@").repeated(1 << 19)).empty());
    // Without spaces the text is one long token, and the test expects exactly one link from it.
    EXPECT_EQ(FindLinks(QStringLiteral("http:").repeated(1 << 18)).size(), 1u);
    // With a space after each "http:", no scheme has anything behind it, so none is a link.
    EXPECT_TRUE(FindLinks(QStringLiteral("http: ").repeated(1 << 18)).empty());
    // That is 65536 separate addresses, each expected to give its own mailto link.
    EXPECT_EQ(FindLinks(QStringLiteral("x@y.z ").repeated(1 << 16)).size(), std::size_t{1} << 16);
}

TEST(MarkLinks, AnchorsTheLinksAndKeepsExistingOnes)
{
    QTextDocument document;
    // The first paragraph holds a bare address in plain text. The second already has an anchor
    // whose shown text names a different address.
    document.setHtml(QStringLiteral("<p>go to http://a.org now</p><p><a href='https://b.org'>http://shown.org</a></p>"));
    MarkLinks(document);
    QTextCursor cursor = document.find(QStringLiteral("a.org"));
    // The found text gets an anchor format that carries the href and an underline.
    EXPECT_EQ(cursor.charFormat().anchorHref(), "http://a.org");
    EXPECT_TRUE(cursor.charFormat().fontUnderline());
    cursor = document.find(QStringLiteral("shown"));
    // The existing anchor keeps its own href, not the one its shown text names.
    EXPECT_EQ(cursor.charFormat().anchorHref(), "https://b.org");
    // Text after a link stays outside the anchor.
    EXPECT_FALSE(document.find(QStringLiteral("now")).charFormat().isAnchor());
}

}  // namespace

// Message text between bytes and the controls: decoded by the declared charset, with the
// UTF-8 / windows-1252 fallback, and stored back as UTF-8.
#include "session/TextDecoding.h"

#include <gtest/gtest.h>

#include "mime/msmsg.h"

namespace {

// One decoding case: raw body bytes, the declared charset (empty when none) and the text expected
// after decoding.
struct DecodeCase {
    const char* name;
    std::string bytes;
    const char* charset;
    QString text;
};

// Declared iso-8859-1 is read as windows-1252, so the byte 0x80 still becomes the euro sign. Bytes
// that are not valid UTF-8 fall back to windows-1252, even under a declared utf-8. An unknown
// charset leaves valid UTF-8 readable. CR, LF and CRLF all end up as a single LF.
const DecodeCase kDecodes[] = {
    {"utf-8 declared", "Gr\xC3\xBC\xC3\x9F" "e", "utf-8", QStringLiteral(u"Grüße")},
    {"latin-9 declared", "\xA4 5", "iso-8859-15", QStringLiteral(u"€ 5")},
    {"latin-1 reads as windows-1252", "\x80 5", "iso-8859-1", QStringLiteral(u"€ 5")},
    {"no charset, valid utf-8", "\xE2\x82\xAC", "", QStringLiteral(u"€")},
    {"no charset, not utf-8", "\xFC" "ber", "", QStringLiteral(u"über")},
    {"utf-8 declared but broken", "\xFC" "ber", "utf-8", QStringLiteral(u"über")},
    {"unknown charset keeps utf-8 bytes", "\xC3\xBC", "x-nonsense", QStringLiteral(u"ü")},
    {"line ends", "a\r\nb\rc\nd", "", QStringLiteral(u"a\nb\nc\nd")},
};

TEST(DecodeBodyText, ByCharsetWithFallback)
{
    for (const DecodeCase& c : kDecodes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBodyText(c.bytes, c.charset), c.text);
    }
}

// The meta charset is returned in lower case and counts only when no charset is declared.
TEST(DecodeHtmlText, MetaCharsetWhenNoneIsDeclared)
{
    const std::string html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-15\">"
                             "</head><body>\xA4</body></html>";
    EXPECT_EQ(HtmlMetaCharset(html), "iso-8859-15");
    EXPECT_TRUE(DecodeHtmlText(html, "").contains(QStringLiteral(u"€")));
    // A declared charset wins over the tag.
    EXPECT_TRUE(DecodeHtmlText(html, "iso-8859-1").contains(QStringLiteral(u"¤")));
    // Single-quoted attributes count. UTF-16 from a meta tag is refused, and charset= outside a
    // meta tag is ignored.
    EXPECT_EQ(HtmlMetaCharset("<meta charset='utf-8'>"), "utf-8");
    // 8-bit lines cannot be UTF-16, whatever the tag says.
    EXPECT_EQ(HtmlMetaCharset("<meta charset=\"utf-16\">"), "");
    EXPECT_EQ(HtmlMetaCharset("<p>charset=koi8-r</p>"), "");
}

// Whatever charset the body declared before, the stored lines are UTF-8 and the body charset is
// set to utf-8. The text is split into body lines at its line ends.
TEST(StoreBodyText, LinesInUtf8)
{
    TmsMessage message;
    message.SetBodyCharset("iso-8859-15");
    StoreBodyText(message, EncodeText(QStringLiteral(u"€ one\ntwo")));
    EXPECT_EQ(message.Body(), (TStringList{"\xE2\x82\xAC one", "two"}));
    EXPECT_EQ(message.BodyCharset(), "utf-8");
}

TEST(EncodeText, CrLfLineEnds)
{
    // A lone LF becomes CRLF, and an existing CRLF is not doubled.
    EXPECT_EQ(EncodeText(QStringLiteral(u"a\nb\r\nc")), "a\r\nb\r\nc");
}

}  // namespace

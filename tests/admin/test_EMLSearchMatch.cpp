// Whether a message's bytes hold the search string: the stored bytes with the letter case
// rule, and the decoded text of header words and text parts in their transfer encodings and
// charsets, while attachments that are not text stay undecoded.
#include <algorithm>
#include <cctype>
#include <memory>

#include <gtest/gtest.h>

#include "admin/EMLSearchMatch.h"
#include "admin/EMLSearchText.h"

namespace {

// Checks matching in three layers: TSearchMatcher over whole messages, TByteSearcher over raw
// bytes, and the extractors HtmlSearchText and DecodedSearchText. MatchCase and ByteCase rows feed
// parameterized suites named after each row's Name. PrintTo prints only that name, so a failure
// does not dump the whole message. Matcher rows pair a message with a needle, the case rule and
// the decoded flag, while byte rows have no decoding. Byte searches run on heap copies of exact
// size, so a sanitizer catches any read past either end.
struct MatchCase {
    const char* Name;
    std::string Message;
    std::string Needle;
    bool CaseSensitive;
    bool Decoded;
    bool Expected;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The = at the end of a body line is a soft break inside a word, so only a decoder that joins the
// lines finds "long word". The umlaut is stored as two encoded bytes.
const std::string kQpUtf8 =
    "Subject: hello\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Dear M=C3=BCller, the lon=\r\ng word Kilimanjaro.\r\n";
// The same kind of words, but in single-byte Latin-1, so decoding has to follow the charset rather
// than assume UTF-8.
const std::string kQpLatin1 =
    "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nGr=FC=DFe, "
    "M=FCller\r\n";
// "Grüße aus Zürich" in UTF-8, base64.
const std::string kBase64Utf8 =
    "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\nR3LDvMOfZSBhdXMgWsO8cmljaA==\r\n";
// "Привет мир" in KOI8-R, base64.
const std::string kBase64Koi8 =
    "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: base64\r\n\r\n8NLJ18XUIM3J0g==\r\n";
// One encoded word is quoted-printable in Latin-1, with underscores for spaces, and the other is
// base64 in UTF-8. The stored bytes show neither the name nor the subject.
const std::string kHeaderWords =
    "From: =?iso-8859-1?q?J=FCrgen_M=FCller?= <jm@example.org>\r\nSubject: =?utf-8?B?w4Rwcm9wb3MgZGVyIFJlY2hudW5n?=\r\n"
    "\r\nbody\r\n";
// Tags split a word, style and script contents are markup rather than text, and named, decimal and
// hex entities all occur.
const std::string kHtml =
    "Content-Type: text/html; charset=us-ascii\r\n\r\n<html><head><style>p.Secret {}</style></head><body>"
    "<p>Kili<b>manjaro</b> and M&uuml;ller &amp; S&#246;hne &#x263A;</p><script>var hidden=1;</script></body></html>\r\n";
// The RTF escapes stand for code-page bytes, which have to become text before the needle can
// match.
const std::string kRtf =
    "Content-Type: text/rtf\r\n\r\n{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Gru\\'df an M\\'fcller\\par}\r\n";
// An outer multipart/mixed with a quoted boundary holds a multipart/alternative with an unquoted
// one, a base64 application/octet-stream attachment, and an attached message/rfc822 whose own
// header has an encoded word.
const std::string kNested =
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n--outer\r\n"
    "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\nContent-Type: text/plain\r\n\r\nplain "
    "part\r\n--inner\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<p>Caf=C3=A9 cr=C3=A8me</p>\r\n--inner--\r\n--outer\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nQWJyYWthZGFicmE=\r\n--outer\r\nContent-Type: message/rfc822\r\n\r\n"
    "Subject: =?utf-8?q?inner_=C3=B6l?=\r\n\r\nforwarded text\r\n--outer--\r\n";

// Thirty recipients with encoded names, the last one well past 255 bytes into the field.
std::string LongRecipientList()
{
    // Each entry ends in a folded continuation line, so decoding has to follow the field across
    // many lines to its last word.
    std::string to = "To: ";
    for (int i = 0; i < 30; ++i)
        to += "=?iso-8859-1?q?K=F6nig_" + std::to_string(i) + "?= <k" + std::to_string(i) + "@example.org>,\r\n ";
    return to + "=?utf-8?q?Z=C3=BCrcher?= <z@example.org>\r\n\r\nbody\r\n";
}

// Rows with decoding off see only stored bytes and fold only ASCII letters. Decoded rows see
// extracted text, where folding also reaches letters such as Ü and П. The empty needle matches
// even an empty message.
std::vector<MatchCase> Cases()
{
    return {
        {"RawFoldsLetters", "Subject: INVOICE 42\r\n\r\n", "invoice", false, false, true},
        {"RawCapitalLettersMustMatch", "Subject: INVOICE 42\r\n\r\n", "invoice", true, false, false},
        {"RawCapitalLettersSame", "Subject: invoice 42\r\n\r\n", "invoice", true, false, true},
        {"RawFoldsOnlyAToZ", "Subject: \xC3\x9C\r\n\r\n", "\xC3\xBC", false, false, false},
        {"RawMissesQuotedPrintable", kQpUtf8, "Müller", false, false, false},
        {"RawFindsStoredEncoding", kQpUtf8, "M=C3=BCller", true, false, true},
        {"QuotedPrintableUtf8", kQpUtf8, "Müller", true, true, true},
        {"QuotedPrintableSoftBreak", kQpUtf8, "long word", true, true, true},
        {"QuotedPrintableFoldedCase", kQpUtf8, "MÜLLER", false, true, true},
        {"DecodedCapitalLettersMustMatch", kQpUtf8, "MÜLLER", true, true, false},
        {"QuotedPrintableLatin1", kQpLatin1, "grüße", false, true, true},
        {"QuotedPrintableLatin1SharpS", kQpLatin1, "Müller", true, true, true},
        {"Base64Utf8", kBase64Utf8, "zürich", false, true, true},
        {"Base64Koi8", kBase64Koi8, "ПРИВЕТ", false, true, true},
        {"Base64Koi8CaseRule", kBase64Koi8, "ПРИВЕТ", true, true, false},
        {"HeaderWordLatin1Name", kHeaderWords, "jürgen müller", false, true, true},
        {"HeaderWordUtf8Subject", kHeaderWords, "Äpropos", true, true, true},
        {"HeaderWordsNeedDecoding", kHeaderWords, "Äpropos", true, false, false},
        {"HeaderWordsOfALongField", LongRecipientList(), "zürcher", false, true, true},
        {"HeaderWordsOfALongFieldFirst", LongRecipientList(), "König 0", true, true, true},
        {"HtmlTagsInsideWord", kHtml, "kilimanjaro", false, true, true},
        {"HtmlNamedEntity", kHtml, "Müller & Söhne", true, true, true},
        {"HtmlNumericEntity", kHtml, "☺", true, true, true},
        {"RtfAsText", kRtf, "Gruß an Müller", true, true, true},
        {"NestedHtmlAlternative", kNested, "Café crème", true, true, true},
        {"AttachedMessageHeader", kNested, "inner öl", true, true, true},
        {"AttachmentNotDecoded", kNested, "Abrakadabra", false, true, false},
        {"EmptyStringMatchesAll", "", "", true, true, true},
    };
}

class MatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, Matches)
{
    const MatchCase& c = GetParam();
    const TSearchMatcher matcher({c.Needle, c.CaseSensitive, c.Decoded});
    EXPECT_EQ(matcher.Matches(c.Message), c.Expected);
}

// The fourth argument names each instance after its row, so every Name must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Search, MatchTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MatchCase>& info) { return info.param.Name; });

// The raw pre-check lets a file pass undecoded only when decoding could not add a match.
TEST(SearchMatcher, DecodesOnlyWhereTextIsEncoded)
{
    // A 7-bit message with no encoding, header words or HTML lets the raw byte search decide
    // alone. Quoted-printable, encoded words and HTML each force decoding for this needle.
    const TSearchMatcher ascii({"kilimanjaro", false, true});
    EXPECT_FALSE(ascii.NeedsDecoding("Subject: plain\r\n\r\nonly 7bit text\r\n"));
    EXPECT_TRUE(ascii.NeedsDecoding(kQpUtf8));
    EXPECT_TRUE(ascii.NeedsDecoding(kHeaderWords));
    EXPECT_TRUE(ascii.NeedsDecoding(kHtml));
    // KELVIN SIGN folds to k.
    EXPECT_TRUE(ascii.NeedsDecoding("Subject: x\r\n\r\n\xE2\x84\xAAilimanjaro\r\n"));
    EXPECT_TRUE(ascii.Matches("Subject: x\r\n\r\n\xE2\x84\xAAilimanjaro\r\n"));
    // An 8-bit Latin-1 body with no transfer encoding still needs its charset applied before a
    // non-ASCII needle can match.
    const TSearchMatcher umlaut({"Müller", false, true});
    EXPECT_TRUE(umlaut.NeedsDecoding("Content-Type: text/plain; charset=iso-8859-1\r\n\r\nM\xFCller\r\n"));
    EXPECT_TRUE(umlaut.Matches("Content-Type: text/plain; charset=iso-8859-1\r\n\r\nM\xFCller\r\n"));
}

// For each length from 1 to 20 and each start, the exact slice must match with case. With its
// letters flipped by XOR 0x20 ('a' 0x61 to 'A' 0x41) it must match with folding. With its last
// byte set to ~, which the text lacks, it must match nowhere.
TEST(ByteSearcher, FindsAtEveryPositionWithEitherCase)
{
    // Longer than one block of sixteen, so both the block loop and the tail are crossed.
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&*+-.";
    for (std::size_t length = 1; length <= 20; ++length)
        for (std::size_t pos = 0; pos + length <= text.size(); ++pos) {
            std::string needle = text.substr(pos, length);
            EXPECT_TRUE(TByteSearcher(needle, true).Contains(text)) << needle;
            for (char& c : needle)
                if (std::isalpha(static_cast<unsigned char>(c)))
                    c = static_cast<char>(c ^ 0x20);
            EXPECT_TRUE(TByteSearcher(needle, false).Contains(text)) << needle;
            needle.back() = '~';
            EXPECT_FALSE(TByteSearcher(needle, false).Contains(text)) << needle;
        }
    // Only letters fold: "@" is no "`", "[" no "{", and bytes above 127 stay themselves.
    const std::string symbols(40, '@');
    // Each pair differs only in bit 0x20 (0x40 and 0x60, 0x5B and 0x7B, 0xC1 and 0xE1), so a fold
    // that ignored that bit for every byte would match them.
    EXPECT_FALSE(TByteSearcher("`", false).Contains(symbols));
    EXPECT_FALSE(TByteSearcher("{{", false).Contains(std::string(40, '[')));
    EXPECT_FALSE(TByteSearcher("\xE1", false).Contains(std::string(40, '\xC1')));
}

struct ByteCase {
    const char* Name;
    std::string Text;
    std::string Needle;
    bool CaseSensitive;
    bool Expected;
};

void PrintTo(const ByteCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Filler of a given length with no letter of any needle below.
std::string Dots(std::size_t count)
{
    return std::string(count, '.');
}

// The counts place the match around block edges. With 31 dots, a two-byte needle starts at index
// 31 and ends at 32. With 21, 37 and 53 dots, the 11-byte needle ends at bytes 32, 48 and 64.
std::vector<ByteCase> ByteCases()
{
    return {
        {"OneByteFirst", "X" + Dots(70), "x", false, true},
        {"OneByteLast", Dots(70) + "X", "x", false, true},
        {"OneByteAlone", "X", "x", false, true},
        {"OneByteAbsent", Dots(70) + "Y", "x", false, false},
        {"TwoBytesAcrossABlockEdge", Dots(31) + "Qz" + Dots(31), "qZ", false, true},
        {"TwoBytesLastOfThirtyThree", Dots(31) + "qZ", "QZ", false, true},
        {"TwoBytesSplitByTheEnd", Dots(64) + "q", "qz", false, false},
        {"NeedleIsTheWholeText", "Kilimanjaro", "KILIMANJARO", false, true},
        {"NeedleLongerThanText", "Kilimanjar", "kilimanjaro", false, false},
        {"LastOfAFullBlockOf32", Dots(21) + "KILIMANJARO", "kilimanjaro", false, true},
        {"LastOfABlockOf16", Dots(37) + "KILIMANJARO", "kilimanjaro", false, true},
        {"LastInTheTail", Dots(53) + "KILIMANJARO", "kilimanjaro", false, true},
        // The two rarest bytes in place, another byte wrong: only the whole needle matches.
        {"RareBytesInPlaceRestWrong", Dots(40) + "eeeqzeeX" + Dots(40), "eeeqzeee", false, false},
        {"RareBytesInPlaceRestRight", Dots(40) + "EEEQZEEE" + Dots(40), "eeeqzeee", false, true},
        {"RepeatedLetter", Dots(40) + "aaAaA" + Dots(40), "AAAAA", false, true},
        // Bytes above 127 are never letters: Latin-1 "Ä" is not "ä", a UTF-8 lead byte not its
        // neighbour with bit 5 set, while the ASCII letters around them still fold.
        {"Latin1UmlautNotFolded", Dots(40) + "\xC4" + Dots(40), "\xE4", false, false},
        {"Latin1UmlautItself", Dots(40) + "\xE4" + Dots(40), "\xE4", false, true},
        {"LettersAroundLatin1Fold", Dots(40) + "M\xFCLLER" + Dots(40), "m\xFCller", false, true},
        {"Utf8LeadByteNotFolded", Dots(40) + "\xC3\x9C" + Dots(40), "\xE3\x9C", false, false},
        {"NulBytes", std::string(40, '\0') + "Ab" + std::string(40, '\0'), std::string("\0aB", 3), false, true},
        {"CaseSensitiveAtTheEnd", Dots(70) + "Qz", "Qz", true, true},
        {"CaseSensitiveOtherCase", Dots(70) + "Qz", "qz", true, false},
    };
}

// A heap copy of the exact size, so that a read past either end trips the sanitizer.
bool ContainsExactly(const std::string& text, const std::string& needle, bool caseSensitive)
{
    // The array holds exactly size bytes with nothing after them, unlike a std::string's buffer,
    // which keeps a null byte past its data.
    const auto copy = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), copy.get());
    return TByteSearcher(needle, caseSensitive).Contains(std::string_view(copy.get(), text.size()));
}

class ByteSearchTest : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteSearchTest, Contains)
{
    const ByteCase& c = GetParam();
    EXPECT_EQ(ContainsExactly(c.Text, c.Needle, c.CaseSensitive), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Search, ByteSearchTest, testing::ValuesIn(ByteCases()),
                         [](const testing::TestParamInfo<ByteCase>& info) { return info.param.Name; });

// Every text length against needles whose rarest bytes sit first, last or inside: each block
// width and the tail meet the text's end in every way, and no byte past it is read.
TEST(ByteSearcher, ReadsNothingPastTheEnd)
{
    // Each needle, upper-cased, ends each text from its own length up to 100 bytes. The negative
    // check replaces the final byte with #, so the nearest near-match stops one byte short, at the
    // buffer's edge.
    for (const std::string needle : {"q", "qz", "Zq", "xylophone-quasar", "eeeqeee", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaq"})
        for (std::size_t length = needle.size(); length <= 100; ++length) {
            std::string upper = needle;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string text = Dots(length - needle.size()) + upper;
            EXPECT_TRUE(ContainsExactly(text, needle, false)) << needle << " " << length;
            EXPECT_FALSE(ContainsExactly(text.substr(0, length - 1) + "#", needle, false)) << needle << " " << length;
        }
}

TEST(HtmlSearchText, KeepsTheTextOnly)
{
    // Title text is kept. Comments, style and script are dropped, script in either case and with
    // attributes. Inline tags such as b vanish without a break, while title, p and br boundaries
    // become newlines. Known entities are resolved and an unknown one stays as written.
    EXPECT_EQ(HtmlSearchText("<html><head><title>T</title><style>p.Secret {}</style></head><body><!-- note -->"
                             "<p>Kili<b>man</b>jaro<br>next &lt;tag&gt; &bogus; &#65;</p><script>var x=1;</script>"
                             "<SCRIPT type=x>y()</SCRIPT>end</body>")
                  .toStdString(),
              "\nT\n\nKilimanjaro\nnext <tag> &bogus; A\nend");
}

// Damaged and hostile messages are read without failing, hanging or running away.
TEST(DecodedSearchText, SurvivesGarbage)
{
    // 2000 nested multipart levels, each declaring a new boundary, test deep nesting.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
    const std::string garbage[] = {
        "",
        std::string("Subject: a\0b\r\n\r\n\0\0\0", 20),
        "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\nno end",
        "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!!\r\nSGVsbG8=\r\n",
        "Subject: =?utf-8?B?!!!?=\r\n\r\n",
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: =?utf-8?B?g4Rwcm9wb\xff\xff=?=\r\n"
        "Content-Transfer-Encoding: =?utf-8?B?!!!?=\r\n\r\nHello\r\n--b--\r\n",
        "Content-Type: text/html\r\n\r\n<p <b &#99999999999; &#xD800; <!-- open",
        deep,
        "Subject: " + std::string(100000, 'a') + "\r\n\r\n" + std::string(100000, 'b'),
    };
    // Only the absence of exceptions is checked for each input. Beyond that, the base64 part must
    // still yield Hello from its valid line after the invalid one.
    for (const std::string& message : garbage)
        EXPECT_NO_THROW(DecodedSearchText(message));
    EXPECT_TRUE(DecodedSearchText(garbage[4]).contains("Hello"));
}

}  // namespace

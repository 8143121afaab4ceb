// Encoded words: decoding received headers to UTF-8 and encoding the writer's UTF-8 text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msText.h"

namespace {

struct DecodeCase {
    const char* what;
    std::string text;
    std::string expected;
};

// Runs each case in the half-open range with its description as trace, so a failure names the
// case. EXPECT_EQ lets the remaining cases run after a mismatch.
void ExpectDecodes(const DecodeCase* begin, const DecodeCase* end)
{
    for (const DecodeCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        EXPECT_EQ(DecodeHeaderWords(c->text), c->expected);
    }
}

// GetHeaderValue joins folded lines with one blank, as a reader of the written header would.
std::string Unfold(const std::string& header)
{
    // Replaces each "\r\n " by a single blank, so "a\r\n b" becomes "a b". Other bytes, including
    // a CR or LF not followed by a blank, are copied as they are.
    std::string out;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // std::string::compare clamps the count to what is left, so near the end it just reports a
        // mismatch rather than reading past the string.
        if (header.compare(i, 3, "\r\n ") == 0) {
            out += ' ';
            // Skips the CR and LF just matched; the loop's ++i then steps over the blank.
            i += 2;
        } else {
            out += header[i];
        }
    }
    return out;
}

TEST(DecodeHeaderWords, DecodesBAndQWords)
{
    // Each case is a description, the raw header text, and the UTF-8 the decoder must return.
    const DecodeCase cases[] = {
        {"plain text", "Hello World", "Hello World"},
        {"B word", "=?utf-8?B?SGVsbG8=?=", "Hello"},
        {"Q word", "=?utf-8?Q?Hello?=", "Hello"},
        {"lower-case letters", "=?utf-8?b?SGVsbG8=?= =?utf-8?q?!?=", "Hello!"},
        {"Q =XX in either case", "=?utf-8?Q?=3d=3D?=", "=="},
        {"Q = without hex digits stays", "=?utf-8?Q?a=zz?=", "a=zz"},
        {"Q word may start with =XX: ?Q?= is not the end", "=?utf-8?Q?=41B?=", "AB"},
        {"Q NUL byte kept", "=?utf-8?Q?a=00b?=", std::string("a\0b", 3)},
        {"line breaks in a word read as blanks", "=?utf-8?Q?a=0D=0AX-Evil:_1?=", "a  X-Evil: 1"},
        {"line break in a B word", "=?utf-8?B?YQ1i?=", "a b"},
        {"empty Q word", "x =?utf-8?Q?" "?= y", "x  y"},
        {"word inside text", "Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= from Bonn", "Re: Gr\xC3\xBC\xC3\x9F" "e from Bonn"},
    };
    // std::begin/std::end on the local array give the pointer range ExpectDecodes walks.
    ExpectDecodes(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWords, UnderscoreIsABlankOnlyInsideQWords)
{
    // An underscore means a blank only in Q text; in B payloads, encoded as =5F, or outside any
    // word it stays an underscore.
    const DecodeCase cases[] = {
        {"Q word", "=?utf-8?Q?a_b?=", "a b"},
        {"Q word ending in _", "=?utf-8?Q?Hello_?=", "Hello "},
        {"encoded underscore in a Q word", "=?utf-8?Q?a=5Fb?=", "a_b"},
        {"B word", "=?utf-8?B?YV9i?=", "a_b"},
        {"plain text next to a word", "snake_case =?utf-8?Q?x_y?= more_text", "snake_case x y more_text"},
        {"plain text only", "snake_case", "snake_case"},
    };
    ExpectDecodes(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWords, DropsWhiteSpaceOnlyBetweenAdjacentWords)
{
    // Whitespace, including a CRLF fold, is dropped only when both neighbours decode as words. A
    // word with an unknown encoding letter is kept as plain text, so the blank after it stays.
    const DecodeCase cases[] = {
        {"blank between two words", "=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"folding white space between two words", "=?utf-8?Q?a?=\r\n\t =?utf-8?B?Yg==?=", "ab"},
        {"blank after a word before plain text", "=?utf-8?Q?a?= b", "a b"},
        {"blank before a word after plain text", "a =?utf-8?Q?b?=", "a b"},
        {"text between two words", "=?utf-8?Q?a?= - =?utf-8?Q?b?=", "a - b"},
        {"trailing blank after the last word", "=?utf-8?Q?a?= ", "a "},
        {"a kept word is plain text", "=?utf-8?X?a?= =?utf-8?Q?b?=", "=?utf-8?X?a?= b"},
    };
    ExpectDecodes(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWords, LeavesWhatIsNoWord)
{
    // Text that does not form a complete word is copied as is. An opening "=?" that never closes
    // ends the decoding, and the rest is copied untouched.
    const DecodeCase cases[] = {
        {"=? without end stays and decoding ends", "abc =?utf-8?Q?def", "abc =?utf-8?Q?def"},
        {"no end after a decoded word", "=?utf-8?Q?a?= =?utf-8?Q?b =?utf-8?Q?c?", "a =?utf-8?Q?b =?utf-8?Q?c?"},
        {"=? without charset end", "a =? b", "a =? b"},
        {"=? not followed by charset?letter?", "=?abc?= =?utf-8?Q?x?=", "=?abc?= x"},
        {"broken start right before a word", "=?=?utf-8?Q?a?=", "=?a"},
        {"unknown letter kept, decoding goes on", "=?utf-8?X?abc?= and =?utf-8?Q?d?=", "=?utf-8?X?abc?= and d"},
        {"plain 8-bit bytes are kept", "caf\xE9 =?utf-8?Q?x?=", "caf\xE9 x"},
        {"only =?", "=?", "=?"},
    };
    ExpectDecodes(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWords, ConvertsTheCharsetToUtf8)
{
    // Labels are matched without regard to case. ISO-8859-1 and us-ascii are read as windows-1252.
    // A language suffix after '*' is ignored. When the charset is unknown, empty, or the bytes do
    // not convert, the decoded bytes are returned without conversion.
    const DecodeCase cases[] = {
        {"iso-8859-1 e acute", "=?iso-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"iso-8859-1 0x80 is the euro sign of windows-1252", "=?ISO-8859-1?Q?=80?=", "\xE2\x82\xAC"},
        {"us-ascii curly quote read as windows-1252", "=?us-ascii?Q?=93x=94?=", "\xE2\x80\x9Cx\xE2\x80\x9D"},
        {"windows-1252", "=?windows-1252?B?gA==?=", "\xE2\x82\xAC"},
        {"latin1 alias", "=?latin1?Q?=E9?=", "\xC3\xA9"},
        {"utf-8 passes through", "=?UTF-8?B?4oKs?=", "\xE2\x82\xAC"},
        {"utf-8 label with bytes that are not utf-8 keeps them", "=?utf-8?Q?=FF?=", "\xFF"},
        {"koi8-r", "=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"iso-2022-jp", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"language suffix dropped", "=?iso-8859-1*de?Q?=E9?=", "\xC3\xA9"},
        {"unknown charset keeps the bytes", "=?x-unknown?Q?=E9?=", "\xE9"},
        {"failed conversion keeps the bytes", "=?windows-1252?Q?a=81?=", "a\x81"},
        {"iconv options in the label are not obeyed", "=?latin1//IGNORE?Q?=E9?=", "\xE9"},
        {"empty charset keeps the bytes", "=??Q?=E9?=", "\xE9"},
    };
    ExpectDecodes(std::begin(cases), std::end(cases));
}

TEST(DecodeHeaderWords, CutsTo255BytesWithoutSplittingACharacter)
{
    // Plain text is cut at 255 bytes: 300 'a's become 255.
    EXPECT_EQ(DecodeHeaderWords(std::string(300, 'a')), std::string(255, 'a'));

    // 200 repeats of =C3=A9 decode to 400 bytes in two-byte pairs. Since 255 is odd, the cut falls
    // back to the last whole pair, at 254 bytes.
    std::string word = "=?utf-8?Q?";
    for (int i = 0; i < 200; ++i)
        word += "=C3=A9";
    std::string decoded = DecodeHeaderWords(word + "?=");
    EXPECT_EQ(decoded.size(), 254u);
    EXPECT_TRUE(IsValidUtf8(decoded));

    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "=?iso-8859-1?Q?=80?= ";
    EXPECT_EQ(DecodeHeaderWords(euros).size(), 255u);  // 85 three-byte characters
}

TEST(DecodeHeaderWords, InvalidBase64RaisesInvalidCharacter)
{
    // Only EInOutError is caught; any other exception type escapes and fails the test through
    // gtest.
    try {
        // The '*' inside the B payload is not a base64 letter.
        DecodeHeaderWords("Re: =?utf-8?B?SGVs*G8=?=");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Invalid Character");
    }
}

TEST(DecodeHeaderWords, SurvivesHostileInput)
{
    // Builds a string by repeating the piece until it reaches at least the given size.
    auto repeat = [](const std::string& piece, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes)
            s += piece;
        return s;
    };
    // Each input is about 100 KiB of repeated word fragments, unclosed starts or long payloads.
    // The test only demands that the output stays within the 255-byte cap.
    const std::string inputs[] = {
        repeat("=?", 100 * 1024),
        repeat("=?a?Q?", 100 * 1024),
        repeat("=?a?", 100 * 1024),
        repeat("=?a?Q?b?= ", 100 * 1024),
        repeat("?=", 100 * 1024),
        "=?utf-8?B?" + repeat("QUJD", 100 * 1024) + "?=",
        "=?utf-8?Q?" + repeat("=", 100 * 1024) + "?=",
        std::string("=?a\0b?Q?\0?=\0", 12),
    };
    for (const auto& input : inputs) {
        // The first 12 bytes are enough to tell the inputs apart in a failure message.
        SCOPED_TRACE(input.substr(0, 12));
        EXPECT_LE(DecodeHeaderWords(input).size(), 255u);
    }
    // 2000 adjacent words, each with its own unknown label and the payload "a". Their bytes are
    // kept and joined without blanks until the cap leaves 255 'a's.
    std::string labels;
    for (int i = 0; i < 2000; ++i)
        labels += "=?x-label-" + std::to_string(i) + "?Q?a?=";
    EXPECT_EQ(DecodeHeaderWords(labels), std::string(255, 'a'));
}

TEST(CharsetToUtf8, ConvertsOrKeepsTheBytes)
{
    // Like the decoder, us-ascii is read as windows-1252. An unknown charset returns the input
    // unchanged, and empty input gives empty output.
    EXPECT_EQ(CharsetToUtf8("\xE9", "ISO-8859-1"), "\xC3\xA9");
    EXPECT_EQ(CharsetToUtf8("\x80", "us-ascii"), "\xE2\x82\xAC");
    EXPECT_EQ(CharsetToUtf8("\xE9", "iso-8859-15"), "\xC3\xA9");
    EXPECT_EQ(CharsetToUtf8("\xA4", "iso-8859-15"), "\xE2\x82\xAC");
    EXPECT_EQ(CharsetToUtf8("abc", "no-such-charset"), "abc");
    EXPECT_EQ(CharsetToUtf8("", "iso-8859-1"), "");
}

// EncodeHeaderWord, Has8BitBytes ------------------------------------------------------------

TEST(EncodeHeaderWord, EncodesIso2022JpTextOnly)
{
    // Text holding an ISO-2022-JP escape sequence is wrapped in a B word under that label. Plain
    // text, empty text, and text with an escape that is not closed again are returned unchanged.
    EXPECT_EQ(EncodeHeaderWord("\x1b$BF|K\\8l\x1b(B"), "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=");
    EXPECT_EQ(EncodeHeaderWord("Hello"), "Hello");
    EXPECT_EQ(EncodeHeaderWord("a\x1b$B"), "a\x1b$B");
    EXPECT_EQ(EncodeHeaderWord(""), "");
}

TEST(Has8BitBytes, LooksForBytesFrom128)
{
    // The boundary is exact: 0x7F counts as 7-bit and 0x80 as 8-bit.
    EXPECT_FALSE(Has8BitBytes(""));
    EXPECT_FALSE(Has8BitBytes("abc\x7F"));
    EXPECT_TRUE(Has8BitBytes("caf\xE9"));
    EXPECT_TRUE(Has8BitBytes("\x80"));
}

// EncodeUtf8HeaderWords ---------------------------------------------------------------------

TEST(EncodeUtf8HeaderWords, WritesUtf8Words)
{
    // The encoder picks B for text that is mostly non-ASCII and Q for mostly ASCII text. In Q it
    // escapes _, ? and =, and writes blanks as _. Input that is not valid UTF-8 is read as
    // windows-1252 and converted first.
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } const cases[] = {
        {"7-bit text unchanged", "Hello =?x?Q?y?=", "Hello =?x?Q?y?="},
        {"empty text unchanged", "", ""},
        {"mostly non-ASCII: B", "Gr\xC3\xBC\xC3\x9F" "e", "=?utf-8?B?R3LDvMOfZQ==?="},
        {"mostly ASCII: Q", "Meeting on Tuesday caf\xC3\xA9", "=?utf-8?Q?Meeting_on_Tuesday_caf=C3=A9?="},
        {"Q encodes _ ? = and blanks", "a_b?c=d \xC3\xA9" "abcdefghijkl",
         "=?utf-8?Q?a=5Fb=3Fc=3Dd_=C3=A9abcdefghijkl?="},
        {"bytes that are not UTF-8 are windows-1252", "caf\xE9", "=?utf-8?B?Y2Fmw6k=?="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeUtf8HeaderWords(c.text), c.expected);
    }
}

// Every line of the folded header stays within 78 characters, and no word carries half a
// character.
TEST(EncodeUtf8HeaderWords, FoldsIntoShortWordsOfWholeCharacters)
{
    // The two texts are 120 ASCII bytes plus one two-byte character, and 85 three-byte characters
    // (255 bytes). Both must fold.
    for (const std::string& text : {std::string(120, 'x') + "\xC3\xA4", [] {
             std::string s;
             for (int i = 0; i < 85; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }()}) {
        // The second argument is the number of columns already used on the first line, for example
        // by the header name.
        for (std::size_t used : {std::size_t{0}, std::size_t{9}, std::size_t{40}}) {
            SCOPED_TRACE(used);
            std::string header = EncodeUtf8HeaderWords(text, used);
            TStringList lines = SplitLines(header);
            // More than one line proves the text was folded; the checks below then cover both the
            // first line and the continuation lines.
            ASSERT_GT(lines.size(), 1u);
            EXPECT_LE(used + lines[0].size(), 78u);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::string_view word = lines[i];
                if (i > 0) {
                    // Each continuation line starts with exactly one folding blank. It is removed
                    // before measuring, so each word must fit in 75 characters.
                    ASSERT_EQ(word.front(), ' ');
                    word.remove_prefix(1);
                }
                EXPECT_LE(word.size(), 75u);
                // Decoding each word on its own must give valid UTF-8, which fails if a
                // character's bytes were split across two words.
                EXPECT_TRUE(IsValidUtf8(DecodeHeaderWords(word)));
            }
            // A blank line would end the header block, so folding must never produce one.
            EXPECT_EQ(header.find("\r\n\r\n"), std::string::npos);
        }
    }
}

TEST(EncodeUtf8HeaderWords, FirstWordTakesAtLeastOneCharacterOnAFullLine)
{
    // With 200 columns already used, the first line has no room left. The encoder still begins
    // with a word that carries at least one character instead of an empty line, and the header
    // still round-trips.
    std::string header = EncodeUtf8HeaderWords("\xC3\xA4\xC3\xB6\xC3\xBC", 200);
    EXPECT_EQ(header.substr(0, 10), "=?utf-8?B?");
    EXPECT_EQ(DecodeHeaderWords(Unfold(header)), "\xC3\xA4\xC3\xB6\xC3\xBC");
}

TEST(EncodeUtf8HeaderWords, RoundTripsThroughTheDecoder)
{
    // The texts include leading and trailing blanks, 200 blanks in a row, text that looks like an
    // encoded word, and stray _ ? = characters. All must survive, even though the decoder drops
    // whitespace between adjacent words.
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
        "\xF0\x9F\x98\x80 smile",
        " \xC3\xA9 ",
        "a_b?c=d \xC3\xA9 =?utf-8?Q?x?= __ ?" "?==",
        "\xC3\xA9" + std::string(253, 'z'),
        std::string(200, ' ') + "\xC3\xA9",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The value 77 leaves a single column on the first line.
        for (std::size_t used : {0, 9, 77}) {
            EXPECT_EQ(DecodeHeaderWords(Unfold(EncodeUtf8HeaderWords(text, used))), text);
        }
    }
}

// Valid UTF-8 up to 255 bytes drawn from ASCII, Latin, CJK and emoji ranges.
TEST(EncodeUtf8HeaderWords, RoundTripsGeneratedText)
{
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run tests the same 400 texts. Shifting
    // by 8 drops the weakest low bits before taking the modulus.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    // Inclusive code-point ranges; none of them touch the surrogate block, so every value can be
    // encoded as UTF-8.
    const char32_t ranges[][2] = {{0x20, 0x7E}, {0xA0, 0x17F}, {0x3040, 0x30FF}, {0x1F600, 0x1F64F}};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // The target byte length is 0 to 255, within the decoder's cap.
        std::size_t length = next(256);
        while (true) {
            const auto& range = ranges[next(4)];
            char32_t cp = range[0] + next(range[1] - range[0] + 1);
            std::string ch;
            // Encodes the code point as 1 to 4 UTF-8 bytes, depending on its size. For example,
            // 0x3042 takes the three-byte branch and gives E3 81 82.
            if (cp < 0x80) {
                ch += static_cast<char>(cp);
            } else if (cp < 0x800) {
                ch += static_cast<char>(0xC0 | (cp >> 6));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                ch += static_cast<char>(0xE0 | (cp >> 12));
                ch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                ch += static_cast<char>(0xF0 | (cp >> 18));
                ch += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                ch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            }
            // Stops before the next character would pass the target, so the text never exceeds the
            // length and never ends in half a character.
            if (text.size() + ch.size() > length)
                break;
            text += ch;
        }
        // Pure 7-bit text is written unchanged, so only texts that actually get encoded are
        // round-tripped.
        if (!Has8BitBytes(text))
            continue;
        SCOPED_TRACE(text);
        // The column offset ranges from 0 to 79. ASSERT ends the test at the first mismatch
        // instead of reporting a failure for every later round.
        ASSERT_EQ(DecodeHeaderWords(Unfold(EncodeUtf8HeaderWords(text, next(80)))), text);
    }
}

}  // namespace

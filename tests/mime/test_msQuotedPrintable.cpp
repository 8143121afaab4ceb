// Quoted-printable coder: how text is cut into lines and escaped, how lines decode, and
// that paragraphs of any size survive a round trip.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mime/msQuotedPrintable.h"
#include "mime/msStreams.h"

namespace {

using Lines = std::vector<std::string>;

// Splits QPEncodeText output at each CR LF. Every line, the last included, must end with CR LF;
// any text without one is reported and dropped. "abc" therefore expects {"abc"}, meaning
// "abc\r\n".
Lines Encode(std::string_view raw)
{
    std::string text;
    QPEncodeText(raw, text);
    Lines lines;
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        EXPECT_NE(end, std::string::npos) << "every encoded line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(0, end));
        text.erase(0, end + 2);
    }
    return lines;
}

// Each line is decoded onto the end of raw. The decoder adds CR LF unless the line ends in a soft
// break, so joined lines come back as one.
std::string Decode(const Lines& lines)
{
    std::string raw;
    for (const std::string& line : lines)
        QPDecodeLineAppend(line, raw);
    return raw;
}

// Words of nine letters, each followed by a blank, so the blanks sit at 9, 19, 29 ...
std::string Words(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += text.size() % 10 == 9 ? ' ' : static_cast<char>('a' + text.size() % 10);
    return text;
}

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct EncodeCase {
    const char* name;
    std::string raw;
    Lines lines;
};

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class QPEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(QPEncode, GivesTheLines)
{
    EXPECT_EQ(Encode(GetParam().raw), GetParam().lines);
}

// Blanks sit at 9 through 89, then ten 'y' follow, making 100 characters. The last blank within 65
// is at 59, so the first line is characters 0 to 58 plus "=" and the remaining 41 fit on one line.
const std::string kWords100 = Words(90) + "yyyyyyyyyy";

// The cut falls before the last blank within 65 source characters, but a blank at the line's start
// is not used, as BlankRightAfterTheStartIsTaken shows. Without a blank, 64 characters fit while
// 65 force a soft break, even with an empty line after it. Escapes count as one character, so 66
// bytes of 0xE9 give 65 escapes on the first line. Only CR LF is a single break; LF CR, CR CR and
// LF LF are two.
INSTANTIATE_TEST_SUITE_P(
    Cases, QPEncode,
    testing::Values(
        // The cut goes before the last blank within 65 characters; the blank opens the next line.
        EncodeCase{"HundredCharactersOfWords", kWords100 + "\r\n", {kWords100.substr(0, 59) + "=", kWords100.substr(59)}},
        EncodeCase{"LineEndingInEquals", "a=b=\r\nnext\r\n", {"a=3Db=3D", "next"}},
        EncodeCase{"SixtyFiveWithoutBlank", std::string(65, 'x'), {std::string(65, 'x') + "=", ""}},
        EncodeCase{"SixtyFourWithoutBlank", std::string(64, 'x'), {std::string(64, 'x')}},
        EncodeCase{"SixtySixWithoutBlank", std::string(66, 'x'), {std::string(65, 'x') + "=", "x"}},
        EncodeCase{"SixtyFiveWithABlank", std::string(30, 'x') + " " + std::string(34, 'x'),
                   {std::string(30, 'x') + "=", " " + std::string(34, 'x')}},
        EncodeCase{"BlankRightAfterTheStartIsTaken", "x " + std::string(70, 'y'), {"x=", " " + std::string(70, 'y').substr(0, 64) + "=", "yyyyyy"}},
        EncodeCase{"CrLf", "a\r\nb", {"a", "b"}},
        // Only CR LF is one break: a text with Unix or Mac line ends keeps its empty lines.
        EncodeCase{"LfCr", "a\n\rb", {"a", "", "b"}},
        EncodeCase{"CrCr", "a\r\rb", {"a", "", "b"}},
        EncodeCase{"LfLf", "a\n\nb", {"a", "", "b"}},
        EncodeCase{"LoneCr", "a\rb", {"a", "b"}},
        EncodeCase{"LoneLf", "a\nb", {"a", "b"}},
        EncodeCase{"EmptyParagraph", "a\r\n\r\nb", {"a", "", "b"}},
        EncodeCase{"ThreeLfs", "a\n\n\nb", {"a", "", "", "b"}},
        EncodeCase{"NoFinalBreak", "abc", {"abc"}},
        EncodeCase{"FinalBreak", "abc\r\n", {"abc"}},
        EncodeCase{"FinalLoneLfIsALineEnd", "abc\n", {"abc"}},
        EncodeCase{"OnlyABreak", "\r\n", {""}},
        EncodeCase{"Empty", "", {}},
        EncodeCase{"Escapes", "\t=\xE9\x7F~ \x01", {"=09=3D=E9\x7F~ =01"}},
        EncodeCase{"BlanksAtTheEndStay", "a  \r\n", {"a  "}},
        EncodeCase{"NulIsEscapedNotACut", std::string("ab\0cd\r\nef", 9), {"ab=00cd", "ef"}},
        EncodeCase{"EscapesDoNotCountTowardsTheCut", std::string(66, '\xE9'), {Repeat("=E9", 65) + "=", "=E9"}}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(QPRoundTrip, HundredCharactersOfWordsComeBack)
{
    EXPECT_EQ(Decode(Encode(kWords100 + "\r\n")), kWords100 + "\r\n");
}

TEST(QPRoundTrip, LineEndingInEqualsIsNotJoinedToTheNext)
{
    EXPECT_EQ(Decode(Encode("a=b=\r\nnext\r\n")), "a=b=\r\nnext\r\n");
}

TEST(QPRoundTrip, HundredKilobyteParagraphComesBack)
{
    std::string paragraph;
    // Every seventh piece adds non-ASCII bytes and an "=" so escapes recur. The others are word
    // runs of 1 to 23 characters.
    for (std::size_t i = 0; paragraph.size() < 100 * 1024; ++i)
        paragraph += i % 7 == 0 ? "gr\xFC\xDF" "e=" : Words(i % 23 + 1);
    Lines lines = Encode(paragraph + "\r\n");
    EXPECT_GT(lines.size(), 1000u);
    for (const std::string& line : lines)
        ASSERT_LE(line.size(), 65u * 3 + 1);
    EXPECT_EQ(Decode(lines), paragraph + "\r\n");
}

struct DecodeCase {
    const char* name;
    std::string line;
    std::string raw;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class QPDecodeLine : public testing::TestWithParam<DecodeCase> {};

TEST_P(QPDecodeLine, AppendsTheBytes)
{
    // out starts non-empty to show that decoding appends rather than replaces.
    std::string out = "kept";
    QPDecodeLineAppend(GetParam().line, out);
    EXPECT_EQ(out, "kept" + GetParam().raw);
}

// A decoded "=" is not read again as an escape. Invalid escapes stay literal, and a single hex
// digit before the end or a soft break decodes alone ("=A" gives LF). A line ending in Ctrl-Z,
// written or escaped, gets no CR LF; one inside the line keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, QPDecodeLine,
    testing::Values(DecodeCase{"Plain", "abc", "abc\r\n"}, DecodeCase{"Empty", "", "\r\n"},
                    DecodeCase{"SoftBreak", "abc=", "abc"}, DecodeCase{"OnlySoftBreak", "=", ""},
                    DecodeCase{"UpperHex", "a=3Db", "a=b\r\n"}, DecodeCase{"LowerHex", "a=e9b", "a\xE9" "b\r\n"},
                    DecodeCase{"DecodedEqualsIsNotDecodedAgain", "=3D41", "=41\r\n"},
                    DecodeCase{"EqualsBeforeNonHexStays", "a=XYb", "a=XYb\r\n"},
                    DecodeCase{"EqualsBeforeOneHexDigitAndNonHexStays", "=Ag", "=Ag\r\n"},
                    DecodeCase{"OneHexDigitLeftAtTheEnd", "ab=A", "ab\n\r\n"},
                    DecodeCase{"OneHexDigitBeforeSoftBreak", "ab=A=", "ab\n"},
                    DecodeCase{"EqualsBeforeSoftBreakStays", "a==", "a="},
                    DecodeCase{"CtrlZEndsWithoutLineEnd", "abc=1A", "abc\x1A"},
                    DecodeCase{"LiteralCtrlZ", "abc\x1A", "abc\x1A"},
                    DecodeCase{"CtrlZInsideKeepsLineEnd", "a=1Ab", "a\x1A" "b\r\n"},
                    DecodeCase{"NulKept", std::string("a\0b", 3), std::string("a\0b\r\n", 5)},
                    DecodeCase{"EscapeInTheLastBlockOfALongLine", std::string(40, 'x') + "=41y",
                               std::string(40, 'x') + "Ay\r\n"},
                    DecodeCase{"EscapesAcrossBlocks", std::string(15, 'x') + "=3D" + std::string(17, 'y') + "=3d=",
                               std::string(15, 'x') + "=" + std::string(17, 'y') + "="}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(QPDecodeLine, EveryEscapePositionInALongLine)
{
    const std::string plain = Words(70);
    // Positions run from 0 to the full length, so the escape also lands after the last character.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        SCOPED_TRACE(at);
        std::string line = plain.substr(0, at) + "=C4" + plain.substr(at);
        std::string out;
        QPDecodeLineAppend(line, out);
        EXPECT_EQ(out, plain.substr(0, at) + "\xC4" + plain.substr(at) + "\r\n");
    }
}

TEST(TQuotedPrintable, EncodesTheWholeStreamAndAppendsToTheList)
{
    // The stream is positioned at its end, yet both lines are encoded, so Encode reads the whole
    // stream and appends after "before". The "=" ending "second=" is escaped, not taken as a soft
    // break.
    TmsMemoryStream stream("first\r\nsecond=\r\n");
    stream.SetPosition(stream.Size());
    Lines lines = {"before"};
    TQuotedPrintable(stream, lines).Encode();
    EXPECT_EQ(lines, (Lines{"before", "first", "second=3D"}));
}

TEST(TQuotedPrintable, DecodesParagraphsToTheStream)
{
    // "abc=" joins "def" into one paragraph. The empty line gives an empty paragraph, and each
    // paragraph ends with CR LF.
    Lines lines = {"abc=", "def", "", "g=3Dh"};
    TmsMemoryStream stream;
    TQuotedPrintable(stream, lines).Decode();
    EXPECT_EQ(stream.Bytes(), "abcdef\r\n\r\ng=h\r\n");
}

TEST(TQuotedPrintable, KeepsTextAfterAFinalSoftBreak)
{
    // The final soft break leaves "def" without a CR LF.
    Lines lines = {"abc", "def="};
    TmsMemoryStream stream;
    TQuotedPrintable(stream, lines).Decode();
    EXPECT_EQ(stream.Bytes(), "abc\r\ndef");
}

TEST(TQuotedPrintable, DecodesAParagraphLargerThanAnyBuffer)
{
    // At 300 KiB the paragraph is larger than any buffer the decoder uses. Encode gives it a
    // closing line end, so the decoded output gains a final CR LF.
    std::string paragraph = Words(300 * 1024);
    Lines lines = Encode(paragraph);
    TmsMemoryStream stream;
    TQuotedPrintable(stream, lines).Decode();
    EXPECT_EQ(stream.Bytes(), paragraph + "\r\n");
}

TEST(QPDecodeText, GivesTheFirstDecodedLine)
{
    // Only text up to the first decoded line end is returned: "a=0D=0Ab" and "a=0Ab" both give
    // "a". A soft break is dropped, and an escaped Ctrl-Z is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"abc=3Ddef", "abc=def"}, {"a=0D=0Ab", "a"}, {"a=0Ab", "a"}, {"", ""}, {"abc=", "abc"}, {"=1A", "\x1A"},
    };
    for (const auto& [text, first] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QPDecodeText(text), first);
    }
}

}  // namespace

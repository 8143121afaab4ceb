// Base64 and uuencode line coders: round trips, the writer's framing, padding and blanks,
// and the "Invalid Character" failure on bytes outside the alphabets.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"

namespace {

// A fixed seed gives the same bytes on each run, so a failure can be reproduced. Only the low 8
// bits of each draw are kept.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Splits text that should be a sequence of CR LF-ended lines. Empty text gives no lines, and
// "\r\n" gives one empty line. A tail without CR LF fails the test and is dropped.
std::vector<std::string> CrlfLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        EXPECT_NE(end, std::string_view::npos) << "every line ends with CR LF";
        if (end == std::string_view::npos)
            break;
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

// Passes only on EInOutError with this exact message. Any other exception escapes and fails the
// test. The function pointer means only captureless lambdas can be passed.
void ExpectInvalidCharacter(void (*decode)(std::string_view), std::string_view text)
{
    try {
        decode(text);
        ADD_FAILURE() << "no error for " << testing::PrintToString(std::string(text));
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "Invalid Character");
    }
}

// ---- base64 ----

TEST(Base64, KnownVectorsEncodeAndDecode)
{
    // The RFC 4648 vectors, plus bytes FF FE 00, which need both '/' and the value 0 ('A').
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\0", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64EncodeLine(bytes), text);
        EXPECT_EQ(Base64DecodeLine(text), bytes);
    }
}

TEST(Base64, RoundTripsEverySizeUpTo200)
{
    for (std::size_t size = 0; size <= 200; ++size) {
        SCOPED_TRACE(size);
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        std::string text = Base64EncodeLine(bytes);
        // Four characters per started group of three bytes, for example 4 bytes give (4 + 2) / 3 *
        // 4 = 8.
        EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
        EXPECT_EQ(Base64DecodeLine(text), bytes);
    }
}

TEST(Base64, RoundTripsALongLineWhole)
{
    // 300000 bytes become one 400000-character line, with no line limit.
    std::string bytes = RandomBytes(300000, 7);
    EXPECT_EQ(Base64DecodeLine(Base64EncodeLine(bytes)), bytes);
}

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
};

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, GivesTheBytes)
{
    EXPECT_EQ(Base64DecodeLine(GetParam().text), GetParam().bytes);
}

// In BlankInsideLongLine, 80 'A's carry 480 zero bits, which make 60 zero bytes once the blank is
// skipped. A leftover of two or three characters still yields one or two bytes, but a single
// leftover character's 6 bits make no byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(DecodeCase{"OnePadding", "Zm8=", "fo"}, DecodeCase{"TwoPaddings", "Zg==", "f"},
                    DecodeCase{"BlanksTabsAndCrSkipped", " Zm 9v\tYm\rFy\r", "foobar"},
                    DecodeCase{"BlanksBetweenPaddings", "Zg= =", "f"},
                    DecodeCase{"IncompleteLastGroupKeepsOneByte", "Zm9vYg", "foob"},
                    DecodeCase{"IncompleteLastGroupKeepsTwoBytes", "Zm9vYmE", "fooba"},
                    DecodeCase{"SingleLeftoverCharacterGivesNothing", "Zm9vY", "foo"},
                    DecodeCase{"PaddingOfIncompleteGroupRemovesNothingBefore", "Zm9vYm=", "foob"},
                    DecodeCase{"MorePaddingThanBytes", "====", ""}, DecodeCase{"Empty", "", ""},
                    DecodeCase{"OnlyBlanks", " \t\r ", ""},
                    DecodeCase{"BlankInsideLongLine", std::string(40, 'A') + " " + std::string(40, 'A'),
                               std::string(60, '\0')}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Base64, RejectsCharactersOutsideTheAlphabet)
{
    // Newline is rejected here although CR is skipped, as are URL-safe '-' and '_', NUL, UTF-8
    // bytes and vertical tab.
    const std::string cases[] = {
        "Zm9v!",       "Zm\n9v",         "Zm9v-_",        std::string("Zm\0v", 4),
        "Zm9\xC3\xA9", "Zm9vY!",         "\x80", "Zm9v\x0B",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        ExpectInvalidCharacter([](std::string_view t) { Base64DecodeLine(t); }, text);
    }
}

TEST(Base64, RejectsABadCharacterAtAnyPlaceOfALongLine)
{
    // 75 bytes give 100 characters, and each position in turn gets a '.'.
    const std::string good = Base64EncodeLine(RandomBytes(75, 3));
    for (std::size_t at = 0; at < good.size(); ++at) {
        SCOPED_TRACE(at);
        std::string text = good;
        text[at] = '.';
        ExpectInvalidCharacter([](std::string_view t) { Base64DecodeLine(t); }, text);
    }
}

TEST(Base64, AcceptsExactlyTheAlphabetPaddingAndBlanks)
{
    // 48 'Q's with position 5 replaced by each byte value. '=' at that position is accepted too,
    // so padding is not checked for its place.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \t\r";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        std::string text(48, 'Q');
        text[5] = static_cast<char>(c);
        bool valid = alphabet.find(static_cast<char>(c)) != std::string::npos;
        if (valid)
            EXPECT_NO_THROW(Base64DecodeLine(text));
        else
            ExpectInvalidCharacter([](std::string_view t) { Base64DecodeLine(t); }, text);
    }
}

// A failed append leaves the buffer as it was, with none of "bar" decoded from before the '!'.
// Padding alone adds nothing.
TEST(Base64, AppendKeepsWhatTheBufferHeld)
{
    std::string out = "head";
    Base64DecodeAppend("====", out);
    EXPECT_EQ(out, "head");
    Base64DecodeAppend("Zm9v", out);
    EXPECT_EQ(out, "headfoo");
    EXPECT_THROW(Base64DecodeAppend("YmFy!", out), EInOutError);
    EXPECT_EQ(out, "headfoo");
    Base64EncodeAppend("bar", out);
    EXPECT_EQ(out, "headfooYmFy");
}

// Base64 text whose lines do not hold whole groups of four characters is one stream.
struct StreamCase {
    const char* name;
    std::vector<std::string> lines;
    std::string bytes;
};

class Base64Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(Base64Stream, DecodesAcrossLines)
{
    // The decoder carries a partial group from one Append to the next. Finish then emits what a
    // last incomplete group holds.
    TBase64Decoder decoder;
    std::string out;
    for (const std::string& line : GetParam().lines)
        decoder.Append(line, out);
    decoder.Finish(out);
    EXPECT_EQ(out, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Stream,
    testing::Values(StreamCase{"WholeGroups", {"Zm9v", "YmFy"}, "foobar"},
                    StreamCase{"UnevenLines", {"Zm9", "vYmF", "y"}, "foobar"},
                    StreamCase{"GroupSplitByABlankAtTheEnd", {"Zm9vY ", "mFy"}, "foobar"},
                    StreamCase{"EachLinePaddedOnItsOwn", {"Zg==", "Zm8="}, "ffo"},
                    StreamCase{"PaddingInsideAnUnevenLine", {"Zm8", "=", "YmFy"}, "fobar"},
                    StreamCase{"IncompleteLastGroupKeepsItsBytes", {"Zm9vY", "mE"}, "fooba"},
                    StreamCase{"NoLines", {}, ""}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// The error comes on the second line, even with a partial group pending from the first.
TEST(Base64, StreamRejectsCharactersOutsideTheAlphabet)
{
    TBase64Decoder decoder;
    std::string out;
    decoder.Append("Zm9", out);
    EXPECT_THROW(decoder.Append("!v", out), EInOutError);
}

struct BodyCase {
    std::size_t size;
    std::vector<std::size_t> lineLengths;
};

TEST(Base64, BodyFramesFiftySevenBytesPerLine)
{
    // 57 bytes make one 76-character line. When the size is a multiple of 57, including 0, the
    // body ends with an extra empty CR LF line.
    const BodyCase cases[] = {
        {0, {0}}, {1, {4}}, {56, {76}}, {57, {76, 0}}, {58, {76, 4}}, {114, {76, 76, 0}}, {115, {76, 76, 4}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data = RandomBytes(c.size, 11);
        std::string body = "kept";
        Base64EncodeBody(data, body);
        // ASSERT rather than EXPECT, since the split below drops these four characters unchecked.
        ASSERT_EQ(body.substr(0, 4), "kept");
        std::vector<std::string> lines = CrlfLines(std::string_view(body).substr(4));
        std::vector<std::size_t> lengths;
        std::string decoded;
        for (const std::string& line : lines) {
            lengths.push_back(line.size());
            Base64DecodeAppend(line, decoded);
        }
        EXPECT_EQ(lengths, c.lineLengths);
        EXPECT_EQ(decoded, data);
    }
}

// The hook runs at most every 20 ms, so each of these tests first lets that much pass.
TEST(Base64, LongWorkLetsTheUserInterfaceIn)
{
    // Sleeping past the 20 ms interval lets the first check call the hook. The hook is global, so
    // it is cleared again before other tests run.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    int pumps = 0;
    SetPumpHook([&] { ++pumps; });
    std::string body;
    Base64EncodeBody(RandomBytes(1 << 20, 5), body);
    SetPumpHook({});
    EXPECT_GT(pumps, 0);
}

TEST(Base64, AStopRequestedDuringWorkEndsIt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // An exception thrown by the hook must leave the encoder unchanged. The hook is cleared
    // afterwards, or every later long run would throw.
    SetPumpHook([] { throw EmsCanceledError(); });
    std::string body;
    EXPECT_THROW(Base64EncodeBody(RandomBytes(1 << 20, 5), body), EmsCanceledError);
    SetPumpHook({});
}

// ---- uuencode ----

TEST(UUEncode, LineLengthFollowsTheByteCount)
{
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 6}, {44, 60}, {45, 61}};
    for (const auto& [count, length] : cases) {
        SCOPED_TRACE(count);
        std::string line = UUEncodeLine(RandomBytes(count, 1));
        EXPECT_EQ(line.size(), length);
        // The count character is ' ' plus the byte count, for example 3 gives '#' and 45 gives
        // 'M'; zero uses '`' instead of a blank. "Cat" becomes '#', four characters and a trailing
        // '`'.
        EXPECT_EQ(line[0], count == 0 ? '`' : static_cast<char>(' ' + count));
    }
    EXPECT_EQ(UUEncodeLine(""), "``");
    EXPECT_EQ(UUEncodeLine("Cat"), "#0V%T`");
}

TEST(UUEncode, RoundTripsEveryCountUpTo45)
{
    for (std::size_t count = 0; count <= 45; ++count) {
        SCOPED_TRACE(count);
        std::string bytes = RandomBytes(count, static_cast<unsigned>(count) + 100);
        EXPECT_EQ(UUDecodeLine(UUEncodeLine(bytes)), bytes);
    }
}

TEST(UUEncode, RefusesMoreThanOneLineOfBytes)
{
    // 46 bytes is one more than a line may carry.
    EXPECT_THROW(UUEncodeLine(std::string(46, 'x')), EmsError);
}

TEST(UUDecode, Cases)
{
    // Blanks decode as zero bits, so "#" (count 3) and four blanks give three NUL bytes. The count
    // only cuts: "!" keeps 'C' of "Cat", while "M" (45) with four characters still gives just
    // "Cat".
    const DecodeCase cases[] = {
        {"BlanksCountAsZero", "#    ", std::string(3, '\0')},
        {"BlankCountMeansEmpty", " ", ""},
        {"EmptyLine", "", ""},
        {"CountCutsTheDecodedBytes", "!0V%T", "C"},
        {"FewerCharactersThanTheCount", "M0V%T", "Cat"},
        {"FullLineIgnoresWhatFollowsSixtyCharacters", UUEncodeLine(std::string(45, 'z')) + "~~~",
         std::string(45, 'z')},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UUDecodeLine(c.text), c.bytes);
    }
}

TEST(UUDecode, RejectsCharactersOutsideTheAlphabet)
{
    // Lowercase 't', '~' and count 'a' lie above '`'. Tab, NUL and a trailing CR are rejected too,
    // unlike base64, which skips CR.
    const std::string cases[] = {"#0V%t", "#0V%~", "a0V%T", "#0V\tT", std::string("#0V\0T", 5), "#0V%T\r"};
    for (const std::string& line : cases) {
        SCOPED_TRACE(testing::PrintToString(line));
        ExpectInvalidCharacter([](std::string_view t) { UUDecodeLine(t); }, line);
    }
    // As with base64, a failed append keeps the buffer unchanged.
    std::string out = "kept";
    EXPECT_THROW(UUDecodeAppend("#0V%t", out), EInOutError);
    EXPECT_EQ(out, "kept");
}

struct BeginLineCase {
    const char* line;
    bool isBegin;
    const char* fileName;
};

TEST(UUBeginLine, RecognisesBeginLinesAndTheirNames)
{
    // The mode must be three digits followed by a blank at the line start, in any letter case.
    // UUFileName does not check this and takes the text from offset 10 onward: "beginner 644 x"
    // gives "44 x", so callers test IsUUBeginLine first. A quoted name ends at its closing quote,
    // and an unclosed quote gives an empty name.
    const BeginLineCase cases[] = {
        {"begin 644 file.txt", true, "file.txt"},
        {"BEGIN 600 x", true, "x"},
        {"Begin 644 a b.txt", true, "a b.txt"},
        {"begin 644 \"my file.txt\" trailing", true, "my file.txt"},
        {"begin 644 \"unterminated", true, ""},
        {"begin 644", true, ""},
        {"begin 64", false, ""},
        {"begin", false, ""},
        {"", false, ""},
        {"begin abc file", false, "file"},
        {"beginner 644 x", false, "44 x"},
        {"begin 6x4 file", false, "file"},
        {" begin 644 x", false, " x"},
        {"xbegin 644 f", false, " f"},
    };
    for (const BeginLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(IsUUBeginLine(c.line), c.isBegin);
        EXPECT_EQ(UUFileName(c.line), c.fileName);
    }
}

}  // namespace

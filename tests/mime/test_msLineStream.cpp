// The line reader: every kind of line end, lines of any length and content, and the end
// marker that stays until the reader is rewound.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mime/msLineStream.h"

namespace {

using Lines = std::vector<std::string>;

// Reads until EndOfData turns true. The line from that last call must be EndMarker and is not
// collected, so the result holds only real lines. Because the loop stops on the flag and not on
// the text, a data line whose bytes look like the marker is still collected.
Lines ReadAll(TLineStream& stream)
{
    Lines lines;
    for (;;) {
        std::string_view line = stream.ReadLine();
        if (stream.EndOfData()) {
            EXPECT_EQ(line, TLineStream::EndMarker);
            return lines;
        }
        // Stored as an owning string so the result does not depend on the stream, which the
        // overload below destroys when it returns.
        lines.emplace_back(line);
    }
}

// Takes the text by value and moves it into a local stream, so a temporary argument is handed over
// whole.
Lines ReadAll(std::string text)
{
    TLineStream stream(std::move(text));
    return ReadAll(stream);
}

// One parameterised case: name becomes the test suffix and the printed label, text is the input
// and lines the expected result.
struct LinesCase {
    const char* name;
    std::string text;
    Lines lines;
};

// Prints only the name, so a failing LongLine case does not dump its 100 KiB of text.
void PrintTo(const LinesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadLine : public testing::TestWithParam<LinesCase> {};

TEST_P(ReadLine, GivesTheLines)
{
    EXPECT_EQ(ReadAll(GetParam().text), GetParam().lines);
}

// The cases pin down the line-end rules. CR LF, a lone CR and a lone LF each end a line, but LF
// then CR is two ends, giving "a", "" and "b". A final end adds no empty line ("a\r\n" is one
// line), while "\n\n" gives two empty ones. NUL bytes stay inside a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"NoLineEnd", "a", {"a"}},
                    LinesCase{"FinalCrLf", "a\r\n", {"a"}}, LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                    LinesCase{"Lf", "a\nb", {"a", "b"}}, LinesCase{"Cr", "a\rb", {"a", "b"}},
                    LinesCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                    LinesCase{"EmptyLines", "\n\n", {"", ""}}, LinesCase{"OnlyCrLf", "\r\n", {""}},
                    LinesCase{"CrBeforeCrLf", "a\r\r\n", {"a", ""}},
                    LinesCase{"NulKept", std::string("a\0b\nc\0", 6), {std::string("a\0b", 3), std::string("c\0", 2)}},
                    LinesCase{"LineLikeTheEndMarker", "\xFF\xFF\xFF\xFF\nx", {"\xFF\xFF\xFF\xFF", "x"}},
                    LinesCase{"LongLine", std::string(100 * 1024, 'q') + "\r\nnext",
                              {std::string(100 * 1024, 'q'), "next"}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Lengths 0 to 79 with each of the three ends place the first end at every offset. For example,
// length 0 with CR LF is "\r\n\r\n", which must read as two empty lines.
TEST(ReadLine, FindsTheEndAtEveryOffset)
{
    const std::string_view ends[] = {"\r\n", "\r", "\n"};
    for (std::string_view end : ends) {
        for (std::size_t length = 0; length < 80; ++length) {
            SCOPED_TRACE(testing::Message() << "length " << length << " end " << testing::PrintToString(std::string(end)));
            std::string line(length, 'x');
            std::string text = line + std::string(end) + line + std::string(end);
            EXPECT_EQ(ReadAll(text), (Lines{line, line}));
        }
    }
}

// Every one of the 20000 lines ends with a lone CR, including "19999", so the exact count also
// shows that a final CR adds no empty line.
TEST(ReadLine, ManyLinesEndedByCrAlone)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i) + "\r";
    Lines lines = ReadAll(text);
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines[19999], "19999");
}

// After "a\r\n" the position is 3, just past the CR LF. The unended last line "b" does not yet set
// EndOfData; only the next call gives the marker, and further calls keep giving it. Reset returns
// to position 0 and clears the flag, so the same lines read again.
TEST(ReadLine, EndOfDataStaysUntilReset)
{
    TLineStream stream("a\r\nb");
    EXPECT_EQ(stream.ReadLine(), "a");
    EXPECT_EQ(stream.Position(), 3u);
    EXPECT_EQ(stream.ReadLine(), "b");
    EXPECT_FALSE(stream.EndOfData());
    EXPECT_EQ(stream.ReadLine(), TLineStream::EndMarker);
    EXPECT_TRUE(stream.EndOfData());
    EXPECT_EQ(stream.ReadLine(), TLineStream::EndMarker);
    EXPECT_TRUE(stream.EndOfData());

    stream.Reset();
    EXPECT_FALSE(stream.EndOfData());
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(ReadAll(stream), (Lines{"a", "b"}));
}

TEST(ReadLine, EmptyTextEndsAtOnce)
{
    // A default-built stream has no text, so its first read already gives the marker.
    TLineStream stream;
    EXPECT_EQ(stream.ReadLine(), TLineStream::EndMarker);
    EXPECT_TRUE(stream.EndOfData());
}

}  // namespace

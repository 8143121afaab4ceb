// Text helpers: the short-text cut that never splits a UTF-8 character, the windows-1252
// reading of bytes that are not UTF-8, trimming and line splitting.
#include <gtest/gtest.h>

#include "mime/msText.h"

// For valid UTF-8 the cut backs up to the start of a character. For text that is not valid UTF-8,
// as in the last case, it is a plain 255-byte cut.
TEST(ShortText, CutsAt255BytesButNeverInsideACharacter)
{
    std::string ascii(300, 'a');
    EXPECT_EQ(ShortText(ascii).size(), 255u);

    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xBC";  // ü, two bytes each: 255 would split the 128th
    std::string cut = ShortText(umlauts);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_TRUE(IsValidUtf8(cut));

    std::string euro = std::string(253, 'a') + "\xE2\x82\xAC";  // € ends at byte 256
    EXPECT_EQ(ShortText(euro), std::string(253, 'a'));

    std::string latin1 = std::string(254, 'a') + "\xE9\xE9";  // not UTF-8: cut as it stands
    EXPECT_EQ(ShortText(latin1).size(), 255u);
}

// Valid UTF-8 passes unchanged. In these cases each other byte is mapped on its own as a
// windows-1252 character, so an overlong pair, a surrogate encoding and a cut-short sequence each
// become one character per byte. A byte the code page leaves unassigned still yields valid UTF-8.
TEST(ToUtf8, KeepsUtf8AndReadsOtherBytesAsWindows1252)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii", "plain", "plain"},
        {"utf8", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"latin1", "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"unassigned", "\x81", "\xC2\x81"},
        {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"truncated", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(c.in), c.out);
        EXPECT_TRUE(IsValidUtf8(ToUtf8(c.in)));
    }
}

// Trim removes the control byte \x01 as well as blanks and line ends. UpperCase changes only ASCII
// letters and leaves the byte \xE4 alone. FindNoCase returns npos when the needle is longer than
// the text.
TEST(TextHelpers, TrimCaseAndPaths)
{
    EXPECT_EQ(Trim(" \t\x01 value \r\n"), "value");
    EXPECT_EQ(UpperCase("aZ\xE4z"), "AZ\xE4Z");
    EXPECT_TRUE(EqualsNoCase("Content-Type", "CONTENT-TYPE"));
    EXPECT_EQ(FindNoCase("x-Boundary=1", "BOUNDARY"), 2u);
    EXPECT_EQ(FindNoCase("short", "longer needle"), std::string_view::npos);
    EXPECT_EQ(LastPathComponent("C:\\Temp\\a/b\\c.txt"), "c.txt");
    EXPECT_EQ(LastPathComponent("plain.txt"), "plain.txt");
}

// A line end at the very end yields no empty last line, but a line end before it does. An empty
// string gives no lines, and an embedded NUL stays inside its line.
TEST(SplitLines, EveryLineEndKindAndNoExtraLastLine)
{
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (TStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (TStringList{"a"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (TStringList{"a", ""}));
    EXPECT_EQ(SplitLines("\n\n"), (TStringList{"", ""}));
    EXPECT_EQ(SplitLines(""), TStringList{});
    EXPECT_EQ(SplitLines(std::string("a\0b", 3)), TStringList{std::string("a\0b", 3)});
}

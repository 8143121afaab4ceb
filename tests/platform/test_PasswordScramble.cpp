// The scrambled password form: five-digit groups, and every password reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/PasswordScramble.h"

namespace {
// True when no character of text lies outside 0-9. An empty string also passes, because
// find_first_not_of then returns npos.
bool AllDigits(const std::string& text)
{
    return text.find_first_not_of("0123456789") == std::string::npos;
}

// Repeats the two characters of pair until length is reached, the first at even positions. For
// example ("&7", 5) gives "&7&7&". The index text.size() % 2 means pair must hold at least two
// characters.
std::string Alternating(const std::string& pair, size_t length)
{
    std::string text;
    while (text.size() < length)
        text += pair[text.size() % 2];
    return text;
}

// Counts down from 255 to 1, so each byte value except 0 appears exactly once in the 255 bytes.
std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 255; ++i)
        bytes += static_cast<char>(255 - i);
    return bytes;
}
}  // namespace

TEST(PasswordScramble, EveryPasswordRoundTripsInFiveDigitGroups)
{
    // groups is the expected count of five-digit groups. In the table, up to nine characters give
    // five groups, ten start a sixth, and 254 and 255 bytes both give 128.
    struct Case {
        const char* name;
        std::string password;
        size_t groups;
    } cases[] = {
        {"one character", "x", 5},
        {"three characters", "abc", 5},
        {"eight characters", "secret12", 5},
        {"nine characters", "secret123", 5},
        {"ten characters", "secret1234", 6},
        {"eleven characters", "secret12345", 6},
        {"blanks", "  a b  ", 5},
        {"8-bit bytes", "P\xE4\xDF\xFFw\x80", 5},
        {"NUL inside", std::string("a\0b", 3), 5},
        {"25 characters", std::string(25, 'z'), 13},
        {"254 bytes", AllBytes().substr(0, 254), 128},
        {"255 bytes, all values", AllBytes(), 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scrambled = ScramblePassword(c.password);
        EXPECT_TRUE(AllDigits(scrambled)) << scrambled;
        // Each group is exactly five digits, so the length alone pins down the group count.
        EXPECT_EQ(scrambled.size(), 5 * c.groups);
        // The exact bytes must come back, including blanks, NUL and 8-bit values.
        EXPECT_EQ(UnscramblePassword(scrambled), c.password);
    }
}

// Scrambling a 300-byte password keeps only its first 255 bytes.
TEST(PasswordScramble, ALongerPasswordKeeps255Bytes)
{
    std::string password(300, 'p');
    EXPECT_EQ(UnscramblePassword(ScramblePassword(password)), std::string(255, 'p'));
}

// Two scrambles of the same empty password, with a pause between them, must give different digits.
// Only the 25-digit length and the empty read-back are fixed.
TEST(PasswordScramble, AnEmptyPasswordDiffersFromSaveToSave)
{
    std::string first = ScramblePassword("");
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    std::string second = ScramblePassword("");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 25u);
    EXPECT_EQ(UnscramblePassword(first), "");
    EXPECT_EQ(UnscramblePassword(second), "");
}

// Text the scrambler never produced must still unscramble without throwing. The expected passwords
// follow the worked numbers in the case comments.
TEST(PasswordScramble, AnyStoredTextReadsWithoutError)
{
    struct Case {
        const char* name;
        std::string stored;
        std::string password;
    } cases[] = {
        {"empty text is no password", "", ""},
        // 0 - offset leaves 40856 = 0x9F98: length 0x98, the rest blank.
        {"a zero group", "00000", std::string(1, '\x9F') + std::string(151, ' ')},
        {"not a number counts as 0", "abcde", std::string(1, '\x9F') + std::string(151, ' ')},
        // 3 gives length 3; the short group 2468 gives 0xA93C.
        {"a short last group", "24683" "2468", std::string("\0<\xA9", 3)},
        // Every group gives 0x2637: length 0x37, then "&7&7...".
        {"groups beyond the buffer ignored", std::string(5000, '9'), Alternating("&7", 55)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string password;
        // ASSERT inside the loop ends the whole test on a throw, not just this case.
        ASSERT_NO_THROW(password = UnscramblePassword(c.stored));
        EXPECT_EQ(password, c.password);
    }
}

// Message file names from the clock, masks, listing order and file dates.
#include "postoffice/MailFileNames.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

#include "../platform/TestHome.h"
#include "PostofficeFiles.h"

namespace {
// Local time is what names are made of; one fixed zone keeps the cases free of daylight saving.
class MailFileNamesTest : public ::testing::Test {
protected:
    // zone_ is set when the fixture is built, before SetUp. tzset then makes local time UTC for
    // the conversions.
    void SetUp() override { ::tzset(); }
    void TearDown() override { ::tzset(); }
    ScopedEnv zone_{"TZ", std::string("UTC")};
};

struct NameCase {
    const char* Label;
    int Year, Month, Day, Hour, Minute, Second;
    const char* Name;
};

// The cases show how names are built. A second :01 shares :00's number, and two seconds later the
// number is one higher. From 2044 the number is negative, and years outside 1980 to 2099 give
// "0.EML".
const NameCase kNameCases[] = {
    {"example", 2003, 5, 12, 10, 30, 0, "783045568.EML"},
    {"odd second shares the number", 2003, 5, 12, 10, 30, 1, "783045568.EML"},
    {"two seconds later", 2003, 5, 12, 10, 30, 2, "783045569.EML"},
    {"first day of 1980", 1980, 1, 1, 0, 0, 0, "2162688.EML"},
    {"last second of 2043", 2043, 12, 31, 23, 59, 59, "2141175677.EML"},
    {"negative from 2044", 2044, 1, 1, 0, 0, 0, "-2145320960.EML"},
    {"last second of 2099", 2099, 12, 31, 23, 59, 59, "-274743427.EML"},
    {"before 1980", 1979, 12, 31, 23, 59, 59, "0.EML"},
    {"after 2099", 2100, 1, 1, 0, 0, 0, "0.EML"},
};
}  // namespace

TEST_F(MailFileNamesTest, NumbersArePackedLocalDateAndTime)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(NextMailFileName(LocalTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second)), c.Name);
    }
}

// 2^62 seconds lies beyond any year a broken-down time can hold. The failed conversion gives the
// eight-zero name, which differs from the "0.EML" of an out-of-range year.
TEST_F(MailFileNamesTest, TimeThatCannotBeConvertedGivesTheFixedName)
{
    // Far beyond the range of a broken-down year.
    EXPECT_EQ(NextMailFileName(static_cast<std::time_t>(1) << 62), "00000000.EML");
}

// The following name is the number plus one. 2147483647 wraps to -2147483648, and "00000000.EML"
// reads as 0, giving "1.EML" without leading zeros.
TEST(MailFileNames, TakenNameGoesToTheFollowingNumber)
{
    struct {
        const char* Name;
        const char* Following;
    } cases[] = {
        {"783045568.EML", "783045569.EML"},
        {"-2145320960.EML", "-2145320959.EML"},
        {"2147483647.EML", "-2147483648.EML"},
        {"0.EML", "1.EML"},
        {"00000000.EML", "1.EML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FollowingMailFileName(c.Name), c.Following);
    }
}

// '*' matches any run, including an empty one, as "E.eml" shows. '?' matches exactly one
// character. The whole name must match, so ".bak" fails, and a leading dot gets no special
// treatment.
TEST(MailFileNames, MasksMatchWithoutRegardToCase)
{
    struct {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"E783045568.EML", "E*.eml", true},   {"e783045568.eml", "E*.eml", true},
        {"E-2145320960.EML", "E*.eml", true}, {"EE783045568.EML", "E*.eml", true},
        {"S783045568.EML", "E*.eml", false},  {"E783045568.EML.bak", "E*.eml", false},
        {"E.eml", "E*.eml", true},            {"Eml", "E*.eml", false},
        {"en_US.dic", "*.dic", true},         {".hidden.dic", "*.dic", true},
        {"TransList.DAT", "E*.eml", false},   {"E1.EML", "E?.eml", true},
        {"E12.EML", "E?.eml", false},         {"ab", "a**b*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " ~ " + c.Mask);
        EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Matches);
    }
}

// E names, in either case, sort in filing order: positive numbers ascending, then the negative
// ones from 2044 on. Names that are not E plus a number come after them.
TEST(MailFileNames, ListingOrderIsFilingOrderAcrossTheSignChange)
{
    std::vector<std::string> names = {"notes.txt", "E-2145320960.EML", "e783045569.eml", "S1.EML",
                                      "E783045568.EML", "E2141175677.EML", "Abc.eml"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return MailFileNameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"E783045568.EML", "e783045569.eml", "E2141175677.EML",
                                               "E-2145320960.EML", "S1.EML", "Abc.eml", "notes.txt"}));
}

TEST(MailFileNames, AnyMixOfNamesSortsConsistently)
{
    // An inconsistent order makes std::sort run off its range; names in a folder are anyone's.
    const char* parts[] = {"E", "e", "S", "EE", "", "-", "1", "10", "2A", "99999999999", ".EML", ".", "x"};
    std::mt19937 random(5);
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        for (int k = 0; k < 4; ++k)
            name += parts[random() % std::size(parts)];
        names.push_back(name);
    }
    auto less = [](const std::string& a, const std::string& b) { return MailFileNameLess(a, b); };
    std::sort(names.begin(), names.end(), less);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), less));
    // Each neighbouring pair is checked on its own, so a failure prints the two names that are out
    // of order.
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        ASSERT_FALSE(less(names[i + 1], names[i])) << names[i] << " / " << names[i + 1];
}

TEST_F(MailFileNamesTest, FileDateIsTheLastWriteTime)
{
    TestHome home("po-date");
    std::filesystem::create_directories(home.Folder());
    std::filesystem::path file = home.Folder() / "E1.EML";
    WriteFile(file, "x");
    // Both the access time and the modification time are set to the same local instant.
    timespec times[2] = {{LocalTime(2003, 5, 12, 10, 30, 15), 0}, {LocalTime(2003, 5, 12, 10, 30, 15), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    // MailFileDate gives the last write time as an EncodeDateTime value. A missing file gives 0.
    EXPECT_DOUBLE_EQ(MailFileDate(file.string()), EncodeDateTime(2003, 5, 12, 10, 30, 15));
    EXPECT_EQ(MailFileDate((home.Folder() / "missing.EML").string()), 0);
}

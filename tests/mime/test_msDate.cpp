// Reading "Date" header texts into day counts.
#include <gtest/gtest.h>

#include <string>

#include "../TimeZone.h"
#include "mime/msDate.h"

namespace {

// In each case, text is the header text, expected is the day count ParseDate should return, and
// zone is the zone text it should leave behind.
struct DateCase {
    const char* what;
    std::string text;
    TDateTime expected;
    std::string zone;
};

// zone starts as "old", so a case expecting "" shows that ParseDate overwrites the zone even when
// it fails. maxZone is passed straight through as the longest zone text allowed.
void ExpectDates(const DateCase* begin, const DateCase* end, std::size_t maxZone = 30)
{
    for (const DateCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        std::string zone = "old";
        EXPECT_DOUBLE_EQ(ParseDate(c->text, maxZone, zone), c->expected);
        EXPECT_EQ(zone, c->zone);
    }
}

// Day 0 is the epoch, each day adds 1, and the time is the fraction of a day: 12:00 adds .5 and
// 06:00 adds .25. Before the epoch the fraction increases the distance from zero, so the day
// before at 06:00 is -1.25, not -0.75.
TEST(EncodeDateTime, CountsDaysFromTheEpoch)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 0, 0, 0), 2);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2001, 2, 5, 0, 0, 0), 36927);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2001, 2, 5, 12, 0, 0), 36927.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 2, 29, 6, 0, 0), 36585.25);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
}

// Each of these returns 0: 29 February in a year that is not a leap year (1900 included), month
// 13, day 31 of a 30-day month, years 0 and 10000, and hour 24.
TEST(EncodeDateTime, GivesZeroForImpossibleDates)
{
    EXPECT_EQ(EncodeDateTime(2001, 2, 29, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(1900, 2, 29, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(2001, 13, 1, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(2001, 4, 31, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(0, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(10000, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(EncodeDateTime(2001, 1, 1, 24, 0, 0), 0);
}

TEST(ParseDate, ReadsHeaderDates)
{
    // feb5 is the midnight value expected when the time part cannot be read but the date can.
    const TDateTime feb5 = EncodeDateTime(2001, 2, 5, 0, 0, 0);
    // The day name, the seconds and surrounding quotes are optional. A comma after the time and
    // runs of tabs or blanks are skipped. A zone comment is kept in upper case. Second 60 is read
    // as 59. A month word that is not a month lets a month name later in the text, even inside the
    // zone comment, supply the month.
    const DateCase cases[] = {
        {"full date", "Mon, 5 Feb 2001 10:12:00 +0100", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100"},
        {"without the day name", "5 Feb 2001 10:12:30 GMT", EncodeDateTime(2001, 2, 5, 10, 12, 30), "GMT"},
        {"time without seconds", "5 Feb 2001 10:12 +0100", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100"},
        {"time with a trailing comma", "5 Feb 2001 10:12:00, +0100", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100"},
        {"no zone", "5 Feb 2001 10:12:00", EncodeDateTime(2001, 2, 5, 10, 12, 0), ""},
        {"zone with a comment, in upper case", "Mon, 5 Feb 2001 10:12:00 +0100 (Cet)",
         EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100 (CET)"},
        {"month in lower case", "5 feb 2001 10:12:00 +0100", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100"},
        {"quoted text", "\"Mon, 5 Feb 2001 10:12:00 +0100\"", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+0100"},
        {"tabs and extra blanks", "Mon,\t05  Feb\t2001   10:12:00  +0100", EncodeDateTime(2001, 2, 5, 10, 12, 0),
         "+0100"},
        {"leap second", "5 Feb 2001 23:59:60 +0000", EncodeDateTime(2001, 2, 5, 23, 59, 59), "+0000"},
        {"a time that cannot be read counts as midnight", "5 Feb 2001 25:99 +0100", feb5, "+0100"},
        {"a time that is no time counts as midnight", "5 Feb 2001 noon +0100", feb5, "+0100"},
        {"month from the month word, not from a zone comment",
         "Sat, 5 Dec 2009 10:00:00 +0630 (Myanmar Standard Time)", EncodeDateTime(2009, 12, 5, 10, 0, 0),
         "+0630 (MYANMAR STANDARD TIME)"},
        {"month found further on when the word has none", "5 x 2001 10:00 (may)", EncodeDateTime(2001, 5, 5, 10, 0, 0),
         "(MAY)"},
    };
    ExpectDates(std::begin(cases), std::end(cases));
}

// Two-digit years 00 to 49 fall in the 2000s and 50 to 99 in the 1900s, and a single digit is read
// the same way. Three digits have 1900 added, so 101 is 2001 and 999 is 2899. Four digits are
// taken as written, even 0999.
TEST(ParseDate, ReadsTwoAndThreeDigitYearsAsObsoleteMailDates)
{
    const DateCase cases[] = {
        {"49 is 2049", "1 Jan 49 00:00 +0000", EncodeDateTime(2049, 1, 1, 0, 0, 0), "+0000"},
        {"50 is 1950", "1 Jan 50 00:00 +0000", EncodeDateTime(1950, 1, 1, 0, 0, 0), "+0000"},
        {"51 is 1951", "1 Jan 51 00:00 +0000", EncodeDateTime(1951, 1, 1, 0, 0, 0), "+0000"},
        {"99 is 1999", "1 Jan 99 12:00 +0000", EncodeDateTime(1999, 1, 1, 12, 0, 0), "+0000"},
        {"00 is 2000", "1 Jan 00 12:00 +0000", EncodeDateTime(2000, 1, 1, 12, 0, 0), "+0000"},
        {"one digit 7 is 2007", "1 Jan 7 12:00 +0000", EncodeDateTime(2007, 1, 1, 12, 0, 0), "+0000"},
        {"three digits 101 are 2001", "1 Jan 101 12:00 +0000", EncodeDateTime(2001, 1, 1, 12, 0, 0), "+0000"},
        {"three digits 049 are 1949", "1 Jan 049 12:00 +0000", EncodeDateTime(1949, 1, 1, 12, 0, 0), "+0000"},
        {"three digits 999 are 2899", "1 Jan 999 12:00 +0000", EncodeDateTime(2899, 1, 1, 12, 0, 0), "+0000"},
        {"four digits stay", "1 Jan 0999 12:00 +0000", EncodeDateTime(999, 1, 1, 12, 0, 0), "+0000"},
        {"four digits 2049 stay", "1 Jan 2049 12:00 +0000", EncodeDateTime(2049, 1, 1, 12, 0, 0), "+0000"},
    };
    ExpectDates(std::begin(cases), std::end(cases));
}

TEST(ParseDate, GivesNoDateForBadText)
{
    // Each failure returns 0 and an empty zone. A missing time fails, while an unreadable time
    // only gives midnight. A day or year too large for its field fails, as does a valid-looking
    // date that does not exist.
    const DateCase cases[] = {
        {"no time after the year", "Mon, 5 Feb 2001", 0, ""},
        {"no time, trailing blanks", "Mon, 5 Feb 2001   ", 0, ""},
        {"empty", "", 0, ""},
        {"no digit", "Monday", 0, ""},
        {"a single digit at the end", "Mon 5", 0, ""},
        {"day is not a number", "5th Feb 2001 10:00", 0, ""},
        {"no month", "5 Foo 2001 10:00", 0, ""},
        {"year is not a number", "5 Feb 2001x 10:00", 0, ""},
        {"no year", "5 Feb", 0, ""},
        {"impossible day", "31 Feb 2001 10:00 +0100", 0, ""},
        {"day 0", "0 Feb 2001 10:00 +0100", 0, ""},
        {"huge day", "99999999999999 Feb 2001 10:00", 0, ""},
        {"huge year", "5 Feb 99999 10:00", 0, ""},
    };
    ExpectDates(std::begin(cases), std::end(cases));
}

TEST(ParseDate, CutsTheZoneToTheCallersLength)
{
    // With a limit of 3, only the first three characters of "+0100 (CET)" are kept.
    const DateCase cases[] = {{"cut", "5 Feb 2001 10:12 +0100 (CET)", EncodeDateTime(2001, 2, 5, 10, 12, 0), "+01"}};
    ExpectDates(std::begin(cases), std::end(cases), 3);
}

TEST(ParseDate, NeverRaisesOnHostileText)
{
    // The inputs are 100 KiB runs of digits, colons, letters and blanks, odd quotes and colon
    // runs. The length argument 16 makes the string keep its embedded NUL bytes instead of ending
    // at the first one. Only the zone length limit is checked; any date result is accepted.
    const std::string inputs[] = {
        std::string(100 * 1024, '9'),
        "5 Feb 2001 " + std::string(100 * 1024, ':'),
        "5 Feb 2001 10:12 " + std::string(100 * 1024, 'z'),
        std::string("5\0Feb\0 2001 1\0:0", 16),
        "5 " + std::string(100 * 1024, ' ') + "JAN",
        "1 JANFEBMAR 1 1:1:1:1:1",
        "\"\"'''\"",
        ":::: 1 1 1",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.substr(0, 20));
        std::string zone;
        ParseDate(input, 64, zone);
        EXPECT_LE(zone.size(), 64u);
    }
}

// The expected local value is written for the clock of the zone named in zone, not for the zone in
// the header.
struct MomentCase {
    const char* what;
    const char* zone;  // this computer's time zone
    std::string header;
    TDateTime local;   // the same moment on this computer's clock
};

// GoogleTest calls PrintTo to show a parameter in failure output, so the case label is printed
// instead of the raw struct bytes.
void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.what; }

class HeaderMoments : public testing::TestWithParam<MomentCase> {};

TEST_P(HeaderMoments, ShowTheSameMomentOnTheLocalClock)
{
    const MomentCase& c = GetParam();
    TTimeZoneGuard zone(c.zone);
    long long moment = 0;
    // HeaderMoment reports whether the header could be read. moment is seconds from 1970, as the
    // DateMoment test below shows.
    ASSERT_TRUE(HeaderMoment(c.header, moment));
    EXPECT_DOUBLE_EQ(LocalDateTime(moment), c.local);
}

// Example: -0530 is 5:30 behind UTC, so 10:12 becomes 15:42 UTC, and Berlin in winter adds an
// hour, giving 16:42. PDT is 7 hours behind UTC, so 10:00 becomes 17:00 UTC, and New York in
// summer shows 13:00. An unknown zone name or no zone leaves the clock time unchanged. The name
// generator uses each label as the test name, which is why labels use underscores.
INSTANTIATE_TEST_SUITE_P(
    Zones, HeaderMoments,
    testing::Values(
        MomentCase{"summer_offset_in_Berlin", "Europe/Berlin", "Mon, 7 Sep 2026 10:11:00 +0200",
                   EncodeDateTime(2026, 9, 7, 10, 11, 0)},
        MomentCase{"summer_offset_in_UTC", "UTC", "Mon, 7 Sep 2026 10:11:00 +0200",
                   EncodeDateTime(2026, 9, 7, 8, 11, 0)},
        MomentCase{"utc_in_Berlin_summer", "Europe/Berlin", "7 Sep 2026 08:11 +0000",
                   EncodeDateTime(2026, 9, 7, 10, 11, 0)},
        MomentCase{"gmt_in_Berlin_winter", "Europe/Berlin", "5 Feb 2001 10:12:00 GMT",
                   EncodeDateTime(2001, 2, 5, 11, 12, 0)},
        MomentCase{"offset_with_comment", "Europe/Berlin", "5 Feb 2001 10:12:00 -0530 (IST?)",
                   EncodeDateTime(2001, 2, 5, 16, 42, 0)},
        MomentCase{"north_american_name", "UTC", "5 Feb 2001 10:12:00 EST", EncodeDateTime(2001, 2, 5, 15, 12, 0)},
        MomentCase{"daylight_name", "America/New_York", "7 Sep 2026 10:00 PDT", EncodeDateTime(2026, 9, 7, 13, 0, 0)},
        MomentCase{"unknown_zone_is_local", "Europe/Berlin", "7 Sep 2026 10:11 MESZ",
                   EncodeDateTime(2026, 9, 7, 10, 11, 0)},
        MomentCase{"no_zone_is_local", "America/New_York", "7 Sep 2026 10:11", EncodeDateTime(2026, 9, 7, 10, 11, 0)},
        MomentCase{"offset_past_midnight", "UTC", "1 Jan 2001 00:30 +0100", EncodeDateTime(2000, 12, 31, 23, 30, 0)},
        MomentCase{"before_1970", "Europe/Berlin", "1 Jul 1960 12:00 +0000", EncodeDateTime(1960, 7, 1, 13, 0, 0)},
        MomentCase{"before_1899", "UTC", "1 Jan 1850 06:00 +0100", EncodeDateTime(1850, 1, 1, 5, 0, 0)},
        MomentCase{"two_digit_year", "UTC", "1 Jan 49 12:00 +0200", EncodeDateTime(2049, 1, 1, 10, 0, 0)}),
    [](const testing::TestParamInfo<MomentCase>& info) { return std::string(info.param.what); });

// A positive offset means the header clock runs ahead of UTC, so midnight at +0200 is 7200 seconds
// before the 1970 start. HeaderMoment fails on a date without a time and on empty text.
TEST(DateMoment, CountsSecondsFrom1970)
{
    EXPECT_EQ(DateMoment(EncodeDateTime(1970, 1, 1, 0, 0, 0), "+0000"), 0);
    EXPECT_EQ(DateMoment(EncodeDateTime(1970, 1, 1, 0, 0, 0), "+0200"), -7200);
    EXPECT_EQ(DateMoment(EncodeDateTime(2001, 2, 5, 10, 12, 0), "GMT"), 981367920);
    long long moment = 1;
    EXPECT_FALSE(HeaderMoment("Mon, 5 Feb 2001", moment));
    EXPECT_FALSE(HeaderMoment("", moment));
}

}  // namespace

/*
 * Checks the display helpers that turn numbers into status text. Time spans given in days become
 * hours:minutes:seconds, transfer rates become kilobytes per second in a given locale's number
 * form, and the header counters become whole kilobytes. The current date and time are checked as
 * text and as a day count. The table-driven cases run in loops, and SCOPED_TRACE names the row
 * that failed.
 */
#include "session/ResourceDisplay.h"

#include <cmath>
#include <regex>

#include <gtest/gtest.h>

namespace {

// Spans are measured in days, so one second is 1/86400 of a day.
constexpr double kSecond = 1.0 / 86400.0;

struct SpanCase {
    const char* name;
    double days;
    const char* text;
};

// Hours are not wrapped at 24. A negative estimate and NaN both show as zero instead of a minus
// sign or garbage.
const SpanCase kSpans[] = {
    {"zero", 0, "00:00:00"},
    {"one second", kSecond, "00:00:01"},
    {"an hour, a minute and a second", 3661 * kSecond, "01:01:01"},
    {"past a day the hours go on", 25 * 3600 * kSecond, "25:00:00"},
    {"a spent estimate is not negative", -90 * kSecond, "00:00:00"},
    {"not a number", std::nan(""), "00:00:00"},
};

TEST(FormatTimeSpan, ShowsHoursMinutesAndSeconds)
{
    for (const SpanCase& c : kSpans) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTimeSpan(c.days), c.text);
    }
}

struct RateCase {
    const char* name;
    long long bytes;
    double seconds;
    const char* english;
    const char* german;
};

const RateCase kRates[] = {
    {"one decimal", 1500, 1, "1.5", "1,5"},
    {"thousands are grouped", 1234567000, 1, "1,234,567.0", "1.234.567,0"},
    {"seconds are rounded", 3000, 1.6, "1.5", "1,5"},
    {"before a whole second there is no rate", 5000, 0.2, "0.0", "0,0"},
    {"nothing moved", 0, 10, "0.0", "0,0"},
};

TEST(FormatRate, KilobytesPerSecondInTheLocalesForm)
{
    for (const RateCase& c : kRates) {
        SCOPED_TRACE(c.name);
        // The seconds are converted to days because FormatRate takes its time in the same day unit
        // as FormatTimeSpan.
        EXPECT_EQ(FormatRate(c.bytes, c.seconds * kSecond, QLocale(QLocale::English)), c.english);
        EXPECT_EQ(FormatRate(c.bytes, c.seconds * kSecond, QLocale(QLocale::German)), c.german);
    }
}

TEST(ConnectionHeader, CountersInWholeKilobytes)
{
    // The counters divide by 1024 and drop the remainder: 2047 bytes show as 1 KB and 5 × 1024 ×
    // 1024 bytes as 5120 KB.
    EXPECT_EQ(SentText(0), "0 KB »");
    EXPECT_EQ(SentText(2047), "1 KB »");
    EXPECT_EQ(ReceivedText(5 * 1024 * 1024), "« 5120 KB");
}

TEST(NowText, DayMonthYearAndTime)
{
    // Only the shape dd.mm.yyyy hh:mm:ss is checked, so the test passes at any moment. The
    // streamed NowText shows the actual text when it fails.
    EXPECT_TRUE(std::regex_match(NowText(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << NowText();
}

TEST(NowDateTime, CountsDaysFrom1899)
{
    // Any day of this century lies between 36526 (2000-01-01) and 73051 (2100-01-01).
    EXPECT_GT(NowDateTime(), 36526.0);
    EXPECT_LT(NowDateTime(), 73051.0);
}

}  // namespace

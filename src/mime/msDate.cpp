// Reading the "Date" header. Mail carries every imaginable date text, so the reader takes
// numbers digit by digit and gives 0 for anything it cannot place instead of raising.
#include "mime/msDate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include "mime/msText.h"
#include "mime/msaddred.h"

namespace {
constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr double kSecondsPerDay = 86400.0;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A non-negative number of at most nine digits and nothing else; -1 otherwise.
int ReadNumber(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return -1;
    int number = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The month named in the word, 1..12, or 0.
int MonthIn(std::string_view text)
{
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (text.find(kMonths[m]) != std::string_view::npos)
            return static_cast<int>(m) + 1;
    return 0;
}

// "HH:MM" or "HH:MM:SS" as a fraction of a day. A time that cannot be read counts as
// midnight: the date alone is still worth showing.
double TimeOfDay(std::string_view text)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        if (count == 3)
            return 0;
        std::size_t colon = text.find(':');
        parts[count++] = ReadNumber(text.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    if (count < 2)
        return 0;
    // A leap second is shown as the last second of its minute.
    if (parts[2] == 60)
        parts[2] = 59;
    if (parts[0] < 0 || parts[0] > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59)
        return 0;
    return (parts[0] * 3600 + parts[1] * 60 + parts[2]) / kSecondsPerDay;
}

// Days from 1899-12-30 to the given day of the proleptic Gregorian calendar.
long DaysFromEpoch(int year, int month, int day)
{
    long y = year - (month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yearOfEra = y - era * 400;
    long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    constexpr long kEpochFromCivilZero = 693899;  // 1899-12-30 counted from 0000-03-01
    return era * 146097 + dayOfEra - kEpochFromCivilZero;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool IsValidDate(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= (month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1]);
}

// Before the epoch the day count is negative while the time of day still counts forward.
TDateTime Combine(int year, int month, int day, double time)
{
    double days = static_cast<double>(DaysFromEpoch(year, month, day));
    return days < 0 ? days - time : days + time;
}

std::string_view UpToBlank(std::string_view text) { return text.substr(0, text.find(' ')); }

std::string_view AfterBlank(std::string_view text)
{
    std::size_t blank = text.find(' ');
    return blank == std::string_view::npos ? std::string_view{} : TrimView(text.substr(blank + 1));
}

constexpr long kUnixEpochDay = 25569;  // 1970-01-01 as a date value
// Date values of years 1 to 9999 lie well inside this bound.
constexpr double kLargestDay = 3.0e6;

struct TNamedZone {
    std::string_view Name;
    int Hours;
};
constexpr TNamedZone kNamedZones[] = {{"GMT", 0},  {"UT", 0},   {"UTC", 0},  {"Z", 0},   {"EST", -5}, {"EDT", -4},
                                      {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};

// The zone's offset from UTC in seconds; false when the zone names no offset we can read.
bool ZoneOffset(std::string_view zone, long long& seconds)
{
    const std::string word = UpperCase(UpToBlank(TrimView(zone)));
    for (const TNamedZone& named : kNamedZones)
        if (word == named.Name) {
            seconds = named.Hours * 3600LL;
            return true;
        }
    if (word.size() != 5 || (word[0] != '+' && word[0] != '-'))
        return false;
    for (std::size_t i = 1; i < 5; ++i)
        if (!IsDigit(word[i]))
            return false;
    const int hours = (word[1] - '0') * 10 + (word[2] - '0');
    const int minutes = (word[3] - '0') * 10 + (word[4] - '0');
    if (hours > 23 || minutes > 59)
        return false;
    seconds = (hours * 60LL + minutes) * 60 * (word[0] == '-' ? -1 : 1);
    return true;
}

// How far this computer's local time is ahead of UTC at the moment.
long long LocalOffset(long long moment)
{
    const std::time_t time = static_cast<std::time_t>(moment);
    std::tm local{};
    return localtime_r(&time, &local) != nullptr ? local.tm_gmtoff : 0;
}
}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    if (!IsValidDate(year, month, day))
        return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    return Combine(year, month, day, (hour * 3600 + minute * 60 + second) / kSecondsPerDay);
}

TDateTime ParseDate(std::string_view text, std::size_t maxZoneLength, std::string& zone)
{
    zone.clear();
    std::string upper = UpperCase(StripQuotes(text));
    std::replace(upper.begin(), upper.end(), '\t', ' ');
    std::string_view rest = upper;
    std::size_t firstDigit = 0;
    while (firstDigit < rest.size() && !IsDigit(rest[firstDigit]))
        ++firstDigit;
    rest = TrimView(rest.substr(firstDigit));
    if (rest.size() < 2)
        return 0;

    int day = ReadNumber(UpToBlank(rest));
    rest = AfterBlank(rest);
    // The month normally is the next word; only when it is not there is the rest searched,
    // so that a zone comment such as "(Myanmar Standard Time)" does not name the month.
    int month = MonthIn(UpToBlank(rest));
    if (month == 0)
        month = MonthIn(rest);
    if (day < 0 || month == 0)
        return 0;

    std::size_t yearStart = 0;
    while (yearStart < rest.size() && !IsDigit(rest[yearStart]))
        ++yearStart;
    rest = rest.substr(yearStart);
    const std::string_view yearText = UpToBlank(rest);
    int year = ReadNumber(yearText);
    rest = AfterBlank(rest);
    if (year < 0 || rest.empty())
        return 0;
    // Old mail writes years with two or three digits: 00 to 49 mean 2000 to 2049, 50 to 99
    // and every three-digit year count from 1900. The digits written decide, so "049" is 1949.
    if (yearText.size() <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearText.size() == 3)
        year += 1900;

    std::string_view timeText = UpToBlank(rest);
    if (!timeText.empty() && timeText.back() == ',')
        timeText.remove_suffix(1);
    if (!IsValidDate(year, month, day))
        return 0;
    zone = std::string(CutUtf8(AfterBlank(rest), maxZoneLength));
    return Combine(year, month, day, TimeOfDay(timeText));
}

long long DateMoment(TDateTime value, std::string_view zone)
{
    if (!std::isfinite(value) || std::fabs(value) > kLargestDay)
        return 0;
    // Before the epoch the day count is negative while the time of day still counts forward.
    const double days = std::trunc(value);
    const long long written =
        (static_cast<long long>(days) - kUnixEpochDay) * 86400 + std::llround(std::fabs(value - days) * 86400.0);
    long long offset = 0;
    if (ZoneOffset(zone, offset))
        return written - offset;
    // The offset of the written time itself; near a change of daylight saving time the
    // offset of the first guess may differ, and the second look settles it.
    return written - LocalOffset(written - LocalOffset(written));
}

bool HeaderMoment(std::string_view header, long long& moment)
{
    std::string zone;
    const TDateTime value = ParseDate(header, kShortTextMax, zone);
    if (value == 0)
        return false;
    moment = DateMoment(value, zone);
    return true;
}

TDateTime LocalDateTime(long long moment)
{
    const std::time_t time = static_cast<std::time_t>(moment);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return 0;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59));
}

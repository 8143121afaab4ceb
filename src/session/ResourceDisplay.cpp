/*
 * Converts the clock, time spans and byte counts into the texts of the status bar, header and log.
 * Dates are days since 1899-12-30 in local time; spans arrive as day fractions.
 */
#include "session/ResourceDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QDateTime>

namespace {

// Days from 1899-12-30, the origin of date values, to 1970-01-01.
constexpr double unixEpochDays = 25569.0;
constexpr double millisecondsPerDay = 86400000.0;

}  // namespace

double NowDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Adding the UTC offset turns the epoch milliseconds into local time, as date values expect.
    const qint64 localMs = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
    return unixEpochDays + static_cast<double>(localMs) / millisecondsPerDay;
}

std::string NowText()
{
    return QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
}

std::string FormatTimeSpan(double days)
{
    long long seconds = 0;
    if (std::isfinite(days) && days > 0)
        seconds = std::llround(std::min(days, 1.0e6) * 86400.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FormatRate(std::int64_t bytes, double elapsedDays, const QLocale& locale)
{
    const long long seconds = std::isfinite(elapsedDays) ? std::llround(elapsedDays * 86400.0) : 0;
    // Kilobytes here are thousands of bytes: 5000 bytes over 2 seconds give 2.5, shown "2.5".
    const double rate = seconds > 0 ? static_cast<double>(bytes) * 0.001 / static_cast<double>(seconds) : 0.0;
    QLocale shown = locale;
    shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
    return shown.toString(rate, 'f', 1).toStdString();
}

std::string SentText(std::uint64_t bytes)
{
    // Integer division rounds down, so 1023 bytes show as "0 KB »".
    return std::to_string(bytes / 1024) + " KB »";
}

std::string ReceivedText(std::uint64_t bytes)
{
    return "« " + std::to_string(bytes / 1024) + " KB";
}

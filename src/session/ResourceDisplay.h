// The texts the connection controller puts into the status bar, the connection header and
// the session log: time spans, the transfer rate, byte counters and the date and time.
#pragma once

#include <cstdint>
#include <string>

#include <QLocale>

// Now as a date value: days since 1899-12-30, local time, with the time of day as fraction.
double NowDateTime();
// "dd.MM.yyyy hh:mm:ss" of the local time.
std::string NowText();

// A span in days as "hh:mm:ss". Hours go on past 23 instead of wrapping, and a negative span
// (an estimate that the elapsed time has already passed) shows as "00:00:00".
std::string FormatTimeSpan(double days);

// Kilobytes per second for `bytes` moved in `elapsedDays`, with one decimal and the
// locale's thousands separators; "0.0" in the locale's form before a whole second passed.
std::string FormatRate(std::int64_t bytes, double elapsedDays, const QLocale& locale = QLocale());

// The sent and received counters of the connection header: "12 KB »" and "« 3 KB".
std::string SentText(std::uint64_t bytes);
std::string ReceivedText(std::uint64_t bytes);

// The date of a "Date" header, as a day count like the desktop's date values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Days since 1899-12-30 with the time of day as fraction; 0 means "no date".
using TDateTime = double;

// Reads "Mon, 5 Feb 2001 10:12:00 +0100" style text as written (the zone is not applied).
// Two-digit years 00..49 are 2000..2049; 50..99 and three-digit years count from 1900. zone
// receives what follows the time, trimmed, cut to maxZoneLength. Text without a time, or with
// a day or year that is not a number, or an impossible date gives 0 and an empty zone.
TDateTime ParseDate(std::string_view text, std::size_t maxZoneLength, std::string& zone);

// The moment a date value names when its time was written in `zone` (the zone text ParseDate
// gives), in seconds since 1970 UTC. A numeric offset ("+0200"), a name of universal time
// ("GMT", "UT", "UTC", "Z") or one of the North American names ("EST" to "PDT") places the
// time; any other zone, or none, is taken as this computer's local time.
long long DateMoment(TDateTime value, std::string_view zone);
// The moment a "Date" header text names; false when the text gives no date.
bool HeaderMoment(std::string_view header, long long& moment);
// A moment (seconds since 1970 UTC) as a date value in this computer's time zone; 0 when it
// cannot be placed.
TDateTime LocalDateTime(long long moment);

// Builds a date value; returns 0 for an impossible date.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);

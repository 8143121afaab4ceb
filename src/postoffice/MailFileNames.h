// How message files are named and recognised: the packed date-time number behind the "E" or
// "S", the masks of the listings, the order in which listed files are shown, and the file date
// used when a message has no readable "Date" header.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "mime/msDate.h"

// Local date and time packed like an MS-DOS file time: (year - 1980) << 25 | month << 21 |
// day << 16 | hour << 11 | minute << 5 | second / 2. Years before 1980 or after 2099 give 0.
// From 2044 on the value does not fit a signed 32-bit number: read as one it is negative.
std::uint32_t PackedDateTime(const std::tm& local);

// The number of `packed` as the file names carry it: signed 32-bit decimal ("-2145320960").
std::string MailFileNumberText(std::uint32_t packed);

// The number of the local time `now` followed by ".EML"; "00000000.EML" when the time cannot
// be converted. The caller puts the prefix in front.
std::string NextMailFileName(std::time_t now);
std::string NextMailFileName();

// The name that follows `name` (a result of NextMailFileName) when that one is taken: the
// number plus one, so a collision costs no waiting and names stay unique.
std::string FollowingMailFileName(std::string_view name);

// Whether a file name matches a mask of "*" and "?" wildcards, without regard to case
// ("E*.eml", "S*.eml", "*.dic").
bool MatchesMask(std::string_view name, std::string_view mask);

// Whether `a` goes before `b` in a listing: numbered names ("E783045568.EML") first, grouped
// by their prefix letters and in the order they were filed (the packed number read unsigned,
// so the negative numbers of later years follow the positive ones); then every other name
// alphabetically without regard to case.
bool MailFileNameLess(std::string_view a, std::string_view b);

// The last-write time of the file as a local date value; 0 when it does not exist or the
// time cannot be converted.
TDateTime MailFileDate(const std::string& path);

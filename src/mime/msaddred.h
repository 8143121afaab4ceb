// Header text functions: fields in raw header lines, address lists, single addresses,
// parameters of a header value, and small word helpers. None of them raises for
// malformed text; missing fields give empty values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/msMailAddress.h"
#include "mime/msText.h"

using TmsHeaders = TStringList;

// The unfolded value of the first field of that name ("Subject" or "Subject:"): the text
// after the colon, less one blank or tab directly after it, trimmed; continuation lines
// joined by one blank; RFC 2047 words decoded (except for Content-Type and X-UIDL, which
// keep their full raw length), the decoded value at most 255 bytes.
std::string GetHeaderValue(const TmsHeaders& lines, std::string_view name);
// Every address entry of every line that begins with the name (no colon added, so "TO"
// also matches "Tolerance:"). Each field is unfolded with its continuation lines, then split
// at the commas outside double quotes. Entries are trimmed, decoded and at most 255 bytes;
// empty pieces are no entries. The list is cleared first.
void GetHeaderAddresses(const TmsHeaders& lines, std::string_view name, TStringList& list);
// Removes the first field of that name with its continuation lines.
void RemoveHeader(TmsHeaders& lines, std::string_view name);
// The value of a parameter ("boundary", "name") in a header value, or empty: the text
// between double quotes, or an unquoted value up to a blank or ";".
std::string GetParamValue(std::string_view param, std::string_view value);
// The type token: the text up to the first blank or ";", trimmed.
std::string GetMimeType(std::string_view value);
// Fills Name and Address from one address text; never fails.
void ParseAddress(std::string_view text, TmsMailAddress& address);
// ParseAddress into a scratch address, both fields trimmed.
void SplitAddress(std::string_view text, std::string& address, std::string& name);
// Trimmed, then without leading and trailing double quotes, then single quotes.
std::string StripQuotes(std::string_view text);
// Removes n blank-terminated words; then the next word (firstOnly) or the whole rest.
std::string GetWord(std::string_view text, int n, bool firstOnly);
// The first-only word n as a number, -1 when it is none.
long long GetIntWord(std::string_view text, int n);
// The folder with a trailing "/" (an empty folder stays empty).
std::string AddBackslash(std::string_view folder);

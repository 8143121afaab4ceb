// Hexadecimal escapes as URLs, extended MIME parameters and the settings file write them.
#pragma once

#include <string>
#include <string_view>

// The value of one hexadecimal digit in either letter case; -1 for any other byte.
int HexDigitValue(char c);
// "%XX" becomes its byte; a "%" without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view text);

// File names of received parts: the name or filename parameter in its plain, RFC 2047
// or RFC 2231 form, decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

// The decoded value of the parameter in a header value, or empty. Not yet made safe:
// callers pass it through SafeFileName before it names anything.
std::string PartFileNameParam(std::string_view param, std::string_view headerValue);

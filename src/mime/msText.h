// Small text helpers over 8-bit strings, with the engine's rules: trimming removes blanks
// and control characters, case folding touches only the letters a to z.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Names, addresses, subjects, file names and content types hold at most this many bytes.
constexpr std::size_t kShortTextMax = 255;

using TStringList = std::vector<std::string>;

std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of needle in text compared without case, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle);
// The first 255 bytes; a cut that would split a UTF-8 sequence ends before it.
std::string ShortText(std::string_view text);
// Cuts to at most max bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t max);
bool IsValidUtf8(std::string_view text);
// The one rule for 8-bit header text: valid UTF-8 sequences stay, other bytes are windows-1252.
std::string ToUtf8(std::string_view text);
// The last path component; both "/" and "\" separate folders.
std::string_view LastPathComponent(std::string_view name);
// Splits at CR LF, CR or LF; a final line end gives no extra empty line.
TStringList SplitLines(std::string_view text);

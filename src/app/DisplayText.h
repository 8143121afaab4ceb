// The engine's texts as the widgets show them.
#pragma once

#include <string>

#include <QString>

// The text by the one rule for 8-bit text that the receive list, the display and the
// quarantine follow too (ToUtf8: UTF-8, and windows-1252 for the bytes that are not); the
// line breaks the texts carry (CR LF, LF CR, a lone CR or LF) become line feeds.
QString DisplayText(const std::string& text);
// The same on one line: every line break becomes a blank.
QString DisplayLine(const std::string& text);

// The engine's texts as the widgets show them.
#pragma once

#include <string>

#include <QString>

// UTF-8 text; each byte that is not part of a valid UTF-8 sequence is read as windows-1252.
// The line breaks the texts carry (CR LF, LF CR, a lone CR or LF) become line feeds.
QString DisplayText(const std::string& text);
// The same on one line: every line break becomes a blank.
QString DisplayLine(const std::string& text);

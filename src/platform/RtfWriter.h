// Writes a QTextDocument as RTF, the way a mail editor's rich text is stored: fonts,
// sizes, colours, bold, italic, underline, strike-out, super/subscript, alignment, indents
// and paragraph spacing, lists (as \pntext marker plus \pn numbering), links (HYPERLINK
// fields) and tables (\trowd rows). Pictures are left out.
#pragma once

#include <string>

class QTextDocument;

// windows-1252 RTF: characters outside that code page are written as \uN with "?" for
// readers that do not know Unicode.
std::string WriteRtf(const QTextDocument& document);

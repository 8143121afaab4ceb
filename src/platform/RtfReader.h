// Reads RTF into a QTextDocument: the text with its fonts, sizes, colours, bold, italic,
// underline, strike-out, super/subscript, paragraphs with alignment and indents, lists,
// links (HYPERLINK fields) as anchors, and tables as text (cells separated by tabs, one
// paragraph per row). Pictures, objects, headers, footers, footnotes, document
// information and unknown destinations are left out.
#pragma once

#include <string_view>

#include <QString>

class QTextDocument;

// Replaces the content of `document`. Any bytes are read without failing: what cannot be
// understood is left out, text is kept, and neither the nesting depth nor the size of
// numbers in the input can exhaust the stack or overflow.
void ReadRtf(std::string_view rtf, QTextDocument& document);

// The text that ReadRtf makes of `rtf`, paragraphs separated by line feeds.
QString RtfToPlainText(std::string_view rtf);

// What RTF's words and field instructions mean to the reader: destinations that hold no
// text, characters named by a control word, link targets and ruby base text of fields, and
// the numbering style a list marker shows.
#pragma once

#include <string_view>

#include <QString>

#include "RtfDocumentBuilder.h"

bool IsSkippedDestination(std::string_view word);

// The character a control word stands for (\bullet, \emdash, \tab ...), or 0.
char16_t NamedCharacter(std::string_view word);

// The target of a HYPERLINK field instruction: its first argument, with a "\l" location
// as the fragment. Any other field gives no link.
QString HyperlinkTarget(const QString& instruction);

// The last argument of the first \o(...) of an EQ field, without its switches.
QString OverstrikeBase(const QString& instruction);

// How a list is numbered, from the marker text a writer put before the item ("1.", "a)",
// a bullet character).
void StyleFromMarker(const QString& marker, RtfListItem& item);

// Text from a file or a snippet put at an edit's cursor the way the edit reads text: RTF as
// rich text, anything else as plain text; a plain-text edit takes only the text.
#pragma once

#include <string_view>

class QTextEdit;

void InsertAtCursor(QTextEdit& control, std::string_view bytes);

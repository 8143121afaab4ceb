// The three text types of a message body (plain text, rich text, HTML): their names and
// content types, and how the type of a stored or received body is recognised.
#pragma once

#include <string>
#include <string_view>

#include "mime/msText.h"

class TmsMessage;

enum TTextType : int { ttPlainText = 0, ttRichText = 1, ttHtml = 2 };

// The program-wide text state that the views share.
struct TTextState {
    int CurrentTextType = ttPlainText;
    // Set when the compose editor hands changed text back; stays set for the whole run.
    bool EditorModified = false;
    bool ConverterAvailable = false;
};

// "TXT-Text=text/plain", "RTF-Text=text/rtf", "HTM-Text=text/html", indexed by text type.
const TStringList& TextTypeEntries();
// The name part ("TXT-Text") and the content type of a text type; a number outside 0 to 2
// counts as plain text.
std::string TextTypeName(int textType);
std::string TextTypeContentType(int textType);
// The text type whose name is `name`; plain text when no entry has it.
int TextTypeIndex(std::string_view name);

// The text type that the start of a text shows: "{\rtf" in its first 255 characters (any
// case) is rich text, else an "<html>" tag there (any case, attributes allowed) is HTML,
// else plain text.
int SniffTextType(std::string_view text);
// Whether the text, after leading white space, begins with "{\rtf" (any case).
bool LooksLikeRtf(std::string_view text);

// The text of a message that the views show and edit, with where it came from.
struct TBodyText {
    std::string Text;         // the bytes, lines joined by CR LF
    std::string ContentType;  // "text/plain", "text/html", "text/rtf" or empty when unknown
    std::string Charset;      // the declared charset, empty when none is known
};

// The body lines; without body lines the "_htmbody.htm" or "_rtfbody.rtf" attachment; when
// every attachment is an alternative, the first one holding plain text, HTML or RTF (a
// reader keeps a first alternative that calls itself an attachment as one, not as body lines).
TBodyText MessageBodyText(const TmsMessage& message);

// The text type of the message's body: a declared HTML or RTF type decides, otherwise the
// start of the text does. Never fails; a message without text is plain text.
int DetectTextType(const TmsMessage& message);

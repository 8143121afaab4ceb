// Message text between its stored bytes and the text the controls show: bodies keep the
// bytes of their charset, the controls work in Unicode, and what the user edits is stored
// back as UTF-8.
#pragma once

#include <string>
#include <string_view>

#include <QString>

class TmsMessage;

// The bytes read in their declared charset; without one (or when they do not fit it) as
// UTF-8, and bytes that are not valid UTF-8 as windows-1252. Line ends become "\n".
QString DecodeBodyText(std::string_view bytes, std::string_view charset);
// The same for HTML, which may name its charset in a <meta> tag when no other is declared.
QString DecodeHtmlText(std::string_view bytes, std::string_view charset);
// The charset that a <meta> tag in the first kilobytes names, empty when none does.
std::string HtmlMetaCharset(std::string_view html);

// The text as UTF-8 bytes with CR LF line ends, the way hand-over files and body lines hold it.
std::string EncodeText(const QString& text);

// Replaces the message's body lines by the UTF-8 text and records its charset.
void StoreBodyText(TmsMessage& message, std::string_view utf8Text);

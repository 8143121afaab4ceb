// The text a reader sees of a message file, for the search: header fields with their
// encoded words decoded, and every text part (plain, HTML as text, RTF as text) decoded from
// its transfer encoding and charset, nested parts and attached messages included. Parts
// that are not text are passed over without being decoded.
#pragma once

#include <string_view>

#include <QString>
#include <QStringList>

// With `storedTextSeen` the fields without encoded words and the text parts without transfer
// encoding and in an ASCII-preserving charset are left out: a search for ASCII text has
// already seen them in the stored bytes.
QString DecodedSearchText(std::string_view message, bool storedTextSeen = false);

// The text of an HTML document: tags left out (a blank or line end for the ones that
// separate blocks), script and style contents and comments dropped, character references
// resolved.
QString HtmlSearchText(const QString& html);

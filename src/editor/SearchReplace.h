// Searching and replacing in the editor's document, with the search bar's options.
#pragma once

#include <QString>
#include <QTextCursor>

class QTextDocument;

struct TSearchOptions {
    bool WholeWord = false;
    bool CaseSensitive = false;
    bool Upward = false;
};

// The next hit after `from` (downwards) or before it (upwards); a null cursor for none.
QTextCursor FindText(const QTextDocument& document, const QString& search, int from, const TSearchOptions& options);

// Replaces every hit from `from` to the end, each search going on behind the text just put
// in, so a replace text that holds the search text cannot be found again and the pass ends.
// One undo step. Returns the number of replacements.
int ReplaceAll(QTextDocument& document, const QString& search, const QString& replace, int from,
               const TSearchOptions& options);

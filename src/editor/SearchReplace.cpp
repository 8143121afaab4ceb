/*
 * Maps the search bar's options onto QTextDocument searching; ReplaceAll loops downward searches,
 * each starting behind the previous replacement.
 */
#include "editor/SearchReplace.h"

#include <QTextDocument>

namespace {

QTextDocument::FindFlags Flags(const TSearchOptions& options)
{
    QTextDocument::FindFlags flags;
    if (options.WholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (options.CaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (options.Upward)
        flags |= QTextDocument::FindBackward;
    return flags;
}

}  // namespace

QTextCursor FindText(const QTextDocument& document, const QString& search, int from, const TSearchOptions& options)
{
    // An empty search never hits; the caller gets a null cursor.
    if (search.isEmpty())
        return {};
    return document.find(search, from, Flags(options));
}

int ReplaceAll(QTextDocument& document, const QString& search, const QString& replace, int from,
               const TSearchOptions& options)
{
    // Upward is forced off because the loop only moves forward from each replacement.
    TSearchOptions downward = options;
    downward.Upward = false;
    int count = 0;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    int position = from;
    for (QTextCursor hit = FindText(document, search, position, downward); !hit.isNull();
         hit = FindText(document, search, position, downward)) {
        hit.insertText(replace);
        // After insertText the cursor sits at the end of the new text, e.g. search "a" with
        // replace "aa" in "a a": hits at 0 and then at 3, the result is "aa aa" and count is 2.
        position = hit.position();
        ++count;
    }
    edit.endEditBlock();
    return count;
}

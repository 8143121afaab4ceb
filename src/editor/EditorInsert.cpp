/*
 * Loads the bytes into a scratch edit with LoadControlText, then inserts its document as a
 * fragment, or only its plain text when the target refuses rich text.
 */
#include "editor/EditorInsert.h"

#include <QTextDocumentFragment>
#include <QTextEdit>

#include "session/TextControls.h"

void InsertAtCursor(QTextEdit& control, std::string_view bytes)
{
    QTextEdit source;
    LoadControlText(source, bytes);
    QTextCursor cursor = control.textCursor();
    if (control.acceptRichText())
        cursor.insertFragment(QTextDocumentFragment(source.document()));
    else
        cursor.insertText(source.toPlainText());
    control.setTextCursor(cursor);
}

/*
 * Walks a QTextDocument through TSpellWalker over a plain-text copy of it, which Refresh reads
 * again only after the document reports a change. position_ is where the next walk starts; Next
 * never moves it for the issue it returns, so the caller must call Ignore, IgnoreAll, Change,
 * ChangeAll or Add, or the next call returns the same issue. Replacements go into the document
 * through a cursor, so the change handler marks the copy stale and the next walk sees the edited
 * text.
 */
#include "editor/SpellCheck.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/Speller.h"

TSpellCheck::TSpellCheck(QTextDocument& document, TSpeller& speller, int from)
    : document_(document), speller_(speller),
      walker_([this](QStringView word) { return speller_.Check(word); }, speller.Options), position_(from)
{
    // A document reports where it changed only once it has a layout.
    document_.documentLayout();
    connect(&document_, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        stale_ = true;
        // An edit before the walk's position moves it along.
        if (position < position_)
            position_ = std::max<qsizetype>(position, position_ + added - removed);
    });
}

void TSpellCheck::Refresh()
{
    if (!stale_)
        return;
    text_ = document_.toPlainText();
    stale_ = false;
}

QString TSpellCheck::CurrentWord() const
{
    return current_ ? text_.mid(current_->Start, current_->Length) : QString();
}

std::optional<TSpellIssue> TSpellCheck::Next()
{
    for (;;) {
        Refresh();
        // Clamped because deletions at the end can leave position_ past the copied text.
        current_ = walker_.Next(text_, std::min(position_, text_.size()));
        if (!current_)
            return current_;
        const QString word = CurrentWord();
        if (current_->Kind == siMisspelt) {
            // Only misspellings consult the ignore set and the change-all table, both by exact,
            // case-sensitive word; other kinds of issue are always returned.
            if (ignored_.contains(word)) {
                position_ = current_->Start + current_->Length;
                continue;
            }
            const auto change = changeAll_.constFind(word);
            if (change != changeAll_.constEnd()) {
                // Replace moves position_ past the new text and marks the copy stale, so the loop
                // goes on with the edited text.
                Replace(*current_, *change);
                continue;
            }
        }
        return current_;
    }
}

void TSpellCheck::Ignore()
{
    if (current_)
        position_ = current_->Start + current_->Length;
}

void TSpellCheck::IgnoreAll()
{
    if (current_)
        ignored_.insert(CurrentWord());
    Ignore();
}

void TSpellCheck::Replace(const TSpellIssue& issue, const QString& replacement)
{
    QTextCursor cursor(&document_);
    cursor.setPosition(static_cast<int>(issue.Start));
    cursor.setPosition(static_cast<int>(issue.Start + issue.Length), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // Set after insertText, so it overrides the shift the change handler just applied for this
    // same edit.
    position_ = issue.Start + replacement.size();
    ++changes_;
}

void TSpellCheck::Change(const QString& replacement)
{
    if (current_)
        Replace(*current_, replacement);
}

void TSpellCheck::ChangeAll(const QString& replacement)
{
    if (!current_)
        return;
    changeAll_.insert(CurrentWord(), replacement);
    Change(replacement);
}

void TSpellCheck::Add()
{
    if (!current_)
        return;
    speller_.AddWord(CurrentWord());
    Ignore();
}

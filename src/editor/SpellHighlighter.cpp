/*
 * A QSyntaxHighlighter that underlines, in red, the words of a paragraph the speller rejects. Work
 * is bounded by BudgetMs per turn of the event loop in two ways: Qt's own calls to highlightBlock
 * share a turn budget and defer the rest, and MarkPending rehighlights deferred paragraphs from
 * pendingFrom_ onwards in zero-delay timer runs. Defer keeps one pending start, the lowest
 * paragraph number asked for, and one scheduled timer.
 */
#include "editor/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "editor/SpellRules.h"
#include "editor/Speller.h"

TSpellHighlighter::TSpellHighlighter(TSpeller& speller, QTextDocument* document)
    : QSyntaxHighlighter(document), speller_(speller)
{
}

void TSpellHighlighter::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // A full pass both marks (switched on) and clears (switched off), since highlightBlock applies
    // no formats while disabled.
    Refresh();
}

void TSpellHighlighter::Refresh()
{
    Defer(0);
}

void TSpellHighlighter::Defer(int blockNumber)
{
    const bool scheduled = pendingFrom_ >= 0;
    // e.g. pending from 40 and a request for 12 leave 12, so nothing between them is missed.
    pendingFrom_ = scheduled ? std::min(pendingFrom_, blockNumber) : blockNumber;
    if (!scheduled)
        QTimer::singleShot(0, this, &TSpellHighlighter::MarkPending);
}

void TSpellHighlighter::MarkPending()
{
    if (pendingFrom_ < 0 || !document())
        return;
    QElapsedTimer spent;
    spent.start();
    // marking_ keeps highlightBlock from checking the turn budget, since this loop keeps its own
    // timer.
    marking_ = true;
    QTextBlock block = document()->findBlockByNumber(pendingFrom_);
    for (; block.isValid() && spent.elapsed() < BudgetMs; block = block.next())
        rehighlightBlock(block);
    marking_ = false;
    // Cleared before Defer, so Defer sees nothing scheduled and starts a new timer for the blocks
    // that are left.
    pendingFrom_ = -1;
    if (block.isValid())
        Defer(block.blockNumber());
}

void TSpellHighlighter::highlightBlock(const QString& text)
{
    // Returning without formats clears the paragraph's underlines, which is how switching off
    // takes them away.
    if (!enabled_ || !speller_.Ready())
        return;
    if (!marking_) {
        // The first paragraph of a turn starts the turn's budget; a zero timer ends the turn.
        if (!turnStarted_) {
            turnStarted_ = true;
            turn_.start();
            QTimer::singleShot(0, this, [this] { turnStarted_ = false; });
        } else if (turn_.elapsed() >= BudgetMs) {
            // Past the budget the paragraph stays without underlines for now and is marked in a
            // later turn.
            Defer(currentBlock().blockNumber());
            return;
        }
    }
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelt.setUnderlineColor(Qt::red);
    // NextWord returns a zero length at the end of the text, which stops the loop.
    for (TWordSpan word = NextWord(text, 0); word.Length; word = NextWord(text, word.Start + word.Length)) {
        const QStringView view = QStringView(text).mid(word.Start, word.Length);
        if (!IgnoredWord(view, speller_.Options) && !speller_.Check(view))
            setFormat(static_cast<int>(word.Start), static_cast<int>(word.Length), misspelt);
    }
}

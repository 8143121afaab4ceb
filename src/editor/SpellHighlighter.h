// Misspelt words underlined while typing. Qt asks it only for the paragraphs that changed,
// and the speller remembers every word it looked up, so typing in a long text stays quick.
// Marking many paragraphs at once (switching on, loading a long text) would block the window
// for seconds: past a small budget per turn of the event loop the rest is marked in later
// turns, a few paragraphs each.
#pragma once

#include <QElapsedTimer>
#include <QSyntaxHighlighter>

class TSpeller;

class TSpellHighlighter : public QSyntaxHighlighter {
public:
    // Time spent marking in one turn of the event loop before the rest waits for later turns.
    static constexpr int BudgetMs = 8;

    TSpellHighlighter(TSpeller& speller, QTextDocument* document);

    bool Enabled() const { return enabled_; }
    // Switching marks or clears the whole text, a few paragraphs per turn.
    void SetEnabled(bool enabled);
    // Marks or clears the whole text again, a few paragraphs per turn (after a change of
    // language or dictionary).
    void Refresh();
    // Whether paragraphs still wait to be marked.
    bool Pending() const { return pendingFrom_ >= 0; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void Defer(int blockNumber);
    void MarkPending();

    TSpeller& speller_;
    bool enabled_ = false;
    bool marking_ = false;
    bool turnStarted_ = false;
    QElapsedTimer turn_;
    // The first paragraph that waits to be marked, -1 when none does.
    int pendingFrom_ = -1;
};

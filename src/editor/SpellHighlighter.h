// Misspelt words underlined while typing. Qt asks it only for the paragraphs that changed,
// and the speller remembers every word it looked up, so typing in a long text stays quick.
#pragma once

#include <QSyntaxHighlighter>

class TSpeller;

class TSpellHighlighter : public QSyntaxHighlighter {
public:
    TSpellHighlighter(TSpeller& speller, QTextDocument* document);

    bool Enabled() const { return enabled_; }
    // Switching marks or clears the whole text once.
    void SetEnabled(bool enabled);

protected:
    void highlightBlock(const QString& text) override;

private:
    TSpeller& speller_;
    bool enabled_ = false;
};

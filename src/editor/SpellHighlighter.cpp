#include "editor/SpellHighlighter.h"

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
    rehighlight();
}

void TSpellHighlighter::highlightBlock(const QString& text)
{
    if (!enabled_ || !speller_.Ready())
        return;
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelt.setUnderlineColor(Qt::red);
    for (TWordSpan word = NextWord(text, 0); word.Length; word = NextWord(text, word.Start + word.Length)) {
        const QStringView view = QStringView(text).mid(word.Start, word.Length);
        if (!IgnoredWord(view, speller_.Options) && !speller_.Check(view))
            setFormat(static_cast<int>(word.Start), static_cast<int>(word.Length), misspelt);
    }
}

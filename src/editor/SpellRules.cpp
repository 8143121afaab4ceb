/*
 * The rules of spelling: what a word is, which words are never looked up, and a walker that goes
 * through a text word by word reporting the first issue from a position. The walker checks, in
 * this order, a blank before punctuation in the gap before each word, then a repeated word, a
 * lowercase sentence start and a misspelling, so one word yields at most one issue per call. It
 * looks up words through the check_ function it was given and only counts the words it looked up.
 */
#include "editor/SpellRules.h"

#include <QRegularExpression>

namespace {

bool WordChar(QChar c)
{
    // Marks count as word characters so that combining accents stay inside their word.
    return c.isLetterOrNumber() || c.isMark();
}

bool Joiner(QChar c)
{
    // The straight apostrophe, the typographic apostrophe and the hyphen join word parts, e.g.
    // "don't" and "well-known".
    return c == '\'' || c == QChar(0x2019) || c == '-';
}

bool SentenceEnd(QChar c)
{
    return c == '.' || c == '!' || c == '?';
}

bool Punctuation(QChar c)
{
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?';
}

bool Blank(QChar c)
{
    // Blanks include the no-break space but not line breaks.
    return c == ' ' || c == '\t' || c == QChar(0xA0);
}

// The last character before `position` that is not white space, or a null character.
QChar PreviousVisible(QStringView text, qsizetype position)
{
    while (position > 0) {
        const QChar c = text[--position];
        if (!c.isSpace())
            return c;
    }
    return {};
}

}  // namespace

bool IgnoredWord(QStringView word, const TSpellOptions& options)
{
    bool digit = false;
    bool lower = false;
    int letters = 0;
    for (QChar c : word) {
        digit = digit || c.isDigit();
        lower = lower || c.isLower();
        letters += c.isLetter() ? 1 : 0;
    }
    if (options.IgnoreDigits && digit)
        return true;
    // Only letters count, so "USA" and "B2B" pass this test while a single "A" does not.
    if (options.IgnoreCapitals && !lower && letters >= 2)
        return true;
    if (options.IgnoreRomanNumerals) {
        static const QRegularExpression Roman(
            "^M{0,4}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})$");
        static const QString RomanDigits = "IVXLCDM";
        // The letter pre-check keeps the regular expression, which also matches an empty string,
        // to words made only of Roman digits; e.g. "XIV" and "MIX" are ignored, but "IIII" fails
        // the expression.
        bool roman = !word.isEmpty();
        for (qsizetype i = 0; i < word.size() && roman; ++i)
            roman = RomanDigits.contains(word[i]);
        if (roman && Roman.match(word.toString()).hasMatch())
            return true;
    }
    return false;
}

TWordSpan NextWord(QStringView text, qsizetype from)
{
    qsizetype start = from;
    while (start < text.size() && !WordChar(text[start]))
        ++start;
    qsizetype end = start;
    while (end < text.size()) {
        if (WordChar(text[end]))
            ++end;
        else if (Joiner(text[end]) && end + 1 < text.size() && text[end + 1].isLetter() && end > start)
            end += 2;
        else
            break;
    }
    return {start, end - start};
}

QString SpellIssueText(TSpellIssueKind kind)
{
    switch (kind) {
    case siRepeated:
        return "Repeated word";
    case siLowerSentenceStart:
        return "Sentence does not start with a capital";
    case siBlankBeforePunctuation:
        return "Blank before punctuation";
    case siMisspelt:
        break;
    }
    // siMisspelt and any value outside the enumeration give the generic text.
    return "Spelling error";
}

std::optional<TSpellIssue> TSpellWalker::Next(QStringView text, qsizetype from) const
{
    // Start at the word before `from`, so that a repetition across `from` is seen.
    TWordSpan previous;
    qsizetype position = from;
    // Back to the start of the word `from` falls inside; such a word is walked over but not
    // reported, since reports need Start >= from.
    while (position > 0 && (WordChar(text[position - 1]) || Joiner(text[position - 1])))
        --position;
    qsizetype back = position;
    while (back > 0 && !WordChar(text[back - 1]))
        --back;
    if (back > 0) {
        qsizetype start = back;
        while (start > 0 && (WordChar(text[start - 1]) || Joiner(text[start - 1])))
            --start;
        // e.g. "the the cat" with from 4: the first "the" (0, 3) becomes previous, and the word at
        // 4 is then reported as repeated.
        previous = NextWord(text, start);
    }
    for (;;) {
        const TWordSpan word = NextWord(text, position);
        if (options_.BlankBeforePunctuation) {
            const qsizetype gapEnd = word.Length ? word.Start : text.size();
            // Blanks before `from` are not reported, even when the walk started at an earlier
            // word.
            qsizetype i = std::max(position, from);
            while (i < gapEnd) {
                if (!Blank(text[i])) {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < gapEnd && Blank(text[i]))
                    ++i;
                // The blank run must follow a visible character, so indentation at the start of a
                // line is not reported; e.g. "word ," reports the blank at 4 with length 1.
                if (i < gapEnd && Punctuation(text[i]) && start > 0 && !text[start - 1].isSpace())
                    return TSpellIssue{siBlankBeforePunctuation, start, i - start};
            }
        }
        if (!word.Length)
            return std::nullopt;
        const QStringView current = text.mid(word.Start, word.Length);
        if (word.Start >= from) {
            if (options_.RepeatedWords && previous.Length &&
                current.compare(text.mid(previous.Start, previous.Length), Qt::CaseInsensitive) == 0 &&
                current.front().isLetter()) {
                bool onlyBlanks = true;
                for (qsizetype i = previous.Start + previous.Length; i < word.Start && onlyBlanks; ++i)
                    onlyBlanks = text[i].isSpace();
                if (onlyBlanks)
                    return TSpellIssue{siRepeated, word.Start, word.Length};
            }
            if (options_.SentenceCapital && current.front().isLower()) {
                const QChar before = PreviousVisible(text, word.Start);
                // A null character means the text start, so the first word of the text must be
                // capitalised too; whitespace and line breaks are skipped when looking back.
                if (before.isNull() || SentenceEnd(before))
                    return TSpellIssue{siLowerSentenceStart, word.Start, word.Length};
            }
            if (!IgnoredWord(current, options_)) {
                ++words_;
                // Only words that reach the lookup count in WordsChecked.
                if (!check_(current))
                    return TSpellIssue{siMisspelt, word.Start, word.Length};
            }
        }
        // Words before `from` also become previous, so the repetition test spans them.
        previous = word;
        position = word.Start + word.Length;
    }
}

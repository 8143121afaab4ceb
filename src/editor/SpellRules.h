// What the spelling check looks for in a text: the words and which of them to leave alone,
// and the issues beside misspelt words (repeated words, a sentence starting in lower case, a
// blank before punctuation). Works on text alone, so the dialog, the underline and the
// benchmark share it.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringView>

struct TSpellOptions {
    bool SuggestFromUserDictionary = true;
    bool IgnoreCapitals = true;
    bool IgnoreDigits = true;
    bool IgnoreRomanNumerals = true;
    bool SentenceCapital = true;
    bool RepeatedWords = true;
    bool BlankBeforePunctuation = true;
};

// Whether the options leave the word unchecked: all capitals (two letters or more), holding
// a digit, or a Roman numeral in capitals (in lower case too many words would pass: "mix").
bool IgnoredWord(QStringView word, const TSpellOptions& options);

// The word starting at or after `from`: letters and digits, with an apostrophe or hyphen
// inside between letters. Its start, and its length (0 when there is none).
struct TWordSpan {
    qsizetype Start = 0;
    qsizetype Length = 0;
};
TWordSpan NextWord(QStringView text, qsizetype from);

enum TSpellIssueKind { siMisspelt, siRepeated, siLowerSentenceStart, siBlankBeforePunctuation };
struct TSpellIssue {
    TSpellIssueKind Kind = siMisspelt;
    qsizetype Start = 0;
    qsizetype Length = 0;
};
// The text the dialog shows for an issue.
QString SpellIssueText(TSpellIssueKind kind);

// Walks a text from a position and reports one issue at a time. `check` tells whether a
// word is spelt right.
class TSpellWalker {
public:
    using TCheck = std::function<bool(QStringView word)>;
    TSpellWalker(TCheck check, TSpellOptions options) : check_(std::move(check)), options_(options) {}

    // The first issue at or after `from` in `text`; nothing when the rest is clean. Words
    // before `from` count for the sentence and repetition rules.
    std::optional<TSpellIssue> Next(QStringView text, qsizetype from) const;
    // Words checked so far.
    long long WordsChecked() const { return words_; }

private:
    TCheck check_;
    TSpellOptions options_;
    mutable long long words_ = 0;
};

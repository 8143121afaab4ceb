// The spelling dialog's walk through a document: from a position to the end, one issue at a
// time, with ignore, ignore all, change, change all and add. The dialog and the benchmark
// drive it; it follows edits made meanwhile, since the dialog is not modal.
#pragma once

#include <optional>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "editor/SpellRules.h"

class QTextDocument;
class TSpeller;

class TSpellCheck : public QObject {
public:
    TSpellCheck(QTextDocument& document, TSpeller& speller, int from = 0);

    // The next issue from the walk's position; words to ignore are passed and words to
    // change everywhere are changed on the way. Nothing when the walk reached the end.
    std::optional<TSpellIssue> Next();
    const std::optional<TSpellIssue>& Current() const { return current_; }
    QString CurrentWord() const;

    void Ignore();
    void IgnoreAll();
    void Change(const QString& replacement);
    void ChangeAll(const QString& replacement);
    // The current word into the user dictionary.
    void Add();

    int Changes() const { return changes_; }
    long long WordsChecked() const { return walker_.WordsChecked(); }

private:
    void Refresh();
    void Replace(const TSpellIssue& issue, const QString& replacement);

    QTextDocument& document_;
    TSpeller& speller_;
    TSpellWalker walker_;
    QString text_;
    bool stale_ = true;
    qsizetype position_ = 0;
    std::optional<TSpellIssue> current_;
    QSet<QString> ignored_;
    QHash<QString, QString> changeAll_;
    int changes_ = 0;
};

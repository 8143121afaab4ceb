/*
 * Wraps an optional SpellChecker and remembers each word's verdict in known_, so a repeated word
 * costs one hash lookup; without a checker every word passes.
 */
#include "editor/Speller.h"

#include <QStringList>

void TSpeller::SetLanguage(int id)
{
    // The checker is built in a local first, so a constructor that throws leaves checker_ and
    // known_ as they were.
    auto checker = std::make_unique<SpellChecker>(id);
    checker_ = std::move(checker);
    // Old verdicts belong to the previous language.
    known_.clear();
}

void TSpeller::Reload()
{
    if (checker_)
        SetLanguage(checker_->Language().id);
}

bool TSpeller::Check(QStringView word)
{
    if (!checker_)
        return true;
    const QString key = word.toString();
    const auto found = known_.constFind(key);
    if (found != known_.constEnd())
        return *found;
    const bool right = checker_->Check(key.toStdString());
    known_.insert(key, right);
    return right;
}

QStringList TSpeller::Suggest(const QString& word) const
{
    QStringList list;
    if (!checker_)
        return list;
    for (const std::string& suggestion : checker_->Suggest(word.toStdString()))
        list << QString::fromStdString(suggestion);
    return list;
}

void TSpeller::AddWord(const QString& word)
{
    if (!checker_)
        return;
    checker_->AddWord(word.toStdString());
    known_.insert(word, true);
}

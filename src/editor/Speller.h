// The editor's spell checker: Hunspell for the chosen language with its user dictionary, the
// check options, and a memory of words already looked up, so the underline and the dialog
// ask Hunspell once per distinct word.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringView>

#include "editor/SpellRules.h"
#include "platform/SpellChecker.h"

class TSpeller {
public:
    // No language yet: every word counts as right until SetLanguage succeeds.
    TSpeller() = default;

    // Opens the language's dictionary; raises EFOpenError when it is not installed, leaving
    // the language before in place.
    void SetLanguage(int id);
    // Opens the current language again, with its user dictionary as it is now on disk.
    void Reload();
    bool Ready() const { return checker_ != nullptr; }
    int LanguageId() const { return checker_ ? checker_->Language().id : 0; }
    std::string LanguageName() const { return checker_ ? checker_->Language().name : std::string(); }

    bool Check(QStringView word);
    QStringList Suggest(const QString& word) const;
    // Into the user dictionary of the current language (created with its header line).
    void AddWord(const QString& word);

    TSpellOptions Options;

private:
    std::unique_ptr<SpellChecker> checker_;
    QHash<QString, bool> known_;
};

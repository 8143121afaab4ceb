// The editor's spelling commands: the dialog walk, the suggestions under Ctrl + right click,
// the user dictionary and its import, and the language choice.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include "editor/EditorUnit.h"
#include "editor/SpellDialog.h"
#include "editor/SpellHighlighter.h"
#include "editor/UserDictionary.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"

namespace {

// Counts as part of a word for the suggestion menu: letters, digits, combining marks, apostrophes
// and hyphens, so "don't" or "well-known" are taken whole.
bool WordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == '\'' || c == '-';
}

}  // namespace

// A failure to switch languages only puts its message on the status line. The marks are refreshed
// either way, so they follow whichever dictionary the speller now holds.
void TEditForm::ApplyLanguage(int languageId)
{
    try {
        speller_.SetLanguage(languageId);
    } catch (const Exception& error) {
        Status(error.Message());
    }
    if (highlighter_->Enabled())
        highlighter_->Refresh();
}

void TEditForm::LanguageChanged(int languageId)
{
    // The combo box is moved only when it holds the id. The id is still stored under "SpellLang",
    // where FillLanguages reads it on the next start.
    const int index = languages_->findData(languageId);
    if (index >= 0)
        languages_->setCurrentIndex(index);
    WriteRegistryInteger(BriskoRegistryKey, "SET", "SpellLang", languageId);
    ApplyLanguage(languageId);
}

void TEditForm::ActionSpellExecute()
{
    // A second start brings the open dialog to the front instead of creating another one.
    if (spellDialog_) {
        spellDialog_->raise();
        spellDialog_->activateWindow();
        return;
    }
    // The speller is loaded lazily with the combo box's language. When EnsureUserDictionary
    // returns true, the speller reloads so the user dictionary counts. Any exception here stops
    // the command before a dialog exists.
    const int languageId = languages_->currentData().toInt();
    try {
        if (!speller_.Ready())
            speller_.SetLanguage(languageId);
        if (EnsureUserDictionary(languageId, dialogs_))
            speller_.Reload();
    } catch (const Exception& error) {
        dialogs_.MessageDlg("Spelling failed", mtError, mbOK);
        Status(error.Message());
        return;
    }
    // The caret goes to the document start so the walk begins at the top. The callback selects
    // each reported range and scrolls to it; for example, begin 40 and length 5 select positions
    // 40 to 45.
    QTextCursor start(richEditor_->document());
    richEditor_->setTextCursor(start);
    spellDialog_ = new TSpellDialog(*richEditor_->document(), speller_, 0, dialogs_,
                                    [this](int begin, int length) {
                                        QTextCursor cursor(richEditor_->document());
                                        cursor.setPosition(begin);
                                        cursor.setPosition(begin + length, QTextCursor::KeepAnchor);
                                        richEditor_->setTextCursor(cursor);
                                        richEditor_->ensureCursorVisible();
                                    },
                                    this);
    spellDialog_->setWindowFlag(Qt::Window);
    spellDialog_->show();
    spellDialog_->Advance();
    // With marking on, the marks are redone once the dialog is destroyed, so words added or
    // replaced during the walk are taken in.
    if (highlighter_->Enabled())
        connect(spellDialog_, &QObject::destroyed, highlighter_, [this] { highlighter_->Refresh(); });
}

// Returns the Ctrl + right-click menu for the word at a document position. It returns null, after
// clearing the menu, when the word has fewer than two characters, or when the word is correct, in
// which case it also beeps and reports this on the status panel.
QMenu* TEditForm::SpellingSuggestions(int position)
{
    QTextCursor caret(richEditor_->document());
    caret.setPosition(position);
    richEditor_->setTextCursor(caret);
    const QTextBlock block = caret.block();
    const QString text = block.text();
    // Walks left and then right over word characters from the caret, then trims trailing
    // characters below code 33 (control characters and the blank).
    int start = caret.positionInBlock();
    while (start > 0 && WordChar(text[start - 1]))
        --start;
    int end = start;
    while (end < text.size() && WordChar(text[end]))
        ++end;
    while (end > start && text[end - 1].unicode() < 33)
        --end;
    const QString word = text.mid(start, end - start);
    variantsMenu_->clear();
    if (word.size() < 2)
        return nullptr;
    if (speller_.Check(word)) {
        window_.SetStatusPanel(spMessage, (word + " is correct").toStdString());
        dialogs_.Beep();
        return nullptr;
    }
    QAction* orthography = variantsMenu_->addAction("orthography");
    orthography->setShortcut(Qt::Key_F7);
    connect(orthography, &QAction::triggered, this, &TEditForm::ActionSpellExecute);
    QAction* add = variantsMenu_->addAction("Add word");
    // The word and its block are captured by value, so adding a word re-highlights only that
    // paragraph.
    connect(add, &QAction::triggered, this, [this, word, block] {
        RunShowingError(dialogs_, [&] { speller_.AddWord(word); });
        highlighter_->rehighlightBlock(block);
    });
    const QStringList suggestions = speller_.Suggest(word);
    if (!suggestions.isEmpty())
        variantsMenu_->addSeparator();
    // The range is kept as absolute document positions taken when the menu is built. For example,
    // a block at position 100 with the word at 3 to 8 is replaced at 103 to 108.
    const int from = block.position() + start;
    const int to = block.position() + end;
    for (const QString& suggestion : suggestions) {
        connect(variantsMenu_->addAction(suggestion), &QAction::triggered, this, [this, from, to, suggestion] {
            QTextCursor range(richEditor_->document());
            range.setPosition(from);
            range.setPosition(to, QTextCursor::KeepAnchor);
            range.insertText(suggestion);
        });
    }
    return variantsMenu_;
}

void TEditForm::ActionUserDicExecute()
{
    const int languageId = languages_->currentData().toInt();
    // An id of 0 means no language is chosen, for example when the combo box is empty, so the
    // command does nothing.
    if (!languageId)
        return;
    TFormUserDic form(UserDictionaryPath(languageId), dialogs_, this);
    // Only an accepted dialog reapplies the language, so edits to the dictionary reach the speller
    // and the marks.
    if (form.exec() == QDialog::Accepted) {
        ApplyLanguage(languageId);
    }
}

void TEditForm::ImportDictionaryExecute()
{
    const int languageId = languages_->currentData().toInt();
    if (!languageId)
        return;
    // The shared data folder's User.DIC is offered as the default. Cancelling the dialog ends the
    // command, and only a successful import reapplies the language and reports.
    const std::optional<std::string> file =
        dialogs_.OpenFileName("Import dictionary file", SharedDataFolder() + "User.DIC",
                              "Dictionary (DIC) (*.dic *.DIC);;All files (*)");
    if (!file)
        return;
    if (RunShowingError(dialogs_, [&] { ImportUserDictionary(languageId, *file); })) {
        ApplyLanguage(languageId);
        dialogs_.ShowMessage("User dictionary was imported");
    }
}

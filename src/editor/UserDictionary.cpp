/*
 * Keeps the user dictionary files of the spell checker, which are stored as plain lines ending in
 * CR LF. Reading strips line ends, merging joins two line lists, and saving writes the lines
 * through ReplaceFileAtomically. The TFormUserDic dialog loads a file into a text editor and saves
 * the edited lines back when Apply is pressed.
 */
#include "editor/UserDictionary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mime/msExceptions.h"
#include "platform/AtomicFile.h"
#include "platform/SpellChecker.h"
#include "session/Dialogs.h"

bool EnsureUserDictionary(int languageId, TDialogs& dialogs)
{
    const std::string path = UserDictionaryPath(languageId);
    std::error_code error;
    // An error while checking counts as a missing file, which leads to the question below.
    if (std::filesystem::exists(path, error))
        return true;
    const SpellLanguage* language = FindSpellLanguage(languageId);
    // For an unknown language id the result is false, and no question is asked.
    if (!language)
        return false;
    const std::string question =
        "User dictionary for \"" + language->name + "\" not found.\r" + "Issue a new dictionary?";
    if (dialogs.MessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
        return false;
    SaveDictionaryLines(path, {UserDictionaryHeader(*language)});
    return true;
}

std::vector<std::string> ReadDictionaryLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EFOpenError("Cannot open file \"" + path + "\".");
    for (std::string line; std::getline(in, line);) {
        // Lines ending in CR LF and in LF read the same, and a last line without a line end is
        // kept.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> MergeDictionaries(const std::vector<std::string>& current,
                                           const std::vector<std::string>& imported)
{
    std::vector<std::string> merged;
    // Empty lines are dropped before a byte-wise sort and dedup: {"b", "a", ""} with {"a", "c"}
    // gives {"a", "b", "c"}.
    for (const auto* list : {&current, &imported}) {
        for (const std::string& line : *list) {
            if (!line.empty())
                merged.push_back(line);
        }
    }
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return merged;
}

void SaveDictionaryLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    ReplaceFileAtomically(path, content);
}

void ImportUserDictionary(int languageId, const std::string& importFile)
{
    std::error_code error;
    // Checked here because ReadDictionaryLines would treat a missing import file as empty and save
    // the dictionary unchanged.
    if (!std::filesystem::exists(importFile, error))
        throw EFOpenError("Cannot open file \"" + importFile + "\".");
    const std::string path = UserDictionaryPath(languageId);
    SaveDictionaryLines(path, MergeDictionaries(ReadDictionaryLines(path), ReadDictionaryLines(importFile)));
}

TFormUserDic::TFormUserDic(const std::string& path, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), path_(path), dialogs_(dialogs)
{
    setObjectName("FormUserDic");
    setWindowTitle(QString::fromUtf8("Benutzerw\xC3\xB6rterbuch"));
    auto* note = new QLabel("Content can be edited or new content be inserted via clipboard", this);
    note->setObjectName("LabelNote");
    lines_ = new QPlainTextEdit(this);
    lines_->setObjectName("MemoDic");
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList text;
    // A read error is shown, and the editor then holds whatever lines were read before it.
    RunShowingError(dialogs_, [&] {
        for (const std::string& line : ReadDictionaryLines(path_))
            text << QString::fromStdString(line);
    });
    lines_->setPlainText(text.join('\n'));
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("BtnCancel");
    apply_ = new QPushButton("&Apply", this);
    apply_->setObjectName("BtnApply");
    apply_->setEnabled(false);
    // The text is set before this connection exists, so loading it does not enable Apply.
    connect(lines_, &QPlainTextEdit::textChanged, apply_, [this] { apply_->setEnabled(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormUserDic::Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(lines_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);
    resize(360, 420);
}

void TFormUserDic::Apply()
{
    std::vector<std::string> lines;
    // Empty lines are kept here, unlike in MergeDictionaries.
    for (const QString& line : lines_->toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    // The window closes only when saving succeeds; otherwise the error is shown and the edits stay
    // open for another try.
    if (RunShowingError(dialogs_, [&] { SaveDictionaryLines(path_, lines); }))
        accept();
}

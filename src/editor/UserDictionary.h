// The user dictionaries of the editor: created on request, edited as lines, and merged with
// an imported dictionary file.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TDialogs;

// Whether the user dictionary of the language exists, after asking to create it when it does
// not ("Issue a new dictionary?"); a new one holds its header line only.
bool EnsureUserDictionary(int languageId, TDialogs& dialogs);

// The file's lines without their line ends; none for a missing file.
std::vector<std::string> ReadDictionaryLines(const std::string& path);
// Both lists' non-empty lines, sorted, each once.
std::vector<std::string> MergeDictionaries(const std::vector<std::string>& current,
                                           const std::vector<std::string>& imported);
// Merges the file into the user dictionary of the language and saves it; raises
// EFOpenError when the file cannot be read and EFCreateError when the dictionary cannot be
// written.
void ImportUserDictionary(int languageId, const std::string& importFile);
// The lines as the dictionary file (one word a line, CR LF).
void SaveDictionaryLines(const std::string& path, const std::vector<std::string>& lines);

// "Benutzerwörterbuch": the dictionary's lines to edit; "&Apply" saves them.
class TFormUserDic : public QDialog {
public:
    TFormUserDic(const std::string& path, TDialogs& dialogs, QWidget* parent);

    // Saves the lines and closes with Accepted.
    void Apply();

private:
    std::string path_;
    TDialogs& dialogs_;
    QPlainTextEdit* lines_ = nullptr;
    QPushButton* apply_ = nullptr;
};

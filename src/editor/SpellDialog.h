// The spelling dialog: not modal, it walks the text and offers suggestions, change, change
// all, ignore, ignore all and add for each issue, and says "Spelling finished" at the end.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>

#include "editor/SpellCheck.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDialogs;

class TSpellDialog : public QDialog {
public:
    // Walks `document` from `from`; `select` shows each issue in the editor.
    TSpellDialog(QTextDocument& document, TSpeller& speller, int from, TDialogs& dialogs,
                 std::function<void(int start, int length)> select, QWidget* parent);

    TSpellCheck& Check() { return *check_; }
    // Goes to the next issue, or finishes; called once after showing.
    void Advance();

private:
    void Finish();

    std::unique_ptr<TSpellCheck> check_;
    TSpeller& speller_;
    TDialogs& dialogs_;
    std::function<void(int, int)> select_;
    QLabel* issue_ = nullptr;
    QLineEdit* word_ = nullptr;
    QLineEdit* changeTo_ = nullptr;
    QListWidget* suggestions_ = nullptr;
};

// The text window: shows a text (plain, HTML or RTF) modally, read-only, with commands to print
// and save it.
#pragma once

#include <string>

#include <QDialog>

#include "session/Dialogs.h"

class QTextEdit;

class TFormHelp : public QDialog {
public:
    // Questions of the save command go to `dialogs`.
    TFormHelp(const std::string& caption, const std::string& text, TDialogs& dialogs, QWidget* parent = nullptr);

    QString Text() const;

private:
    void PrintText();
    void SaveText();

    TDialogs& dialogs_;
    QTextEdit* richEdit_;
};

// "PanelSearch": the editor's search and replace bar with its history, direction, whole
// word and case options.
#pragma once

#include <QFrame>

#include "editor/SearchReplace.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;
class TDialogs;

class TPanelSearch : public QFrame {
public:
    TPanelSearch(QTextEdit& editor, TDialogs& dialogs, QWidget* parent);

    // Shows the bar; selected text joins the history (once) and becomes the search text.
    void ShowBar();
    void BtnFindClick();
    void BtnReplaceClick();
    void BtnReplAllClick();

    TSearchOptions Options() const;
    QComboBox* FindTextBox() const { return findText_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddHistory(const QString& text);
    void SetReplaceEnabled(bool enabled);
    void NotFound();
    void ScrollToCaret();

    QTextEdit& editor_;
    TDialogs& dialogs_;
    QComboBox* findText_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* caseSensitive_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
    // Start of the last hit, -1 for none.
    int lastHit_ = -1;
};

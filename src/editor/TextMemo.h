// "Text snippet": the window over the snippet table ("TextSnip.mti"), where the user browses,
// adds, edits and deletes snippets of rich text and takes one for the text being written.
// The outgoing form, the compose editor and the administration view open it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "session/MailTables.h"

class QLabel;
class QSqlTableModel;
class QTableView;
class QTextEdit;
class TDialogs;

struct TMailTextHost {
    // Rebuilds the snippet table file and reports the outcome; the table is open afterwards.
    std::function<void()> Reorganize;
};

class TFormMailText : public QDialog {
public:
    TFormMailText(TMailTables& tables, TDialogs& dialogs, TMailTextHost host, QWidget* parent = nullptr);

    // The rich text of the snippet taken with "&OK, insert"; empty before.
    const std::string& SnippetRtf() const { return snippet_; }
    // The current snippet is taken and the window closes with OK.
    void TakeSnippet();
    // Navigator commands by their captions' order.
    void Navigate(const QString& command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenTable();
    void ShowCurrent();
    // The field into the row and the table; false, after showing why, when that fails.
    bool PostField(int row);
    int CurrentRow() const;
    void SelectRow(int row);
    QWidget* CreateNavigator();

    TMailTables& tables_;
    TDialogs& dialogs_;
    TMailTextHost host_;
    QSqlTableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QTextEdit* field_ = nullptr;
    bool fieldChanged_ = false;
    bool loading_ = false;
    std::string snippet_;
};

// Shows the window modally: the taken snippet's rich text, nothing when it was cancelled.
std::optional<std::string> ExecMailText(TMailTables& tables, TDialogs& dialogs, TMailTextHost host,
                                        QWidget* parent);
// Puts a snippet at the control's cursor, as rich text when the control takes rich text and
// as its plain text otherwise.
void InsertSnippet(QTextEdit& control, const std::string& rtf);

// The text snippet window over its table: adding and editing snippets through the navigator,
// taking one as rich text (the clipboard untouched), a missing table, the reorganisation.
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../app/WindowTestSupport.h"
#include "../platform/TestHome.h"
#include "editor/TextMemo.h"
#include "platform/Folders.h"
#include "session/ScriptedDialogs.h"
#include "session/SqliteFiles.h"
#include "session/TextControls.h"

namespace fs = std::filesystem;

namespace {

class MailTextTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(DataRoot()); }
    // Tests that skip this see the form over a missing table.
    void CreateTable() { CreateTableFile(mtTextSnip, TMailTables::Path(mtTextSnip)); }
    // Writes the field through the form as the user does: edit, then "OK" on the navigator.
    void EditCurrent(TFormMailText& form, const QString& before, const QString& bold)
    {
        auto* field = form.findChild<QTextEdit*>("DBRichEdit");
        // Cleared first so the stored snippet holds only this text, with its second part bold to
        // prove the formatting is stored.
        field->clear();
        QTextCursor cursor = field->textCursor();
        cursor.insertText(before);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        cursor.insertText(bold, format);
        form.Navigate("OK");
    }

    TestHome home_{"editor-textmemo"};
    TScriptedDialogs dialogs_;
    // Built from dialogs_, so dialogs_ must stay declared above it to be constructed first.
    TMailTables tables_{dialogs_};
};

TEST_F(MailTextTest, ShowsItsTextsAndNavigator)
{
    CreateTable();
    // The empty host has no reorganisation callback.
    TFormMailText form(tables_, dialogs_, {});
    EXPECT_EQ(form.windowTitle(), "Text snippet");
    EXPECT_EQ(form.findChild<QLabel*>("LabelInfo")->text(),
              "Select and insert a text snippet at cursor position\nby double clicking or by pressing \"OK, "
              "insert\"\nor by [Ctrl+Ins] and insert at cursor position by [Shift+Ins] ");
    std::vector<std::string> captions;
    for (QToolButton* button : form.findChild<QWidget*>("DBNavigator")->findChildren<QToolButton*>())
        captions.push_back(button->text().toStdString());
    // Navigator captions in their on-screen order.
    EXPECT_EQ(captions, (std::vector<std::string>{"First", "Return", "Continue", "Last", "New", "Delete", "Edit", "OK",
                                                  "Canc.", "Actual"}));
    auto* grid = form.findChild<QTableView*>("DBGrid");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Number");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Text field");
}

TEST_F(MailTextTest, NewSnippetIsStoredAndTakenAsRichText)
{
    CreateTable();
    // Set beforehand so the end can show that taking and inserting a snippet leaves the clipboard
    // as it was.
    QApplication::clipboard()->setText("what the user copied");
    {
        // The block ends this form before the table is counted, and a new form is opened over it
        // below, so the rows must come from the table, not from the first form.
        TFormMailText form(tables_, dialogs_, {});
        form.Navigate("New");
        EditCurrent(form, "Kind regards, ", "Anna");
        form.Navigate("New");
        EditCurrent(form, "See you ", "soon");
        form.resize(560, 480);
        SaveScreenshot(form, "editor-text-snippets");
    }
    QSqlQuery count(tables_.Database(mtTextSnip));
    ASSERT_TRUE(count.exec("SELECT count(*) FROM TextSnip") && count.next());
    EXPECT_EQ(count.value(0).toInt(), 2);

    TFormMailText form(tables_, dialogs_, {});
    // Column 1 of row 0 shows the first snippet's plain text.
    EXPECT_EQ(form.findChild<QTableView*>("DBGrid")->model()->index(0, 1).data().toString(), "Kind regards, Anna");
    form.Navigate("Last");
    // "Last" selects the second snippet, and taking it accepts the dialog.
    form.TakeSnippet();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QTextEdit editor;
    PrepareTextControl(editor, 1);
    editor.setPlainText("Hello. ");
    editor.moveCursor(QTextCursor::End);
    // The snippet is inserted at the cursor, moved to the end, as RTF; its bold word must survive.
    InsertSnippet(editor, form.SnippetRtf());
    EXPECT_EQ(editor.toPlainText(), "Hello. See you soon");
    const QTextCursor bold = editor.document()->find("soon");
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(QApplication::clipboard()->text(), "what the user copied");
}

TEST_F(MailTextTest, DeleteAsksAndRemoves)
{
    CreateTable();
    TFormMailText form(tables_, dialogs_, {});
    form.Navigate("New");
    EditCurrent(form, "gone ", "soon");
    // The confirmation answer is queued before Delete, which asks for it.
    dialogs_.Answer(mrOk);
    form.Navigate("Delete");
    EXPECT_TRUE(dialogs_.Asked("Delete record?"));
    EXPECT_EQ(form.findChild<QTableView*>("DBGrid")->model()->rowCount(), 0);
}

TEST_F(MailTextTest, MissingTableLeavesTheGridEmptyAndTakesNothing)
{
    // No CreateTable: the grid is empty and taking gives neither acceptance nor any RTF.
    TFormMailText form(tables_, dialogs_, {});
    EXPECT_EQ(form.findChild<QTableView*>("DBGrid")->model()->rowCount(), 0);
    form.TakeSnippet();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.SnippetRtf().empty());
}

TEST_F(MailTextTest, ReorganisationRunsThroughTheHostAndShowsTheRowsAgain)
{
    CreateTable();
    int reorganized = 0;
    TMailTextHost host;
    // The callback closes and reopens the table as a reorganisation would and counts its calls.
    host.Reorganize = [&] {
        ++reorganized;
        tables_.Close(mtTextSnip);
        tables_.Open(mtTextSnip);
    };
    TFormMailText form(tables_, dialogs_, host);
    form.Navigate("New");
    EditCurrent(form, "still ", "here");
    auto* button = form.findChild<QToolButton*>("BtnReorganize");
    EXPECT_EQ(button->toolTip(), "Data base reorganization");
    EXPECT_EQ(button->statusTip(), "Reorganize or reset data base");
    button->click();
    EXPECT_EQ(reorganized, 1);
    // After one click the grid shows the stored row again, so the form reloads after the host has
    // reopened the table.
    EXPECT_EQ(form.findChild<QTableView*>("DBGrid")->model()->rowCount(), 1);
}

}  // namespace

// The administration view driven offscreen through its named controls: the folder tree and
// file list, the preview, the criteria grids, opening, dropping, backing up and deleting.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "admin/AdminUnit.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders before writing the bytes.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the event loop in steps of at most 20 ms for up to 10 s in total. The final check lets a
// condition that turned true at the deadline still count.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The tree holds two messages, a text file, a hidden message, a hidden folder, and a same-named
// message in Archive for the drop collision. The mail path and the tables are set before the form
// is built, and the form becomes the active window so that focus-based commands can act.
class AdminViewTest : public testing::Test {
protected:
    AdminViewTest()
    {
        Write(Mail("Postoffice/E1.EML"), "From: Ann <ann@example.org>\r\nSubject: Hello\r\n"
                                         "Date: Mon, 5 Feb 2001 10:12:00 +0100\r\n\r\n"
                                         "See http://example.org/page for more.\r\n");
        Write(Mail("Postoffice/E2.EML"), "Subject: Second\r\n\r\ntwo\r\n");
        Write(Mail("Postoffice/notes.txt"), "not a message");
        Write(Mail("Postoffice/.hidden.eml"), "Subject: hidden\r\n\r\n");
        Write(Mail("Archive/E1.EML"), "Subject: archived, same name\r\n\r\n");
        fs::create_directories(Mail(".secret"));
        state.Prog.MailPath = Mail("").string();
        tables.OpenTables();
        form = std::make_unique<TFormAdmin>(state, window, dialogs, tables, TAdminHost{});
        form->resize(1100, 560);
        form->show();
        QApplication::setActiveWindow(form.get());
    }

    fs::path Mail(const std::string& name) const { return fs::path(DataRoot()) / "eMails" / name; }

    template <typename T>
    T* Find(const char* name) const
    {
        // EXPECT_NE names any child that is not found.
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QTreeView& Tree() const { return *Find<QTreeView>("DirTree"); }
    QTreeView& List() const { return *Find<QTreeView>("FileList"); }

    // Collects the first-column texts of the rows below the view's root index, that is, the shown
    // folder's entries.
    std::vector<std::string> Rows(QTreeView& view) const
    {
        std::vector<std::string> rows;
        const QAbstractItemModel* model = view.model();
        for (int row = 0; row < model->rowCount(view.rootIndex()); ++row)
            rows.push_back(model->index(row, 0, view.rootIndex()).data().toString().toStdString());
        return rows;
    }

    // Selects the folder and waits until the list shows `count` files.
    void ShowFolder(const std::string& name, int count)
    {
        // The folder model lists asynchronously, so the test waits for both visible folders before
        // selecting one.
        WaitFor([&] { return Tree().model()->rowCount(Tree().rootIndex()) >= 2; });
        form->SelectFolder(Mail(name).string());
        // The model sorts a little after it has listed the folder.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::string> rows = Rows(List());
            return static_cast<int>(rows.size()) == count && std::is_sorted(rows.begin(), rows.end());
        })) << Rows(List()).size();
    }

    // Selects whole rows; the selection drives the preview and the enabled commands.
    void SelectFiles(const std::vector<std::string>& names)
    {
        List().clearSelection();
        const QAbstractItemModel* model = List().model();
        for (int row = 0; row < model->rowCount(List().rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, List().rootIndex());
            if (std::find(names.begin(), names.end(), index.data().toString().toStdString()) != names.end())
                List().selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }

    void SaveScreenshot(const char* name) const
    {
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        EXPECT_TRUE(form->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    TestHome home{"admin-view"};
    // Declared after home so that it can use home's folder; deletions then go to a trash inside
    // the test data.
    ScopedEnv dataHome{"XDG_DATA_HOME", (home.Folder() / "xdg").string()};
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    TMailTables tables{dialogs};
    // Made in the constructor body, after all the members it uses are built.
    std::unique_ptr<TFormAdmin> form;
};

// The group title and the path action take the folder name, and the file label shows "*.*" until a
// file is selected. Without a host callback, the snippets command is disabled.
TEST_F(AdminViewTest, TreeListAndPreviewOfTheSelectedMessage)
{
    EXPECT_EQ(Find<QGroupBox>("GroupAdmin")->title().toStdString(), " eMail admin at: eMails");
    EXPECT_EQ(Find<QAction>("ActionAdmMailPath")->text().toStdString(), "Folder: \reMails");
    EXPECT_EQ(Find<QLabel>("LabelFile")->text().toStdString(), "*.*");
    EXPECT_FALSE(Find<QAction>("ActionAdmTextSnipes")->isEnabled());
    ShowFolder("Postoffice", 3);
    // Hidden folders and files are not shown; the list is sorted by name.
    EXPECT_EQ(Rows(Tree()), (std::vector<std::string>{"Archive", "Postoffice"}));
    EXPECT_EQ(Rows(List()), (std::vector<std::string>{"E1.EML", "E2.EML", "notes.txt"}));

    // The preview fields start with a space, and the sender shows as "address / [ name ]".
    SelectFiles({"E1.EML"});
    EXPECT_EQ(Find<QLineEdit>("EditInfoSubj")->text().toStdString(), " Hello");
    EXPECT_EQ(Find<QLineEdit>("EditInfoFrom")->text().toStdString(), " ann@example.org / [ Ann ]");
    EXPECT_FALSE(Find<QLineEdit>("EditInfoDate")->text().isEmpty());
    EXPECT_EQ(Find<QLineEdit>("EditInfoAttach")->text().toStdString(), "0");
    EXPECT_TRUE(Find<QTextBrowser>("MemoBody")->toPlainText().contains("http://example.org/page"));
    EXPECT_EQ(Find<QLabel>("LabelFile")->text().toStdString(), Mail("Postoffice/E1.EML").string());
    EXPECT_TRUE(Find<QAction>("ActionAdmOpenMail")->isEnabled());
    EXPECT_TRUE(Find<QAction>("ActionAdmRenFile")->isEnabled());
    SaveScreenshot("FormAdmin");

    // With two files selected the preview is cleared: open and rename need exactly one file, while
    // delete and move take any selection.
    SelectFiles({"E1.EML", "notes.txt"});
    EXPECT_TRUE(Find<QLineEdit>("EditInfoSubj")->text().isEmpty());
    EXPECT_FALSE(Find<QAction>("ActionAdmOpenMail")->isEnabled());
    EXPECT_FALSE(Find<QAction>("ActionAdmRenFile")->isEnabled());
    EXPECT_TRUE(Find<QAction>("ActionAdmDelMail")->isEnabled());
    EXPECT_TRUE(Find<QAction>("ActionAdmMoveMail")->isEnabled());
}

// Opening stores the file and the show mode in the state, and asks the main window once for the
// display view.
TEST_F(AdminViewTest, OpenShowsAMessageInTheDisplayView)
{
    ShowFolder("Postoffice", 3);
    SelectFiles({"E2.EML"});
    Trigger("ActionAdmOpenMail");
    EXPECT_EQ(state.CurrentMailFile, Mail("Postoffice/E2.EML").string());
    EXPECT_EQ(state.OpenMode, omShowFile);
    EXPECT_EQ(window.SwitchedViews, std::vector<int>{vmShow});
}

// The drop goes straight to the folder model's dropMimeData. Because Archive already has E1.EML,
// the moved file gets the next number, and the report names the trade.
TEST_F(AdminViewTest, DroppedFilesNeverReplaceAMessage)
{
    ShowFolder("Postoffice", 3);
    QAbstractItemModel* folders = Tree().model();
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(Mail("Postoffice/E1.EML").string()))});
    const QModelIndex archive = static_cast<QFileSystemModel*>(folders)->index(QString::fromStdString(Mail("Archive").string()));
    folders->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, archive);
    EXPECT_FALSE(fs::exists(Mail("Postoffice/E1.EML")));
    EXPECT_TRUE(fs::exists(Mail("Archive/E2.EML")));
    EXPECT_EQ(Rows(Tree()).size(), 2u);
    EXPECT_NE(dialogs.Texts("MessageDlg").back().find("E1.EML -> E2.EML"), std::string::npos);
    // The tree shows the drop folder afterwards.
    EXPECT_EQ(form->SelectedFolder(), Mail("Archive").string());
}

TEST_F(AdminViewTest, BackupDeleteAndFolderCommands)
{
    ShowFolder("Postoffice", 3);
    const fs::path stick = fs::path(DataRoot()).parent_path() / "stick";
    fs::create_directories(stick);
    dialogs.Answer(stick.string());
    dialogs.Answer(mrYes);
    Trigger("ActionAdmFolderCopy");
    // Every message of the folder, the hidden one too; not the text file.
    ASSERT_FALSE(dialogs.Texts("MessageDlg").empty());
    EXPECT_TRUE(dialogs.Texts("MessageDlg").back().starts_with("3 files are saved\r")) << dialogs.Texts("MessageDlg").back();
    EXPECT_TRUE(fs::exists(stick / "Postoffice/E1.EML"));

    SelectFiles({"E2.EML"});
    Trigger("ActionAdmDelMail");
    EXPECT_FALSE(fs::exists(Mail("Postoffice/E2.EML")));

    // Folder commands act only while the tree has the focus.
    dialogs.Clear();
    List().setFocus();
    Trigger("ActionAdmFolderDel");
    EXPECT_TRUE(dialogs.Calls().empty());
    Tree().setFocus();
    // The focus change is delivered through events, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return Tree().hasFocus(); }));
    Trigger("ActionAdmFolderDel");
    // The folder still holds E1 and the text file, so deleting it is refused.
    EXPECT_EQ(dialogs.Texts("MessageDlg"), std::vector<std::string>{"Folder not empty or has sub-directory"});
}

// The last column's header and the tooltips are checked first. A posted insert writes one row into
// InclData; "Index" is quoted because it is an SQL keyword.
TEST_F(AdminViewTest, CriteriaGridsEditTheTables)
{
    auto& inkl = *Find<QTableView>("DBGridInkl");
    EXPECT_EQ(inkl.model()->headerData(inkl.model()->columnCount() - 1, Qt::Horizontal).toString().toStdString(),
              "Including Subject");
    EXPECT_EQ(Find<QTableView>("DBGridExkl")->toolTip().toStdString(), "No eMail having this string as \"Ssubject\"");
    EXPECT_EQ(Find<QToolButton>("DBNavInklInsert")->toolTip().toStdString(), "New data set");
    const int before = inkl.model()->rowCount();

    inkl.setFocus();
    Find<QToolButton>("DBNavInklInsert")->click();
    inkl.model()->setData(inkl.currentIndex(), "Invoice");
    Find<QToolButton>("DBNavInklPost")->click();
    QSqlQuery query(tables.Database(mtIncl));
    ASSERT_TRUE(query.exec("SELECT COUNT(*) FROM InclData WHERE \"Index\" = 'Invoice'") && query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);

    const int column = inkl.model()->columnCount() - 1;
    inkl.setCurrentIndex(inkl.model()->index(0, column));
    // Answering the delete question with cancel leaves the row in place.
    dialogs.Answer(mrCancel);
    Find<QToolButton>("DBNavInklDelete")->click();
    EXPECT_EQ(inkl.model()->rowCount(), before + 1);
    EXPECT_EQ(dialogs.Texts("MessageDlg"), std::vector<std::string>{"Delete record?"});

    // A new row that is never posted goes when the grid is left.
    Find<QToolButton>("DBNavInklInsert")->click();
    EXPECT_EQ(inkl.model()->rowCount(), before + 2);
    List().setFocus();
    ASSERT_TRUE(WaitFor([&] { return inkl.model()->rowCount() == before + 1; }));
}

// A host callback enables the command, and each trigger calls it once; the form need not be shown.
TEST_F(AdminViewTest, TextSnippetsCommandOpensWhatTheProgramGives)
{
    int opened = 0;
    TAdminHost host;
    host.TextSnippets = [&opened] { ++opened; };
    TFormAdmin withSnippets(state, window, dialogs, tables, host);
    QAction* command = withSnippets.findChild<QAction*>("ActionAdmTextSnipes");
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_EQ(opened, 1);
}

// A splitter move writes the three sizes to the AdminSP registry list. A new form of the same size
// reads them back and keeps their order from largest to smallest.
TEST_F(AdminViewTest, SplitterPositionsAreKeptUnderAdminSP)
{
    auto& splitter = *Find<QSplitter>("AdminSP");
    splitter.setSizes({400, 250, 100});
    emit splitter.splitterMoved(400, 1);
    std::vector<std::string> kept;
    ReadRegistryList(BriskoRegistryKey, "AdminSP", false, kept);
    ASSERT_EQ(kept.size(), 3u);

    TFormAdmin again(state, window, dialogs, tables, TAdminHost{});
    again.resize(form->size());
    again.show();
    const QList<int> sizes = again.findChild<QSplitter*>("AdminSP")->sizes();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

}  // namespace

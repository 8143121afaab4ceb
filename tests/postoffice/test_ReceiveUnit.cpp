// The receive view offscreen: it shows the Postoffice when it appears, lists a scripted
// server's waiting messages with their modes, lets the mode buttons change them and keeps
// its controls enabled as the list allows, and shows header bytes and dates as the display
// does. Pictures of the view are saved for a look.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "../TimeZone.h"
#include "../net/FakeServer.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "PostofficeFiles.h"
#include "ReceiveSessionTest.h"
#include "platform/FakeDialUp.h"
#include "mime/msPump.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistrySettings.h"
#include "postoffice/ReceiveUnit.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// The base fixture provides the state, main window, dialogs, mail objects, resources, store and
// test home, all under the "receive-view" folder.
class ReceiveViewTest : public ReceiveSessionTest {
protected:
    ReceiveViewTest() : ReceiveSessionTest("receive-view") {}

    // The view is destroyed before the base tears down the objects it was built on.
    void TearDown() override
    {
        form.reset();
        ReceiveSessionTest::TearDown();
    }

    // Each call builds a new view that reads the current state. The comma separator makes size
    // texts independent of the locale, and the fixed size gives screenshots the same layout every
    // time.
    TFormReceive& Form()
    {
        form = std::make_unique<TFormReceive>(state, window, dialogs, *mail, *resources, *store);
        form->Workflow().GroupSeparator = ",";
        form->resize(640, 400);
        return *form;
    }

    template <typename T>
    T* Find(const char* name) const
    {
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void PointAt(int port)
    {
        mail->POPClient.SetHost("127.0.0.1");
        mail->POPClient.SetPort(port);
        mail->POPClient.SetUserName("tester");
        mail->POPClient.SetPassword("secret");
        mail->POPClient.SetTimeOut(10);
    }

    // Rows are counted as the tree view shows them, so after a sort, row 0 is the first row on
    // screen.
    QAbstractItemModel& Model() const { return *Find<QTreeView>("ListViewReceive")->model(); }
    std::string Cell(int row, int column) const { return Model().index(row, column).data().toString().toStdString(); }
    bool Enabled(const char* action) const { return Find<QAction>(action)->isEnabled(); }

    // Lets the posted open mode run.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    void SaveScreenshot(const char* name) const
    {
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        EXPECT_TRUE(form->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    std::unique_ptr<TFormReceive> form;
};

TEST_F(ReceiveViewTest, ShowsThePostofficeWhenItAppears)
{
    const fs::path folder = PostofficeFolder();
    // E2's file is 1542 bytes: the 40-byte header with its blank line, 1500 x's and a final CRLF.
    // The size column shows the file's byte count.
    WriteFile(folder / "E1.eml", "From: Ann <ann@example.org>\r\nSubject: Hello\r\n"
                                 "Date: Mon, 4 Mar 2024 10:00:00 +0100\r\n\r\nhi\r\n");
    WriteFile(folder / "E2.eml", std::string("From: bob@example.org\r\nSubject: Long\r\n\r\n") + std::string(1500, 'x')
                                     + "\r\n");
    // This answers the open question asked when the view is first shown.
    dialogs.Answer(mrYes);
    Form().show();
    Settle();

    EXPECT_TRUE(dialogs.Asked("Open eMail at Postoffice?"));
    EXPECT_FALSE(state.FirstShow);
    ASSERT_EQ(2, Model().rowCount());
    EXPECT_EQ("Subject", Model().headerData(0, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ("File name", Model().headerData(6, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ("Hello", Cell(0, 0));
    EXPECT_EQ("Ann", Cell(0, 1));
    EXPECT_EQ("!!", Cell(0, 2));
    EXPECT_EQ("None", Cell(0, 5));
    EXPECT_EQ((folder / "E1.eml").string(), Cell(0, 6));
    EXPECT_EQ("   1,542", Cell(1, 3));
    // Only local files are listed, so nothing can be transferred or retrieved. Opening needs a
    // selected row.
    EXPECT_TRUE(Enabled("ActInListClear"));
    EXPECT_FALSE(Enabled("ActInListTransfer"));
    EXPECT_FALSE(Enabled("ActShowMailOpenIt"));
    EXPECT_FALSE(Find<QToolButton>("BtnRetrieve")->isEnabled());

    Find<QTreeView>("ListViewReceive")->selectionModel()->select(
        Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(Enabled("ActShowMailOpenIt"));
    EXPECT_TRUE(Enabled("ActInMailDelete"));
    SaveScreenshot("FormReceive-Postoffice");
    Find<QAction>("ActShowMailOpenIt")->trigger();
    // Opening a row makes its file the current mail and switches the main window to the show view.
    EXPECT_EQ((folder / "E1.eml").string(), state.CurrentMailFile);
    EXPECT_EQ(std::vector<int>{vmShow}, window.SwitchedViews);

    // Showing files again goes back to the report.
    Find<QToolButton>("BtnListView")->click();
    // The list-view button moved the style from 0 to 1. Reloading the Postoffice sets it back to
    // 0.
    ASSERT_EQ(1, form->ListStyle());
    Find<QAction>("ActReloadPO")->trigger();
    EXPECT_EQ(0, form->ListStyle());
    EXPECT_EQ(2, Model().rowCount());
}

// After a delete the message line and the store count what is left, not what was there.
TEST_F(ReceiveViewTest, DeletingCountsThePostofficeAgain)
{
    // HOME and the XDG data folder point inside the test home, so whatever the delete touches
    // under the user's folders stays there.
    ScopedEnv userHome("HOME", (home.Folder() / "user").string());
    ScopedEnv dataHome("XDG_DATA_HOME", (home.Folder() / "user/.local/share").string());
    fs::create_directories(home.Folder() / "user/.local/share");
    const fs::path folder = PostofficeFolder();
    for (const char* name : {"E1.eml", "E2.eml", "E3.eml"})
        WriteFile(folder / name, std::string("Subject: ") + name + "\r\n\r\nhi\r\n");
    // Without the first-show question, the Postoffice is still listed when the view appears.
    state.FirstShow = false;
    Form().show();
    Settle();
    ASSERT_EQ(3, Model().rowCount());
    EXPECT_EQ("3 eMail in Postoffice", window.Label);

    Find<QTreeView>("ListViewReceive")->selectionModel()->select(
        Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Find<QAction>("ActInMailDelete")->trigger();

    EXPECT_EQ(2, Model().rowCount());
    EXPECT_FALSE(fs::exists(folder / "E2.eml"));
    EXPECT_EQ(2u, store->IncomingList.size());
    EXPECT_EQ("2 eMail in Postoffice", window.Label);
}

// A click on a column title sorts the view: sizes and dates by their values, texts without
// regard to case. The commands still act on the row the user picked.
TEST_F(ReceiveViewTest, ColumnTitlesSortTheListAndCommandsKeepTheirRows)
{
    const fs::path folder = PostofficeFolder();
    const auto message = [](const char* subject, const char* date, std::size_t body) {
        return std::string("From: a@example.org\r\nSubject: ") + subject + "\r\nDate: " + date + "\r\n\r\n"
               + std::string(body, 'x') + "\r\n";
    };
    // The bodies give E2 the largest file and E1 the smallest, and E2's date is months before the
    // other two.
    WriteFile(folder / "E1.eml", message("beta", "Mon, 4 Mar 2024 10:00:00 +0100", 10));
    WriteFile(folder / "E2.eml", message("Alpha", "Fri, 1 Dec 2023 08:00:00 +0000", 1500));
    WriteFile(folder / "E3.eml", message("gamma", "Mon, 4 Mar 2024 09:30:00 -0100", 200));
    dialogs.Answer(mrYes);
    Form().show();
    Settle();
    QTreeView* list = Find<QTreeView>("ListViewReceive");
    const auto subjects = [this] {
        std::vector<std::string> column;
        for (int row = 0; row < Model().rowCount(); ++row)
            column.push_back(Cell(row, 0));
        return column;
    };
    ASSERT_EQ((std::vector<std::string>{"beta", "Alpha", "gamma"}), subjects());

    list->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), subjects());
    list->sortByColumn(3, Qt::DescendingOrder);
    // Descending by size: E2 with 1500 x's, then E3 with 200, then E1 with 10.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "gamma", "beta"}), subjects());
    // 10:00 +0100 is 09:00 UTC, before 09:30 -0100 (10:30 UTC) on the same day.
    list->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), subjects());

    // Descending by date puts E3 first, so opening the shown row 0 must open E3's file and not
    // E1's.
    list->sortByColumn(4, Qt::DescendingOrder);
    list->selectionModel()->select(Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Find<QAction>("ActShowMailOpenIt")->trigger();
    EXPECT_EQ((folder / "E3.eml").string(), state.CurrentMailFile);
}

TEST_F(ReceiveViewTest, ListsAServersMessagesAndSetsTheirModes)
{
    const std::string one = "From: Ann <ann@example.org>\r\nSubject: First\r\n\r\n";
    const std::string two = "From: spam@example.org\r\nSubject: Offer\r\n\r\n";
    // The second message's sender is in the block list, so its row starts in rmBlocked mode.
    state.BlockURL = {"spam@example.org"};
    // STAT reports two messages and CAPA is refused. Each message is then read as TOP n 1 followed
    // by LIST n. QUIT comes only when the list is emptied at the end of the test.
    nettest::FakeServer server;
    server.Send("+OK ready\r\n")
        .Expect("USER tester")
        .Send("+OK\r\n")
        .Expect("PASS secret")
        .Send("+OK\r\n")
        .Expect("STAT")
        .Send("+OK 2 40000\r\n")
        .Expect("CAPA")
        .Send("-ERR\r\n")
        .Expect("TOP 1 1")
        .Send("+OK\r\n" + one + ".\r\n")
        .Expect("LIST 1")
        .Send("+OK 1 28000\r\n")
        .Expect("TOP 2 1")
        .Send("+OK\r\n" + two + ".\r\n")
        .Expect("LIST 2")
        .Send("+OK 2 12000\r\n")
        .Expect("QUIT")
        .Send("+OK\r\n");
    server.Start();
    mail->POPClient.SetHost("127.0.0.1");
    mail->POPClient.SetPort(server.Port());
    mail->POPClient.SetUserName("tester");
    mail->POPClient.SetPassword("secret");
    mail->POPClient.SetTimeOut(10);
    state.OpenMode = omNone;
    state.FirstShow = false;
    Form().show();
    Settle();

    Find<QAction>("ActInMailList")->trigger();

    ASSERT_EQ(2, Model().rowCount());
    EXPECT_EQ("First", Cell(0, 0));
    // The size comes from the message's own LIST answer, not from STAT's total.
    EXPECT_EQ("  28,000", Cell(0, 3));
    // A server row has only its header, so the attachment column shows "?" and the file name
    // column stays empty.
    EXPECT_EQ("?", Cell(0, 5));
    EXPECT_EQ("", Cell(0, 6));
    EXPECT_EQ(rmBlocked, form->Workflow().Rows[1].Mode);
    EXPECT_EQ("2 eMail waiting", window.Label);
    EXPECT_TRUE(Enabled("ActInListTransfer"));
    EXPECT_TRUE(Find<QToolButton>("BtnDelete")->isEnabled());

    Find<QTreeView>("ListViewReceive")->selectionModel()->select(
        Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A server row is no file: it can be looked at, not opened, deleted or moved.
    EXPECT_TRUE(Enabled("ActInMailHeader"));
    for (const char* fileCommand : {"ActShowMailOpenIt", "ActInMailDelete", "ActInMailMove"})
        EXPECT_FALSE(Enabled(fileCommand)) << fileCommand;
    // Delete sets only the selected row's mode. The blocked row keeps its mode, and the selection
    // survives the change.
    Find<QToolButton>("BtnDelete")->click();
    EXPECT_EQ(rmDelete, form->Workflow().Rows[0].Mode);
    EXPECT_EQ(rmBlocked, form->Workflow().Rows[1].Mode);
    EXPECT_EQ(std::vector<int>{0}, form->SelectedRows());
    SaveScreenshot("FormReceive-ServerList");

    // Three list styles in turn, wrapping from 2 back to 0.
    for (int style : {1, 2, 0}) {
        Find<QToolButton>("BtnListView")->click();
        EXPECT_EQ(style, form->ListStyle());
    }

    // Emptying the list ends the waiting server list and the session it kept open, at QUIT.
    Find<QAction>("ActInListClear")->trigger();
    EXPECT_EQ(0, Model().rowCount());
    EXPECT_FALSE(Enabled("ActInListTransfer"));
    EXPECT_FALSE(mail->POPClient.Connected());
    // Wait and an empty error list confirm that the server saw the whole script, QUIT included.
    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(std::vector<std::string>{}, server.Errors());
}

TEST_F(ReceiveViewTest, ManyFilesAreShownInTheirOrderWithTheirPictures)
{
    // More files than are read ahead, with files that give no row among them: another kind of
    // file, a missing one and one that fails to be read.
    const fs::path folder = PostofficeFolder();
    std::vector<std::string> paths;
    std::vector<std::string> subjects;
    std::vector<std::string> attachments;
    // Each block of 50 indexes holds one .txt file at 7, one missing path at 9 and one unreadable
    // link at 11. Over 300 files that is six of each, which leaves 282 rows. For example, i = 57
    // gives E1057.txt, which is written but never listed.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "E" + std::to_string(1000 + i);
        paths.push_back((folder / (name + (i % 50 == 7 ? ".txt" : ".eml"))).string());
        if (i % 50 == 9)
            continue;
        if (i % 50 == 11) {
            // Reading through this link fails with an I/O error. It is the only kind of failure
            // the log records.
            fs::create_symlink("/proc/self/mem", paths.back());
            continue;
        }
        std::string text = "From: a@example.org\r\nSubject: " + name + "\r\n";
        // Every third message carries a PDF part, so its attachment column shows the part's name
        // instead of "None".
        if (i % 3 == 0)
            text += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nhi\r\n--b\r\n"
                    "Content-Type: application/pdf; name=" + name + ".pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                    + std::string(76, 'Q') + "\r\n--b--\r\n";
        else
            text += "\r\nhi\r\n";
        WriteFile(paths.back(), text);
        if (i % 50 != 7) {
            subjects.push_back(name);
            attachments.push_back(i % 3 == 0 ? name + ".pdf" : "None");
        }
    }
    state.OpenMode = omNone;
    state.FirstShow = false;
    Form().show();
    Settle();

    // The log is cleared after the first show, so only ShowMailFiles's lines are counted.
    state.SessionLog.Clear();
    form->Workflow().ShowMailFiles(false, paths);
    Settle();

    ASSERT_EQ(static_cast<int>(subjects.size()), Model().rowCount());
    for (int row = 0; row < Model().rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(subjects[static_cast<std::size_t>(row)], Cell(row, 0));
        EXPECT_EQ(attachments[static_cast<std::size_t>(row)], Cell(row, 5));
        EXPECT_FALSE(Model().index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(Model().index(row, 1).data(Qt::DecorationRole).isValid());
    }
    // Only the file that failed to be read is logged.
    ASSERT_EQ(6u, state.SessionLog.Count());
    // The first log line belongs to i = 11, the first unreadable link.
    EXPECT_EQ(paths[11] + ": Cannot read file \"" + paths[11] + "\". Input/output error", state.SessionLog.Lines()[0]);
    // Sizes are right-aligned in their column.
    EXPECT_EQ(QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter).toInt(),
              Model().index(0, 3).data(Qt::TextAlignmentRole).toInt());
    SaveScreenshot("FormReceive-ManyFiles");
}

// A Latin-1 and a UTF-8 subject read alike, and a date written at +0200 shows the moment on
// the user's clock, as the display shows them.
TEST_F(ReceiveViewTest, EightBitHeadersAndZonedDatesReadAsTheDisplayShowsThem)
{
    TTimeZoneGuard zone("Europe/Berlin");
    const fs::path folder = PostofficeFolder();
    // E41 writes its header text in single bytes above 127, and E42 writes the same text in UTF-8.
    // Both must be shown as the same UTF-8 text.
    WriteFile(folder / "E41.eml", "From: J\xFCrgen Teich <juergen@example.org>\r\n"
                                  "Subject: Fr\xF6sche im Teich (Latin-1)\r\n"
                                  "Date: Mon, 7 Sep 2026 10:11:00 +0200\r\n\r\nQuak!\r\n");
    WriteFile(folder / "E42.eml", "From: J\xC3\xBCrgen Teich <juergen@example.org>\r\n"
                                  "Subject: Fr\xC3\xB6sche im Teich (UTF-8)\r\n"
                                  "Date: Mon, 7 Sep 2026 08:11:00 +0000\r\n\r\nQuak!\r\n");
    dialogs.Answer(mrYes);
    // A wider view leaves room for the long subjects in the screenshot.
    Form().resize(900, 200);
    form->show();
    Settle();

    ASSERT_EQ(2, Model().rowCount());
    EXPECT_EQ("Fr\xC3\xB6sche im Teich (Latin-1)", Cell(0, 0));
    EXPECT_EQ("Fr\xC3\xB6sche im Teich (UTF-8)", Cell(1, 0));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ("J\xC3\xBCrgen Teich", Cell(row, 1));
        EXPECT_NE(std::string::npos, Cell(row, 4).find(" 10:11:00")) << Cell(row, 4);
    }
    EXPECT_EQ(Model().index(0, 4).data(Qt::UserRole), Model().index(1, 4).data(Qt::UserRole));
    SaveScreenshot("FormReceive-8bit");
}

TEST_F(ReceiveViewTest, RequirementBoxesStartAtTheStoredEntries)
{
    struct Case {
        int inklIndex;
        int exklIndex;
        int includeIndex;
        std::string includeText;
    };
    // Stored indexes 0 and 1 select one of the two entries, and both show "All included". Index 7
    // is past the end, so the box shows no entry and an empty text.
    for (const Case& c : {Case{0, 0, 0, "All included"}, Case{1, 0, 1, "All included"}, Case{7, 0, -1, ""}}) {
        SCOPED_TRACE(c.inklIndex);
        state.Prog.InklIndex = c.inklIndex;
        state.Prog.ExklIndex = c.exklIndex;
        // The view is rebuilt so that it reads the changed indexes.
        Form();
        auto* include = Find<QComboBox>("DBCInclude");
        // The fixed entry, then the table's own "All included" record.
        EXPECT_EQ(2, include->count());
        EXPECT_EQ(c.includeIndex, include->currentIndex());
        EXPECT_EQ(c.includeText, include->currentText().toStdString());
        EXPECT_EQ("Nothing excluded", Find<QComboBox>("DBCExclude")->currentText().toStdString());
    }
}

TEST_F(ReceiveViewTest, LeavingABoxStoresItsEntryButNotATypedText)
{
    Form();
    auto* include = Find<QComboBox>("DBCInclude");
    include->setCurrentIndex(1);
    QFocusEvent leave(QEvent::FocusOut);
    // Losing focus stores the box's index both in the state and in the registry.
    QCoreApplication::sendEvent(include, &leave);
    EXPECT_EQ(1, state.Prog.InklIndex);
    EXPECT_EQ(1, ReadRegistryInteger(BriskoRegistryKey, ProgramSettingsSection, "InklIndex", 0));

    include->setEditText("invoice");
    QCoreApplication::sendEvent(include, &leave);
    EXPECT_EQ(1, state.Prog.InklIndex);
    // The typed text takes part in the rules without being an entry.
    Find<QAction>("ActInListTransfer")->setEnabled(true);
    Find<QAction>("ActInListTransfer")->trigger();
    EXPECT_EQ(-1, form->Workflow().Requirements.IncludeIndex);
    EXPECT_EQ("invoice", form->Workflow().Requirements.IncludeText);
}

// A key as the keyboard sends it, so the box sees user input.
void SendKey(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// The server's answers for a list of these headers: login (STAT counting `count` messages,
// all of them when 0), no capabilities, TOP and LIST.
void ScriptList(nettest::FakeServer& server, const std::vector<std::string>& headers, bool quit, std::size_t count = 0)
{
    server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Expect("PASS secret").Send("+OK\r\n");
    server.Expect("STAT").Send("+OK " + std::to_string(count ? count : headers.size()) + " 9000\r\n").Expect("CAPA").Send("-ERR\r\n");
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        server.Expect("TOP " + number + " 1").Send("+OK\r\n" + headers[i] + "\r\n.\r\n");
        server.Expect("LIST " + number).Send("+OK " + number + " " + std::to_string(1000 * (i + 1)) + "\r\n");
    }
    if (quit)
        server.Expect("QUIT").Send("+OK\r\n");
}

// "eMail Header" and a double click show the header of the row the user picked, also in a
// list sorted the other way round.
TEST_F(ReceiveViewTest, HeaderShowsThePickedRowOfASortedList)
{
    const std::vector<std::string> headers = {"From: ann@example.org\r\nSubject: Alpha\r\n",
                                              "From: bob@example.org\r\nSubject: Beta\r\n",
                                              "From: cid@example.org\r\nSubject: Gamma\r\n"};
    nettest::FakeServer server;
    ScriptList(server, headers, true);
    server.Start();
    PointAt(server.Port());
    state.OpenMode = omNone;
    state.FirstShow = false;
    Form().show();
    Settle();
    Find<QAction>("ActInMailList")->trigger();
    ASSERT_EQ(3, Model().rowCount());

    QTreeView* list = Find<QTreeView>("ListViewReceive");
    // Sorted descending, the shown rows are Gamma, Beta and Alpha. Shown row 2 must therefore give
    // ann's header.
    list->sortByColumn(0, Qt::DescendingOrder);
    ASSERT_EQ("Gamma", Cell(0, 0));
    const struct {
        int shownRow;
        const char* sender;
    } cases[] = {{0, "From: cid@example.org"}, {2, "From: ann@example.org"}, {1, "From: bob@example.org"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownRow);
        dialogs.Clear();
        list->selectionModel()->select(Model().index(c.shownRow, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The menu command and the double click each show one text, hence two per case. The
        // header's lines end in a bare "\n".
        Find<QAction>("ActInMailHeader")->trigger();
        emit list->doubleClicked(Model().index(c.shownRow, 1));
        const std::vector<std::string> shown = dialogs.Texts("ShowText");
        ASSERT_EQ(2u, shown.size());
        for (const std::string& text : shown)
            EXPECT_TRUE(text.starts_with(std::string(c.sender) + "\n")) << text;
    }
    // Clearing the list ends the session at QUIT, which the script expects.
    form->Workflow().ClearList();
    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(std::vector<std::string>{}, server.Errors());
}

// The same for local rows: the header read from the row's own file, and its file named.
TEST_F(ReceiveViewTest, HeaderOfALocalRowComesFromItsFile)
{
    const fs::path folder = PostofficeFolder();
    WriteFile(folder / "E1.eml", "From: ann@example.org\r\nSubject: beta\r\n\r\nx\r\n");
    WriteFile(folder / "E2.eml", "From: bob@example.org\r\nSubject: Alpha\r\n\r\nx\r\n");
    dialogs.Answer(mrYes);
    Form().show();
    Settle();
    QTreeView* list = Find<QTreeView>("ListViewReceive");
    list->sortByColumn(0, Qt::AscendingOrder);
    ASSERT_EQ("Alpha", Cell(0, 0));
    dialogs.Clear();
    list->selectionModel()->select(Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Find<QAction>("ActInMailHeader")->trigger();
    const std::vector<std::string> shown = dialogs.Texts("ShowText");
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(shown[0].starts_with("From: bob@example.org\n")) << shown[0];
    // A local row's header ends with the path of the file it was read from.
    EXPECT_TRUE(shown[0].ends_with("eMail file: " + (folder / "E2.eml").string())) << shown[0];
}

// While a list runs, only Stop and what touches neither the session nor the rows can act:
// a second "Collect all eMail" or "Empty list" under the running loop does nothing.
TEST_F(ReceiveViewTest, ARunningListLocksTheCommandsUntilItEnds)
{
    nettest::FakeServer server;
    // STAT promises two messages; the second header never ends.
    ScriptList(server, {"From: ann@example.org\r\nSubject: First\r\n"}, false, 2);
    // The second header is cut off mid-line, so the list loop keeps waiting until Stop.
    // ExpectClosed then requires the client to drop the connection.
    server.Expect("TOP 2 1").Send("+OK\r\nFrom: b");
    server.ExpectClosed();
    server.Start();
    PointAt(server.Port());
    state.OpenMode = omNone;
    state.FirstShow = false;
    Form().show();
    Settle();
    // The hook runs the event loop from within the blocking receive, which is what lets the
    // watcher's timer fire while the list runs.
    SetPumpHook([] { QCoreApplication::processEvents(); });

    std::vector<std::string> enabledDuring;
    QTimer watcher;
    watcher.setInterval(10);
    // The check waits for the first row. It records which commands are enabled, tries the locked
    // ones, which must neither ask anything nor send anything, and then stops the list.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (Model().rowCount() != 1)
            return;
        watcher.stop();
        // The view's own commands and buttons, not the helpers Qt adds to tool bars and boxes.
        const auto own = [](const QObject* object) {
            const QString name = object->objectName();
            return !name.isEmpty() && !name.startsWith("qt_");
        };
        for (QAction* action : form->findChildren<QAction*>())
            if (own(action) && action->isEnabled())
                enabledDuring.push_back(action->objectName().toStdString());
        for (QToolButton* button : form->findChildren<QToolButton*>())
            if (own(button) && button->isEnabled())
                enabledDuring.push_back(button->objectName().toStdString());
        SaveScreenshot("FormReceive-ListRunning");
        Find<QAction>("ActInMailGetAll")->trigger();
        Find<QAction>("ActInListClear")->trigger();
        emit Find<QTreeView>("ListViewReceive")->doubleClicked(Model().index(0, 0));
        resources->ActionStop();
    });
    watcher.start();
    Find<QAction>("ActInMailList")->trigger();
    // The hook is removed so that later code does not pump events from inside reads.
    SetPumpHook(nullptr);

    // Viewing the list stays possible.
    EXPECT_EQ(std::vector<std::string>{"BtnListView"}, enabledDuring);
    EXPECT_TRUE(dialogs.Calls().empty());
    // After Stop, the label reads "Cancelled" and listing and collecting are enabled again.
    // Transfer stays off.
    EXPECT_EQ("Cancelled", window.Label);
    EXPECT_TRUE(Enabled("ActInMailGetAll"));
    EXPECT_TRUE(Enabled("ActInMailList"));
    EXPECT_FALSE(Enabled("ActInListTransfer"));
    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(std::vector<std::string>{}, server.Errors());
    // Nothing is left unread, so none of the tried commands sent anything to the server.
    EXPECT_EQ("", server.Unread());
}

// A text typed into a requirement box and confirmed with Enter takes part as it stands but
// never becomes an entry whose index could be stored.
TEST_F(ReceiveViewTest, ATypedRequirementIsNoEntry)
{
    Form().show();
    Settle();
    for (const char* name : {"DBCInclude", "DBCExclude"}) {
        SCOPED_TRACE(name);
        auto* box = Find<QComboBox>(name);
        const int entries = box->count();
        box->setFocus();
        box->lineEdit()->selectAll();
        for (QChar c : QString("invoice"))
            SendKey(box->lineEdit(), 0, QString(c));
        // By default a combo box turns Return into a new entry. The unchanged count shows that
        // this view does not.
        SendKey(box->lineEdit(), Qt::Key_Return, "\r");
        EXPECT_EQ(entries, box->count());
        EXPECT_EQ("invoice", box->currentText().toStdString());
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(box, &leave);
    }
    EXPECT_EQ(0, state.Prog.InklIndex);
    EXPECT_EQ(0, state.Prog.ExklIndex);
    // The registry read falls back to 7, so getting 7 shows that leaving the boxes wrote no
    // InklIndex value at all.
    EXPECT_EQ(7, ReadRegistryInteger(BriskoRegistryKey, ProgramSettingsSection, "InklIndex", 7));
}

}  // namespace

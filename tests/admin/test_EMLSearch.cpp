// "Search for eMail" offscreen: a search fills the list and the counter, the empty string
// asks first, "Stop" keeps the rows found so far without writing the result file, "Transfer"
// hands the selected rows to the receive list and the next opening lists them again, and a
// double click opens one hit. A picture of the dialog is saved for a look.
#include <filesystem>
#include <fstream>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "admin/EMLSearch.h"
#include "platform/Folders.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Drives the dialog offscreen against four message files that the constructor writes under
// DataRoot(): three in Postoffice and one in Kept/2025. Each test first calls Open(), which builds
// a new form from the shared rules and scripted dialogs. Search() then fills the inputs, clicks
// Start and pumps the event loop until Searching() turns false. List(), Counter() and Files() read
// the result back through the widgets' object names. The rules' ShowLocalFiles hook is replaced,
// so a transfer only records its file list in shownFiles. Members are declared so that state,
// window and dialogs exist before rules binds to them, and form, declared last, is destroyed
// first.
class SearchDialogTest : public testing::Test {
protected:
    SearchDialogTest()
    {
        // E1 holds the word in plain 7-bit text, and E2 holds its words only in quoted-printable
        // and in an encoded subject word. E3 matches nothing but "lunch", and E4 sits two folders
        // deeper, so the search has to descend.
        Write("eMails/Postoffice/E1.eml", "Subject: Invoice March\r\n\r\nPlease pay.\r\n");
        Write("eMails/Postoffice/E2.eml",
              "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\nHerr M=C3=BCller sends the INVOICE.\r\n");
        Write("eMails/Postoffice/E3.eml", "Subject: lunch\r\n\r\nNothing to see.\r\n");
        Write("eMails/Kept/2025/E4.eml", "Subject: old invoice\r\n\r\narchived\r\n");
        // The transfer test compares these recorded absolute paths.
        rules.ShowLocalFiles = [this](const std::vector<std::string>& files) { shownFiles = files; };
    }

    // The name is appended to DataRoot() without adding a separator. Parent folders are created
    // first, because the stream does not create them.
    static void Write(const std::string& name, const std::string& text)
    {
        const fs::path path = DataRoot() + name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Each call destroys any earlier form, so a second Open() shows only what a new dialog
    // restores, not leftover widget state.
    TFormSearchEML& Open()
    {
        form = std::make_unique<TFormSearchEML>(rules, dialogs);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    // EXPECT rather than ASSERT lets this non-void helper compile, since gtest's ASSERT macros
    // need a void function. A missing child records a failure naming the object, but null is still
    // returned.
    template <typename T>
    T* Find(const char* name) const
    {
        T* child = form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The defaults match the dialog's opening state: letters folded and decoded text on. The loop
    // waits at most 20 s of wall time in event slices of up to 20 ms, so the search's progress
    // reaches the form. A fatal failure here returns only from this helper, not from the calling
    // test.
    void Search(const std::string& text, bool capitalLetters = false, bool decoded = true)
    {
        Find<QLineEdit>("EditContent")->setText(QString::fromStdString(text));
        Find<QCheckBox>("cs")->setChecked(capitalLetters);
        Find<QCheckBox>("CBDecoded")->setChecked(decoded);
        Find<QPushButton>("BtnStart")->click();
        QElapsedTimer waited;
        waited.start();
        while (form->Searching() && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(form->Searching());
    }

    QTreeWidget& List() const { return *Find<QTreeWidget>("GrepListBox"); }
    std::string Counter() const { return Find<QLabel>("LabelCount")->text().toStdString(); }
    // Joins column 0, the folder ending in a slash, with column 1, the file name, giving paths
    // such as eMails/Postoffice/E1.eml.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            files.push_back(List().topLevelItem(i)->text(0).toStdString() + List().topLevelItem(i)->text(1).toStdString());
        return files;
    }

    // The folder is created first so the save has somewhere to write. The picture is only checked
    // for being saved, never compared.
    void SaveScreenshot(const char* name) const
    {
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        EXPECT_TRUE(form->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    TestHome home{"search-dialog"};
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    TEMLSearchRules rules{state, window, dialogs};
    std::vector<std::string> shownFiles;
    std::unique_ptr<TFormSearchEML> form;
};

TEST_F(SearchDialogTest, OpensEmptyWithDecodedTextOn)
{
    Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Search for eMail");
    EXPECT_EQ(Counter(), "Found: 0");
    EXPECT_TRUE(Find<QCheckBox>("CBDecoded")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cs")->isChecked());
    EXPECT_FALSE(Find<QPushButton>("BtnStop")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnSelAll")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("PanelInfo")->isVisible());
}

// Kept/2025 comes before Postoffice, so rows follow the walk's folder order, not the order the
// files were written. E1 and E4 match by folding letters and E2 only through decoding, and one
// Beep is recorded.
TEST_F(SearchDialogTest, FindsByStoredAndDecodedTextWithTheCaseRule)
{
    Open();
    Search("invoice");
    EXPECT_EQ(Files(), std::vector<std::string>({"eMails/Kept/2025/E4.eml", "eMails/Postoffice/E1.eml",
                                                 "eMails/Postoffice/E2.eml"}));
    EXPECT_EQ(Counter(), "Found: 3");
    EXPECT_EQ(dialogs.Texts("Beep").size(), 1u);
    EXPECT_TRUE(Find<QWidget>("PanelInfo")->isVisible());
    EXPECT_TRUE(Find<QPushButton>("BtnSelAll")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnApply")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("BtnStart")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnStop")->isEnabled());
    SaveScreenshot("FormSearchEML");

    // With capital letters required, only E2 spells the word this way.
    Search("INVOICE", true);
    EXPECT_EQ(Files(), std::vector<std::string>({"eMails/Postoffice/E2.eml"}));
    Search("müller");
    EXPECT_EQ(Files(), std::vector<std::string>({"eMails/Postoffice/E2.eml"}));
    Search("GRÜßE");
    EXPECT_EQ(Files(), std::vector<std::string>({"eMails/Postoffice/E2.eml"}));
    // With decoding off, the umlaut word exists only in its stored encoded form in E2, so nothing
    // matches.
    Search("müller", false, false);
    EXPECT_EQ(Files(), std::vector<std::string>({}));
    EXPECT_EQ(Counter(), "Found: 0");
    // A new search leaves no result file until a hit is opened or transferred.
    EXPECT_FALSE(fs::exists(SearchResultPath()));
}

// Answering No starts no search and leaves the list empty, and the prompt, including its \r, is
// matched exactly. Answering Yes lists all four .eml files, E3 included.
TEST_F(SearchDialogTest, EmptyStringAsksThenListsEveryMessageFile)
{
    Open();
    dialogs.Answer(mrNo);
    Find<QPushButton>("BtnStart")->click();
    EXPECT_TRUE(dialogs.Asked("When search string is empty, all available eMail will be listed!\rContinue searching?"));
    EXPECT_FALSE(form->Searching());
    EXPECT_EQ(List().topLevelItemCount(), 0);

    dialogs.Answer(mrYes);
    Search("");
    EXPECT_EQ(Files().size(), 4u);
    EXPECT_EQ(Counter(), "Found: 4");
}

// The 200 extra hits make the walk long enough that a stop issued on the first inserted row lands
// while the search is still running.
TEST_F(SearchDialogTest, StoppedSearchKeepsItsRowsWithoutResultFile)
{
    for (int i = 0; i < 200; ++i)
        Write("eMails/Many/M" + std::to_string(1000 + i) + ".eml", "Subject: invoice\r\n\r\n");
    Open();
    // Stop as soon as the first rows are on screen, before anything else is handled.
    QObject::connect(List().model(), &QAbstractItemModel::rowsInserted, form.get(), [this] {
        // The Searching() guard makes only the first row insertion, before the stop, call
        // BtnStopClick.
        if (form->Searching())
            form->BtnStopClick();
    });
    Search("invoice");
    const int kept = List().topLevelItemCount();
    EXPECT_GT(kept, 0);
    // Further event pumping shows that no queued hits arrive after the stop.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(List().topLevelItemCount(), kept);
    EXPECT_EQ(Counter(), "Found: " + std::to_string(kept));
    EXPECT_TRUE(dialogs.Asked("Cancelled"));
    EXPECT_TRUE(Find<QPushButton>("BtnStart")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnStop")->isEnabled());
    EXPECT_FALSE(fs::exists(SearchResultPath()));
}

// Rows 0 and 2 of the sorted list are E4 and E2, so exactly those two absolute paths reach
// ShowLocalFiles, and the label counts 2.
TEST_F(SearchDialogTest, TransferHandsSelectedRowsToTheReceiveListAndIsListedAgain)
{
    Open();
    Search("invoice");
    List().topLevelItem(0)->setSelected(true);
    List().topLevelItem(2)->setSelected(true);
    ASSERT_TRUE(Find<QPushButton>("BtnApply")->isEnabled());
    // Captured before Apply so the reopened dialog can be compared row for row. On reopening, the
    // counter reads Listed instead of Found and the search text is restored.
    const std::vector<std::string> rows = form->Rows();
    Find<QPushButton>("BtnApply")->click();

    EXPECT_EQ(shownFiles, std::vector<std::string>({DataRoot() + "eMails/Kept/2025/E4.eml",
                                                    DataRoot() + "eMails/Postoffice/E2.eml"}));
    EXPECT_EQ(window.Label, "2 local eMail loaded");
    EXPECT_EQ(state.OpenMode, 1);
    EXPECT_EQ(window.SwitchedViews, std::vector<int>({vmReceive}));
    EXPECT_FALSE(form->isVisible());

    Open();
    EXPECT_EQ(form->Rows(), rows);
    EXPECT_EQ(Counter(), "Listed: 3");
    EXPECT_EQ(Find<QLineEdit>("EditContent")->text().toStdString(), "invoice");
    EXPECT_TRUE(Find<QWidget>("PanelInfo")->isVisible());
    EXPECT_TRUE(Find<QPushButton>("BtnSelAll")->isEnabled());
    Find<QPushButton>("BtnSelAll")->click();
    EXPECT_EQ(List().selectedItems().size(), 3);
    EXPECT_TRUE(Find<QPushButton>("BtnApply")->isEnabled());
}

// Opening a hit stores its absolute path, switches to the display view and hides the dialog. It
// also writes the result file, which a plain search does not.
TEST_F(SearchDialogTest, DoubleClickOpensOneHitInTheDisplayView)
{
    Open();
    Search("lunch");
    ASSERT_EQ(List().topLevelItemCount(), 1);
    QTreeWidgetItem* item = List().topLevelItem(0);
    item->setSelected(true);
    emit List().itemDoubleClicked(item, 0);
    EXPECT_EQ(state.CurrentMailFile, DataRoot() + "eMails/Postoffice/E3.eml");
    EXPECT_EQ(window.SwitchedViews, std::vector<int>({vmShow}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(fs::exists(SearchResultPath()));
}

// The row outlives its file, so opening it fails: there is no view switch and the dialog stays
// visible.
TEST_F(SearchDialogTest, DoubleClickOnAVanishedFileKeepsTheDialogOpen)
{
    Open();
    Search("lunch");
    fs::remove(DataRoot() + "eMails/Postoffice/E3.eml");
    QTreeWidgetItem* item = List().topLevelItem(0);
    item->setSelected(true);
    emit List().itemDoubleClicked(item, 0);
    EXPECT_TRUE(window.SwitchedViews.empty());
    EXPECT_TRUE(form->isVisible());
}

}  // namespace

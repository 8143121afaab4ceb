// The main window driven offscreen through its named controls, with the real session modules
// over a fake dial-up component and scripted answers.
#include "WindowTestSupport.h"
#include "app/MainUnit.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "app/AboutDialog.h"
#include "app/FormHelp.h"
#include "app/FormRasDone.h"
#include "app/Program.h"
#include "app/ToolWinSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders, so mail files can be written straight into the postoffice or a kept
// folder.
void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Each test gets its own test home and mail folders; the program is built over them with a fake
// dial-up component and silent sounds, and Form reaches its main window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { CreateMailFolders(); }

    // Creates the program; `show` shows the window, which runs its first showing.
    void Start(bool show = true)
    {
        // program_ owns the window; resetting it destroys the window, which later tests use to
        // check what happens when the window goes.
        program_ = std::make_unique<TProgram>(state_, dialogs_, std::make_unique<TFakeDialUp>(),
                                              std::make_unique<TSilentSounds>());
        if (show) {
            Form().show();
            // Processing events lets the first showing run before the test checks anything.
            QCoreApplication::processEvents();
        }
    }
    TFormMain& Form() { return program_->FormMain(); }
    template <typename T>
    T* Find(const char* name)
    {
        T* child = Form().findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }

    TestHome home_{"mainunit"};
    TAppState state_;
    TScriptedDialogs dialogs_;
    std::unique_ptr<TProgram> program_;
};

TEST_F(MainWindowTest, StartsOnAnEmptyDataRootWithTheCaptionOfNoSet)
{
    // With no set active the caption names Empty, the receive view is current, the first showing
    // has run and the empty postoffice folder exists.
    Start();
    EXPECT_EQ(Form().windowTitle().toStdString(), "Brisko for: Empty");
    EXPECT_EQ(Form().CurrentView(), vmReceive);
    EXPECT_EQ(Find<QToolBox>("OutlookBar")->currentIndex(), vmReceive);
    EXPECT_FALSE(state_.FirstShow);
    EXPECT_TRUE(fs::is_directory(PostofficeFolder()));
    EXPECT_EQ(Find<QLabel>("MailCounter")->text().toStdString(), "0 eMail at Postoffice");

    const char* const header[7] = {"Entry name", "Device", "Device name", "Send", "kbit/s", "Receive", "IP Addresses"};
    for (int section = 0; section < 7; ++section)
        EXPECT_EQ(Form().HeaderSection(section), header[section]);
    EXPECT_EQ(Find<QLabel>("LblOnTime")->text().toStdString(), "00:00:00");
    EXPECT_EQ(Find<QLabel>("LblRemTime")->text().toStdString(), "00:00:00");
    EXPECT_EQ(Find<QLabel>("lblRate")->text().toStdString(), "0,00");
    EXPECT_EQ(Find<QPushButton>("BtnOtherCon")->text().toStdString(), "&Entry");
    EXPECT_EQ(Find<QPushButton>("BtnExit")->text().toStdString(), "&End");
    EXPECT_EQ(Find<QCheckBox>("CBAutoDial")->text().toStdString(), "&Auto");
    EXPECT_EQ(Find<QToolButton>("BtnCollectAll")->text().toStdString(), "&Collect\nall eMail");
    // F11 selects another set, F12 edits the set, and Alt+F4 ends the program.
    EXPECT_EQ(Find<QAction>("MIOtherEntry")->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(Find<QAction>("MIEditEntry")->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_EQ(Find<QAction>("MIEnd")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
}

// Each open mode from the command line picks the first view: showing a file opens the display
// view, the two send modes open the outgoing view, and the others the receive view. The state and
// program are rebuilt for each case.
TEST_F(MainWindowTest, OpenModeOfTheCommandLineChoosesTheFirstView)
{
    const struct {
        int openMode;
        int view;
    } cases[] = {{omShowFile, vmShow}, {omLoadToSend, vmSend}, {omNewToAddress, vmSend}, {omTransList, vmReceive}, {omNone, vmReceive}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openMode);
        state_ = TAppState();
        state_.OpenMode = c.openMode;
        Start();
        EXPECT_EQ(Form().CurrentView(), c.view);
        program_.reset();
    }
}

TEST_F(MainWindowTest, MenuItemsAndOutlookGroupsSwitchTheView)
{
    Start();
    const char* const items[5] = {"MIViewReceive", "MIViewShow", "MIViewSend", "MIViewEdit", "MIViewAdmin"};
    const char* const views[5] = {"FormReceive", "MsgViewDlg", "FormSend", "EditForm", "FormAdmin"};
    auto* outlook = Find<QToolBox>("OutlookBar");
    // Views are visited out of order, so each switch comes from a different view; the menu item,
    // the Outlook group index and the visible view widget must agree.
    for (int mode : {4, 2, 0, 3, 1}) {
        SCOPED_TRACE(mode);
        Trigger(items[mode]);
        EXPECT_EQ(Form().CurrentView(), mode);
        EXPECT_EQ(outlook->currentIndex(), mode);
        EXPECT_TRUE(Form().findChild<QWidget*>(views[mode])->isVisible());
    }
    // Setting the Outlook group directly also switches the view, and each group widget has its own
    // name.
    for (int mode : {2, 0, 4, 1, 3}) {
        SCOPED_TRACE(mode);
        outlook->setCurrentIndex(mode);
        EXPECT_EQ(Form().CurrentView(), mode);
        EXPECT_EQ(outlook->widget(mode)->objectName().toStdString(),
                  std::string(mode == 0 ? "OGMailReceive" : mode == 1 ? "OGMailShow" : mode == 2 ? "OGMailSend"
                                                                    : mode == 3 ? "OGMailEdit"
                                                                                : "OGMailAdmin"));
    }
    // A view number outside 0 to 4 leaves no current view, read back as -1.
    Form().SwitchView(9);
    EXPECT_EQ(Form().CurrentView(), -1);
}

TEST_F(MainWindowTest, ARealViewTakesThePlaceOfItsPlaceholder)
{
    Start();
    // SetView replaces the placeholder of a view; the new widget is shown only while its view is
    // current.
    auto* admin = new QLabel("administration");
    Form().SetView(vmAdmin, admin);
    EXPECT_EQ(Form().View(vmAdmin), admin);
    Form().SwitchView(vmAdmin);
    EXPECT_TRUE(admin->isVisible());
    Form().SwitchView(vmSend);
    EXPECT_FALSE(admin->isVisible());
    EXPECT_EQ(Form().CurrentView(), vmSend);
}

// While online, choosing another set is disabled in both the menu and the button, and is enabled
// again once offline.
TEST_F(MainWindowTest, OtherEntryWaitsWhileOnline)
{
    Start();
    program_->Resources().Online = true;
    Form().SetConnectionDisplay(cdOnline);
    EXPECT_FALSE(Find<QAction>("MIOtherEntry")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnOtherCon")->isEnabled());
    program_->Resources().Online = false;
    Form().SetConnectionDisplay(cdOffline);
    EXPECT_TRUE(Find<QAction>("MIOtherEntry")->isEnabled());
}

TEST_F(MainWindowTest, EditorCommandsHandTheTextOver)
{
    Start();
    // Opening the editor sets the hand-over open mode and switches to the edit view; Back returns
    // to the send view.
    Find<QToolButton>("OBOpenEditor")->click();
    EXPECT_EQ(state_.OpenMode, omHandOverText);
    EXPECT_EQ(Form().CurrentView(), vmEdit);
    Find<QToolButton>("BtnBackToSend")->click();
    EXPECT_EQ(Form().CurrentView(), vmSend);

    // The text-format menu sets the program's text type, as the program wires it.
    const struct {
        const char* action;
        int textType;
    } formats[] = {{"MITextHTML", ttHtml}, {"MITextRTF", ttRichText}, {"MITextTXT", ttPlainText}};
    // Each format command is triggered from another view; it sets the text type and switches to
    // the edit view.
    for (const auto& format : formats) {
        SCOPED_TRACE(format.action);
        Trigger("MIViewReceive");
        Trigger(format.action);
        EXPECT_EQ(state_.Texts.CurrentTextType, format.textType);
        EXPECT_EQ(Form().CurrentView(), vmEdit);
    }
}

// Without showing, the first showing has not run, so a change of the Outlook group switches no
// view.
TEST_F(MainWindowTest, OutlookGroupChangesWaitForTheFirstShowing)
{
    Start(false);
    ASSERT_TRUE(state_.FirstShow);
    Find<QToolBox>("OutlookBar")->setCurrentIndex(vmAdmin);
    EXPECT_EQ(Form().CurrentView(), -1);
}

TEST_F(MainWindowTest, CloseWithTwoQueuedMessagesAndYesStaysOnTheOutgoingView)
{
    Start();
    // The two S files count as waiting for sending, even with the upper-case extension, and the E
    // file does not, so the question names two.
    WriteFile(PostofficeFolder() + "S1.eml", "Subject: one\r\n\r\n");
    WriteFile(PostofficeFolder() + "S2.EML", "Subject: two\r\n\r\n");
    WriteFile(PostofficeFolder() + "E3.eml", "Subject: received\r\n\r\n");

    // Yes keeps the window open on the outgoing view; the later No lets it close.
    dialogs_.Answer(mrYes);
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().CurrentView(), vmSend);
    EXPECT_EQ(dialogs_.Texts("MessageDlg"),
              std::vector<std::string>{"2 eMail waiting for sending at Postoffice.\rSend before terminating?"});

    dialogs_.Answer(mrNo);
    EXPECT_TRUE(Form().close());
    EXPECT_FALSE(Form().isVisible());
}

// Closing writes the window geometry to the settings; a new program reads it and opens at the same
// place and size.
TEST_F(MainWindowTest, TheNextRunOpensWhereTheWindowWasClosed)
{
    Start();
    Form().resize(700, 500);
    Form().move(40, 30);
    QCoreApplication::processEvents();
    const QRect closedAt = Form().geometry();
    ASSERT_TRUE(Form().close());
    EXPECT_NE(ReadRegistryText(BriskoRegistryKey, "FormMM", "FormMain", ""), "");

    program_.reset();
    Start();
    EXPECT_EQ(Form().geometry(), closedAt);
}

TEST_F(MainWindowTest, CloseAsksToSaveTheOutgoingText)
{
    Start();
    int stored = 0;
    // The form's hooks are replaced by lambdas: two outgoing text lines bring the save question;
    // Cancel keeps the window open without storing, and Yes stores once and closes.
    Form().OutgoingTextLines = [] { return 2; };
    Form().StoreOutgoing = [&] {
        ++stored;
        return true;
    };

    dialogs_.Answer(mrCancel);
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(stored, 0);

    dialogs_.Answer(mrYes);
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(dialogs_.Asked("Content of outgoing eMail saved at Postoffice!\n\rReload eMail from Postoffice/outgoing."));
}

// With a sender, a recipient added through ActToAdd and a body, Yes to saving stores the form as
// one queued mail, which the send question then counts; No to sending lets the window close and
// leaves that file, its name starting with S, in the postoffice.
TEST_F(MainWindowTest, CloseStoresTheOutgoingFormOnRequest)
{
    Start();
    Trigger("MIViewSend");
    QCoreApplication::processEvents();
    state_.Client.MailAddress = "alice@example.org";
    // Scripted answer for the recipient prompt that ActToAdd opens.
    dialogs_.Answer(std::string("bob@example.org,Bob"));
    Trigger("ActToAdd");
    Find<QTextEdit>("RichEditMailOut")->setPlainText("Dear Bob,\nsee you.");

    dialogs_.Answer(mrYes);
    dialogs_.Answer(mrNo);
    EXPECT_TRUE(Form().close());
    EXPECT_TRUE(dialogs_.Asked("Outgoing eMail form is not empty!\rSave content before terminating?"));
    EXPECT_TRUE(dialogs_.Asked("1 eMail waiting for sending at Postoffice.\rSend before terminating?"));
    std::vector<fs::path> queued;
    for (const auto& entry : fs::directory_iterator(PostofficeFolder()))
        queued.push_back(entry.path());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front().filename().string().front(), 'S');
}

TEST_F(MainWindowTest, ConnectionDisplayStates)
{
    Start();
    auto* dial = Find<QPushButton>("BtnDial");
    auto* stop = Find<QPushButton>("BtnStopp");
    TResources& resources = program_->Resources();
    TMailModule& mail = program_->MailModule();

    // Only a running session shows the hourglass; the offline and online states leave the
    // cursor alone, the session's end and a cancel restore it. Inside a running session the
    // connection going on- or offline changes the dial button but leaves Stop shown.
    const struct {
        int state;
        bool dialShown;
        const char* dialText;
        int glyph;
        int progressAfter;  // the bar starts at 40 each time
        bool busy;
        bool hourglass;
    } cases[] = {
        {cdSessionRunning, false, nullptr, -1, 40, true, true},
        {cdOffline, false, "Dial", 0, 0, true, true},
        {cdSessionRunning, false, nullptr, -1, 40, true, true},
        {cdOnline, false, "Hang-up", 1, 40, true, true},
        {cdSessionEnded, true, "Hang-up", 1, 0, false, false},
        {cdOfflineKeepProgress, true, "Dial", 0, 40, false, false},
        {4, true, "Dial", 0, 40, false, false},
        {cdSessionRunning, false, nullptr, -1, 40, true, true},
        {cdCancelled, true, "Dial", 0, 40, true, false},
    };
    // Rows run in order, so each state is set after the state of the row before; each starts from
    // progress 40 and 1000 total bytes. A row without a dial caption skips the caption and glyph
    // checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Form().SetProgress(40);
        mail.TotalBytes = 1000;
        Form().SetConnectionDisplay(c.state);
        EXPECT_EQ(dial->isVisible(), c.dialShown);
        EXPECT_EQ(stop->isVisible(), !c.dialShown);
        if (c.dialText) {
            EXPECT_EQ(dial->text().toStdString(), c.dialText);
            EXPECT_EQ(Form().DialGlyph(), c.glyph);
        }
        EXPECT_EQ(Form().Progress(), c.progressAfter);
        EXPECT_EQ(resources.Busy, c.busy);
        // Only the end of a session resets the byte total.
        EXPECT_EQ(mail.TotalBytes, c.state == cdSessionEnded ? 0 : 1000);
        // An override cursor is set only while a session runs and is not yet ended or cancelled.
        EXPECT_EQ(QApplication::overrideCursor() != nullptr, c.hourglass);
    }
    // The last row, cdCancelled, leaves Cancelled in the message line, the message panel and the
    // session log.
    EXPECT_EQ(Form().MsgLabel(), "Cancelled");
    EXPECT_EQ(Form().StatusPanel(spMessage), "Cancelled");
    EXPECT_EQ(state_.SessionLog.Lines().back(), "Cancelled");
}

TEST_F(MainWindowTest, SetSelectionListsTheSetsAndActivatesTheChosenOne)
{
    // Two set files in the data root, one without IniDescript; the selection window lists them
    // sorted by name, shows the fallback description, and chooses no row while no set is active.
    WriteFile(DataRootFile("Sample.set"), "[ProgSet]\r\nIniDescript=Sample account\r\n");
    WriteFile(DataRootFile("Plain.Set"), "[POPClient]\r\nServer=pop.example.org\r\n");
    Start();

    Trigger("MIOtherEntry");
    auto* window = Form().findChild<TToolWinSets*>("ToolWinSets");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Select RAS entry");
    QTreeWidget* list = window->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "Plain");
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Without designtion");
    EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "Sample");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "Sample account");
    EXPECT_EQ(list->currentItem(), nullptr);
    SaveScreenshot(*window, "ToolWinSets");

    // Activating the second row hides the window, loads the set into the state, stores its name in
    // the settings and puts its description in the caption.
    list->setCurrentItem(list->topLevelItem(1));
    window->ActionActivSet();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state_.Prog.DFUIniName, "Sample");
    EXPECT_EQ(state_.Client.IniDescript, "Sample account");
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", ""), "Sample");
    EXPECT_EQ(Form().windowTitle().toStdString(), "Tarnwel Brisko - Sample account");

    // Shown again, the active set is selected; F11 toggles the window.
    Trigger("MIOtherEntry");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(0).toStdString(), "Sample");
    Trigger("MIOtherEntry");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, SetSelectionHidesTheSetEditorAndShowsItAgain)
{
    Start();
    bool checked = false;
    // MIEditEntry runs the set editor modally and returns only when the editor is done, so the
    // checks run from a zero timer inside the editor's event loop.
    QTimer::singleShot(0, &Form(), [&] {
        auto* editor = Form().findChild<QDialog*>("FormDFUSet");
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
        SaveScreenshot(*editor, "FormDFUSet");

        // Opening the set selection hides the editor, and hiding the selection shows the editor
        // again; rejecting the editor ends its loop, after which it no longer exists.
        Form().OtherEntryCommand();
        auto* selection = Form().findChild<TToolWinSets*>("ToolWinSets");
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(selection->isVisible());
        selection->hide();
        EXPECT_TRUE(editor->isVisible());
        checked = true;
        editor->done(QDialog::Rejected);
    });
    Trigger("MIEditEntry");
    EXPECT_TRUE(checked);
    EXPECT_EQ(Form().findChild<QDialog*>("FormDFUSet"), nullptr);
}

TEST_F(MainWindowTest, StartSettingsSizeTheWindowWhenClosed)
{
    Start();
    Form().resize(1000, 700);
    bool checked = false;
    // The start settings dialog is modal too and is checked from a zero timer; after it closes,
    // even rejected, the window is 640 by 480 instead of 1000 by 700.
    QTimer::singleShot(0, &Form(), [&] {
        auto* settings = Form().findChild<QDialog*>("FormStart");
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->isVisible());
        SaveScreenshot(*settings, "FormStart");
        checked = true;
        settings->done(QDialog::Rejected);
    });
    Trigger("MIStartSettings");
    EXPECT_TRUE(checked);
    EXPECT_EQ(Form().size(), QSize(640, 480));
}

TEST_F(MainWindowTest, SecondStartBringsTheTransferListOnPostinput)
{
    Start();
    Trigger("MIViewAdmin");
    // A second start sets the transfer-list open mode and moves from the admin view to the receive
    // view.
    Form().SecondStartRequest();
    EXPECT_EQ(state_.OpenMode, omTransList);
    EXPECT_EQ(Form().CurrentView(), vmReceive);
}

TEST_F(MainWindowTest, AMailLinkOfASecondStartStartsAMessageOnPostoutput)
{
    Start();
    Trigger("MIViewAdmin");
    // A mailto link opens the outgoing view; once events have run, the open mode is back to
    // omNone, the address with a trailing comma is the only recipient, and the subject query
    // becomes the subject.
    Form().OpenMailLink("mailto:ann@example.org?subject=Hello");
    EXPECT_EQ(Form().CurrentView(), vmSend);
    QCoreApplication::processEvents();
    EXPECT_EQ(state_.OpenMode, omNone);
    auto* to = Find<QComboBox>("CBMailTo");
    ASSERT_EQ(to->count(), 1);
    EXPECT_EQ(to->itemText(0).toStdString(), "ann@example.org,");
    EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), "Hello");
}

TEST_F(MainWindowTest, HintsAndStatusTextsReachTheMessagePanel)
{
    Start();
    // A status tip sent to the window appears in the message panel.
    QStatusTipEvent tip("Open RAS entry");
    QApplication::sendEvent(&Form(), &tip);
    EXPECT_EQ(Find<QLabel>("PanelMessage")->text().toStdString(), "Open RAS entry");

    // MsgLabel returns the text with its carriage return, while the label shows a space in its
    // place.
    program_->Resources().ShowStatus("Connect to\rpop.example.org");
    EXPECT_EQ(Form().MsgLabel(), "Connect to\rpop.example.org");
    EXPECT_EQ(Find<QLabel>("MsgLabel")->text().toStdString(), "Connect to pop.example.org");
}

// A server reply or a received name in a status text is text, never HTML that the label
// would load pictures for.
TEST_F(MainWindowTest, StatusTextsThatLookLikeHtmlStayText)
{
    Start();
    const std::string reply = "-ERR <img src=\"/dev/zero\"> refused";
    program_->Resources().ShowStatus(reply);
    Form().SetStatusPanel(spMessage, reply);
    for (const char* name : {"MsgLabel", "PanelMessage"}) {
        auto* label = Find<QLabel>(name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        EXPECT_EQ(label->text().toStdString(), reply) << name;
    }
    // The window is painted once with the reply in both labels.
    Form().grab();
}

TEST_F(MainWindowTest, ToolbarCommandTogglesTheTaskBar)
{
    Start();
    auto* panel = Find<QWidget>("PanelControl");
    // The toolbar command hides and shows the task bar panel, and its checked state follows.
    QAction* toolbar = Find<QAction>("MIToolbar");
    ASSERT_TRUE(panel->isVisible());
    toolbar->trigger();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(toolbar->isChecked());
    toolbar->trigger();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(toolbar->isChecked());
}

TEST_F(MainWindowTest, AutoCheckBoxIsStoredAtOnce)
{
    Start();
    auto* autoDial = Find<QCheckBox>("CBAutoDial");
    // Enabled and unchecked by hand first, so the click turns it on; each click writes AutoDial as
    // 1 or 0 to the settings at once and sets UseDialUp to match.
    autoDial->setEnabled(true);
    autoDial->setChecked(false);
    autoDial->click();
    EXPECT_TRUE(state_.Prog.AutoDial);
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, "AutoDial", ""), "1");
    EXPECT_TRUE(program_->Resources().UseDialUp);
    autoDial->click();
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, "AutoDial", ""), "0");
    EXPECT_FALSE(program_->Resources().UseDialUp);
}

TEST_F(MainWindowTest, ReorganisationReportsItsCounts)
{
    Start();
    dialogs_.Clear();
    // Reorganising the including table reports its counts in exactly one message and leaves the
    // table open.
    Trigger("MIReorgIncluding");
    const std::vector<std::string> shown = dialogs_.Texts("ShowMessage");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "File INCLDATA.MTI reorganized\n\r1 Data set of 1 are reprocessed,\n\r"
                        "0 Data sets are damaged and therwith lost");
    EXPECT_TRUE(program_->MailModule().Tables().IsOpen(mtIncl));
}

TEST_F(MainWindowTest, FirstStartTextIsShownAndCommissioningShowsItAgain)
{
    // At start the first-start text is shown once and kept as StartUp.RTF, from where the
    // commissioning command shows it again.
    WriteFile(DataRootFile("Start_Up.RTF"), "Welcome to Brisko");
    Start();
    EXPECT_EQ(dialogs_.Texts("ShowText"), std::vector<std::string>{"Welcome to Brisko"});
    EXPECT_TRUE(fs::exists(DataRootFile("StartUp.RTF")));
    Trigger("MICommissioning");
    EXPECT_EQ(dialogs_.Texts("ShowText").size(), 2u);
}

TEST_F(MainWindowTest, DoubleClickOnTheMessageLineShowsTheSessionProtocol)
{
    Start();
    program_->Resources().ShowStatus("POP3 connection opened");
    dialogs_.Clear();
    auto* label = Find<QLabel>("MsgLabel");
    // A double-click on the message line writes the session protocol to a text file in the data
    // root and shows it in one text dialog.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &click);
    EXPECT_EQ(dialogs_.Calls().size(), 1u);
    EXPECT_EQ(dialogs_.Calls().at(0).Kind, "ShowText");
    EXPECT_TRUE(fs::exists(DataRootFile("Brisko-Log.TXT")));
}

// The session events quote the panels (the POP3 block its "Rate:" caption): what a panel
// shows is also what it reads back.
TEST_F(MainWindowTest, TheStatusPanelsReadBackWhatTheyShow)
{
    Start();
    const char* const names[8] = {"PanelOnTime", "LblOnTime", "PanelRemTime", "LblRemTime",
                                  "PanelRate",   "lblRate",   "PanelKbs",     "PanelMessage"};
    // StatusPanel of index i reads the i-th of these labels; index 4 is the rate caption.
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        auto* panel = Form().findChild<QLabel*>(names[index]);
        ASSERT_NE(panel, nullptr) << names[index];
        EXPECT_EQ(Form().StatusPanel(index), panel->text().toStdString());
    }
    EXPECT_EQ(Form().StatusPanel(4), "Rate:");
}

TEST_F(MainWindowTest, HandOverFilesAreRemovedWhenTheWindowGoes)
{
    Start();
    for (const char* name : {"TempHTML.$$$", "TempRTF.$$$", "SearchRes.$$$"})
        WriteFile(DataRootFile(name), "left over");
    // Destroying the program removes the three hand-over files from the data root and sets
    // FirstShow back to true.
    program_.reset();
    for (const char* name : {"TempHTML.$$$", "TempRTF.$$$", "SearchRes.$$$"})
        EXPECT_FALSE(fs::exists(DataRootFile(name))) << name;
    EXPECT_TRUE(state_.FirstShow);
}

// The search dialog opens from the receive view and from the display view; its "Transfer"
// puts the hits in the receive list, which keeps them when it is shown.
TEST_F(MainWindowTest, SearchForEMailTransfersHitsToThePostinputList)
{
    // One mail in the postoffice and two in a kept folder; only the two kept mails contain the
    // word searched for, each in a different case.
    WriteFile(PostofficeFolder() + "E1.eml", "Subject: lunch\r\n\r\nmenu\r\n");
    WriteFile(MailFolder() + "Kept/E2.eml", "Subject: Invoice\r\n\r\npay\r\n");
    WriteFile(MailFolder() + "Kept/E3.eml", "Subject: the invoice again\r\n\r\npay\r\n");
    // Every question that has no scripted answer is answered No.
    dialogs_.SetDefaultResult(mrNo);
    Start();
    QWidget* display = Form().View(vmShow);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->findChild<QAction*>("ActSearchEML")->isEnabled());
    bool opened = false;
    // trigger returns only after the modal search dialog closes, so a zero timer checks which
    // dialog opened and closes it.
    QTimer::singleShot(0, [&opened] {
        QWidget* dialog = QApplication::activeModalWidget();
        opened = dialog && dialog->objectName() == "FormSearchEML";
        if (dialog)
            dialog->close();
    });
    display->findChild<QAction*>("ActSearchEML")->trigger();
    EXPECT_TRUE(opened);

    QWidget* receive = Form().View(vmReceive);
    ASSERT_TRUE(receive->findChild<QAction*>("ActSearchEML")->isEnabled());
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("EditContent")->setText("INVOICE");
        dialog->findChild<QPushButton*>("BtnStart")->click();
        auto* list = dialog->findChild<QTreeWidget*>("GrepListBox");
        // Waits up to 500 rounds of 20 ms for Start to be enabled again as the search ends, then
        // selects every hit and transfers them.
        for (int i = 0; i < 500 && !dialog->findChild<QPushButton*>("BtnStart")->isEnabled(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        list->selectAll();
        dialog->findChild<QPushButton*>("BtnApply")->click();
    });
    receive->findChild<QAction*>("ActSearchEML")->trigger();
    QApplication::processEvents();
    QApplication::processEvents();
    // Both hits are now rows of the receive list, and the file of search results is left in the
    // data root.
    EXPECT_EQ(Form().CurrentView(), vmReceive);
    EXPECT_EQ(Find<QLabel>("MsgLabel")->text().toStdString(), "2 local eMail loaded");
    const QAbstractItemModel* rows = receive->findChild<QTreeView*>("ListViewReceive")->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_TRUE(fs::exists(DataRootFile("SearchRes.$$$")));
}

TEST_F(MainWindowTest, ScreenshotsAtTwoScreenSizes)
{
    Start();
    // The window must take each size exactly before its screenshot is saved.
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        Form().resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(Form().size(), size);
        SaveScreenshot(Form(), "MainWindow-" + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
}

TEST(AboutDialog, ListsTheVersionEntriesOnDemand)
{
    // The last entry gives the release type: 0.1 gives Pre-Release with Beta-Issue, 1.0 gives
    // Final.
    const auto entries = VersionEntries("0.1");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), (std::pair<std::string, std::string>{"Pre-Release", "Beta-Issue"}));
    EXPECT_EQ(VersionEntries("1.0").back().second, "Final");

    TAboutDialog about;
    auto* list = about.findChild<QTreeWidget*>("ListFileInfo");
    about.show();
    // The file list stays hidden until BtnFileInfo is pressed.
    EXPECT_FALSE(list->isVisible());
    about.findChild<QPushButton*>("BtnFileInfo")->click();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Ressources");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Value");
    SaveScreenshot(about, "AboutBox");
}

TEST(FormRasDone, ButtonsGiveTheirResults)
{
    const struct {
        const char* button;
        int result;
    } cases[] = {{"BtnTerminate", mrYes}, {"BtnStayConnected", mrNo}, {"BtnCancel", mrCancel}};
    // Each button closes with its own result: terminate gives mrYes, staying connected mrNo,
    // cancel mrCancel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TFormRasDone form(true);
        form.findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(form.result(), c.result);
    }
    // Built with false, the form is titled RAS online, its terminate button is disabled, and a
    // reject gives mrCancel.
    TFormRasDone external(false);
    EXPECT_EQ(external.windowTitle().toStdString(), "RAS online");
    EXPECT_FALSE(external.findChild<QPushButton*>("BtnTerminate")->isEnabled());
    external.show();
    SaveScreenshot(external, "FormRasDone");
    external.reject();
    EXPECT_EQ(external.result(), mrCancel);
}

TEST(FormHelp, SavesItsTextWhereTheDialogSays)
{
    TestHome home("formhelp");
    fs::create_directories(home.Folder());
    TScriptedDialogs dialogs;
    const std::string target = (home.Folder() / "text.txt").string();
    // The scripted answer is the path that the save dialog returns; the text is written there byte
    // for byte, CR LF kept, and OK accepts the form.
    dialogs.Answer(target);
    TFormHelp form("Textanzeige", "line one\r\nline two", dialogs);
    EXPECT_EQ(form.windowTitle().toStdString(), "Textanzeige");
    form.show();
    SaveScreenshot(form, "FormHelp");
    form.findChild<QPushButton*>("BtnSave")->click();
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line one\r\nline two");
    form.findChild<QPushButton*>("BtnOK")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(FormHelp, ShowsRichTextFilesAsText)
{
    TScriptedDialogs dialogs;
    // RTF text is converted, so only its words remain.
    TFormHelp form("Textanzeige", "{\\rtf1\\ansi {\\b Welcome} to Brisko\\par}", dialogs);
    EXPECT_EQ(form.Text().trimmed().toStdString(), "Welcome to Brisko");
}

// The protocol holds the program's UTF-8 texts beside 8-bit lines that a server sent; each
// stays readable, and one 8-bit line does not garble the others.
TEST(FormHelp, ShowsUtf8AndEightBitLinesEachAsTheyAre)
{
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"FormHelp-Utf8", "Pisa\xE2\x80\x99s tower", "Pisa\xE2\x80\x99s tower"},
        {"FormHelp-Utf8BesideCp1252", "+OK Pisa\xE2\x80\x99s tower\r\nSubject: Gr\xFC\xDF" "e \x80 5",
         "+OK Pisa\xE2\x80\x99s tower\nSubject: Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5"},
    };
    TScriptedDialogs dialogs;
    // Texts are compared as UTF-8: the first case passes unchanged; in the second the CR LF
    // becomes one newline and the 8-bit bytes of the server line come out converted to UTF-8,
    // while the UTF-8 line stays as it was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormHelp form("Textanzeige", c.text, dialogs);
        EXPECT_EQ(form.Text().toStdString(), c.shown);
        form.show();
        SaveScreenshot(form, c.name);
    }
}

}  // namespace

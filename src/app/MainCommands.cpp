// The main menu of the main window and the commands behind it and the task bar buttons.
#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/AboutDialog.h"
#include "app/DisplayText.h"
#include "app/HelpText.h"
#include "app/MainRules.h"
#include "app/MainUnit.h"
#include "app/Reorganization.h"
#include "app/ToolWinSets.h"
#include "platform/ConnectionSets.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

// Adds an entry with the given object name. The hint "Open connection|Open RAS entry" gives the
// tool tip "Open connection" and the status tip "Open RAS entry". An empty hint leaves both unset.
QAction* TFormMain::AddAction(QMenu* menu, const char* name, const char* caption, const std::string& hint)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!hint.empty()) {
        action->setToolTip(QString::fromStdString(HintToolTip(hint)));
        action->setStatusTip(QString::fromStdString(HintStatusText(hint)));
    }
    return action;
}

// Builds the menu bar once and keeps actOtherEntry_ and actToolbar_ for later use. UpdateIdleState
// also uses btnOtherCon_, so that button must exist before the idle timer first fires.
void TFormMain::CreateMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");

    QMenu* connection = bar->addMenu("&Connection");
    connection->setObjectName("MMConnection");
    connect(AddAction(connection, "MIDial", "&Dial", "Open connection|Open RAS entry"), &QAction::triggered, this,
            &TFormMain::DialCommand);
    // Hangup runs the same command as Dial. DialCommand decides between connecting and
    // disconnecting from the dial button's state, not from the entry that was chosen.
    connect(AddAction(connection, "MIHangUp", "&Hangup", "Auflegen|Auflegen, Verbindung beenden"), &QAction::triggered,
            this, &TFormMain::DialCommand);
    connect(AddAction(connection, "MISessionLog", "&Session protocol", "Show session protocol"), &QAction::triggered,
            this, &TFormMain::ShowLogCommand);
    connection->addSeparator();
    actOtherEntry_ = AddAction(connection, "MIOtherEntry", "&Other entry", "Other entry|Select another connection set");
    actOtherEntry_->setShortcut(Qt::Key_F11);
    connect(actOtherEntry_, &QAction::triggered, this, &TFormMain::OtherEntryCommand);
    QAction* editEntry = AddAction(connection, "MIEditEntry", "Edit en&try", "Edit entry|Edit the connection sets");
    editEntry->setShortcut(Qt::Key_F12);
    // The set editor is reached through an optional callback; while none is set, F12 does nothing.
    connect(editEntry, &QAction::triggered, this, [this] {
        if (OpenSetEditor)
            OpenSetEditor();
    });
    actToolbar_ = AddAction(connection, "MIToolbar", "Action &Toolbar on / off");
    actToolbar_->setCheckable(true);
    // Starts checked. Each trigger passes the new checked state to ToolbarCommand, which shows or
    // hides the control panel.
    actToolbar_->setChecked(true);
    connect(actToolbar_, &QAction::triggered, this, &TFormMain::ToolbarCommand);
    connection->addSeparator();
    QAction* end = AddAction(connection, "MIEnd", "&End", "End|End the program");
    end->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(end, &QAction::triggered, this, &QWidget::close);

    // The index into these arrays is passed to SwitchView as the view number, so their order must
    // follow that numbering.
    const char* const viewNames[5] = {"MIViewReceive", "MIViewShow", "MIViewSend", "MIViewEdit", "MIViewAdmin"};
    const char* const viewCaptions[5] = {"Post&input", "eMail &display", "Post&output", "E&ditor", "&Administration"};
    QMenu* views = bar->addMenu("&View");
    views->setObjectName("MMView");
    for (int tag = 0; tag < 5; ++tag)
        connect(AddAction(views, viewNames[tag], viewCaptions[tag]), &QAction::triggered, this,
                [this, tag] { SwitchView(tag); });

    // TextFormatCommand stores the index as CurrentTextType: 0 TXT, 1 RTF, 2 HTML.
    const char* const formatNames[3] = {"MITextTXT", "MITextRTF", "MITextHTML"};
    const char* const formatCaptions[3] = {"&TXT text format", "&RTF text format", "&HTML text format"};
    QMenu* formats = bar->addMenu("Te&xt format");
    formats->setObjectName("MMTextFormat");
    for (int tag = 0; tag < 3; ++tag)
        connect(AddAction(formats, formatNames[tag], formatCaptions[tag]), &QAction::triggered, this,
                [this, tag] { TextFormatCommand(tag); });

    QMenu* settings = bar->addMenu("&Settings");
    settings->setObjectName("MMSettings");
    connect(AddAction(settings, "MIStartSettings", "&Start settings"), &QAction::triggered, this, &TFormMain::StartSettingsCommand);
    QMenu* reorganization = settings->addMenu("Re&organization");
    reorganization->menuAction()->setObjectName("MIReorganization");
    const struct {
        const char* Name;
        const char* Caption;
        TMailTable Table;
    } reorganize[4] = {
        {"MIReorgAddresses", "Reorganize address &file", mtAdr},
        {"MIReorgTypes", "Reorganize address &types", mtAdrType},
        {"MIReorgIncluding", "Reorganize &Including file", mtIncl},
        {"MIReorgExcluding", "Reorganize &Excluding file", mtExcl},
    };
    for (const auto& item : reorganize) {
        // Copied into a local int, so the lambda captures a value and not the loop item, which
        // lives only while this function runs.
        const int table = item.Table;
        connect(AddAction(reorganization, item.Name, item.Caption), &QAction::triggered, this,
                [this, table] { Reorganize(table); });
    }

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("MMHelp");
    connect(AddAction(help, "MICommissioning", "&Commisioning"), &QAction::triggered, this,
            &TFormMain::CommissioningCommand);
    // Program Help, Search keyword and Help hints all show the same page.
    connect(AddAction(help, "MIHelp", "Program &Help"), &QAction::triggered, this, [this] { ShowHelp(); });
    connect(AddAction(help, "MIHelpKeyword", "Search &keyword"), &QAction::triggered, this, [this] { ShowHelp(); });
    connect(AddAction(help, "MIHelpHints", "Hel&p hints"), &QAction::triggered, this, [this] { ShowHelp(); });
    help->addSeparator();
    connect(AddAction(help, "MIInfo", "Program I&nfo"), &QAction::triggered, this, &TFormMain::AboutCommand);

    // A second End placed directly on the menu bar; it closes the window like the End entry.
    QAction* mainEnd = bar->addAction("&End");
    mainEnd->setObjectName("MMEnd");
    connect(mainEnd, &QAction::triggered, this, &QWidget::close);

    // While idle, "&Other entry" follows the connection state.
    auto* idle = new QTimer(this);
    // Every 500 ms the enabled state of "Other entry" is computed again. SetConnectionDisplay and
    // LockForSession also call UpdateIdleState directly.
    idle->setInterval(500);
    connect(idle, &QTimer::timeout, this, &TFormMain::UpdateIdleState);
    idle->start();
}

void TFormMain::UpdateIdleState()
{
    // Choosing another set is allowed only while offline and while no session runs. With no
    // resources object yet, the program counts as offline.
    const bool otherEntry = !(resources_ && resources_->Online) && !sessionLocked_;
    actOtherEntry_->setEnabled(otherEntry);
    btnOtherCon_->setEnabled(otherEntry);
}

void TFormMain::DialCommand()
{
    if (!resources_)
        return;
    // ShowDialButton sets glyph 0 for "Dial" and 1 for "Hang-up". So 0 or below dials, and any
    // higher value hangs up.
    if (dialGlyph_ <= 0)
        resources_->ActionConnect();
    else
        resources_->ActionDisconnect();
}

void TFormMain::StopCommand()
{
    if (resources_)
        resources_->ActionStop();
}

void TFormMain::ShowLogCommand()
{
    if (resources_)
        resources_->ActionShowLog();
}

void TFormMain::OtherEntryCommand()
{
    // The command is refused while the action is disabled, by the rule last computed in
    // UpdateIdleState. This also holds for callers other than the menu entry.
    if (!actOtherEntry_->isEnabled())
        return;
    // The set editor is closed first, so it and the set list are never open together.
    if (HideSetEditor)
        HideSetEditor();
    // A second call while the list is visible closes it, so the command toggles the list.
    if (toolWinSets_->isVisible()) {
        toolWinSets_->hide();
        return;
    }
    const QRect frame = geometry();
    // The list is placed 350 pixels in from the right edge of the main window and 100 below its
    // top. A window 300 wide gives max(0, -50) = 0, so the list then starts at its left edge.
    toolWinSets_->move(frame.x() + std::max(0, width() - 350), frame.y() + 100);
    toolWinSets_->Fill(DataRoot(), state_.Prog.DFUIniName);
    toolWinSets_->show();
    toolWinSets_->raise();
}

void TFormMain::ActivateSet(const std::string& name)
{
    // Another set's server under a running list or transfer would mix two mailboxes.
    if (sessionLocked_)
        return;
    // The name is stored even when no file matches it. Only a name whose file is found is also
    // written to the registry and read into the client settings.
    state_.Prog.DFUIniName = name;
    const std::string path = FindSetFile(DataRoot(), name);
    if (path.empty())
        return;
    WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", name);
    ReadConnectionSet(path, state_.Client, state_.MailMaxSize);
    if (ApplyConnectionSet)
        ApplyConnectionSet();
    SetCaption(SelectedSetCaption(state_.Client.IniDescript));
}

void TFormMain::ToolbarCommand(bool visible)
{
    SetControlPanelVisible(visible);
}

void TFormMain::StartSettingsCommand()
{
    if (!OpenStartSettings)
        return;
    // The stored ShowMaxi setting takes precedence over the dialog's result. Only when neither
    // asks for maximizing is the window reset to 640 by 480 before it is shown normally.
    const bool maximizedBox = OpenStartSettings();
    if (state_.Prog.ShowMaxi) {
        showMaximized();
        return;
    }
    if (!maximizedBox)
        resize(640, 480);
    showNormal();
}

void TFormMain::Reorganize(int table)
{
    // Nothing happens while there is no mail object. The table number comes from the
    // Reorganization menu.
    if (mail_)
        ReorganizeTable(mail_->Tables(), static_cast<TMailTable>(table), dialogs_);
}

void TFormMain::CommissioningCommand()
{
    const std::string path = DataRootFile("StartUp.RTF");
    std::error_code error;
    // FirstShowFiles gives the first-start text this name after showing it once. A missing file or
    // a file system error shows nothing.
    if (std::filesystem::is_regular_file(path, error))
        dialogs_.ShowText(TextWindowCaption, ReadTextFile(path));
}

void TFormMain::ShowHelp(int)
{
    // Every help command shows this same built-in page in the text window.
    dialogs_.ShowText(TextWindowCaption, HelpText());
}

void TFormMain::AboutCommand()
{
    TAboutDialog about(this);
    about.exec();
}

void TFormMain::TextFormatCommand(int textType)
{
    // The format is stored before the editor view is switched to.
    state_.Texts.CurrentTextType = textType;
    SwitchView(vmEdit);
}

void TFormMain::AutoDialClicked(bool checked)
{
    state_.Prog.AutoDial = checked;
    WriteRegistryFlag(BriskoRegistryKey, ProgramSettingsSection, "AutoDial", checked);
    // UseDialUp follows the box only while the box is enabled. A box that is checked but disabled,
    // during a session or when auto-dial is not wanted, does not dial.
    if (resources_)
        resources_->UseDialUp = cbAutoDial_->isChecked() && cbAutoDial_->isEnabled();
}

std::size_t TFormMain::OutgoingQueued() const
{
    // With no counter callback, the queue counts as 0.
    return CountOutgoing ? CountOutgoing() : 0;
}

void TFormMain::OpenMailLink(const std::string& link)
{
    // A minimized window is restored before it is raised, so the window comes to the front.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // The file and the mode are set before SwitchView, so they are in place when the output view
    // is shown.
    state_.CurrentMailFile = link;
    state_.OpenMode = omNewToAddress;
    SwitchView(vmSend);
}

void TFormMain::SecondStartRequest()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // A second start brings this window forward in the input view, in transfer-list mode.
    state_.OpenMode = omTransList;
    SwitchView(vmReceive);
}

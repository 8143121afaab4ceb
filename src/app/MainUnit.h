// The main window: the connection task bar, the outlook bar with the five view groups, the
// display area that shows one view at a time, the status bar and the main menu. Views and
// modules reach it through TMainWindowPort.
#pragma once

#include <functional>
#include <string>

#include <QMainWindow>

#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MainWindowPort.h"

class QAction;
class QCheckBox;
class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStandardItemModel;
class QToolBox;
class QToolButton;
class QWidget;
class TMailModule;
class TResources;
class TToolWinSets;
class TMsgLabel;

class TFormMain : public QMainWindow, public TMainWindowPort {
public:
    TFormMain(TAppState& state, TDialogs& dialogs, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The session module and the connection controller are created after the window.
    void AttachModules(TMailModule* mail, TResources* resources);
    // Puts a view into the display area in place of the one shown for `mode` so far.
    void SetView(int mode, QWidget* view);
    QWidget* View(int mode) const;

    // What the close request asks of the outgoing form and the Postoffice; unset, the form
    // counts as empty and the queue as well.
    std::function<int()> OutgoingTextLines;
    std::function<bool()> StoreOutgoing;
    std::function<std::size_t()> CountOutgoing;
    // Lists the Postoffice again into the program's incoming list and the counter.
    std::function<void()> ListPostoffice;
    // Hands the active set to the clients, the sender and the caption.
    std::function<void()> ApplyConnectionSet;
    // Opens the connection set editor (F12); opens the start settings modally and reports
    // whether its "Show &maximized" box was checked. Unset, the commands do nothing.
    std::function<void()> OpenSetEditor;
    std::function<bool()> OpenStartSettings;
    // Hides the connection set editor when it is open; reports whether it was.
    std::function<bool()> HideSetEditor;
    std::function<void()> ShowSetEditorAgain;

    // ShowStatus through the connection controller, or straight to the log and the status
    // line while it does not exist yet.
    void ShowStatus(const std::string& text);
    // The set selection window's activation: the named set becomes the active one.
    void ActivateSet(const std::string& name);
    TToolWinSets& SetSelection() { return *toolWinSets_; }
    // "&Other entry" (F11, "&Entry"): hides the set editor and toggles the set selection.
    void OtherEntryCommand();
    // The help page; `helpContext` names the topic of the asking window.
    void ShowHelp(int helpContext = 0);
    // Runs a second start's request: to the front, then the transfer list on "Postinput".
    void SecondStartRequest();
    // A mailto: link that a second start handed over: to the front, and a new message to it.
    void OpenMailLink(const std::string& link);
    // The message counter of the display group and its browse spinner (range 0 to
    // `maximum`), after a listing of the Postoffice.
    void SetMailCount(const std::string& text, int maximum, bool enabled);

    // TMainWindowPort
    void SwitchView(int mode) override;
    int CurrentView() const override;
    void SetConnectionDisplay(int state) override;
    void ShowStopButton() override;
    void SetDialControlsEnabled(bool enabled) override;
    bool AutoDialChecked() const override;
    void SetAutoDialChecked(bool checked) override;
    bool AutoDialEnabled() const override;
    void SetAutoDialEnabled(bool enabled) override;
    void SetControlPanelVisible(bool visible) override;
    std::string MsgLabel() const override;
    void SetMsgLabel(const std::string& text) override;
    std::string StatusPanel(int index) const override;
    void SetStatusPanel(int index, const std::string& text) override;
    void SetProgress(int percent) override;
    int Progress() const override;
    void SetAnimateFrame(int frame) override;
    std::string HeaderSection(int index) const override;
    void SetHeaderSection(int index, const std::string& text) override;
    void SetCaption(const std::string& caption) override;
    void SetBusyCursor(bool busy) override;
    void SetHintsEnabled(bool enabled) override;
    void SetShowMaximized(bool maximized) override;
    TWaitTimer& TimerWaitSingle() override { return timerWaitSingle_; }
    TWaitTimer& TimerWaitMulti() override { return timerWaitMulti_; }

    int DialGlyph() const { return dialGlyph_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Swallows tool tips while hints are off.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page of the display area shown when no view is.
    static constexpr int EmptyPage = 5;

    // Construction, MainUnit.cpp
    QWidget* CreateControlPanel();
    QToolBox* CreateOutlookBar();
    void CreateStatusBar();
    void CreateViews();
    void FormCreate();
    void FormShow();

    // The views and the connection display, MainPort.cpp
    void ShowDialButton(const char* caption, int glyph, const char* colour);
    bool DialButtonEnabled() const;
    // Locks what may not run beside a running session step (connection display 9 until 8).
    void LockForSession(bool locked);
    void RestoreCursor();
    void OutlookGroupChanged(int index);

    // Menu and commands, MainCommands.cpp
    void CreateMenu();
    // The window's position and size as the last run left them (registry section "FormMM").
    void RestorePlacement();
    void StorePlacement();
    QAction* AddAction(QMenu* menu, const char* name, const char* caption, const std::string& hint = {});
    void DialCommand();
    void StopCommand();
    void ShowLogCommand();
    void ToolbarCommand(bool visible);
    void StartSettingsCommand();
    void Reorganize(int table);
    void CommissioningCommand();
    void AboutCommand();
    void TextFormatCommand(int textType);
    void AutoDialClicked(bool checked);
    void UpdateIdleState();
    std::size_t OutgoingQueued() const;

    TAppState& state_;
    TDialogs& dialogs_;
    TMailModule* mail_ = nullptr;
    TResources* resources_ = nullptr;
    TWaitTimer timerWaitSingle_;
    TWaitTimer timerWaitMulti_;

    QWidget* panelControl_ = nullptr;
    QPushButton* btnDial_ = nullptr;
    QPushButton* btnStopp_ = nullptr;
    TMsgLabel* msgLabel_ = nullptr;
    QLabel* animate_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QHeaderView* headerControl_ = nullptr;
    QStandardItemModel* headerModel_ = nullptr;
    QCheckBox* cbAutoDial_ = nullptr;
    QToolBox* outlookBar_ = nullptr;
    QSpinBox* spinEdit_ = nullptr;
    QLabel* mailCounter_ = nullptr;
    QStackedWidget* formDisplay_ = nullptr;
    QLabel* statusPanels_[8] = {};
    QToolButton* receiveButtons_[3] = {};
    QAction* actToolbar_ = nullptr;
    QAction* actOtherEntry_ = nullptr;
    QPushButton* btnOtherCon_ = nullptr;
    TToolWinSets* toolWinSets_ = nullptr;
    QWidget* splash_ = nullptr;

    int dialGlyph_ = 0;
    bool dialControlsEnabled_ = true;
    bool autoDialWanted_ = true;
    bool sessionLocked_ = false;
    bool busyCursor_ = false;
    bool shown_ = false;
    bool switching_ = false;
    bool hintsEnabled_ = true;
};

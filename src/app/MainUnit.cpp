// Building the main window (task bar, outlook bar, display area, status bar), its first
// showing, the close request and the hand-over files removed when it goes.
#include "app/MainUnit.h"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/DisplayText.h"
#include "app/MainRules.h"
#include "app/MsgLabel.h"
#include "app/PlaceholderView.h"
#include "app/ToolWinSets.h"
#include "platform/Folders.h"
#include "mime/msExceptions.h"
#include "platform/RegistrySettings.h"
#include "postoffice/MailStore.h"
#include "postoffice/QuarUnit.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

namespace {

// Registry section and entry under which RestorePlacement and StorePlacement keep the window
// geometry as Base64 text.
const std::string PlacementSection = "FormMM";
const std::string PlacementEntry = "FormMain";

// Captions of the seven sections of the task bar's header control; the position in this array is
// the section number.
const char* const HeaderTexts[7] = {"Entry name", "Device", "Device name", "Send", "kbit/s", "Receive", "IP Addresses"};
// Start texts of the eight status-bar panels, and in PanelNames the object name of the panel at
// the same index; both arrays are walked together in CreateStatusBar.
const char* const PanelTexts[8] = {"Time online:", "00:00:00", "Remaining:", "00:00:00", "Rate:", "0,00", "kb/s", ""};
const char* const PanelNames[8] = {"PanelOnTime",  "LblOnTime", "PanelRemTime", "LblRemTime",
                                   "PanelRate",    "lblRate",   "PanelKbs",     "PanelMessage"};

// One outlook group: the object name of its page, the caption of its page in the outlook bar, and
// the caption its placeholder view shows.
struct TGroup {
    const char* Name;
    const char* Caption;
    const char* ViewCaption;
};
// The array index is the view mode: CreateOutlookBar compares it with vmReceive, vmShow, vmSend
// and vmEdit, and CreateViews puts the placeholder for entry N at page N of the display area, so
// the order must follow those constants.
const TGroup Groups[5] = {
    {"OGMailReceive", "Postinput", "Postinput: received eMail and the Postoffice"},
    {"OGMailShow", "eMail display", "eMail display"},
    {"OGMailSend", "Postoutput", "Postoutput: write and send eMail"},
    {"OGMailEdit", "eMail Editor", "eMail Editor"},
    {"OGMailAdmin", "Admin", "Administration of the mail folders"},
};


// One hint text feeds both the tool tip and the status tip; the status tip reaches the message
// panel through TFormMain::event.
void SetHint(QWidget* widget, const std::string& hint)
{
    widget->setToolTip(QString::fromStdString(HintToolTip(hint)));
    widget->setStatusTip(QString::fromStdString(HintStatusText(hint)));
}

// A text-only tool button that fills the width of an outlook page at a minimum height of 48 px,
// with its caption passed through DisplayText.
QToolButton* GroupButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(DisplayText(caption));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(48);
    return button;
}

}  // namespace

// The display area is created before CreateViews fills it, and the status panels exist before any
// setter writes to them; the default size is set before RestorePlacement so that a saved geometry
// overrides it.
TFormMain::TFormMain(TAppState& state, TDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), state_(state), dialogs_(dialogs)
{
    setObjectName("FormMain");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    panelControl_ = CreateControlPanel();
    layout->addWidget(panelControl_);
    auto* body = new QHBoxLayout;
    outlookBar_ = CreateOutlookBar();
    body->addWidget(outlookBar_);
    formDisplay_ = new QStackedWidget(central);
    formDisplay_->setObjectName("FormDisplay");
    formDisplay_->setFrameShape(QFrame::StyledPanel);
    body->addWidget(formDisplay_, 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);
    CreateViews();
    CreateStatusBar();
    CreateMenu();

    // The set selection window reports its chosen set through ActivateSet; when it hides, the
    // ShowSetEditorAgain hook can bring back a set editor that HideSetEditor hid.
    toolWinSets_ = new TToolWinSets(this);
    toolWinSets_->OnActivate = [this](const std::string& name) { ActivateSet(name); };
    toolWinSets_->OnHidden = [this] {
        if (ShowSetEditorAgain)
            ShowSetEditorAgain();
    };

    // Installed on the application rather than on this window, so eventFilter sees the tool-tip
    // events of every widget.
    qApp->installEventFilter(this);
    resize(1024, 720);
    RestorePlacement();
    FormCreate();
}

// The filter goes first so that no event reaches the window while it is being taken apart; splash_
// is still set only if FormShow never ran.
TFormMain::~TFormMain()
{
    qApp->removeEventFilter(this);
    delete splash_;
    RestoreCursor();
    state_.FirstShow = true;
    // The error_code overload keeps a file that is missing or cannot be removed from throwing out
    // of the destructor.
    for (const char* name : {"TempHTML.$$$", "TempRTF.$$$", "SearchRes.$$$"}) {
        std::error_code error;
        std::filesystem::remove(DataRootFile(name), error);
    }
}

QWidget* TFormMain::CreateControlPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName("PanelControl");
    panel->setFrameShape(QFrame::StyledPanel);

    // Dial and Stop share grid cell 0,0 below; Stop starts hidden.
    btnDial_ = new QPushButton(" &Dial", panel);
    btnDial_->setObjectName("BtnDial");
    SetHint(btnDial_, "Open connection|Open RAS entry");
    btnStopp_ = new QPushButton("&Stop", panel);
    btnStopp_->setObjectName("BtnStopp");
    SetHint(btnStopp_, "Terminat operation");
    btnStopp_->setStyleSheet("QPushButton { border-radius: 14px; background: #802020; color: white;"
                             " font-weight: bold; padding: 4px 12px; }");
    btnStopp_->hide();
    for (QPushButton* button : {btnDial_, btnStopp_})
        button->setMinimumSize(90, 30);
    ShowDialButton(" &Dial", 0, "yellow");
    connect(btnDial_, &QPushButton::clicked, this, &TFormMain::DialCommand);
    connect(btnStopp_, &QPushButton::clicked, this, &TFormMain::StopCommand);

    msgLabel_ = new TMsgLabel(panel);
    msgLabel_->setObjectName("MsgLabel");
    // Status texts carry server replies and names from received mail; taken for HTML they
    // could make the label load files.
    msgLabel_->setTextFormat(Qt::PlainText);
    msgLabel_->setStyleSheet("QLabel { color: navy; background: white; border: 1px solid #a0a0a0; padding: 2px 4px; }");
    msgLabel_->setMinimumWidth(100);
    msgLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    SetHint(msgLabel_, "Show session protocol");
    msgLabel_->OnDblClick = [this] { ShowLogCommand(); };

    animate_ = new QLabel(panel);
    animate_->setObjectName("Animate");
    animate_->setFixedSize(24, 24);
    animate_->setAlignment(Qt::AlignCenter);
    SetAnimateFrame(0);

    progressBar_ = new QProgressBar(panel);
    progressBar_->setObjectName("ProgressBar");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setFormat("Progress %p%");
    progressBar_->setMinimumWidth(100);

    // A model with no rows and seven columns that exists only to give the header view its
    // captions; the fixed height keeps the header row from growing with the grid.
    headerModel_ = new QStandardItemModel(0, 7, panel);
    for (int section = 0; section < 7; ++section)
        headerModel_->setHeaderData(section, Qt::Horizontal, HeaderTexts[section]);
    headerControl_ = new QHeaderView(Qt::Horizontal, panel);
    headerControl_->setObjectName("HeaderControl");
    headerControl_->setModel(headerModel_);
    headerControl_->setSectionResizeMode(QHeaderView::Stretch);
    headerControl_->setSectionsClickable(false);
    headerControl_->setFixedHeight(headerControl_->sizeHint().height());

    // QCheckBox::clicked fires on user clicks but not on setChecked, so AutoDialClicked does not
    // run when code changes the box.
    cbAutoDial_ = new QCheckBox("&Auto", panel);
    cbAutoDial_->setObjectName("CBAutoDial");
    SetHint(cbAutoDial_, "Automatically Dialing / Hangup");
    connect(cbAutoDial_, &QCheckBox::clicked, this, &TFormMain::AutoDialClicked);

    btnOtherCon_ = new QPushButton("&Entry", panel);
    btnOtherCon_->setObjectName("BtnOtherCon");
    SetHint(btnOtherCon_, "Other entry|Select another connection set");
    connect(btnOtherCon_, &QPushButton::clicked, this, &TFormMain::OtherEntryCommand);
    auto* btnExit = new QPushButton("&End", panel);
    btnExit->setObjectName("BtnExit");
    SetHint(btnExit, "End|End the program");
    // End goes through close(), and so through closeEvent and its close query, like any other way
    // of closing the window.
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);

    // Row 0 holds seven columns and the header spans all of them in row 1; the message label gets
    // three times the spare width of the progress bar.
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(btnDial_, 0, 0);
    grid->addWidget(btnStopp_, 0, 0);
    grid->addWidget(msgLabel_, 0, 1);
    grid->addWidget(animate_, 0, 2);
    grid->addWidget(progressBar_, 0, 3);
    grid->addWidget(cbAutoDial_, 0, 4);
    grid->addWidget(btnOtherCon_, 0, 5);
    grid->addWidget(btnExit, 0, 6);
    grid->addWidget(headerControl_, 1, 0, 1, 7);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    return panel;
}

// Five pages, one per Groups entry, so the page index equals the view mode; OutlookGroupChanged
// hears every page change.
QToolBox* TFormMain::CreateOutlookBar()
{
    auto* bar = new QToolBox(this);
    bar->setObjectName("OutlookBar");
    bar->setFixedWidth(150);
    for (int mode = 0; mode < 5; ++mode) {
        auto* page = new QWidget(bar);
        page->setObjectName(Groups[mode].Name);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(4, 4, 4, 4);
        switch (mode) {
        case vmReceive: {
            // TProgram finds these three buttons by these object names and hands them to the
            // receive view, so the names must stay as they are.
            const char* const names[3] = {"BtnCollectAll", "BtnGetList", "BtnListTransfer"};
            const char* const captions[3] = {"&Collect all eMail", "&Get eMail list", "List &transfer"};
            for (int i = 0; i < 3; ++i) {
                receiveButtons_[i] = GroupButton(page, names[i], captions[i]);
                // The receive view brings the commands behind these buttons.
                receiveButtons_[i]->setEnabled(false);
                column->addWidget(receiveButtons_[i]);
            }
            QToolButton* quarantine = GroupButton(page, "BtnQuarantain", "&Quarantaine");
            // Uses the session module's POP3 client when one is attached. Afterwards the
            // Postoffice is listed again, through the ListPostoffice hook if it is set.
            connect(quarantine, &QToolButton::clicked, this, [this] {
                // Without the session module there is no POP3 session to log in before SMTP.
                TmsPOPClient noSession;
                ExecQuarantineFromMain(this, state_, dialogs_, mail_ ? mail_->POPClient : noSession, [this] {
                    if (ListPostoffice) {
                        ListPostoffice();
                        return;
                    }
                    // Fallback while no hook is set: a store that lives for this call only and
                    // reports its counter to SetMailCount.
                    TMailStore store(state_, *this);
                    store.OnIncomingCounted = [this](const TIncomingCounter& counter) {
                        SetMailCount(counter.Text, counter.SpinMaximum, counter.SpinEnabled);
                    };
                    store.ListPostoffice();
                });
            });
            column->addWidget(quarantine);
            break;
        }
        case vmShow:
            // TProgram reads the spinner by the object name "SpinEdit"; SetMailCount fills both
            // widgets after a listing.
            mailCounter_ = new QLabel(page);
            mailCounter_->setObjectName("MailCounter");
            mailCounter_->setWordWrap(true);
            spinEdit_ = new QSpinBox(page);
            spinEdit_->setObjectName("SpinEdit");
            column->addWidget(mailCounter_);
            column->addWidget(spinEdit_);
            break;
        case vmSend: {
            QToolButton* editor = GroupButton(page, "OBOpenEditor", "eMail\r\nE&ditor");
            connect(editor, &QToolButton::clicked, this, [this] {
                // OpenMode is set before the switch, so the switch to the editor already sees the
                // hand-over mode.
                state_.OpenMode = omHandOverText;
                SwitchView(vmEdit);
            });
            column->addWidget(editor);
            // Disabled here; TProgram looks it up by this object name, enables it and connects the
            // address book to it.
            QToolButton* addresses = GroupButton(page, "BtnAdressBuchAdmin", "&Address-\r\nbook");
            addresses->setEnabled(false);
            column->addWidget(addresses);
            break;
        }
        case vmEdit: {
            QToolButton* back = GroupButton(page, "BtnBackToSend", "&Apply\r\ntext");
            connect(back, &QToolButton::clicked, this, [this] { SwitchView(vmSend); });
            column->addWidget(back);
            break;
        }
        default:
            break;
        }
        // The stretch keeps each group's buttons at the top of its page.
        column->addStretch();
        bar->addItem(page, Groups[mode].Caption);
    }
    connect(bar, &QToolBox::currentChanged, this, &TFormMain::OutlookGroupChanged);
    return bar;
}

// Pages 0 to 4 are the five placeholders, one per mode, and page 5 is the empty page (EmptyPage),
// which is shown first.
void TFormMain::CreateViews()
{
    for (int mode = 0; mode < 5; ++mode)
        formDisplay_->addWidget(new TPlaceholderView(state_, mode, Groups[mode].ViewCaption, formDisplay_));
    auto* empty = new QWidget(formDisplay_);
    empty->setObjectName("EmptyView");
    formDisplay_->addWidget(empty);
    formDisplay_->setCurrentIndex(EmptyPage);
}

// Only modes 0 to 4 with a non-null view are taken. Inserting at `mode` pushes the old view to
// mode + 1 and removing it brings the indices back. For example, with the empty page 5 shown,
// replacing mode 2 moves it to 6 and back to 5 while it stays current.
void TFormMain::SetView(int mode, QWidget* view)
{
    if (mode < 0 || mode > 4 || !view)
        return;
    // Read before the swap because removing the current widget makes the stack pick another page.
    const bool current = formDisplay_->currentIndex() == mode;
    QWidget* old = formDisplay_->widget(mode);
    formDisplay_->insertWidget(mode, view);
    formDisplay_->removeWidget(old);
    // At once, not later: the program puts its views in before any event loop runs, and a
    // placeholder left alive would still answer to the view's name.
    delete old;
    formDisplay_->setCurrentIndex(current ? mode : formDisplay_->currentIndex());
}

QWidget* TFormMain::View(int mode) const
{
    // The empty page and any index past it give nullptr.
    return mode >= 0 && mode <= 4 ? formDisplay_->widget(mode) : nullptr;
}

void TFormMain::CreateStatusBar()
{
    // Eight plain-text sunken panels; only the last one stretches (factor 1) to take the spare
    // width.
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(true);
    for (int index = 0; index < 8; ++index) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(PanelNames[index]);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        if (index == 7)
            bar->addWidget(panel, 1);
        else
            bar->addWidget(panel);
        statusPanels_[index] = panel;
        // Through the setter, so that the captions read back as well as they show: the POP3
        // log block quotes the "Rate:" panel.
        SetStatusPanel(index, PanelTexts[index]);
    }
}

// The splash has no parent and is a top-level window of its own; splash_ owns it until FormShow or
// the destructor deletes it.
void TFormMain::FormCreate()
{
    state_.FirstShow = true;
    state_.ReplyFlag = false;

    auto* splash = new QLabel("Tarnwel Brisko", nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    splash->setObjectName("Splash");
    splash->setAlignment(Qt::AlignCenter);
    splash->setStyleSheet("QLabel { background: #203050; color: yellow; font-size: 20px; padding: 30px; }");
    splash->show();
    splash_ = splash;

    QApplication::setApplicationName("Tarnwel Brisko");
    setWindowTitle("Tarnwel Brisko");
}

// Null pointers are accepted, and TProgram's destructor passes them; UpdateIdleState then works
// from the new pair.
void TFormMain::AttachModules(TMailModule* mail, TResources* resources)
{
    mail_ = mail;
    resources_ = resources;
    UpdateIdleState();
}

// shown_ keeps FormShow to the first show, so showing the window again after it was hidden does
// not repeat it.
void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Runs once: the first-show files, closing the splash, the receive buttons' final captions, then
// the first view chosen from OpenMode. omShowFile opens the display view, omLoadToSend and
// omNewToAddress open the outgoing view, and every other mode opens the receive view.
void TFormMain::FormShow()
{
    FirstShowFiles(dialogs_, DataRoot(), SharedDataFolder());
    if (splash_) {
        splash_->close();
        delete splash_;
        splash_ = nullptr;
    }
    receiveButtons_[0]->setText(DisplayText("&Collect\rall eMail"));
    receiveButtons_[1]->setText(DisplayText("&Get\reMail list"));
    receiveButtons_[2]->setText(DisplayText("List\r&transfer"));
    switch (state_.OpenMode) {
    case omShowFile:
        SwitchView(vmShow);
        break;
    case omLoadToSend:
    case omNewToAddress:
        SwitchView(vmSend);
        break;
    default:
        SwitchView(vmReceive);
        break;
    }
}

// The request lives on the stack, and the StoreOutgoing wrapper captures it by reference, so the
// wrapper is only valid during CloseQuery. Hooks that are not set leave the outgoing form counted
// as empty.
void TFormMain::closeEvent(QCloseEvent* event)
{
    TCloseRequest request;
    request.OutgoingTextLines = OutgoingTextLines ? OutgoingTextLines() : 0;
    request.OutgoingQueued = OutgoingQueued();
    if (StoreOutgoing)
        // The stored form is one more message waiting: the question that follows counts it.
        request.StoreOutgoing = [this, &request] {
            const bool stored = StoreOutgoing();
            request.OutgoingQueued = OutgoingQueued();
            return stored;
        };
    request.SwitchView = [this](int mode) { SwitchView(mode); };
    if (resources_)
        request.CloseConnectionOnExit = [this] { return resources_->CloseConnectionOnExit(); };
    // Accepted: running work is cancelled, the set window is hidden and the geometry is saved
    // before the window goes. Refused: ignoring the event keeps the window open.
    if (CloseQuery(dialogs_, request)) {
        // A transfer running below this event would go on reading after the window is gone.
        if (resources_)
            resources_->CancelRunning();
        toolWinSets_->hide();
        StorePlacement();
        event->accept();
    } else {
        event->ignore();
    }
}

void TFormMain::RestorePlacement()
{
    // An empty text means that no placement was ever saved; the default 1024 by 720 size then
    // stays.
    const std::string saved = ReadRegistryText(BriskoRegistryKey, PlacementSection, PlacementEntry, "");
    // A placement that does not fit the screens of today is adjusted by Qt; one that cannot
    // be read leaves the default size.
    if (!saved.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

void TFormMain::StorePlacement()
{
    // Only the Exception type is caught; its message goes to the session log.
    try {
        WriteRegistryText(BriskoRegistryKey, PlacementSection, PlacementEntry, saveGeometry().toBase64().toStdString());
    } catch (const Exception& error) {
        // The window still closes; the next run opens at the default place.
        state_.SessionLog.Add(error.Message());
    }
}

// Every status tip ends here. An empty tip, which Qt sends when the mouse leaves a widget, does
// not clear the message panel, so the last hint stays shown. Returning true in both cases keeps
// QMainWindow from writing the tip into the status bar itself.
bool TFormMain::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (!tip.isEmpty())
            statusPanels_[spMessage]->setText(tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (!hintsEnabled_ && event->type() == QEvent::ToolTip)
        return true;
    // The user reaching for Stop should see an arrow, not the hourglass of the session.
    if (watched == btnStopp_ && event->type() == QEvent::Enter)
        RestoreCursor();
    return QMainWindow::eventFilter(watched, event);
}

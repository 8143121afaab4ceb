// Three pages: the program settings (written by "&Apply"), the safety measures for downloading
// mail (lists written at once) and the .eml registration (written by its own "OK apply").
// While the controls are filled, change handling is suppressed.
#include "app/StartUnit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/FormControls.h"
#include "mime/msExceptions.h"

namespace {

// A radio group: the group box carries the name, its buttons the name and their index.
QGroupBox* NewRadioGroup(QWidget* parent, const char* name, const char* caption, const QStringList& items,
                         QButtonGroup*& buttons)
{
    // Each radio button's id in the group equals its position in items, so checkedId and
    // CheckRadio use the same integers the fields hold. With {"Simple, rectangular", "Rounded with
    // arrow"}, the second button has id 1 and the object name "RGHintWin1".
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    buttons = new QButtonGroup(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        radio->setObjectName(QString(name) + QString::number(i));
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    return group;
}

void CheckRadio(QButtonGroup* buttons, int index)
{
    // An index with no button, such as -1 or one past the items, leaves the group's current check
    // as it is.
    if (QAbstractButton* button = buttons->button(index))
        button->setChecked(true);
}

// A safety list with its label, column title and the local menu "&Add", "&Remove", which
// the buttons below the list offer too.
QTreeWidget* NewSafetyList(QWidget* parent, QGridLayout* grid, int column, const char* name, const char* label,
                           const char* header, QAction*& add, QAction*& remove)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({header});
    list->setRootIsDecorated(false);
    // With ActionsContextMenu the two actions form the right-click menu. The tool buttons below
    // use the same actions, so both routes fire the same triggered signal.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    add = new QAction("&Add", list);
    add->setObjectName(QString("MI") + name + "Add");
    remove = new QAction("&Remove", list);
    remove->setObjectName(QString("MI") + name + "Remove");
    list->addAction(add);
    list->addAction(remove);
    auto* buttons = new QHBoxLayout;
    for (QAction* action : {add, remove}) {
        auto* button = new QToolButton(parent);
        button->setDefaultAction(action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // Each list takes one grid column: the label in row 0, the list in row 1 and the buttons in
    // row 2.
    grid->addWidget(new QLabel(label, parent), 0, column);
    grid->addWidget(list, 1, column);
    grid->addLayout(buttons, 2, column);
    return list;
}

void FillList(QTreeWidget* list, const std::vector<std::string>& entries)
{
    // The selected row number survives the refill. Removing row 1 of three entries leaves row 1 on
    // the former third entry; removing the last row leaves the number out of range, so nothing is
    // selected.
    const int current = list->currentIndex().row();
    list->clear();
    for (const std::string& entry : entries)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(entry)}));
    if (current >= 0 && current < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(current));
}
}  // namespace

TFormStart::TFormStart(TDialogs& dialogs, TProgRec& prog, TProgComponents& components, TStartHost host,
                       QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), rules_(dialogs, prog, components, std::move(host))
{
    setObjectName("FormStart");
    setWindowTitle("Settings");
    setMinimumWidth(640);
    auto* main = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    SBSave = NewButton(this, "SBSave", "&Apply");
    auto* btnHelp = NewButton(this, "BtnHelp", "&Help");
    auto* btnCancel = NewButton(this, "BtnCancel", "&Cancel");
    auto* btnOK = NewButton(this, "BtnOKClose", "&OK");
    bar->addWidget(SBSave);
    bar->addWidget(btnHelp);
    bar->addStretch();
    bar->addWidget(btnCancel);
    bar->addWidget(btnOK);
    main->addLayout(bar);

    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl");
    pages->addTab(BuildProgramPage(), "Program setting");
    pages->addTab(BuildSafetyPage(), "Safety measures for eMail download");
    pages->addTab(BuildRegistrationPage(), "System registration");
    main->addWidget(pages);

    // The hooks are referenced inside rules_, a member of this dialog, so the reference stays
    // valid as long as the connections.
    const TStartHost& hooks = rules_.Host();
    connect(btnHelp, &QPushButton::clicked, this, [&hooks] {
        if (hooks.ShowHelp)
            hooks.ShowHelp(StartSettingsHelpContext);
    });
    // Apply goes through Run, so typed texts and radio choices reach the fields before they are
    // written.
    connect(SBSave, &QPushButton::clicked, this, [this] { Run([this] { rules_.Apply(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Clearing the flag first leaves the CloseQuery in reject nothing to ask about, so Cancel
        // closes without the save question. Escape calls reject directly and therefore still asks.
        rules_.Cancel();
        reject();
    });
    // OK does not apply by itself: accept runs CloseQuery, which asks only when changes are
    // unapplied.
    connect(btnOK, &QPushButton::clicked, this, &TFormStart::accept);
    // Must follow the page building, since it connects the controls those functions create.
    ConnectControls();
}

QWidget* TFormStart::BuildProgramPage()
{
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* form = new QFormLayout;

    auto* folder = new QHBoxLayout;
    DirMailPathEdit = new QLineEdit(page);
    DirMailPathEdit->setObjectName("DirMailPathEdit");
    auto* browse = NewButton(page, "DirMailPathBrowse", "...");
    browse->setMaximumWidth(40);
    connect(browse, &QPushButton::clicked, this, [this] { Run([this] { rules_.BrowseMailPath(); }); });
    folder->addWidget(DirMailPathEdit);
    folder->addWidget(browse);
    auto* folderLabel = new QLabel("eMail &working folder", page);
    folderLabel->setBuddy(DirMailPathEdit);
    form->addRow(folderLabel, folder);

    auto* reminder = new QHBoxLayout;
    SpinEditWaitTime = new QSpinBox(page);
    SpinEditWaitTime->setObjectName("SpinEditWaitTime");
    SpinEditWaitTime->setRange(0, 999);
    reminder->addWidget(SpinEditWaitTime);
    reminder->addWidget(new QLabel("minutes", page));
    reminder->addStretch();
    auto* reminderLabel = new QLabel("&Remaind \"online\" all", page);
    reminderLabel->setBuddy(SpinEditWaitTime);
    form->addRow(reminderLabel, reminder);

    BtnMailFont = NewButton(page, "BtnMailFont", "eMail font");
    LabelMailFont = new QLabel(page);
    LabelMailFont->setObjectName("LabelMailFont");
    form->addRow(BtnMailFont, LabelMailFont);
    connect(BtnMailFont, &QPushButton::clicked, this, [this] { Run([this] { rules_.ChooseMailFont(); }); });

    CBAutodial = NewCheck(page, "CBAutodial", "Dial entry automatically");
    CBShowRASPanel = NewCheck(page, "CBShowRASPanel", "Show \"Connection\" task bar");
    CBAskPassword = NewCheck(page, "CBAskPassword", "Ask for entry password");
    CBMaximized = NewCheck(page, "CBMaximized", "Show &maximized");
    for (QCheckBox* box : {CBAutodial, CBShowRASPanel, CBAskPassword, CBMaximized})
        form->addRow(box);
    // The settings column gets three parts of the width, and the column of checks and radio groups
    // gets two.
    columns->addLayout(form, 3);

    auto* right = new QVBoxLayout;
    CBPostIt = NewCheck(page, "CBPostIt", "Show context help");
    right->addWidget(CBPostIt);
    RGHintWin = NewRadioGroup(page, "RGHintWin", " Window type ", {"Simple, rectangular", "Rounded with arrow"},
                              hintWinButtons_);
    right->addWidget(RGHintWin);
    CBRemainder = NewCheck(page, "CBRemainder", "Acoustically &messages");
    right->addWidget(CBRemainder);
    RGSound = NewRadioGroup(page, "RGSound", " Sound rendering ", {"Computer loud speaker", "Computer sound system"},
                            soundButtons_);
    right->addWidget(RGSound);
    right->addStretch();
    columns->addLayout(right, 2);
    return page;
}

QWidget* TFormStart::BuildSafetyPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    RGRetrieveMode = NewRadioGroup(page, "RGRetrieveMode", " Default setting for receiving eMail list's ",
                                   {"Collect + delete", "Copy + leave", "Delete", "Neutral"}, retrieveButtons_);
    auto* top = new QHBoxLayout;
    top->addWidget(RGRetrieveMode);
    auto* side = new QVBoxLayout;
    CBCheckPostIn = NewCheck(page, "CBCheckPostIn", "Check for waiting eMail after sending");
    side->addWidget(CBCheckPostIn);
    side->addStretch();
    auto* safetyHelp = NewButton(page, "BtnSafetyHelp", "Help for safety settings");
    side->addWidget(safetyHelp, 0, Qt::AlignRight);
    top->addLayout(side);
    layout->addLayout(top);

    auto* lists = new QGridLayout;
    // NewSafetyList fills these with the actions shared by each list's menu and buttons.
    QAction *addExt, *removeExt, *addURL, *removeURL;
    LBLockExt = NewSafetyList(page, lists, 0, "LBLockExt", "Quarantine", ".EXT", addExt, removeExt);
    LBBlockURL = NewSafetyList(page, lists, 1, "LBBlockURL", "Exclusion", "eMail address", addURL, removeURL);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 2);
    layout->addLayout(lists);

    const TStartHost& hooks = rules_.Host();
    connect(safetyHelp, &QPushButton::clicked, this, [&hooks] {
        if (hooks.ShowHelp)
            hooks.ShowHelp(SafetyHelpContext);
    });
    connect(addExt, &QAction::triggered, this, [this] { Run([this] { rules_.AddLockExt(); }); });
    // currentIndex().row() is -1 without a selection, and the remove rules ignore that.
    connect(removeExt, &QAction::triggered, this,
            [this] { Run([this] { rules_.RemoveLockExt(LBLockExt->currentIndex().row()); }); });
    connect(addURL, &QAction::triggered, this, [this] { Run([this] { rules_.AddBlockURL(); }); });
    connect(removeURL, &QAction::triggered, this,
            [this] { Run([this] { rules_.RemoveBlockURL(LBBlockURL->currentIndex().row()); }); });
    return page;
}

QWidget* TFormStart::BuildRegistrationPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    CBEMLSet = NewCheck(page, "CBEMLSet", "Open files having extention \".EML\" by Tarnwel Brisko");
    layout->addWidget(CBEMLSet);
    LabelEMLInfo = new QLabel(Q(RegistrationInfo), page);
    LabelEMLInfo->setObjectName("LabelEMLInfo");
    LabelEMLInfo->setWordWrap(true);
    // The filter lets eventFilter catch a double click on the label, which QLabel offers no signal
    // for.
    LabelEMLInfo->installEventFilter(this);
    layout->addWidget(LabelEMLInfo);

    auto* actual = new QHBoxLayout;
    actual->addWidget(new QLabel("Actual setting: ", page));
    ImageTXT = new QLabel(page);
    ImageTXT->setObjectName("ImageTXT");
    actual->addWidget(ImageTXT);
    TXTProg = new QLabel(page);
    TXTProg->setObjectName("TXTProg");
    TXTProg->setTextInteractionFlags(Qt::TextSelectableByMouse);
    actual->addWidget(TXTProg, 1);
    layout->addLayout(actual);

    BtnOK = NewButton(page, "BtnOK", "OK apply");
    layout->addWidget(BtnOK, 0, Qt::AlignLeft);
    layout->addStretch();

    // clicked fires only on user action, unlike toggled, so filling the box in LoadControls never
    // marks the registration as changed. This path does not read the other controls back.
    connect(CBEMLSet, &QCheckBox::clicked, this, [this](bool checked) {
        rules_.EMLSetChanged(checked);
        UpdateStates();
    });
    // Run reloads the controls afterwards, so the box and the handler text show what is registered
    // after the answer.
    connect(BtnOK, &QPushButton::clicked, this, [this] { Run([this] { rules_.EMLOkApply(); }); });
    return page;
}

void TFormStart::ConnectControls()
{
    // textEdited fires only for typing, not for setText, so loading the path is no change. The
    // typed text reaches the fields only when Run reads the controls.
    connect(DirMailPathEdit, &QLineEdit::textEdited, this, &TFormStart::ControlChanged);
    for (QCheckBox* box : {CBAutodial, CBShowRASPanel, CBAskPassword, CBMaximized, CBCheckPostIn})
        connect(box, &QCheckBox::toggled, this, &TFormStart::ControlChanged);
    // idToggled fires for the button turned off as well as the one turned on, so one choice calls
    // ControlChanged twice; that only sets the same flag again.
    for (QButtonGroup* group : {hintWinButtons_, soundButtons_, retrieveButtons_})
        connect(group, &QButtonGroup::idToggled, this, &TFormStart::ControlChanged);
    // These two boxes need their own handlers because their state enables a radio group, which
    // UpdateStates reads back from the rules.
    connect(CBPostIt, &QCheckBox::toggled, this, [this](bool checked) {
        if (loading_)
            return;
        rules_.PostItChanged(checked);
        UpdateStates();
    });
    connect(CBRemainder, &QCheckBox::toggled, this, [this](bool checked) {
        if (loading_)
            return;
        rules_.RemainderChanged(checked);
        UpdateStates();
    });
    // valueChanged also fires for setValue, so the loading_ guard keeps LoadControls from storing
    // the interval and enabling Apply.
    connect(SpinEditWaitTime, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (loading_)
            return;
        rules_.RemaindTimeChanged(minutes);
        UpdateStates();
    });
}

void TFormStart::ControlChanged()
{
    // Signals sent while LoadControls sets the controls must not count as user changes.
    if (loading_)
        return;
    rules_.Changed();
    UpdateStates();
}

bool TFormStart::MaximizedChecked() const { return CBMaximized->isChecked(); }

// Open runs at each showing and refills the fields from the record. If it raises, the error is
// shown and the controls are filled anyway from what the fields hold.
void TFormStart::showEvent(QShowEvent* event)
{
    try {
        rules_.Open();
    } catch (const Exception& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
    }
    LoadControls();
    QDialog::showEvent(event);
}

bool TFormStart::eventFilter(QObject* watched, QEvent* event)
{
    // Consuming the double click keeps the label from handling it further; every other event goes
    // on to QDialog.
    if (watched == LabelEMLInfo && event->type() == QEvent::MouseButtonDblClick) {
        rules_.ShowRegistrationHelp();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormStart::LoadControls()
{
    // With loading_ set, the toggled and valueChanged handlers return at once, so filling the
    // controls neither marks changes nor writes into the record.
    loading_ = true;
    const TStartFields& f = rules_.Fields();
    DirMailPathEdit->setText(Q(f.MailPath));
    SpinEditWaitTime->setValue(f.RemaindTime);
    CBAutodial->setChecked(f.AutoDial);
    CBShowRASPanel->setChecked(f.ShowRASPanel);
    CBAskPassword->setChecked(f.AskPassword);
    CBMaximized->setChecked(f.Maximized);
    CBPostIt->setChecked(f.PostIt);
    CheckRadio(hintWinButtons_, f.HintWin);
    CBRemainder->setChecked(f.Remainder);
    CheckRadio(soundButtons_, f.Sound);
    CheckRadio(retrieveButtons_, f.RetrieveMode);
    CBCheckPostIn->setChecked(f.CheckPostIn);
    FillList(LBLockExt, f.LockExt);
    FillList(LBBlockURL, f.BlockURL);
    CBEMLSet->setChecked(f.EMLSet);
    loading_ = false;
    // The enabled states are set once at the end, after the guard is lifted.
    UpdateStates();
}

void TFormStart::UpdateStates()
{
    RGHintWin->setEnabled(rules_.HintWinEnabled());
    RGSound->setEnabled(rules_.SoundEnabled());
    SBSave->setEnabled(rules_.ApplyEnabled());
    BtnOK->setEnabled(rules_.EmlApplyEnabled());
    const TFontChoice& font = rules_.MailFont();
    // Shows the font as name and size, for example "Sans, 10".
    LabelMailFont->setText(QStringLiteral("%1, %2").arg(Q(font.Name)).arg(font.Size));
    TXTProg->setText(Q(rules_.EmlHandler()));
    const QIcon program = QIcon::fromTheme("mail-message", style()->standardIcon(QStyle::SP_FileIcon));
    BtnOK->setIcon(rules_.EmlRegistered() ? program : QIcon());
    // The handler's first entry before ';', with ".desktop" removed, is tried as a theme icon
    // name: "mail.desktop;other.desktop" gives "mail". When this program is registered, or the
    // theme lacks that name, the message icon is shown, which itself falls back to the file icon.
    QString handler = Q(rules_.EmlHandler()).section(';', 0, 0).remove(".desktop");
    const QIcon current = rules_.EmlRegistered() ? program : QIcon::fromTheme(handler, program);
    ImageTXT->setPixmap(current.pixmap(24, 24));
}

void TFormStart::ReadControls()
{
    // The lists and CBEMLSet are not read here: the rules change the lists themselves, and the box
    // reports through EMLSetChanged.
    TStartFields& f = rules_.Fields();
    f.MailPath = S(DirMailPathEdit->text());
    f.RemaindTime = SpinEditWaitTime->value();
    f.AutoDial = CBAutodial->isChecked();
    f.ShowRASPanel = CBShowRASPanel->isChecked();
    f.AskPassword = CBAskPassword->isChecked();
    f.Maximized = CBMaximized->isChecked();
    f.PostIt = CBPostIt->isChecked();
    // checkedId gives -1 when no radio of the group is checked.
    f.HintWin = hintWinButtons_->checkedId();
    f.Remainder = CBRemainder->isChecked();
    f.Sound = soundButtons_->checkedId();
    f.RetrieveMode = retrieveButtons_->checkedId();
    f.CheckPostIn = CBCheckPostIn->isChecked();
}

bool TFormStart::Run(const std::function<void()>& command)
{
    // Reading first lets the command see unsaved typing, such as a folder typed into the edit.
    // Reloading afterwards, also after a failure, shows what the fields now hold and refreshes the
    // enabled states.
    ReadControls();
    const bool done = RunShowingError(dialogs_, command);
    LoadControls();
    return done;
}

void TFormStart::accept()
{
    // The dialog closes only when Run reports CloseQuery as done. When the Apply it starts raises,
    // the error is shown and the dialog stays open with the changes.
    if (Run([this] { rules_.CloseQuery(); }))
        QDialog::accept();
}

void TFormStart::reject()
{
    // The same check applies to Cancel, Escape and the window's close button, all of which end in
    // reject.
    if (Run([this] { rules_.CloseQuery(); }))
        QDialog::reject();
}

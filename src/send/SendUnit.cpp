// The outgoing view's controls, how they show the form's fields and the queue, and the
// showing and hiding of the view in each open mode.
#include "send/SendUnit.h"

#include <filesystem>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mime/msText.h"
#include "platform/Folders.h"
#include "postoffice/MailStore.h"
#include "send/AttachmentIcons.h"
#include "send/SendViewRules.h"
#include "session/MailUnit.h"
#include "session/TextFormats.h"
#include "session/TextLinks.h"

namespace {

// Texts of stored messages are 8-bit in any charset; shown as UTF-8 they never break.
QString Shown(const std::string& text)
{
    // ToUtf8 turns the stored 8-bit text into UTF-8, and fromStdString reads its bytes as UTF-8,
    // so every stored message text can be put into a Qt control through this one helper.
    return QString::fromStdString(ToUtf8(text));
}

// Captions are written with "\r\n" where a toolbar button shows two lines; Qt breaks only at "\n".
// For example, "&Send\r\neMail" becomes "&Send" over "eMail".
QString Caption(const char* caption)
{
    return QString::fromUtf8(caption).replace("\r\n", "\n");
}

// The three tables are indexed by address list kind in the order To, Cc, Bcc. CreateAddressArea
// puts row `kind` in that order, and CreateAddressMenu builds names from AddressListNames, such as
// "PopupCc" and "ActCcAdd" for kind 1.
const char* const AddressBoxNames[3] = {"CBMailTo", "CBSendCC", "CBSendBCC"};
const char* const AddressLabels[3] = {"&To:", "&Cc:", "&Bcc:"};
const char* const AddressListNames[3] = {"To", "Cc", "Bcc"};

// The queue's state pictures: sent, and failed.
QIcon StatePicture(const QWidget& widget, int picture)
{
    // Any picture value other than sent or failed gives an empty icon, so such a queue row shows
    // no picture.
    if (picture == qpSent)
        return widget.style()->standardIcon(QStyle::SP_DialogApplyButton);
    if (picture == qpFailed)
        return widget.style()->standardIcon(QStyle::SP_MessageBoxCritical);
    return {};
}

}  // namespace

TFormSend::TFormSend(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                     TMailStore& store, TSendHost host, QWidget* parent)
    : QWidget(parent), state_(state), window_(window), dialogs_(dialogs), mail_(mail), host_(std::move(host)),
      queue_(state, mail, store, window, dialogs, *this),
      addressTable_(std::make_unique<TAddressTable>(mail.Tables()))
{
    // The parts are built in this order for a reason. CreateToolBar makes the "ActOutMailStore",
    // "ActTextSnippet" and "ActAttachAdd" actions, which CreateBodyArea and CreateBottomPanel
    // later fetch by name with findChild, so the toolbar must be created first.
    setObjectName("FormSend");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* caption = new QLabel("Send eMail", this);
    caption->setObjectName("ViewCaption");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    column->addWidget(CreateToolBar());
    column->addWidget(caption);
    column->addWidget(CreateAddressArea());
    // The splitter splits its height 3 to 1 between the body and the bottom panel of attachments
    // and queue, and it takes all the column's spare height.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(CreateBodyArea());
    split->addWidget(CreateBottomPanel());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);

    // ShowQueue and UpdateActions use the list views, actions and panels made above, so the hook
    // is set only after every Create call has run.
    queue_.OnRowsChanged = [this] { ShowQueue(); };
    // The queue is listed once at creation; the text type chosen before stays.
    const int textType = state_.Texts.CurrentTextType;
    queue_.ReloadQueue();
    state_.Texts.CurrentTextType = textType;
    // PrepareTextControl prepares the rich-text edit for the kept type and returns the caption
    // that the format button shows for it.
    btnTextFormat_->setText(Shown(PrepareTextControl(*richEditMailOut_, textType)));
    ApplyMailFont();
    // UpdateActions runs last, so the enabled and checked states match the reloaded queue and the
    // empty lists.
    UpdateActions();
}

TFormSend::~TFormSend()
{
    // The callback is cleared before the members are destroyed. A row change reported by queue_
    // while the view is being torn down then calls nothing in the view.
    queue_.OnRowsChanged = nullptr;
}

// Every command of the view is wrapped in Run, so an error it raises reaches the status panel. The
// object name given here is what findChild uses later. Adding the action to the view itself lets
// its shortcut work while focus is anywhere inside the view.
QAction* TFormSend::AddAction(const char* name, const char* caption, std::function<void()> command)
{
    auto* action = new QAction(Caption(caption), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] { Run(command); });
    addAction(action);
    return action;
}

QWidget* TFormSend::CreateToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("PanelTools");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With a menu, the button runs its action when clicked and opens the menu from its arrow
    // (MenuButtonPopup). Without a menu, it only runs the action.
    auto addButton = [bar](QAction* action, const char* buttonName, QMenu* menu = nullptr) {
        auto* button = new QToolButton(bar);
        button->setObjectName(buttonName);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (menu) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        bar->addWidget(button);
        return button;
    };
    // Builds a command bound to one help context. When the host gives no ShowHelp, the command
    // does nothing instead of failing.
    auto help = [this](int context) {
        return [this, context] {
            if (host_.ShowHelp)
                host_.ShowHelp(context);
        };
    };

    // The Send button and "Send eMail immediately" run the same command. Only actSend_ is kept, so
    // SetSendEnabled switches only the button's action.
    actSend_ = AddAction("ActOutMailSend", "&Send\r\neMail", [this] { ActOutMailSendExecute(); });
    auto* sendMenu = new QMenu(this);
    sendMenu->setObjectName("PopupSend");
    sendMenu->addAction(AddAction("ActOutMailSendNow", "Send eMail &immediately", [this] { ActOutMailSendExecute(); }));
    sendMenu->addAction(AddAction("ActOutMailStore", "&Store eMail at outgoing postoffice",
                                  [this] { ActOutMailStoreExecute(); }));
    sendMenu->addSeparator();
    sendMenu->addAction(AddAction("ActHelpSendModes", "&Help for send modes", help(716)));
    addButton(actSend_, "BtnSend", sendMenu);
    // Fetches by name the Store action just made for the menu, so the Store button and the menu
    // item share one action and its enabled state.
    addButton(findChild<QAction*>("ActOutMailStore"), "BtnStore");
    addButton(AddAction("ActOutMailOpen", "&Open\r\neMail", [this] { ActOutMailOpenExecute(); }), "BtnOpen");
    addButton(AddAction("ActAttachAdd", "&Attachment for eMail", [this] { ActAttachAddExecute(); }), "BtnAttach");
    QAction* snippet = AddAction("ActTextSnippet", "&Text snippet", [this] { ActTextSnippetExecute(); });
    snippet->setShortcut(Qt::Key_F5);
    // With WidgetWithChildrenShortcut, F5 opens a snippet only while focus is inside this view.
    snippet->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    snippet->setEnabled(static_cast<bool>(host_.OpenTextSnippet));
    addButton(snippet, "BtnTextSnippet");
    QAction* book = AddAction("ActAddressBook", "Address &book", [this] { AddressBookExecute(0); });
    book->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    book->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    book->setEnabled(static_cast<bool>(host_.OpenAddressBook));
    addButton(book, "BtnAddressBook");

    // The kind is decided at each click, not at creation. It is 5 normally, or 6 when an HTML body
    // cannot be converted, since only the unformatted printout can print it then.
    QAction* print = AddAction("ActPrintDirect", "&Print\r\neMail", [this] { PrintMessage(DirectPrintKind()); });
    auto* printMenu = new QMenu(this);
    printMenu->setObjectName("PopupPrint");
    // printActions_ holds only preview and print. UpdateActions enables these two only when
    // DirectPrintKind gives 5, while the draft printout stays always available.
    printActions_[0] = AddAction("MIPrintPreview", "eMail &print preview", [this] { PrintMessage(0); });
    printActions_[1] = AddAction("MIPrintMail", "Print &eMail", [this] { PrintMessage(5); });
    printMenu->addAction(printActions_[0]);
    printMenu->addAction(printActions_[1]);
    printMenu->addAction(AddAction("MIPrintDraft", "Print eMail &draft", [this] { PrintMessage(6); }));
    printMenu->addAction(AddAction("ActHelpPrint", "&Help", help(715)));
    addButton(print, "BtnPrint", printMenu);

    auto* helpMenu = new QMenu(this);
    helpMenu->setObjectName("PopupHelp");
    helpMenu->addAction(AddAction("ActHelpSending", "&Help for sending eMail", help(102)));
    helpMenu->addAction(AddAction("ActHelpProcedures", "Help for sending &procedures", help(203)));
    // The Help button has no default action; InstantPopup opens its menu on any click.
    auto* helpButton = new QToolButton(bar);
    helpButton->setObjectName("BtnHelp");
    helpButton->setText("&Help");
    helpButton->setMenu(helpMenu);
    helpButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(helpButton);
    return bar;
}

// For kind 2 this builds "PopupBcc" with "ActBccAdd", "ActBccChange", "ActBccRemove" and
// "ActBccAddList". The Change and Remove actions are kept per kind so that UpdateActions can
// enable them from the list's entry count.
QMenu* TFormSend::CreateAddressMenu(TAddressListKind kind)
{
    const std::string list = AddressListNames[kind];
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromStdString("Popup" + list));
    // The lambda holds `list` by reference, which is valid because it is used only within this
    // function.
    auto name = [&list](const char* command) { return "Act" + list + command; };
    auto add = [this, menu](const std::string& actionName, const char* caption, std::function<void()> command) {
        QAction* action = AddAction(actionName.c_str(), caption, std::move(command));
        menu->addAction(action);
        return action;
    };
    add(name("Add"), "&Add address", [this, kind] { AddressAdd(kind); });
    changeActions_[kind] = add(name("Change"), "&Change address", [this, kind] { AddressChange(kind); });
    removeActions_[kind] = add(name("Remove"), "&Remove address", [this, kind] { AddressRemove(kind); });
    add(name("AddList"), "Add &list", [this, kind] { AddressAddList(kind); });
    return menu;
}

QWidget* TFormSend::CreateAddressArea()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int kind = 0; kind < 3; ++kind) {
        auto* box = new QComboBox(area);
        box->setObjectName(AddressBoxNames[kind]);
        // The box is not editable: entries reach it only through the menu commands and the address
        // book, and ShowAddressList rebuilds it from lists_.
        box->setEditable(false);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        // The view's eventFilter receives the box's events.
        box->installEventFilter(this);
        QMenu* menu = CreateAddressMenu(static_cast<TAddressListKind>(kind));
        // The same menu opens on a right-click in the box and from its "..." button.
        connect(box, &QWidget::customContextMenuRequested, this,
                [box, menu](const QPoint& at) { menu->popup(box->mapToGlobal(at)); });
        // activated fires only on a user's choice. The index is stored in lists_ so that
        // ShowAddressList can restore it after each rebuild.
        connect(box, &QComboBox::activated, this, [this, kind](int index) { lists_[kind].Selected = index; });
        addressBoxes_[kind] = box;
        auto* label = new QLabel(AddressLabels[kind], area);
        label->setBuddy(box);
        auto* edit = new QToolButton(area);
        edit->setObjectName(QString("BtnEdit") + AddressListNames[kind]);
        edit->setText("...");
        edit->setToolTip("Edit the address list");
        edit->setMenu(menu);
        edit->setPopupMode(QToolButton::InstantPopup);
        auto* book = new QToolButton(area);
        book->setObjectName(QString("BtnBook") + AddressListNames[kind]);
        book->setText("Address book");
        // The tag tells the address book which list asked: kind 0 gives 10 for To, 1 gives 11 for
        // Cc, and 2 gives 12 for Bcc.
        const int tag = 10 + kind;
        connect(book, &QToolButton::clicked, this, [this, tag] { Run([this, tag] { AddressBookExecute(tag); }); });
        book->setEnabled(static_cast<bool>(host_.OpenAddressBook));
        grid->addWidget(label, kind, 0);
        grid->addWidget(box, kind, 1);
        grid->addWidget(edit, kind, 2);
        grid->addWidget(book, kind, 3);
    }
    editMailSubject_ = new QLineEdit(area);
    editMailSubject_->setObjectName("EditMailSubject");
    editMailSubject_->setMaxLength(255);
    auto* subject = new QLabel("S&ubject:", area);
    subject->setBuddy(editMailSubject_);

    btnTextFormat_ = new QToolButton(area);
    btnTextFormat_->setObjectName("BtnTextFormat");
    btnTextFormat_->setPopupMode(QToolButton::InstantPopup);
    auto* formats = new QMenu(btnTextFormat_);
    formats->setObjectName("PopupTextFormat");
    // The index of each entry is the text type number passed to SetTextType. UpdateActions also
    // indexes textTypeActions_ with ttHtml and compares each index with CurrentTextType.
    const char* const formatCaptions[3] = {"&TXT text format", "&RTF text format", "&HTM text format"};
    const char* const formatNames[3] = {"MIFormatTXT", "MIFormatRTF", "MIFormatHTM"};
    for (int type = 0; type < 3; ++type) {
        textTypeActions_[type] = AddAction(formatNames[type], formatCaptions[type], [this, type] { SetTextType(type); });
        textTypeActions_[type]->setCheckable(true);
        formats->addAction(textTypeActions_[type]);
    }
    btnTextFormat_->setMenu(formats);
    grid->addWidget(subject, 3, 0);
    grid->addWidget(editMailSubject_, 3, 1);
    // The format button spans the edit and address book columns (2 and 3) of the subject row.
    grid->addWidget(btnTextFormat_, 3, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    return area;
}

QMenu* TFormSend::CreateBodyMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("PopupBody");
    // Reuses the toolbar's snippet action by name. This works only because CreateToolBar ran
    // before CreateBodyArea.
    menu->addAction(findChild<QAction*>("ActTextSnippet"));
    menu->addAction(AddAction("ActRemoveText", "&Remove text", [this] { ActRemoveTextExecute(); }));
    menu->addAction(AddAction("ActRemoveAll", "Remove &all", [this] { ActRemoveAllExecute(); }));
    // A checkable action has already flipped its check when triggered fires, so the lambda reads
    // the new state.
    actWordwrap_ = AddAction("ActWordwrap", "&Wordwrap", [this] { SetWordWrap(actWordwrap_->isChecked()); });
    actWordwrap_->setCheckable(true);
    actWordwrap_->setChecked(true);
    menu->addAction(actWordwrap_);
    menu->addSeparator();
    QMenu* priority = menu->addMenu("&Priority");
    const char* const priorityCaptions[3] = {"&Low", "&Normal", "&High"};
    const char* const priorityNames[3] = {"MIPrioLow", "MIPrioNormal", "MIPrioHigh"};
    for (int level = 0; level < 3; ++level) {
        // The level is cast straight to TmsPriority, and UpdateActions compares the level with
        // priority_. The captions Low, Normal and High therefore follow the enum's order 0, 1, 2.
        const auto value = static_cast<TmsPriority>(level);
        priorityActions_[level] = AddAction(priorityNames[level], priorityCaptions[level], [this, value] { SetPriority(value); });
        priorityActions_[level]->setCheckable(true);
        priority->addAction(priorityActions_[level]);
    }
    actConfirm_ = AddAction("MIConfirm", "&Confirm receiving", [this] { SetReturnReceipt(actConfirm_->isChecked()); });
    actConfirm_->setCheckable(true);
    menu->addAction(actConfirm_);
    // The same three text type actions sit in both this submenu and the format button's menu, so a
    // check shows in both places.
    QMenu* formats = menu->addMenu("Text &format");
    for (QAction* action : textTypeActions_)
        formats->addAction(action);
    return menu;
}

QWidget* TFormSend::CreateBodyArea()
{
    // The stack holds the rich-text edit and the HTML viewer; ShowTextFormat picks which one is
    // shown.
    bodyStack_ = new QStackedWidget(this);
    richEditMailOut_ = new QTextEdit(bodyStack_);
    richEditMailOut_->setObjectName("RichEditMailOut");
    richEditMailOut_->setTabChangesFocus(false);
    // Mouse tracking on the viewport lets move events reach the event filter without a button
    // pressed.
    richEditMailOut_->viewport()->setMouseTracking(true);
    richEditMailOut_->viewport()->installEventFilter(this);
    htmlViewer_ = new QTextBrowser(bodyStack_);
    htmlViewer_->setObjectName("HTMLViewer");
    PrepareHtmlViewer(*htmlViewer_);
    htmlViewer_->installEventFilter(this);
    bodyStack_->addWidget(richEditMailOut_);
    bodyStack_->addWidget(htmlViewer_);
    QMenu* menu = CreateBodyMenu();
    // Both body controls open the one body menu at the clicked point.
    for (QWidget* body : {static_cast<QWidget*>(richEditMailOut_), static_cast<QWidget*>(htmlViewer_)}) {
        body->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(body, &QWidget::customContextMenuRequested, this,
                [body, menu](const QPoint& at) { menu->popup(body->mapToGlobal(at)); });
    }
    connect(htmlViewer_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { Run([this, url] { BodyLinkClicked(url.toString().toStdString()); }); });
    // qOverload selects the QUrl form of the overloaded highlighted signal.
    connect(htmlViewer_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { UpdateLinkStatus(url.toString()); });
    // Links typed into the body are marked a moment after typing stops, not on every key.
    auto* linkTimer = new QTimer(this);
    // Each text change restarts the single-shot timer, so three keys typed within 600 ms lead to
    // one marking, 600 ms after the last key.
    linkTimer->setSingleShot(true);
    linkTimer->setInterval(600);
    connect(linkTimer, &QTimer::timeout, this, [this] {
        // MarkLinks changes the document and so emits textChanged again. The flag keeps those
        // changes from restarting the timer, which would otherwise mark links over and over.
        linksPending_ = true;
        MarkLinks(*richEditMailOut_->document());
        linksPending_ = false;
    });
    connect(richEditMailOut_, &QTextEdit::textChanged, this, [this, linkTimer] {
        if (!linksPending_)
            linkTimer->start();
    });
    return bodyStack_;
}

QWidget* TFormSend::CreateBottomPanel()
{
    panelAttach_ = new QWidget(this);
    panelAttach_->setObjectName("PanelAttach");
    auto* row = new QHBoxLayout(panelAttach_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, panelAttach_);

    auto* attachBox = new QWidget(split);
    auto* attachColumn = new QVBoxLayout(attachBox);
    attachColumn->setContentsMargins(0, 0, 0, 0);
    auto* attachBar = new QToolBar(attachBox);
    attachBar->setObjectName("BarAttach");
    attachBar->addWidget(new QLabel("Attachments ", attachBar));
    // "ActAttachAdd" is the toolbar's action, so both toolbars and the list's context menu share
    // one command.
    attachBar->addAction(findChild<QAction*>("ActAttachAdd"));
    actRemoveAttachment_ = AddAction("ActAttachRemove", "&Remove attachment", [this] { ActAttachRemoveExecute(); });
    attachBar->addAction(actRemoveAttachment_);
    listViewAttach_ = new QListWidget(attachBox);
    listViewAttach_->setObjectName("ListViewAttach");
    // Icon mode is the start; AddAttachmentItem switches to list mode once AttachmentsAsList says
    // the count calls for it.
    listViewAttach_->setViewMode(QListView::IconMode);
    listViewAttach_->setResizeMode(QListView::Adjust);
    listViewAttach_->setIconSize(QSize(32, 32));
    listViewAttach_->setContextMenuPolicy(Qt::ActionsContextMenu);
    listViewAttach_->addAction(findChild<QAction*>("ActAttachAdd"));
    listViewAttach_->addAction(actRemoveAttachment_);
    attachColumn->addWidget(attachBar);
    attachColumn->addWidget(listViewAttach_, 1);

    auto* queueBox = new QWidget(split);
    auto* queueColumn = new QVBoxLayout(queueBox);
    queueColumn->setContentsMargins(0, 0, 0, 0);
    auto* queueBar = new QToolBar(queueBox);
    queueBar->setObjectName("BarQueue");
    queueBar->addWidget(new QLabel("Postoffice/outgoing ", queueBar));
    actSendSelected_ = AddAction("ActOutMailSendSelected", "&Send selected eMail", [this] { ActOutMailSendSelectedExecute(); });
    actSendAll_ = AddAction("ActOutMailSendAll", "Send &all eMail at outgoing Postoffice", [this] { ActOutMailSendAllExecute(); });
    actReload_ = AddAction("ActOutMailReload", "&Reload eMail for editing", [this] { ActOutMailReloadExecute(); });
    actDelete_ = AddAction("ActOutMailDelete", "&Delete eMail at outgoing Postoffice", [this] { ActOutMailDeleteExecute(); });
    listViewPO_ = new QTreeWidget(queueBox);
    listViewPO_->setObjectName("ListViewPO");
    listViewPO_->setHeaderLabels({"Receiver", "Subject", "File name"});
    listViewPO_->setRootIsDecorated(false);
    // Extended selection lets several queued messages be sent or deleted at once.
    listViewPO_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listViewPO_->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : {actSendSelected_, actSendAll_, actReload_, actDelete_}) {
        queueBar->addAction(action);
        listViewPO_->addAction(action);
    }
    // Send selected and Reload follow the number of selected rows, so the states are recomputed on
    // each selection change.
    connect(listViewPO_, &QTreeWidget::itemSelectionChanged, this, &TFormSend::UpdateActions);
    // A double-click selects the clicked row, so it is sent with any other selected rows.
    connect(listViewPO_, &QTreeWidget::itemDoubleClicked, this,
            [this] { Run([this] { ActOutMailSendSelectedExecute(); }); });
    queueColumn->addWidget(queueBar);
    queueColumn->addWidget(listViewPO_, 1);

    split->addWidget(attachBox);
    split->addWidget(queueBox);
    // The queue gets twice the stretch of the attachment list.
    split->setStretchFactor(1, 2);
    row->addWidget(split);
    return panelAttach_;
}

void TFormSend::ApplyMailFont()
{
    QFont font(QString::fromStdString(state_.Prog.FontName));
    // A size of 0 or below in the settings falls back to 10 points.
    font.setPointSize(state_.Prog.FontSize > 0 ? state_.Prog.FontSize : 10);
    richEditMailOut_->document()->setDefaultFont(font);
    // Setting the current character format as well makes text typed into an empty edit use the
    // mail font, not only text that follows the document's default.
    QTextCharFormat format;
    format.setFont(font);
    richEditMailOut_->setCurrentCharFormat(format);
}

void TFormSend::ShowAddressList(TAddressListKind kind)
{
    QComboBox* box = addressBoxes_[kind];
    const TAddressList& list = lists_[kind];
    // The box is rebuilt from the list each time. Selected is then restored, and an index of -1
    // leaves the box with no current item.
    box->clear();
    for (const std::string& entry : list.Entries)
        box->addItem(Shown(entry));
    box->setCurrentIndex(list.Selected);
    UpdateActions();
}

void TFormSend::ShowQueue()
{
    // All rows are rebuilt from queue_.Rows(), which drops the selection, so UpdateActions runs
    // afterwards to disable the commands that need one.
    listViewPO_->clear();
    for (const TQueueRow& row : queue_.Rows()) {
        auto* item = new QTreeWidgetItem(listViewPO_, {Shown(row.Caption), Shown(row.Subject), Shown(row.Path)});
        item->setIcon(0, StatePicture(*this, row.StatePicture));
        // The state picture number is kept in the row's UserRole data next to its icon.
        item->setData(0, Qt::UserRole, row.StatePicture);
    }
    UpdateActions();
}

void TFormSend::UpdateActions()
{
    // The counts come from the widgets and lists_, and SendViewEnabling decides from them. This
    // includes whether the attachment and queue panel is shown at all.
    TSendViewCounts counts;
    counts.QueueRows = listViewPO_->topLevelItemCount();
    counts.SelectedQueueRows = static_cast<int>(listViewPO_->selectedItems().size());
    counts.AttachmentRows = listViewAttach_->count();
    counts.ToEntries = static_cast<int>(lists_[alTo].Entries.size());
    counts.CcEntries = static_cast<int>(lists_[alCc].Entries.size());
    counts.BccEntries = static_cast<int>(lists_[alBcc].Entries.size());
    const TSendViewEnabling enabling = SendViewEnabling(counts);
    panelAttach_->setVisible(enabling.BottomPanel);
    actSendAll_->setEnabled(enabling.SendAll);
    actDelete_->setEnabled(enabling.DeleteQueued);
    actSendSelected_->setEnabled(enabling.SendSelected);
    actReload_->setEnabled(enabling.Reload);
    actRemoveAttachment_->setEnabled(enabling.RemoveAttachment);
    for (int kind = 0; kind < 3; ++kind) {
        changeActions_[kind]->setEnabled(enabling.ChangeAddress[kind]);
        removeActions_[kind]->setEnabled(enabling.RemoveAddress[kind]);
    }
    // The HTML text type can be chosen only while the converter is available.
    textTypeActions_[ttHtml]->setEnabled(state_.Texts.ConverterAvailable);
    // Without the converter an HTML body has only its unformatted printout.
    for (QAction* action : printActions_)
        action->setEnabled(DirectPrintKind() == 5);
    // The checks are set from the state, not from the click, so a refused change leaves the old
    // type and priority checked.
    for (int type = 0; type < 3; ++type)
        textTypeActions_[type]->setChecked(type == state_.Texts.CurrentTextType);
    for (int level = 0; level < 3; ++level)
        priorityActions_[level]->setChecked(level == priority_);
    actConfirm_->setChecked(returnReceipt_);
}

void TFormSend::AddAttachmentItem(const std::string& path)
{
    // The row shows only the file name, such as "report.pdf" for "dir/report.pdf". The full path
    // goes into UserRole data and the tooltip.
    auto* item = new QListWidgetItem(AttachmentIcon(path), Shown(std::filesystem::path(path).filename().string()));
    item->setData(Qt::UserRole, Shown(path));
    item->setToolTip(Shown(path));
    listViewAttach_->addItem(item);
    // The view mode is chosen again after each added row from the new count.
    listViewAttach_->setViewMode(AttachmentsAsList(listViewAttach_->count()) ? QListView::ListMode : QListView::IconMode);
    UpdateActions();
}

void TFormSend::ShowTextFormat()
{
    // HTML shows the viewer. Every other type shows the edit with wrapping forced on, so a wrap
    // turned off earlier is reset whenever the format is shown.
    if (state_.Texts.CurrentTextType == ttHtml) {
        bodyStack_->setCurrentWidget(htmlViewer_);
        htmlViewer_->setFocus();
    } else {
        bodyStack_->setCurrentWidget(richEditMailOut_);
        SetWordWrap(true);
        richEditMailOut_->setFocus();
    }
    UpdateActions();
}

void TFormSend::SetWordWrap(bool wrap)
{
    actWordwrap_->setChecked(wrap);
    // Without wrapping, long lines need a horizontal scroll bar; with wrapping, it is kept off.
    richEditMailOut_->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    richEditMailOut_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TFormSend::ClearControls()
{
    htmlViewer_->clear();
    richEditMailOut_->clear();
    htmlBody_.clear();
    // The text type is set to plain before the edit is prepared and before ShowTextFormat runs, so
    // the cleared form always shows the rich-text edit.
    state_.Texts.CurrentTextType = ttPlainText;
    btnTextFormat_->setText(Shown(PrepareTextControl(*richEditMailOut_, ttPlainText)));
    listViewAttach_->clear();
    listViewAttach_->setViewMode(QListView::IconMode);
    priority_ = ptNormal;
    returnReceipt_ = false;
    // The mail font is applied again after PrepareTextControl has reset the edit.
    ApplyMailFont();
    editMailSubject_->clear();
    for (int kind = 0; kind < 3; ++kind) {
        // Each list is reset to its default and its box rebuilt; every ShowAddressList call also
        // updates the actions.
        lists_[kind] = {};
        ShowAddressList(static_cast<TAddressListKind>(kind));
    }
    ShowTextFormat();
}

void TFormSend::ClearForm()
{
    ClearControls();
    // ClearControls resets only the view. Here the composed message is cleared too, and its
    // priority and return receipt get the same defaults as the view, so the two agree.
    mail_.MessageMail.Clear();
    mail_.MessageMail.SetPriority(ptNormal);
    mail_.MessageMail.SetReturnReceipt(false);
}

void TFormSend::SetSendEnabled(bool enabled)
{
    actSend_->setEnabled(enabled);
}

void TFormSend::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // does none of the open mode work.
    if (event->spontaneous())
        return;
    ShowTextFormat();
    switch (ShowWork(state_.OpenMode)) {
    case swPost:
        // With a zero delay, PerformShowMode runs from the event loop after the show has finished,
        // so the view is already visible when it runs.
        QTimer::singleShot(0, this, [this] { Run([this] { PerformShowMode(); }); });
        break;
    case swTakeFromEditor:
        Run([this] { TakeBackFromEditor(); });
        // Taken once: the hand-over files are gone, and the next view change is an ordinary one.
        state_.OpenMode = omNone;
        break;
    case swResetOpenMode:
        state_.OpenMode = omNone;
        break;
    }
    // FirstShow is cleared after every non-spontaneous show, the first one included.
    state_.FirstShow = false;
}

void TFormSend::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a view change hides the view itself; a closing window hides it with everything
    // else, when the modules behind it may be gone already.
    if (event->spontaneous() || !isHidden())
        return;
    switch (HideWork(state_.OpenMode)) {
    case hwClearMessage:
        // The composed message and the name of its file are dropped together, so nothing from the
        // hidden form is left current.
        mail_.MessageMail.Clear();
        state_.CurrentMailFile.clear();
        break;
    case hwHandToEditor:
        Run([this] { HandToEditor(); });
        break;
    case hwNothing:
        break;
    }
}

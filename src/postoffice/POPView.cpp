// The display view's controls and the showing of a message file.
#include "postoffice/POPView.h"

#include <filesystem>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "mime/msExceptions.h"
#include "mime/msSafeName.h"
#include "platform/Folders.h"
#include "platform/RtfConverter.h"
#include "platform/Shell.h"
#include "postoffice/MailStore.h"
#include "postoffice/ViewerRules.h"
#include "session/MailUnit.h"
#include "session/TextFormats.h"

namespace {

// All text put into controls passes through ToUtf8 before becoming a QString, so every field uses
// the same conversion.
QString Shown(const std::string& text)
{
    return QString::fromStdString(ToUtf8(text));
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QLabel* TimesLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAutoFillBackground(true);
    label->setMinimumWidth(40);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The caller decides when red applies; otherwise the label gets the pale yellow background.
void SetTimes(QLabel* label, std::size_t count, bool red)
{
    label->setText(Shown(TimesText(count)));
    label->setStyleSheet(red ? "background: red; color: white;" : "background: #ffffe1;");
}

}  // namespace

// The view gets its own TSafeHtmlDocument, and both link-opening options are off, so a clicked
// link only emits anchorClicked for the dialog's handlers.
THtmlMailView::THtmlMailView(const TmsMessage& message, QWidget* parent)
    : QTextBrowser(parent), message_(message), document_(new TSafeHtmlDocument(this))
{
    setDocument(document_);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void THtmlMailView::ShowMessageHtml(const QString& html)
{
    // The resolver is rebuilt from the message before setHtml, so parts referenced by the HTML
    // resolve against the message loaded now, not the previous one.
    document_->SetPartResolver(MessageParts(message_));
    setHtml(TSafeHtmlDocument::Layable(html));
}

// Resource requests go to the document, and through it to the resolver set in ShowMessageHtml,
// instead of QTextBrowser's own lookup.
QVariant THtmlMailView::loadResource(int type, const QUrl& name)
{
    return document_->resource(type, name);
}

TMsgViewDlg::TMsgViewDlg(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                         TMailStore& store, TMsgViewHost host, QWidget* parent)
    : QWidget(parent), state_(state), window_(window), dialogs_(dialogs), mail_(mail), store_(store),
      host_(std::move(host))
{
    setObjectName("MsgViewDlg");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    caption_ = new QLabel(this);
    caption_->setObjectName("ViewCaption");
    caption_->setTextFormat(Qt::PlainText);
    // With the horizontal policy Ignored, a long subject in the caption is cut off instead of
    // widening the whole view.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    column->addWidget(CreateToolBar());
    column->addWidget(caption_);
    column->addWidget(CreateHeaderArea());
    // Stretch 1 gives the body all spare height; the tool bar, caption and header keep their
    // natural size.
    column->addWidget(CreateBodyArea(), 1);
    // CreateMenus must follow CreateBodyArea, since it attaches actions to the text view, HTML
    // viewer and attachment list; ClearDisplay comes last because its UpdateActions call needs
    // every control and action to exist.
    CreateMenus();
    ClearDisplay();
}

QAction* TMsgViewDlg::AddAction(const char* name, const char* caption, std::function<void()> command)
{
    // Captions written with "\r\n" are turned into "\n", the line break Qt uses in text.
    auto* action = new QAction(QString::fromUtf8(caption).replace("\r\n", "\n"), this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    addAction(action);
    return action;
}

QWidget* TMsgViewDlg::CreateToolBar()
{
    // A tool bar folds the buttons that do not fit into its extension menu, so the view
    // fits a small window.
    auto* bar = new QToolBar(this);
    bar->setObjectName("PanelTools");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // setDefaultAction makes each button take its caption, enabled state and trigger from the
    // action, so enabling an action enables its button.
    auto addButton = [bar](QAction* action, const char* buttonName) {
        auto* button = new QToolButton(bar);
        button->setObjectName(buttonName);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
        return button;
    };
    addButton(AddAction("ActShowMailOpenOne", "&Open\r\neMail", [this] { ActShowMailOpenOneExecute(); }),
              "BtnOpenOne");
    QAction* bySpin = AddAction("ActOpenBySpin", "&Browse", [this] { ActOpenBySpinExecute(); });
    bySpin->setToolTip("Open the numbered eMail");
    addButton(bySpin, "BtnOpenBySpin");

    // ReplyExecute takes the mode: 0 for this plain reply, 1 for Reply to All and 2 for Forward.
    QAction* reply = AddAction("ActShowMailReplay", "&Reply\r\neMail", [this] { ReplyExecute(0); });
    actReplayAll_ = new QAction("Reply to &All", this);
    actReplayAll_->setObjectName("ActReplayAll");
    connect(actReplayAll_, &QAction::triggered, this, [this] { ReplyExecute(1); });
    auto* forward = new QAction("&Forward to ...", this);
    forward->setObjectName("ActForwardTo");
    connect(forward, &QAction::triggered, this, [this] { ReplyExecute(2); });
    auto* replyMenu = new QMenu(this);
    replyMenu->setObjectName("PopupReply");
    replyMenu->addAction(actReplayAll_);
    replyMenu->addAction(forward);
    QAction* replyHelp = replyMenu->addAction("&Help");
    // Help works only when the host supplies ShowHelp; otherwise the entry does nothing.
    connect(replyHelp, &QAction::triggered, this, [this] {
        if (host_.ShowHelp)
            host_.ShowHelp(713);
    });
    QToolButton* replyButton = addButton(reply, "BtnReply");
    replyButton->setMenu(replyMenu);
    // With MenuButtonPopup, clicking the button runs the plain reply and only the arrow opens the
    // menu.
    replyButton->setPopupMode(QToolButton::MenuButtonPopup);

    addButton(AddAction("ActShowMailMove", "&Move eMail", [this] { ActShowMailMoveExecute(); }), "BtnMoveMail");
    addButton(AddAction("ActShowMailDel", "&Delete eMail", [this] { ActShowMailDelExecute(); }), "BtnDelMail");
    addButton(AddAction("ActShowMailHeader", "eMail\r\n&Header", [this] { ActShowMailHeaderExecute(); }),
              "BtnHeader");
    addButton(AddAction("ActMoveToQuar", "Move to &Quarantain", [this] { ActMoveToQuarExecute(); }), "BtnQuar");

    // The print tags are 0 for preview, 5 for printing the eMail and 6 for the draft; the button
    // itself prints with 5, the same as "Print eMail".
    QAction* print = AddAction("ActShowPrintDirect", "&Print\r\neMail", [this] { PrintExecute(5); });
    auto* printMenu = new QMenu(this);
    printMenu->setObjectName("PopupPrint");
    const struct {
        const char* Name;
        const char* Caption;
        int Tag;
    } prints[3] = {{"MIPrintPreview", "Preview and &print", 0},
                   {"MIPrintMail", "Print &eMail", 5},
                   {"MIPrintDraft", "Print &draft", 6}};
    for (int i = 0; i < 3; ++i) {
        printActions_[i] = printMenu->addAction(prints[i].Caption);
        const int tag = prints[i].Tag;
        printActions_[i]->setObjectName(prints[i].Name);
        connect(printActions_[i], &QAction::triggered, this, [this, tag] { PrintExecute(tag); });
    }
    QAction* printHelp = printMenu->addAction("&Help for print modes");
    connect(printHelp, &QAction::triggered, this, [this] {
        if (host_.ShowHelp)
            host_.ShowHelp(715);
    });
    QToolButton* printButton = addButton(print, "BtnPrint");
    printButton->setMenu(printMenu);
    printButton->setPopupMode(QToolButton::MenuButtonPopup);

    // Search runs only when the host supplies SearchEML; UpdateActions also disables the action
    // when it is absent.
    QAction* search = AddAction("ActSearchEML", "&Search for eMail", [this] {
        if (host_.SearchEML)
            host_.SearchEML();
    });
    addButton(search, "BtnSearch");
    return bar;
}

QWidget* TMsgViewDlg::CreateHeaderArea()
{
    auto* area = new QWidget(this);
    area->setObjectName("PanelHeader");
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [area](const char* text) { return new QLabel(text, area); };

    editTo_ = new QComboBox(area);
    editTo_->setObjectName("EditTo");
    // A minimum content length of 12 characters keeps a long address from widening the grid.
    editTo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    editTo_->setMinimumContentsLength(12);
    labelTimesTo_ = TimesLabel(area, "LabelTimesTo");
    editFrom_ = ReadOnlyField(area, "EditFrom");
    editSubject_ = ReadOnlyField(area, "EditSubject");
    editDate_ = ReadOnlyField(area, "EditDate");
    comboBoxCC_ = new QComboBox(area);
    comboBoxCC_->setObjectName("ComboBoxCC");
    comboBoxCC_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    comboBoxCC_->setMinimumContentsLength(12);
    labelTimesCC_ = TimesLabel(area, "LabelTimesCC");
    auto* phoneBook = new QToolButton(area);
    phoneBook->setObjectName("EBInsertPhoneBook");
    phoneBook->setText("+");
    phoneBook->setToolTip("Add address to address book or block address");
    connect(phoneBook, &QToolButton::clicked, this, &TMsgViewDlg::EBInsertPhoneBookClick);

    grid->addWidget(label("To:"), 0, 0);
    grid->addWidget(editTo_, 0, 1);
    grid->addWidget(labelTimesTo_, 0, 2);
    grid->addWidget(phoneBook, 0, 3);
    grid->addWidget(label("From:"), 1, 0);
    // From, Subject and Date span columns 1 to 3; the To and Cc rows use column 2 for the count
    // label, and To uses column 3 for the "+" button.
    grid->addWidget(editFrom_, 1, 1, 1, 3);
    grid->addWidget(label("Subject:"), 2, 0);
    grid->addWidget(editSubject_, 2, 1, 1, 3);
    grid->addWidget(label("Date:"), 3, 0);
    grid->addWidget(editDate_, 3, 1, 1, 3);
    grid->addWidget(label("Cc:"), 4, 0);
    grid->addWidget(comboBoxCC_, 4, 1);
    grid->addWidget(labelTimesCC_, 4, 2);
    grid->setColumnStretch(1, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(label("Format"));
    lbTextFormat_ = new QListWidget(area);
    lbTextFormat_->setObjectName("LBTextFormat");
    lbTextFormat_->addItems({"TXT-Text", "RTF-Text", "HTM-Text"});
    lbTextFormat_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbTextFormat_->setFocusPolicy(Qt::NoFocus);
    // The format and priority lists only display: no focus and no mouse input, so their selection
    // changes only through ShowHeaderFields.
    lbTextFormat_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Height fits exactly the three format rows plus margin; the priority list is sized for its
    // single row.
    lbTextFormat_->setFixedSize(90, 3 * lbTextFormat_->fontMetrics().height() + 8);
    side->addWidget(lbTextFormat_);
    side->addWidget(label("Priority"));
    lbPriority_ = new QListWidget(area);
    lbPriority_->setObjectName("LBPriority");
    lbPriority_->setFocusPolicy(Qt::NoFocus);
    lbPriority_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbPriority_->setFixedSize(90, lbPriority_->fontMetrics().height() + 8);
    side->addWidget(lbPriority_);
    side->addStretch();
    // The side column sits in column 4 and spans all five header rows.
    grid->addLayout(side, 0, 4, 5, 1);
    return area;
}

QWidget* TMsgViewDlg::CreateBodyArea()
{
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("SplitterBody");
    bodyStack_ = new QStackedWidget(splitter);
    bodyStack_->setObjectName("BodyStack");
    // Both views are built on mail_.MessageMail itself, so their part resolvers read whatever
    // message is loaded into it.
    richEditMailView_ = new THtmlMailView(mail_.MessageMail, bodyStack_);
    richEditMailView_->setObjectName("RichEditMailView");
    richEditMailView_->setLineWrapMode(QTextEdit::WidgetWidth);
    connect(richEditMailView_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { RichEditLinkClicked(url.toString(QUrl::FullyDecoded).toStdString()); });
    connect(richEditMailView_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { ShowLink(url.toString(QUrl::FullyDecoded).toStdString()); });
    htmlViewer_ = new THtmlMailView(mail_.MessageMail, bodyStack_);
    htmlViewer_->setObjectName("HTMLViewer");
    connect(htmlViewer_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { HtmlHotSpotClicked(url.toString().toStdString()); });
    connect(htmlViewer_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) { ShowLink(url.toString().toStdString()); });
    // The filter lets printable keys pressed in the HTML viewer be answered with a status message.
    htmlViewer_->installEventFilter(this);
    bodyStack_->addWidget(richEditMailView_);
    bodyStack_->addWidget(htmlViewer_);

    listViewAttach_ = new QListWidget(splitter);
    listViewAttach_->setObjectName("ListViewAttach");
    listViewAttach_->setViewMode(QListView::IconMode);
    listViewAttach_->setResizeMode(QListView::Adjust);
    listViewAttach_->setMovement(QListView::Static);
    // The right-click menu is the list's own actions, which CreateMenus adds.
    listViewAttach_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(listViewAttach_, &QListWidget::itemDoubleClicked, this, [this] { OpenAttachment(); });
    // Each selection change re-runs UpdateActions, so the attachment actions follow the selection.
    connect(listViewAttach_, &QListWidget::itemSelectionChanged, this, &TMsgViewDlg::UpdateActions);
    // The body gets four parts of the height, the attachment list one.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    return splitter;
}

void TMsgViewDlg::CreateMenus()
{
    const struct {
        const char* Name;
        const char* Caption;
        QKeySequence Key;
        void (TMsgViewDlg::*Slot)();
    } attachment[3] = {
        {"MIOpenAttachment", "Open &attachment", QKeySequence(Qt::Key_Return), &TMsgViewDlg::OpenAttachment},
        {"MISaveAttachment", "&Save attachment as...", QKeySequence(), &TMsgViewDlg::SaveAttachment},
        {"MIDeleteAttachment", "&Delete attachment", QKeySequence(Qt::Key_Delete), &TMsgViewDlg::DeleteAttachment},
    };
    for (int i = 0; i < 3; ++i) {
        auto* action = new QAction(attachment[i].Caption, listViewAttach_);
        action->setObjectName(attachment[i].Name);
        action->setShortcut(attachment[i].Key);
        // WidgetShortcut keeps Return and Delete active only while the attachment list has focus,
        // so they do not act in the text or header fields.
        action->setShortcutContext(Qt::WidgetShortcut);
        const auto slot = attachment[i].Slot;
        // The member function pointer is captured by value, so each action calls its own slot from
        // the table.
        connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        listViewAttach_->addAction(action);
        attachmentActions_[i] = action;
    }

    actWordwrap_ = new QAction("&Wordwrap", richEditMailView_);
    actWordwrap_->setObjectName("MIWordwrap");
    actWordwrap_->setCheckable(true);
    // Word wrap starts checked, matching the WidgetWidth mode set in CreateBodyArea; toggling
    // switches between that and no wrapping.
    actWordwrap_->setChecked(true);
    connect(actWordwrap_, &QAction::toggled, this, [this](bool on) {
        richEditMailView_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    auto* font = new QAction("&Font", richEditMailView_);
    font->setObjectName("MIFont");
    connect(font, &QAction::triggered, this, [this] {
        const QFont current = richEditMailView_->font();
        const auto chosen =
            dialogs_.ChooseFont({current.family().toStdString(), current.pointSize(), current.bold(), current.italic()});
        // A cancelled font dialog leaves the current font unchanged.
        if (!chosen)
            return;
        QFont picked(QString::fromStdString(chosen->Name), chosen->Size);
        picked.setBold(chosen->Bold);
        picked.setItalic(chosen->Italic);
        richEditMailView_->setFont(picked);
    });
    richEditMailView_->setContextMenuPolicy(Qt::ActionsContextMenu);
    richEditMailView_->addAction(actWordwrap_);
    richEditMailView_->addAction(font);

    // The text's own print entries, in the text view's and the HTML viewer's menus.
    const struct {
        const char* Name;
        const char* Caption;
        int Tag;
    } prints[3] = {{"MITextPrintPreview", "eMail print &preview", 0},
                   {"MITextPrint", "Prin&t eMail", 5},
                   {"MITextPrintDraft", "&Unformattet printout", 6}};
    // The separator parts the text view's own entries (word wrap, font) from the print entries;
    // the HTML viewer's menu has print entries only.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    richEditMailView_->addAction(separator);
    htmlViewer_->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const auto& entry : prints) {
        auto* action = new QAction(entry.Caption, this);
        action->setObjectName(entry.Name);
        const int tag = entry.Tag;
        connect(action, &QAction::triggered, this, [this, tag] { PrintExecute(tag); });
        richEditMailView_->addAction(action);
        // The same action object goes into both views' menus, so one handler serves either view.
        htmlViewer_->addAction(action);
    }
}

void TMsgViewDlg::UpdateActions()
{
    // Attachment actions need a selected attachment, and Reply to All needs more than one To
    // entry.
    const bool selected = !listViewAttach_->selectedItems().isEmpty();
    for (QAction* action : attachmentActions_)
        action->setEnabled(selected);
    actReplayAll_->setEnabled(editTo_->count() > 1);
    // The search action is found by its object name, set in CreateToolBar.
    findChild<QAction*>("ActSearchEML")->setEnabled(static_cast<bool>(host_.SearchEML));
}

void TMsgViewDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show starts from an empty display; the spinner is then set from the incoming list, and
    // a count of 0 disables it.
    ClearDisplay();
    if (host_.SetSpinner) {
        const int count = static_cast<int>(store_.IncomingList.size());
        host_.SetSpinner(count, count > 0);
    }
    // A zero delay queues loading until after the show event has returned.
    QTimer::singleShot(0, this, &TMsgViewDlg::PerformShowMode);
}

void TMsgViewDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding resets the open mode to omNone, except omLoadToSend and omTransList, which are kept.
    if (state_.OpenMode != omLoadToSend && state_.OpenMode != omTransList)
        state_.OpenMode = omNone;
}

bool TMsgViewDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == htmlViewer_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The event is still passed on, so the status message only accompanies the key press and
        // does not consume it.
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            window_.SetStatusPanel(spMessage, "No direct input");
    }
    return QWidget::eventFilter(watched, event);
}

void TMsgViewDlg::PerformShowMode()
{
    // The view is painted before the message is read, so the window answers at once.
    QTimer::singleShot(200, this, [this] {
        if (!isVisible())
            return;
        ShowCurrentMessage();
        state_.FirstShow = false;
    });
}

// Besides clearing the controls, this empties the shared message, forgets the written attachment
// paths without deleting the files, and returns to the text view with type 0.
void TMsgViewDlg::ClearDisplay()
{
    caption_->clear();
    setWindowTitle({});
    editTo_->clear();
    comboBoxCC_->clear();
    labelTimesTo_->clear();
    labelTimesCC_->clear();
    editFrom_->clear();
    editSubject_->clear();
    editDate_->clear();
    lbTextFormat_->clearSelection();
    lbPriority_->clear();
    richEditMailView_->clear();
    htmlViewer_->clear();
    listViewAttach_->clear();
    listViewAttach_->hide();
    bodyStack_->setCurrentWidget(richEditMailView_);
    mail_.MessageMail.Clear();
    writtenAttachments_.clear();
    currentTextType_ = 0;
    UpdateActions();
}

void TMsgViewDlg::ShowCurrentMessage()
{
    // The path is copied, so the whole load uses one file name.
    const std::string file = state_.CurrentMailFile;
    // After a reply the program-wide file is the draft handed to the outgoing view; shown
    // here it would pass for a received message.
    if (IsReplyDraft(file, DataRoot()))
        return;
    std::error_code error;
    // The error_code overload does not throw; a missing file only sets the caption and title,
    // leaving the display ClearDisplay left.
    if (!std::filesystem::is_regular_file(file, error)) {
        caption_->setText(Shown(NotFoundCaption(file)));
        setWindowTitle(caption_->text());
        return;
    }
    // The busy cursor is released on every path after this: after the attachments, or in the catch
    // block.
    window_.SetBusyCursor(true);
    TmsMessage& message = mail_.MessageMail;
    message.Clear();
    listViewAttach_->clear();
    try {
        message.LoadFromFile(file);
        caption_->setText(Shown(ViewCaption(message.Subject(), file)));
        setWindowTitle(caption_->text());
        ShowBody();
        ShowHeaderFields();
        const bool goOn = ShowAttachments();
        window_.SetBusyCursor(false);
        // A false result means the message went to quarantine; the view is then left without
        // choosing a body or updating actions.
        if (!goOn)
            return;
    } catch (const Exception& e) {
        window_.SetBusyCursor(false);
        // After a load error the code goes on, so whatever parts were filled stay shown and the
        // text view is still chosen and focused.
        dialogs_.MessageDlg(ErrorText(e), mtError, mbOK);
    }
    // The type doubles as the format list row (TXT, RTF, HTM), so 2, the HTM row, selects the HTML
    // viewer.
    QWidget* body = currentTextType_ == 2 ? static_cast<QWidget*>(htmlViewer_) : richEditMailView_;
    bodyStack_->setCurrentWidget(body);
    body->setFocus();
    UpdateActions();
}

void TMsgViewDlg::ShowBody()
{
    const TmsMessage& message = mail_.MessageMail;
    // The detected type is read later by ShowHeaderFields as the format row and by
    // ShowCurrentMessage to choose the view, so ShowBody must run before both.
    currentTextType_ = DetectTextType(message);
    richEditMailView_->clear();
    htmlViewer_->clear();
    if (currentTextType_ == ttHtml) {
        const TBodyText body = MessageBodyText(message);
        const QString html = DecodeHtmlText(body.Text, body.Charset);
        htmlViewer_->ShowMessageHtml(html);
        // Printing and replies read the text view, so it holds the same text as rich text.
        PrepareTextControl(*richEditMailView_, ttHtml);
        // The HTML is converted to RTF and loaded into the text view, the form printing and
        // replies read.
        LoadControlText(*richEditMailView_, HtmlToRtf(html.toStdString()));
    } else {
        ShowRtfBody(*richEditMailView_, message, currentTextType_);
    }
    // Only plain text takes the program's font from the settings; RTF and HTML keep their own
    // formatting.
    if (currentTextType_ == ttPlainText)
        richEditMailView_->setFont(QFont(QString::fromStdString(state_.Prog.FontName), state_.Prog.FontSize));
    richEditMailView_->moveCursor(QTextCursor::Start);
    // Word wrap is turned on again for each message, even if the user switched it off for the
    // previous one.
    actWordwrap_->setChecked(true);
    richEditMailView_->setLineWrapMode(QTextEdit::WidgetWidth);
}

void TMsgViewDlg::ShowHeaderFields()
{
    const TmsMessage& message = mail_.MessageMail;
    lbTextFormat_->setCurrentRow(currentTextType_);
    const struct {
        const char* Text;
        const char* Colour;
    } priorities[3] = {{"Low", "lime"}, {"  Normal", "yellow"}, {"    Up", "red"}};
    // Priority values up to ptHigh index the table directly; any higher value is shown as Normal.
    const auto& priority = priorities[message.Priority() <= ptHigh ? message.Priority() : ptNormal];
    auto* item = new QListWidgetItem(priority.Text, lbPriority_);
    item->setBackground(QColor(priority.Colour));
    editSubject_->setText(Shown(" " + message.Subject()));
    editSubject_->setCursorPosition(0);
    editFrom_->setText(Shown(SenderText(message.Sender())));
    editFrom_->setCursorPosition(0);
    // The date shown comes from ShownDate, which gets both the headers and the file path.
    editDate_->setText(Shown(DateText(ShownDate(message.Headers(), state_.CurrentMailFile))));

    const std::vector<std::string> to = RecipientEntries(message.Recipients());
    for (const std::string& entry : to)
        editTo_->addItem(Shown(entry));
    // The To entry chosen is the one SelectedToEntry picks for the user's own address.
    editTo_->setCurrentIndex(SelectedToEntry(to, state_.Client.MailAddress));
    // To turns red from two recipients and Cc from one: a message with one To and no Cc shows both
    // labels yellow.
    SetTimes(labelTimesTo_, message.Recipients().Count(), message.Recipients().Count() >= 2);
    for (const std::string& entry : RecipientEntries(message.CC()))
        comboBoxCC_->addItem(Shown(entry));
    SetTimes(labelTimesCC_, message.CC().Count(), message.CC().Count() >= 1);
}

bool TMsgViewDlg::ShowAttachments()
{
    const TmsMessage& message = mail_.MessageMail;
    const std::size_t count = message.Attachments().Count();
    // The list appears only when the message has attachments.
    listViewAttach_->setVisible(count > 0);
    if (count == 0)
        return true;
    const std::string folder = AttachmentsFolder();
    std::error_code error;
    // An existing folder is no error, and the error_code overload keeps a failed creation from
    // throwing here.
    std::filesystem::create_directories(folder, error);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = message.Attachments().Items(i).FileName();
        // Answering Yes moves the message to quarantine and stops; attachments saved before it
        // stay saved and listed. Answering No saves this one like any other.
        if (IsLockedExtension(name, state_.LockExt) &&
            dialogs_.MessageDlg("eMail identified as suspicious!\rMove into quarantine?", mtWarning, mbYesNo) ==
                mrYes) {
            ActMoveToQuarExecute();
            return false;
        }
        message.SaveAttachment(i, folder);
        // The saved path and the icon lookup use SafeFileName, while the row shows the original
        // name and keeps it as its user data.
        writtenAttachments_.push_back(folder + SafeFileName(name));
        auto* row = new QListWidgetItem(Shown(name), listViewAttach_);
        row->setData(Qt::UserRole, QByteArray::fromStdString(name));
        const QIcon icon = AssociatedIcon(folder + SafeFileName(name));
        // Without an icon the user is told, but the row stays in the list, just without an icon.
        if (icon.isNull())
            dialogs_.ShowMessage("Attachment " + name + " could not been adopted");
        else
            row->setIcon(icon);
    }
    return true;
}

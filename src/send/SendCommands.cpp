// The outgoing view's commands: the fields read from and shown in the controls, the send and
// queue commands handed to the send queue, attachments, address lists, text types, links,
// the posted work of the open modes and the hand-over to the compose editor.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "addressbook/AddressCompletion.h"
#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "platform/Folders.h"
#include "platform/RtfConverter.h"
#include "postoffice/ViewerRules.h"
#include "send/AddressEntry.h"
#include "send/MailtoLink.h"
#include "send/OutgoingLoad.h"
#include "send/SendAsk.h"
#include "send/SendUnit.h"
#include "send/SendViewRules.h"
#include "session/MailUnit.h"
#include "session/TextFormats.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8, which is why callers pass texts through ToUtf8
// first.
QString Shown(const std::string& text)
{
    return QString::fromStdString(text);
}

// Joins with CRLF between lines and none at the end: {"a", "b"} gives "a\r\nb", and an empty list
// gives an empty string.
std::string JoinLines(const TStringList& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// The reply's greeting line: the caret waits behind "Hello " for the name.
constexpr int ReplyCaretLine = 3;
constexpr int ReplyCaretColumn = 6;

}  // namespace

// Shows an Exception's text in the status panel instead of letting it leave the event handler;
// other exception types still propagate.
void TFormSend::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const Exception& error) {
        window_.SetStatusPanel(spMessage, ErrorText(error));
    }
}

// Fields ------------------------------------------------------------------------------------

TOutgoingFields TFormSend::Fields() const
{
    TOutgoingFields fields;
    fields.To = lists_[alTo].Entries;
    fields.Cc = lists_[alCc].Entries;
    fields.Bcc = lists_[alBcc].Entries;
    // A loaded message shows its subject after a blank; taken back as it stands, every
    // reopening of a queued message would add one more.
    fields.Subject = Trim(editMailSubject_->text().toStdString());
    // The body is read from the edit in the form the current text type needs.
    fields.TextType = state_.Texts.CurrentTextType;
    switch (fields.TextType) {
    case ttRichText:
        fields.Body = SplitLines(EditorRtfText(*richEditMailOut_));
        break;
    case ttHtml:
        // The HTML kept by SetTextType or ShowBodyLines is preferred, so HTML that was never
        // edited as rich text goes out as it was loaded.
        fields.Body = SplitLines(htmlBody_.empty() ? EditorHtmlText(*richEditMailOut_) : htmlBody_);
        break;
    default:
        fields.Body = SplitLines(ControlPlainText(*richEditMailOut_));
        break;
    }
    // Each attachment row keeps its full path in the UserRole data; the shown text is not used.
    for (int row = 0; row < listViewAttach_->count(); ++row)
        fields.Attachments.push_back(listViewAttach_->item(row)->data(Qt::UserRole).toString().toStdString());
    // Priority and receipt come from the members that SetPriority and SetReturnReceipt keep, not
    // from the message.
    fields.Priority = priority_;
    fields.ReturnReceipt = returnReceipt_;
    return fields;
}

int TFormSend::BodyLineCount() const
{
    // A QTextDocument always holds at least one block, so an empty document is checked first and
    // counts 0 lines.
    return richEditMailOut_->document()->isEmpty() ? 0 : richEditMailOut_->document()->blockCount();
}

void TFormSend::ShowBodyLines(const TOutgoingFields& fields)
{
    const std::string text = JoinLines(fields.Body);
    // The loaded message's charset decodes the body bytes in both branches.
    const std::string& charset = mail_.MessageMail.BodyCharset();
    if (fields.TextType == ttHtml) {
        // HTML is decoded, kept in htmlBody_, shown in the viewer with the message's parts, and
        // loaded into the edit as RTF converted from it.
        const QString html = DecodeHtmlText(text, charset);
        htmlBody_ = html.toStdString();
        ShowHtml(*htmlViewer_, html, MessageParts(mail_.MessageMail));
        PrepareTextControl(*richEditMailOut_, ttHtml);
        LoadControlText(*richEditMailOut_, HtmlToRtf(htmlBody_));
    } else {
        PrepareTextControl(*richEditMailOut_, fields.TextType);
        LoadControlText(*richEditMailOut_, text, charset);
    }
}

void TFormSend::ShowFields(const TOutgoingFields& fields)
{
    // The text type is set in the state first, so Fields read afterwards uses the same type the
    // body was shown in.
    state_.Texts.CurrentTextType = fields.TextType;
    ShowBodyLines(fields);
    btnTextFormat_->setText(Shown(TextTypeName(fields.TextType)));
    ShowTextFormat();
    // The leading blank is what Fields removes again with Trim.
    editMailSubject_->setText(QStringLiteral(" ") + Shown(ToUtf8(fields.Subject)));
    const std::vector<std::string>* entries[3] = {&fields.To, &fields.Cc, &fields.Bcc};
    for (int kind = 0; kind < 3; ++kind) {
        lists_[kind].Entries.clear();
        for (const std::string& entry : *entries[kind])
            lists_[kind].Entries.push_back(ToUtf8(entry));
        // Each list is replaced, not merged, and its first entry is selected.
        lists_[kind].Selected = lists_[kind].Entries.empty() ? -1 : 0;
        ShowAddressList(static_cast<TAddressListKind>(kind));
    }
    // Attachments are appended to the rows; LoadMessageFile clears the controls before calling
    // this.
    for (const std::string& path : fields.Attachments)
        AddAttachmentItem(path);
    priority_ = fields.Priority;
    returnReceipt_ = fields.ReturnReceipt;
    UpdateActions();
}

// The reply flag is cleared on every way out: a throwing load, a refused one and a successful one.
bool TFormSend::LoadMessageFile(const std::string& path)
{
    const bool reply = state_.ReplyFlag;
    std::optional<TOutgoingFields> fields;
    try {
        fields = LoadOutgoingFields(mail_.MessageMail, path, reply, AttachmentsFolder(), dialogs_);
    } catch (...) {
        state_.ReplyFlag = false;
        throw;
    }
    if (!fields) {
        state_.ReplyFlag = false;
        return false;
    }
    // The controls are cleared only after a load succeeds, so a refused file leaves the form as it
    // was.
    ClearControls();
    ShowFields(*fields);
    // The caret is set only when the edit, not the HTML viewer, is the visible body.
    if (bodyStack_->currentWidget() == richEditMailOut_) {
        richEditMailOut_->setFocus();
        QTextCursor caret(richEditMailOut_->document());
        if (reply) {
            const QTextBlock line = richEditMailOut_->document()->findBlockByNumber(ReplyCaretLine);
            if (line.isValid())
                caret.setPosition(line.position() + std::min(ReplyCaretColumn, line.length() - 1));
        }
        richEditMailOut_->setTextCursor(caret);
    }
    state_.ReplyFlag = false;
    return true;
}

// Posted work and the editor --------------------------------------------------------------

bool TFormSend::KeepUnsavedMessage()
{
    // True means the caller may discard the form: it came from a queue file, its body is empty, or
    // the user declined to save. Otherwise the result is whether storing worked.
    if (!queue_.FormFile().empty() || !Fields().BodyHasText())
        return true;
    if (dialogs_.MessageDlg(SaveOpenQuestion, mtConfirmation, mbYesNo) != mrYes)
        return true;
    return StoreForClose();
}

void TFormSend::PerformShowMode()
{
    const TPostedWork work = PostedWork(state_.OpenMode, state_.FirstShow);
    // A refused discard also uses up the open mode, and no work is done.
    if (work != pwNothing && !KeepUnsavedMessage()) {
        state_.OpenMode = omNone;
        return;
    }
    // The open mode is used up whatever the work gives, a refused link or a damaged file too.
    state_.OpenMode = omNone;
    switch (work) {
    case pwClear:
        state_.CurrentMailFile.clear();
        queue_.ForgetFormFile();
        ClearForm();
        break;
    case pwLoadFile:
        queue_.ForgetFormFile();
        // The message is cleared before loading, so nothing of an earlier message stays in it.
        mail_.MessageMail.Clear();
        LoadMessageFile(state_.CurrentMailFile);
        break;
    case pwNewToAddress: {
        // The link is taken out of CurrentMailFile, which is left empty.
        const std::string link = std::exchange(state_.CurrentMailFile, std::string());
        queue_.ForgetFormFile();
        NewMessageToLink(link);
        break;
    }
    case pwNothing:
        break;
    }
}

void TFormSend::NewMessageToLink(const std::string& link)
{
    // The display view hands over what followed "mailto:", the desktop the whole link.
    const TOutgoingFields fields = NewMessageFields(StartsWithNoCase(link, "mailto:") ? link : "mailto:" + link);
    // The form is cleared before the link's fields are filled in.
    ClearForm();
    const std::vector<std::string>* entries[3] = {&fields.To, &fields.Cc, &fields.Bcc};
    for (int kind = 0; kind < 3; ++kind) {
        for (const std::string& entry : *entries[kind])
            AddAddressEntry(lists_[kind], ToUtf8(entry));
        // The selection is reset to the first entry after filling.
        lists_[kind].Selected = lists_[kind].Entries.empty() ? -1 : 0;
        ShowAddressList(static_cast<TAddressListKind>(kind));
    }
    // Unlike ShowFields, the subject is shown without a leading blank.
    editMailSubject_->setText(Shown(ToUtf8(fields.Subject)));
    if (!fields.Body.empty())
        LoadControlText(*richEditMailOut_, JoinLines(fields.Body), "utf-8");
}

void TFormSend::HandToEditor()
{
    // An empty edit gets a single blank before the hand-over.
    if (richEditMailOut_->document()->isEmpty())
        richEditMailOut_->setPlainText(" ");
    // Plain and rich text hand over the edit as it is; HTML goes as a text/html message built from
    // the kept HTML, or from the edit when none is kept.
    if (state_.Texts.CurrentTextType != ttHtml) {
        SaveEditorToHandover(*richEditMailOut_);
        return;
    }
    TmsMessage html;
    html.SetBody(SplitLines(htmlBody_.empty() ? EditorHtmlText(*richEditMailOut_) : htmlBody_));
    html.SetContentType("text/html");
    SaveBodyAndEditor(*richEditMailOut_, html);
}

void TFormSend::TakeBackFromEditor()
{
    if (state_.Texts.CurrentTextType != ttHtml) {
        LoadHandoverIntoEditor(*richEditMailOut_);
        return;
    }
    TmsMessage html;
    html.SetBody(SplitLines(htmlBody_));
    html.SetContentType("text/html");
    ::TakeBackFromEditor(*richEditMailOut_, *htmlViewer_, html, state_.Texts.EditorModified);
    // The HTML coming back from the editor becomes the kept HTML that Fields and HandToEditor use.
    htmlBody_ = JoinLines(html.Body());
}

// Send and queue ----------------------------------------------------------------------------

void TFormSend::ActOutMailSendExecute()
{
    // The host's AskMethod replaces the dialog when set; the dialog offers the mailing only when
    // the host can run one.
    auto ask = [this] {
        if (host_.AskMethod)
            return host_.AskMethod();
        return AskMultiMailMethod(static_cast<bool>(host_.RunMailing), host_.ShowHelp, this);
    };
    // A mailing runs only when it was chosen and the host provides RunMailing.
    if (queue_.SendFromForm(ask) == mmMailing && host_.RunMailing)
        RunMailing();
}

void TFormSend::ActOutMailStoreExecute()
{
    queue_.StoreForm();
}

// Storing errors are shown in a dialog, and false keeps the form from being discarded.
bool TFormSend::StoreForClose()
{
    try {
        queue_.StoreForm();
        return true;
    } catch (const Exception& error) {
        dialogs_.MessageDlg(ErrorText(error), mtError, mbOK);
        return false;
    }
}

// Indexes of the selected top-level rows, sorted ascending, so front() is the topmost selected
// row.
std::vector<std::size_t> TFormSend::SelectedQueueRows() const
{
    std::vector<std::size_t> rows;
    for (QTreeWidgetItem* item : listViewPO_->selectedItems())
        rows.push_back(static_cast<std::size_t>(listViewPO_->indexOfTopLevelItem(item)));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFormSend::ActOutMailDeleteExecute()
{
    const std::vector<std::size_t> rows = SelectedQueueRows();
    // Only the topmost selected row is deleted; no selection passes nullopt.
    queue_.DeleteRow(rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front()));
}

void TFormSend::ActOutMailSendSelectedExecute()
{
    const std::vector<std::size_t> rows = SelectedQueueRows();
    if (rows.empty()) {
        dialogs_.ShowMessage(NoEmailSelectedText);
        return;
    }
    // Only the topmost selected row is sent.
    queue_.SendSelected(rows.front());
}

void TFormSend::ActOutMailSendAllExecute()
{
    // An empty queue list does nothing.
    if (listViewPO_->topLevelItemCount() > 0)
        queue_.SendAll();
}

void TFormSend::ActOutMailReloadExecute()
{
    // Every selected row is passed, possibly none.
    queue_.ReloadForEditing(SelectedQueueRows());
}

void TFormSend::ActOutMailOpenExecute()
{
    const std::optional<std::string> file =
        dialogs_.OpenFileName("Select an eMail", SentFolder(), "eMail (*.eml)");
    // Cancelling the file choice or refusing to drop the unsaved message stops before any state
    // changes.
    if (!file || !KeepUnsavedMessage())
        return;
    state_.CurrentMailFile = *file;
    queue_.ForgetFormFile();
    LoadMessageFile(*file);
}

// Attachments, text and options -----------------------------------------------------------

void TFormSend::ActAttachAddExecute()
{
    // Each chosen file becomes an attachment row.
    for (const std::string& file : dialogs_.OpenFileNames("", AttachmentsFolder(), "All Files (*.*) (*)"))
        AddAttachmentItem(file);
}

void TFormSend::ActAttachRemoveExecute()
{
    const QList<QListWidgetItem*> rows = listViewAttach_->selectedItems();
    if (rows.isEmpty()) {
        dialogs_.ShowMessage("No attachment selected");
        return;
    }
    // Only the first selected row is deleted; deleting a QListWidgetItem takes it out of the
    // widget.
    delete rows.front();
    // The view mode follows the new row count.
    listViewAttach_->setViewMode(AttachmentsAsList(listViewAttach_->count()) ? QListView::ListMode : QListView::IconMode);
    UpdateActions();
}

void TFormSend::ActRemoveTextExecute()
{
    // The body is cleared in the edit, the viewer and the kept HTML, so Fields finds no old HTML.
    richEditMailOut_->clear();
    htmlViewer_->clear();
    htmlBody_.clear();
}

void TFormSend::ActRemoveAllExecute()
{
    queue_.ForgetFormFile();
    ClearForm();
}

void TFormSend::SetPriority(TmsPriority priority)
{
    // The priority goes into the member Fields reads and into the message.
    priority_ = priority;
    mail_.MessageMail.SetPriority(priority);
    UpdateActions();
}

void TFormSend::SetReturnReceipt(bool receipt)
{
    returnReceipt_ = receipt;
    mail_.MessageMail.SetReturnReceipt(receipt);
    UpdateActions();
}

void TFormSend::SetTextType(int textType)
{
    // Switching into HTML captures the edit as HTML; switching to another type drops the kept
    // HTML; staying in HTML keeps it.
    const int before = state_.Texts.CurrentTextType;
    if (textType == ttHtml && before != ttHtml) {
        // The viewer shows what the edit holds, as the message will carry it.
        htmlBody_ = EditorHtmlText(*richEditMailOut_);
        ShowHtml(*htmlViewer_, Shown(htmlBody_));
    } else if (textType != ttHtml) {
        htmlBody_.clear();
    }
    state_.Texts.CurrentTextType = textType;
    // The button shows the name that PrepareTextControl returns for the new type.
    btnTextFormat_->setText(Shown(PrepareTextControl(*richEditMailOut_, textType)));
    ShowTextFormat();
}

// Address lists -------------------------------------------------------------------------

std::optional<std::string> TFormSend::AskAddressEntry(TAddressListKind kind, const std::string& start)
{
    // The input box gets an address completer over the address table before it is shown.
    const std::optional<std::string> answer =
        dialogs_.InputBoxPrepared(AddressDialogTitle(kind), AddressDialogPrompt(), start,
                                  [this](QLineEdit& edit) { AttachAddressCompleter(&edit, *addressTable_); });
    if (!answer)
        return std::nullopt;
    std::optional<TTypedEntry> typed;
    try {
        // A rejected entry raises EMessageError and is shown as an error; an empty result means no
        // entry, and a warning is shown while the entry is still returned.
        typed = TypedAddressEntry(*answer, start);
    } catch (const EMessageError& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
        return std::nullopt;
    }
    if (!typed)
        return std::nullopt;
    if (!typed->Warning.empty())
        dialogs_.ShowMessage(typed->Warning);
    return typed->Entry;
}

void TFormSend::AddressAdd(TAddressListKind kind)
{
    if (const std::optional<std::string> entry = AskAddressEntry(kind, "")) {
        AddAddressEntry(lists_[kind], *entry);
        ShowAddressList(kind);
    }
}

void TFormSend::AddressChange(TAddressListKind kind)
{
    if (const std::optional<std::string> entry = AskAddressEntry(kind, ChangeStartValue(lists_[kind]))) {
        ChangeAddressEntry(lists_[kind], *entry);
        ShowAddressList(kind);
    }
}

void TFormSend::AddressRemove(TAddressListKind kind)
{
    TAddressList& list = lists_[kind];
    // An empty list only clears the box's shown selection; there is nothing to ask about.
    if (list.Entries.empty()) {
        addressBoxes_[kind]->setCurrentIndex(-1);
        return;
    }
    // The question names the entry RemoveAddressEntry then removes, since both pick it with the
    // same rule.
    if (dialogs_.MessageDlg(RemoveAddressQuestion(kind, ChangeStartValue(list)), mtConfirmation, mbYesNo) != mrYes)
        return;
    RemoveAddressEntry(list);
    ShowAddressList(kind);
}

void TFormSend::AddressAddList(TAddressListKind kind)
{
    const std::optional<std::string> file =
        dialogs_.OpenFileName("", SharedDataFolder(), "Address list (*.LST) (*.lst *.LST)");
    if (!file)
        return;
    // Read in binary so SplitLines sees the line ends as they are in the file.
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        dialogs_.ShowMessage("File: " + *file + " could not been readed");
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The work list: sorted, duplicates dropped, one entry per line.
    state_.WorkList.clear();
    for (const std::string& line : SplitLines(text))
        if (!Trim(line).empty())
            state_.WorkList.insert(ToUtf8(line));
    // The work list is appended, so entries already in the list can appear twice.
    AppendAddressEntries(lists_[kind], {state_.WorkList.begin(), state_.WorkList.end()});
    ShowAddressList(kind);
}

// Links and keys ----------------------------------------------------------------------------

void TFormSend::BodyLinkClicked(const std::string& linkText)
{
    const TBodyLink link = BodyLinkTarget(linkText);
    if (link.MailTo) {
        // A mail link starts a new message only after the unsaved one may be dropped.
        if (!KeepUnsavedMessage())
            return;
        queue_.ForgetFormFile();
        NewMessageToLink(link.Url);
        return;
    }
    // Other links open only when the host can open them and MayOpenMessageLink agrees.
    if (host_.ShellOpen && MayOpenMessageLink(link.Url, dialogs_))
        host_.ShellOpen(link.Url);
}

void TFormSend::UpdateLinkStatus(const QString& anchor)
{
    // Leaving a link does not clear the status panel.
    if (!anchor.isEmpty())
        window_.SetStatusPanel(spMessage, anchor.toStdString());
}

void TFormSend::AskMoveToEditor()
{
    if (dialogs_.MessageDlg("Move for editing to eMail-Editor?", mtConfirmation, mbYesNo) != mrYes)
        return;
    // omHandOverText is set before the view switch.
    state_.OpenMode = omHandOverText;
    window_.SwitchView(vmEdit);
}

bool TFormSend::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == richEditMailOut_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // Hovering over a link shows its target in the status panel.
            UpdateLinkStatus(richEditMailOut_->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString anchor = richEditMailOut_->anchorAt(mouse->position().toPoint());
            // Only a left release on a link with no text selected follows it, so selecting text
            // across a link does not open it.
            if (mouse->button() == Qt::LeftButton && !anchor.isEmpty() && !richEditMailOut_->textCursor().hasSelection())
                Run([this, anchor] { BodyLinkClicked(anchor.toStdString()); });
        }
    } else if (watched == htmlViewer_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // An unmodified key that types text in the HTML viewer asks to move to the editor and is
        // swallowed.
        if (!(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && !key->text().isEmpty()) {
            AskMoveToEditor();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key counts as typed when its text starts with a printable character.
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint();
        // Typing into the To or Cc box opens the change dialog instead of editing in place, and
        // the key is consumed.
        if (typed && watched == addressBoxes_[alTo]) {
            Run([this] { AddressChange(alTo); });
            return true;
        }
        if (typed && watched == addressBoxes_[alCc]) {
            Run([this] { AddressChange(alCc); });
            return true;
        }
        // In the Bcc box keys pass through; the actions are updated before the box handles the
        // key.
        if (watched == addressBoxes_[alBcc])
            UpdateActions();
    }
    // Events not consumed above go on to the default handling.
    return QWidget::eventFilter(watched, event);
}

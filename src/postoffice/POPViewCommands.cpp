// The display view's commands: opening, browsing, moving and deleting message files, replies
// and forwards, the attachments, the address-book button and the links in a message.
#include <filesystem>

#include <QComboBox>
#include <QDateTime>
#include <QListWidget>
#include <QLocale>
#include <QTextEdit>
#include <QUrl>

#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msStreams.h"
#include "platform/AtomicFile.h"
#include "mime/msSafeName.h"
#include "platform/Folders.h"
#include "platform/Shell.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/MailFileOps.h"
#include "postoffice/MailStore.h"
#include "postoffice/POPView.h"
#include "postoffice/ReplyBuilder.h"
#include "postoffice/ViewerRules.h"
#include "printing/MailPrint.h"
#include "printing/RichEdit98Print.h"
#include "printing/msMessagePrinter.h"
#include "session/MailUnit.h"
#include "session/TextFormats.h"

namespace fs = std::filesystem;

namespace {

// True only for an existing regular file; an empty path, a directory or a failed status query all
// give false without throwing.
bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// The QString is converted to a std::string before it is split into lines, so the lines are in
// UTF-8 like the rest of a reply.
TStringList TextLines(const QString& text)
{
    return SplitLines(text.toStdString());
}

}  // namespace

// A cancelled dialog returns before anything changes, so the shown message and CurrentMailFile
// stay as they were.
void TMsgViewDlg::ActShowMailOpenOneExecute()
{
    const auto chosen = dialogs_.OpenFileName("Select eMail", DataRoot() + "eMails", "eMail files (*.eml);;All files (*)");
    if (!chosen)
        return;
    state_.CurrentMailFile = *chosen;
    ClearDisplay();
    ShowCurrentMessage();
}

// The spinner counts from 1 while IncomingList counts from 0: a spin value of 3 shows
// IncomingList[2]. Without a SpinValue host the value is 0 and nothing is shown.
void TMsgViewDlg::ActOpenBySpinExecute()
{
    const int number = host_.SpinValue ? host_.SpinValue() : 0;
    const auto& list = store_.IncomingList;
    // The display is cleared before the range check, so an out-of-range value leaves an empty view
    // while CurrentMailFile keeps its old value.
    ClearDisplay();
    if (number < 1 || number > static_cast<int>(list.size()))
        return;
    state_.CurrentMailFile = list[static_cast<std::size_t>(number - 1)];
    if (FileExists(state_.CurrentMailFile))
        ShowCurrentMessage();
}

void TMsgViewDlg::ActShowMailMoveExecute()
{
    // The reply draft under the data root is never moved.
    if (IsReplyDraft(state_.CurrentMailFile, DataRoot()))
        return;
    const auto folder = dialogs_.BrowseFolder("Move eMail", store_.LastMoveFolder());
    if (!folder || !FileExists(state_.CurrentMailFile))
        return;
    // The chosen folder is remembered before the move runs, so it is offered next time even if
    // this move fails.
    store_.SetLastMoveFolder(*folder);
    std::string error;
    // The move refuses a target name that is taken: nothing is replaced.
    if (!CopyFiles({state_.CurrentMailFile}, *folder, foMove, nullptr, &error)) {
        // On failure the message stays shown and CurrentMailFile keeps naming it.
        window_.SetStatusPanel(spMessage, error);
        return;
    }
    ClearDisplay();
    state_.CurrentMailFile.clear();
    // The postoffice list is reread so the moved file drops out of it.
    store_.ListPostoffice();
}

void TMsgViewDlg::ActShowMailDelExecute()
{
    // Deletion goes through TrashMailFiles; a missing file or the reply draft is left alone.
    if (!FileExists(state_.CurrentMailFile) || IsReplyDraft(state_.CurrentMailFile, DataRoot()))
        return;
    std::string error;
    if (!TrashMailFiles({state_.CurrentMailFile}, &error)) {
        window_.SetStatusPanel(spMessage, error);
        return;
    }
    ClearDisplay();
    state_.CurrentMailFile.clear();
}

void TMsgViewDlg::ActShowMailHeaderExecute()
{
    std::string text;
    for (const std::string& line : mail_.MessageMail.Headers())
        text += line + "\r\n";
    // The header lines are followed by a rule of 40 dots and the path of the message file.
    text += std::string(40, '.') + "\r\neMail file: " + state_.CurrentMailFile;
    dialogs_.ShowText("Textanzeige", text);
}

void TMsgViewDlg::ActMoveToQuarExecute()
{
    // The list of written attachments is copied first, so this method does not depend on what
    // ClearDisplay empties.
    const std::vector<std::string> written = writtenAttachments_;
    ClearDisplay();
    const std::string file = state_.CurrentMailFile;
    // Nothing is removed unless a quarantine host exists and its dialog ended with destroy; the
    // reply draft never goes to the quarantine.
    if (IsReplyDraft(file, DataRoot()) || !host_.OpenQuarantine || !host_.OpenQuarantine(file))
        return;
    std::error_code error;
    // A file that is already gone makes remove return false with no error, so only a real failure
    // reaches the status panel.
    if (!fs::remove(file, error) && error)
        window_.SetStatusPanel(spMessage, error.message());
    // What showing the message wrote goes with it: a destroyed message leaves no attachment
    // behind to be opened by mistake.
    for (const std::string& path : written) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    // The postoffice list is reread so the destroyed file drops out of it.
    store_.ListPostoffice();
}

// Quotes what the user sees. Rich text (1) and HTML (2) take the plain text of their view. A plain
// body (0) takes the message's own lines.
TStringList TMsgViewDlg::QuotedText() const
{
    switch (currentTextType_) {
    case 1:
        return TextLines(richEditMailView_->toPlainText());
    case 2:
        return TextLines(htmlViewer_->toPlainText());
    default: {
        // The reply is UTF-8 throughout; the body's lines are in its own charset.
        TStringList lines = mail_.MessageMail.Body();
        const std::string& charset = mail_.MessageMail.BodyCharset();
        for (std::string& line : lines)
            line = charset.empty() ? ToUtf8(line) : ToUtf8(CharsetToUtf8(line, charset));
        return lines;
    }
    }
}

void TMsgViewDlg::ReplyExecute(int tag)
{
    TmsMessage& message = mail_.MessageMail;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    // The reply date is the system locale's short date followed by its long time of day.
    const TReplyIdentity me{state_.Client.MailName, state_.Client.MailAddress,
                            locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
                                locale.toString(now.time(), QLocale::LongFormat).toStdString()};
    // A forward carries no quoted text; reply and reply-to-all quote the shown body.
    const TStringList quoted = tag == rkForward ? TStringList() : QuotedText();
    if (currentTextType_ == 2 && tag != rkForward) {
        std::error_code ignored;
        fs::remove(DataRootFile("TempHTML.$$$"), ignored);
    }
    // BuildReply turns the shown message itself into the reply, so the message must not be cleared
    // before this point.
    BuildReply(message, tag, me, quoted);
    // After a reply the body is plain text; a forward keeps the original text type.
    if (tag != rkForward)
        currentTextType_ = 0;
    const std::string replyFile = DataRootFile("Reply.EML");
    try {
        message.SaveToFile(replyFile);
    } catch (const Exception& e) {
        // If saving fails the error is shown and the view stays on the message.
        dialogs_.MessageDlg(ErrorText(e), mtError, mbOK);
        return;
    }
    // CurrentMailFile and OpenMode are set before SwitchView so that the send view loads Reply.EML
    // for sending.
    state_.CurrentMailFile = replyFile;
    message.Clear();
    state_.ReplyFlag = true;
    state_.OpenMode = omLoadToSend;
    window_.SwitchView(vmSend);
}

void TMsgViewDlg::EBInsertPhoneBookClick()
{
    const TmsMessage& message = mail_.MessageMail;
    // Both the To combo box and the message's recipient list must have entries.
    if (editTo_->count() == 0 || message.Recipients().Count() == 0) {
        dialogs_.ShowMessage("Non address available for inserting");
        return;
    }
    if (!host_.AddToAddressBook)
        return;
    // Only the first To recipient is offered, with the names stripped of quotes.
    const TmsMailAddress& to = message.Recipients().Items(0);
    host_.AddToAddressBook(message.Sender().Address(), to.Address(), StripQuotes(message.Sender().Name()),
                           StripQuotes(to.Name()));
}

std::string TMsgViewDlg::SelectedAttachment() const
{
    const QList<QListWidgetItem*> rows = listViewAttach_->selectedItems();
    // Each row keeps the attachment's file name in Qt::UserRole; the first selected row wins and
    // no selection gives an empty name.
    return rows.isEmpty() ? std::string() : rows.front()->data(Qt::UserRole).toByteArray().toStdString();
}

void TMsgViewDlg::OpenAttachment()
{
    if (listViewAttach_->selectedItems().isEmpty()) {
        dialogs_.ShowMessage("No attachment selected");
        return;
    }
    const std::string name = SelectedAttachment();
    const std::string folder = AttachmentsFolder();
    // The name is passed through SafeFileName before it is joined to the attachments folder, so a
    // name taken from the message picks the file name used inside that folder.
    const std::string path = folder + SafeFileName(name);
    if (!host_.ShellOpen)
        return;
    // An alternative body part is copied under a name built from the mail file and the part,
    // overwriting an earlier copy, and that copy is opened with the folder as working folder.
    if (IsAlternativePart(name)) {
        const std::string copy = folder + SafeFileName(AlternativePartCopyName(state_.CurrentMailFile, name));
        std::error_code error;
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
        if (error) {
            dialogs_.ShowMessage("File " + path + " could not been opened");
            return;
        }
        host_.ShellOpen(copy, folder);
        return;
    }
    // An attachment that would run as a program is never started from a message.
    if (IsProgramFile(path)) {
        dialogs_.MessageDlg("The attachment " + name + " is a program and is not started from an eMail.", mtWarning,
                            mbOK);
        return;
    }
    // A result of 32 or less counts as failure, as the ShellOpen host reports it.
    if (host_.ShellOpen(path, {}) <= 32)
        dialogs_.ShowMessage("File " + path + " could not been opened");
}

void TMsgViewDlg::SaveAttachment()
{
    if (listViewAttach_->selectedItems().isEmpty()) {
        dialogs_.ShowMessage("No attachment selected");
        return;
    }
    const std::string source = AttachmentsFolder() + SafeFileName(SelectedAttachment());
    const auto target = dialogs_.SaveFileName("Save attachment as", source, "All Files (*)");
    if (!target)
        return;
    // The comparison ignores case, so choosing the attachment's own file under another spelling is
    // refused before the copy.
    if (UpperCase(*target) == UpperCase(source)) {
        dialogs_.ShowMessage("Source and target file are identical!");
        return;
    }
    // The save dialog has asked before an existing file is replaced.
    std::error_code error;
    if (!fs::copy_file(source, *target, fs::copy_options::overwrite_existing, error) || error)
        dialogs_.MessageDlg("Attachment could not been saved", mtError, mbOK);
}

void TMsgViewDlg::DeleteAttachment()
{
    const QList<QListWidgetItem*> rows = listViewAttach_->selectedItems();
    if (rows.isEmpty()) {
        dialogs_.MessageDlg("No attachment was selected", mtError, mbOK);
        return;
    }
    const std::string name = SelectedAttachment();
    if (dialogs_.MessageDlg("Delete attachment [" + name + "]?", mtConfirmation, mbYesNo) != mrYes)
        return;
    TmsAttList& parts = mail_.MessageMail.Attachments();
    // Only the first part with the selected file name is removed from the message.
    for (std::size_t i = 0; i < parts.Count(); ++i)
        if (parts.Items(i).FileName() == name) {
            parts.Delete(i);
            break;
        }
    // Deleting the QListWidgetItem also removes it from the list widget.
    delete rows.front();
    try {
        // Written beside the file and put in its place in one step: a failure leaves the file
        // as it was, never truncated.
        TmsMemoryStream text;
        mail_.MessageMail.SaveToStream(text);
        ReplaceFileAtomically(state_.CurrentMailFile, text.Bytes());
    } catch (const Exception& e) {
        // The attachment is gone from the view either way; the file keeps it.
        window_.SetStatusPanel(spMessage, ErrorText(e));
    }
    // The attachment list is hidden once its last row is gone, and the actions are updated to
    // match the new state.
    listViewAttach_->setVisible(listViewAttach_->count() > 0);
    UpdateActions();
}

void TMsgViewDlg::ShowLink(const std::string& text)
{
    window_.SetStatusPanel(spMessage, text);
}

void TMsgViewDlg::RichEditLinkClicked(const std::string& linkText)
{
    // A file named in a message is opened only on request, and never run.
    const std::string url = LinkUrl(linkText);
    // A mail address starts a message in the outgoing view, as in the HTML view.
    if (StartsWithNoCase(url, "mailto:")) {
        HtmlHotSpotClicked(url);
        return;
    }
    // Any other link opens only if the host can open links and MayOpenMessageLink agrees.
    if (host_.ShellOpen && MayOpenMessageLink(url, dialogs_))
        host_.ShellOpen(url, {});
}

void TMsgViewDlg::HtmlHotSpotClicked(const std::string& link)
{
    const THotSpot spot = ClassifyHotSpot(link);
    switch (spot.Kind) {
    case hsLocalFile:
        OpenLocalHotSpot(spot.Target, spot.Extension);
        break;
    case hsMailTo:
        // For a mailto link CurrentMailFile holds the address target rather than a file path;
        // omNewToAddress tells the send view to start a new message to it.
        state_.CurrentMailFile = spot.Target;
        state_.OpenMode = omNewToAddress;
        window_.SwitchView(vmSend);
        break;
    case hsWeb:
        if (host_.ShellOpen)
            host_.ShellOpen(spot.Target, {});
        break;
    case hsViewer:
        // A viewer link is only shown on the status panel.
        ShowLink(link);
        break;
    }
}

// The parameters of a local hot spot are never used: they could only go to a program, and no
// program is started from a message.
void TMsgViewDlg::OpenLocalHotSpot(const std::string& target, const std::string& extension)
{
    // A link such as "#top" scrolls the HTML viewer to the anchor "top".
    if (!target.empty() && target.front() == '#') {
        htmlViewer_->scrollToAnchor(QString::fromStdString(target.substr(1)));
        return;
    }
    const QUrl url(QString::fromStdString(target));
    // A file: URL is turned into a local path; any other target is used as it stands.
    const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : target;
    ShowLink(path);
    // The extension is compared in upper case here, so ".EXE" catches the plain case;
    // IsProgramFile checks the path as well.
    if (extension == ".EXE" || IsProgramFile(path)) {
        dialogs_.MessageDlg("The file " + path + " is a program and is not started from an eMail.", mtWarning, mbOK);
        return;
    }
    // Other local files are only shown: a message must not make the view read this machine's files.
    if (!IsMediaExtension(extension) || !FileExists(path))
        return;
    if (dialogs_.MessageDlg("Play " + path + "?", mtConfirmation, mbYesNo) != mrYes)
        return;
    // A WAV file goes to PlaySound when the host has it; any other media file, or a WAV without
    // PlaySound, is opened with the desktop.
    if (extension == ".WAV" && host_.PlaySound)
        host_.PlaySound(path);
    else if (host_.ShellOpen)
        host_.ShellOpen(path, {});
}

void TMsgViewDlg::PrintExecute(int tag)
{
    // Errors thrown while printing are caught and shown by RunShowingError.
    RunShowingError(dialogs_, [this, tag] {
        // The printouts read a rich-text or HTML body from the hand-over file.
        if (currentTextType_ == ttRichText) {
            // The unformatted printout (tag 6) takes the rich view's plain text; preview and print
            // take its RTF.
            WriteHandoverFile(TempHtmlFile(), tag == 6 ? ControlPlainText(*richEditMailView_)
                                                       : ControlRtf(*richEditMailView_));
        } else if (currentTextType_ == ttHtml) {
            // For HTML the unformatted printout takes the viewer's text, while preview and print
            // take the message body itself.
            if (tag == 6)
                ViewerTextToHandover(*htmlViewer_);
            else
                WriteBodyToHandover(mail_.MessageMail);
        }
        if (tag == 6) {
            TmsMessagePrinter printer;
            // The unformatted printout uses the program's font name and size and returns without
            // reaching the rich-text printer.
            PrintWithPrinter(dialogs_, printer, mail_.MessageMail, state_.Prog.FontName, state_.Prog.FontSize, false,
                             this);
            return;
        }
        TRichEdit98Print printer(dialogs_);
        QTextEdit printText;
        const TMailPrintSource source{&mail_.MessageMail, currentTextType_, state_.CurrentMailFile,
                                      MailFileDate(state_.CurrentMailFile)};
        // Tag 0 passes mode 2 and any other tag, such as print (5), passes mode 3.
        PrintMessageText(printer, printText, source, tag == 0 ? 2 : 3, false, this);
    });
}

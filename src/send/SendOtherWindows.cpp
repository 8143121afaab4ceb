// The outgoing view's commands that reach the program's other windows: the address book,
// the text snippets, the mailing with its protocol, and the printouts of the form's message.
#include <QComboBox>
#include <QTextBrowser>
#include <QTextEdit>

#include "editor/TextMemo.h"
#include "printing/MailPrint.h"
#include "printing/RichEdit98Print.h"
#include "printing/msMessagePrinter.h"
#include "send/OutgoingMessage.h"
#include "send/SendAddressRules.h"
#include "send/SendUnit.h"
#include "session/MailUnit.h"
#include "session/TextControls.h"
#include "session/TextFormats.h"
#include "session/TextHandOver.h"
#include "session/TextTypes.h"

namespace {

// Selected is an index into Entries. -1, or an index left past the end of a shrunken list, counts
// as no selection.
bool HasSelectedEntry(const TAddressList& list)
{
    return list.Selected >= 0 && list.Selected < static_cast<int>(list.Entries.size());
}

// The list the book's "To Mail-out form" target names.
std::optional<TAddressListKind> TransferTargetList(int target)
{
    // Any other target gives no list, and the transfer then changes nothing.
    switch (target) {
    case ttTo:
        return alTo;
    case ttCc:
        return alCc;
    case ttBcc:
        return alBcc;
    default:
        return std::nullopt;
    }
}

}  // namespace

void TFormSend::AddressBookExecute(int tag)
{
    if (!host_.OpenAddressBook)
        return;
    const TAdrBookResult result = host_.OpenAddressBook(tag);
    // A list transfer appends every transferred entry to the chosen list and shows it; it does not
    // touch the text type or the focus.
    if (result.ModalResult == mrListTransfer) {
        const std::optional<TAddressListKind> kind = TransferTargetList(result.Target);
        if (!kind || result.TransferList.empty())
            return;
        AppendAddressEntries(lists_[*kind], result.TransferList);
        ShowAddressList(*kind);
        return;
    }
    // Only tags 10 to 12 with an OK result go on; the list kind is tag - 10, so tag 12 picks the
    // kind with value 2.
    if (result.ModalResult != mrOk || tag < 10 || tag > 12)
        return;
    const auto kind = static_cast<TAddressListKind>(tag - 10);
    // Only a To entry is built with BookToAddressEntry; Cc and Bcc use the plain entry text.
    const std::string entry = kind == alTo ? BookToAddressEntry(result.Address, result.Name)
                                           : AddressEntryText(result.Address, result.Name);
    AddAddressEntry(lists_[kind], entry);
    lists_[kind].Selected = 0;
    // Picking a To address also takes the text type stored with it in the book, or plain text when
    // no converter is available.
    if (kind == alTo)
        SetTextType(state_.Texts.ConverterAvailable ? TextTypeIndex(result.TextType) : ttPlainText);
    ShowAddressList(kind);
    addressBoxes_[kind]->setFocus();
}

void TFormSend::ActTextSnippetExecute()
{
    if (!host_.OpenTextSnippet)
        return;
    if (const std::optional<std::string> rtf = host_.OpenTextSnippet())
        InsertSnippet(*richEditMailOut_, *rtf);
    // An empty line is appended whether or not a snippet was inserted.
    richEditMailOut_->append(QString());
}

void TFormSend::RunMailing()
{
    const TOutgoingFields fields = Fields();
    // The form is composed into MessageMail before the host runs the mailing with the To entries;
    // the form is cleared afterwards.
    ComposeMessage(fields, state_.Client, mail_.MessageMail, mail_.TotalBytes);
    host_.RunMailing(fields.To);
    window_.SetProgress(0);
    ClearForm();
}

int TFormSend::DirectPrintKind() const
{
    // 6 only for an HTML body without a converter, otherwise 5.
    return state_.Texts.ConverterAvailable || state_.Texts.CurrentTextType != ttHtml ? 5 : 6;
}

void TFormSend::PrintMessage(int kind)
{
    const TOutgoingFields fields = Fields();
    // Printing needs a subject and a selected entry in To or Cc.
    if (fields.Subject.empty() || !(HasSelectedEntry(lists_[alTo]) || HasSelectedEntry(lists_[alCc]))) {
        dialogs_.ShowMessage("No \"Subject\", \"Address\",or \"Cc\" specified");
        return;
    }
    ComposeMessage(fields, state_.Client, mail_.MessageMail, mail_.TotalBytes);
    // The printouts read a rich-text or HTML body from the hand-over file.
    const int textType = state_.Texts.CurrentTextType;
    if (textType == ttRichText) {
        // Kind 6 writes the editor's plain text to the hand-over file; other kinds write its RTF.
        WriteHandoverFile(TempHtmlFile(),
                          kind == 6 ? ControlPlainText(*richEditMailOut_) : ControlRtf(*richEditMailOut_));
    } else if (textType == ttHtml) {
        if (kind == 6)
            ViewerTextToHandover(*htmlViewer_);
        else
            WriteBodyToHandover(mail_.MessageMail);
    }
    // Kind 6 prints through TmsMessagePrinter with the program's font. Every other kind goes
    // through TRichEdit98Print.
    if (kind == 6) {
        TmsMessagePrinter printer;
        PrintWithPrinter(dialogs_, printer, mail_.MessageMail, state_.Prog.FontName, state_.Prog.FontSize, true, this);
        return;
    }
    TRichEdit98Print printer(dialogs_);
    QTextEdit printText;
    const TMailPrintSource source{&mail_.MessageMail, textType, queue_.FormFile(), 0};
    // Kind 0 passes mode 2, every other kind passes 3.
    PrintMessageText(printer, printText, source, kind == 0 ? 2 : 3, true, this);
}

#include "send/OutgoingLoad.h"

#include <filesystem>

#include "mime/msSafeName.h"
#include "mime/msText.h"
#include "session/TextTypes.h"

namespace fs = std::filesystem;

namespace {

// Attachments that hold a version of the text rather than a file of the user's.
bool IsTextVersion(const TmsAttItem& item)
{
    const std::string name = LowerCase(LastPathComponent(item.FileName()));
    return name.starts_with("_alt.") || name == "_htmbody.htm" || name == "_rtfbody.rtf";
}

// A message this program sent with a formatted text and attachments carries the plain
// rendering as its body and the formatted text as the first alternative: the form edits the
// formatted one.
const TmsAttItem* FormattedAlternative(const TmsMessage& message)
{
    if (message.Attachments().Count() == 0)
        return nullptr;
    const TmsAttItem& first = message.Attachments().Items(0);
    if (!LowerCase(LastPathComponent(first.FileName())).starts_with("_alt."))
        return nullptr;
    if (StartsWithNoCase(first.ContentType(), "text/html") || StartsWithNoCase(first.ContentType(), "text/rtf"))
        return &first;
    return nullptr;
}

std::vector<std::string> Entries(const TmsAddressList& list)
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Count(); ++i)
        entries.push_back(LoadedAddressEntry(list.Items(i)));
    return entries;
}

}  // namespace

std::string LoadedAddressEntry(const TmsMailAddress& address) { return address.Address() + ", " + address.Name(); }

std::optional<TOutgoingFields> LoadOutgoingFields(TmsMessage& message, const std::string& path, bool reply,
                                                  const std::string& attachmentFolder, TDialogs& dialogs)
{
    std::error_code error;
    if (UpperCase(fs::path(path).extension().string()) != ".EML" || !fs::is_regular_file(path, error))
        return std::nullopt;
    message.Clear();
    message.LoadFromFile(path);

    TOutgoingFields fields;
    if (const TmsAttItem* formatted = FormattedAlternative(message)) {
        fields.TextType = StartsWithNoCase(formatted->ContentType(), "text/html") ? ttHtml : ttRichText;
        fields.Body = SplitLines(formatted->Data().Bytes());
    } else {
        fields.TextType = DetectTextType(message);
        fields.Body = SplitLines(MessageBodyText(message).Text);
    }
    fields.Subject = message.Subject();
    fields.To = Entries(message.Recipients());
    fields.Cc = Entries(message.CC());
    fields.Bcc = Entries(message.BCC());
    fields.Priority = message.Priority();
    fields.ReturnReceipt = message.ReturnReceipt();

    // A reply drops the attachments of the message it answers; a forward keeps them.
    if (reply && message.Recipients().Count() > 0)
        return fields;
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const TmsAttItem& item = message.Attachments().Items(i);
        if (IsTextVersion(item))
            continue;
        const std::string target = attachmentFolder + SafeFileName(item.FileName());
        try {
            if (!fs::exists(target, error))
                message.SaveAttachment(i, attachmentFolder);
            fields.Attachments.push_back(target);
        } catch (const std::exception&) {
            dialogs.ShowMessage("Attachment " + item.FileName() + " could not been adopted");
        }
    }
    return fields;
}

/*
 * Turns a loaded .eml message back into outgoing-form fields. OutgoingFieldsOf reads the text,
 * taking the formatted first attachment that FormattedAlternative finds in place of the plain
 * body, and reads the address lists through Entries. LoadOutgoingFields loads the file and calls
 * it. Then it writes each attachment that is not a text version into the attachment folder, at the
 * path AdoptionPath picks.
 */
#include "send/OutgoingLoad.h"

#include <filesystem>

#include "mime/msSafeName.h"
#include "mime/msText.h"
#include "session/TextTypes.h"

namespace fs = std::filesystem;

namespace {

// A message this program sent with a formatted text and attachments carries the plain
// rendering as its body and the formatted text as the first alternative: the form edits the
// formatted one.
const TmsAttItem* FormattedAlternative(const TmsMessage& message)
{
    if (message.Attachments().Count() == 0)
        return nullptr;
    const TmsAttItem& first = message.Attachments().Items(0);
    // Only the first attachment is checked, because ComposeText adds the "_alt.0" alternative
    // before any file is attached.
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

// Where the attachment goes in `folder`: its safe name, or, when a file of that name holds
// other bytes, the first free "name (N).ext". Empty when the file there is the same.
std::string AdoptionPath(const TmsAttItem& item, const std::string& folder, bool& present)
{
    const fs::path safe = SafeFileName(item.FileName());
    const std::string stem = safe.stem().string();
    const std::string extension = safe.extension().string();
    // Tries the safe name, then "stem (2).ext", "stem (3).ext" and so on. A name taken by a
    // directory or by a file with other bytes moves on, so "report.pdf" held by another file gives
    // "report (2).pdf".
    for (int number = 1;; ++number) {
        const std::string path =
            folder + (number == 1 ? safe.string() : stem + " (" + std::to_string(number) + ")" + extension);
        std::error_code error;
        if (!fs::exists(path, error)) {
            present = false;
            return path;
        }
        // Sizes are compared first, so the bytes are read only for a file of equal length;
        // file_size reports an error as a value that never matches.
        if (fs::is_regular_file(path, error) && fs::file_size(path, error) == item.Data().Bytes().size() &&
            ReadFileBytes(path) == item.Data().Bytes()) {
            present = true;
            return path;
        }
    }
}

}  // namespace

bool IsTextVersion(const TmsAttItem& item)
{
    const std::string name = LowerCase(LastPathComponent(item.FileName()));
    return name.starts_with("_alt.") || name == "_htmbody.htm" || name == "_rtfbody.rtf";
}

TOutgoingFields OutgoingFieldsOf(const TmsMessage& message)
{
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
    return fields;
}

std::string LoadedAddressEntry(const TmsMailAddress& address) { return address.Address() + ", " + address.Name(); }

std::optional<TOutgoingFields> LoadOutgoingFields(TmsMessage& message, const std::string& path, bool reply,
                                                  const std::string& attachmentFolder, TDialogs& dialogs)
{
    std::error_code error;
    // The extension is compared upper-cased, so ".eml" and ".Eml" both pass.
    if (UpperCase(fs::path(path).extension().string()) != ".EML" || !fs::is_regular_file(path, error))
        return std::nullopt;
    message.Clear();
    message.LoadFromFile(path);

    TOutgoingFields fields = OutgoingFieldsOf(message);
    // A reply drops the attachments of the message it answers; a forward keeps them.
    if (reply && message.Recipients().Count() > 0)
        return fields;
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const TmsAttItem& item = message.Attachments().Items(i);
        if (IsTextVersion(item))
            continue;
        try {
            bool present = false;
            const std::string target = AdoptionPath(item, attachmentFolder, present);
            // A file that already holds the same bytes is used without writing.
            if (!present) {
                TmsFileStream file(target, TFileMode::fmCreate);
                file.Write(item.Data().Bytes());
            }
            fields.Attachments.push_back(target);
        } catch (const std::exception&) {
            dialogs.ShowMessage("Attachment " + item.FileName() + " could not been adopted");
        }
    }
    return fields;
}

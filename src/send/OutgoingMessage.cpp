/*
 * Builds outgoing messages from form fields or from a queued message, and prepares them for
 * sending and queuing. ComposeMessage and ComposeQueuedMessage both go through ComposeText, which
 * checks typed values for line breaks and sets headers, addresses and body. It may also replace an
 * HTML or RTF body with its plain rendering, keeping the formatted text as the first attachment.
 * The callers then attach files and add their sizes to totalBytes. StampForSending gives each send
 * a fresh Date and Message-ID, and QueueFileText writes the message behind a leading Bcc field.
 */
#include "send/OutgoingMessage.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msaddred.h"
#include "platform/RtfReader.h"
#include "send/HtmlPlainText.h"
#include "send/OutgoingLoad.h"
#include "session/TextTypes.h"

namespace fs = std::filesystem;

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void RefuseLineBreak(std::string_view value, const std::string& what)
{
    if (HasLineBreak(value))
        throw EMessageError(what + " must not contain a line break.");
}

void CheckEntries(const std::vector<std::string>& entries, const std::string& list)
{
    for (const std::string& entry : entries)
        RefuseLineBreak(entry, "The " + list + " address \"" + ShortText(entry.substr(0, entry.find_first_of("\r\n"))) + "\"");
}

void AddEntries(TmsAddressList& list, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        std::string address;
        std::string name;
        SplitAddress(entry, address, name);
        list.AddAddress(address, name);
    }
}

const char* PriorityLine(TmsPriority priority)
{
    switch (priority) {
    case ptLow:
        return "X-Priority: Low";
    case ptHigh:
        return "X-Priority: High";
    default:
        return "X-Priority: Normal";
    }
}

std::string JoinedLines(const TStringList& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The text a reader without HTML or RTF shows, and the alternative it may choose instead.
void AddFormattedAlternative(TmsMessage& message, int textType)
{
    // The body lines are the formatted text, which goes out whole as attachment "_alt.0"; the body
    // is then replaced by its plain rendering.
    const std::string formatted = JoinedLines(message.Body());
    const std::string plain = textType == ttHtml ? HtmlPlainText(formatted)
                                                 : RtfToPlainText(formatted).toUtf8().toStdString();
    auto alternative = std::make_unique<TmsAttItem>();
    alternative->SetFileName("_alt.0");
    alternative->SetContentType(textType == ttHtml ? "text/html" : "text/rtf");
    alternative->SetEncoding(2);
    alternative->Data().Buffer() = formatted;
    message.Attachments().Add(std::move(alternative));
    TStringList lines = SplitLines(plain);
    // An empty rendering still needs a text part, or the alternative would lose its plain half.
    if (lines.empty())
        lines.push_back("");
    message.SetBody(lines);
}

std::string TwoDigits(int value)
{
    char text[8];
    // Only the last two digits are kept: 123 gives "23", 7 gives "07".
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

}  // namespace

bool TOutgoingFields::BodyHasText() const
{
    for (const std::string& line : Body)
        if (!line.empty())
            return true;
    return false;
}

void CheckTypedFields(const TOutgoingFields& fields, const TClientRec& client)
{
    CheckEntries(fields.To, "To");
    CheckEntries(fields.Cc, "Cc");
    CheckEntries(fields.Bcc, "Bcc");
    RefuseLineBreak(fields.Subject, "The subject");
    for (const std::string& path : fields.Attachments)
        RefuseLineBreak(fs::path(path).filename().string(), "The attachment name \"" +
                                                                 ShortText(path.substr(0, path.find_first_of("\r\n"))) + "\"");
    RefuseLineBreak(client.MailAddress, "The sender address of the connection set");
    RefuseLineBreak(client.MailName, "The sender name of the connection set");
    RefuseLineBreak(client.ReturAddress, "The reply address of the connection set");
}

namespace {

// Everything but the attachments, which the callers add after the formatted alternative.
void ComposeText(const TOutgoingFields& fields, const TClientRec& client, TmsMessage& message, bool withAttachments)
{
    CheckTypedFields(fields, client);
    message.Clear();
    // Character sets outside 0 to 2 fall back to 0; an Encoding of 1 selects UU and any other
    // value MIME.
    message.SetCharSet(static_cast<TmsCharSet>(client.CharSet >= 0 && client.CharSet <= 2 ? client.CharSet : 0));
    message.SetEncoding(client.Encoding == 1 ? meUU : meMIME);
    message.Sender().SetAddress(client.MailAddress);
    message.Sender().SetName(client.MailName);
    message.SetSubject(fields.Subject);
    message.SetBody(fields.Body);
    // Unknown text types are treated as plain text.
    const int textType = fields.TextType >= ttPlainText && fields.TextType <= ttHtml ? fields.TextType : ttPlainText;
    message.SetContentType(TextTypeContentType(textType));
    if (!client.ReturAddress.empty())
        message.Headers().push_back("Reply-To: \"" + client.MailName + "\" <" + client.ReturAddress + ">");
    message.Headers().push_back(PriorityLine(fields.Priority));
    message.Headers().push_back(OutgoingMailerLine);
    AddEntries(message.Recipients(), fields.To);
    AddEntries(message.CC(), fields.Cc);
    AddEntries(message.BCC(), fields.Bcc);
    // The alternative is made only for a formatted text sent with attachments over MIME. Because
    // it is added first, it is the attachment OutgoingFieldsOf looks for at index 0.
    if (withAttachments && textType != ttPlainText && message.Encoding() == meMIME)
        AddFormattedAlternative(message, textType);
    message.SetPriority(fields.Priority);
    message.SetReturnReceipt(fields.ReturnReceipt);
}

void AddBytes(std::int32_t& totalBytes, std::uintmax_t size)
{
    // Saturates instead of wrapping: 2,147,483,000 plus 1,000 gives INT32_MAX, 2,147,483,647.
    totalBytes = static_cast<std::int32_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(totalBytes) + size, INT32_MAX));
}

}  // namespace

void ComposeMessage(const TOutgoingFields& fields, const TClientRec& client, TmsMessage& message,
                    std::int32_t& totalBytes)
{
    std::vector<std::string> attached;
    for (const std::string& path : fields.Attachments) {
        std::error_code error;
        // A file that went away since it was chosen is left out, as the user cannot mend it now.
        if (fs::is_regular_file(path, error))
            attached.push_back(path);
    }
    ComposeText(fields, client, message, !attached.empty());
    for (const std::string& path : attached) {
        message.Attachments().AddFile(path);
        // Counts the size of the attachment just added, which is the last in the list.
        AddBytes(totalBytes, message.Attachments().Items(message.Attachments().Count() - 1).Data().Bytes().size());
    }
    AddBytes(totalBytes, 4);
    message.Validate();
}

void ComposeQueuedMessage(TmsMessage& loaded, const TClientRec& client, TmsMessage& message,
                          std::int32_t& totalBytes)
{
    TOutgoingFields fields = OutgoingFieldsOf(loaded);
    TmsAttList& own = loaded.Attachments();
    std::vector<std::size_t> attached;
    for (std::size_t i = 0; i < own.Count(); ++i)
        if (!IsTextVersion(own.Items(i)))
            attached.push_back(i);
    ComposeText(fields, client, message, !attached.empty());
    for (std::size_t i : attached) {
        auto item = std::make_unique<TmsAttItem>();
        item->SetFileName(LastPathComponent(own.Items(i).FileName()));
        // The data is moved out of `loaded`, whose attachment buffers must not be relied on
        // afterwards; the name keeps no directory part.
        item->Data().Buffer() = std::move(own.Items(i).Data().Buffer());
        AddBytes(totalBytes, item->Data().Bytes().size());
        message.Attachments().Add(std::move(item));
    }
    AddBytes(totalBytes, 4);
    message.Validate();
}

std::string NewMessageID(std::string_view senderAddress, std::time_t now)
{
    static std::atomic<unsigned long> counter{0};
    // A random salt drawn once per process makes a clash with ids from other hosts or runs
    // unlikely; the atomic counter separates ids made in the same second within one process.
    static const unsigned long long salt = [] {
        std::random_device device;
        return (static_cast<unsigned long long>(device()) << 32) | device();
    }();
    std::string domain;
    // The domain is taken after the last "@", keeping only letters, digits, "." and "-": "a@ex
    // ample.org>" gives "example.org". An empty result, or one with a leading or trailing dot,
    // becomes "localhost".
    const std::size_t at = senderAddress.rfind('@');
    if (at != std::string_view::npos)
        for (char c : senderAddress.substr(at + 1))
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
                domain += c;
    if (domain.empty() || domain.front() == '.' || domain.back() == '.')
        domain = "localhost";
    char local[96];
    std::snprintf(local, sizeof local, "%llx.%lx.%lx.%llx", static_cast<unsigned long long>(now),
                  static_cast<unsigned long>(::getpid()), ++counter, salt);
    std::string id = "<";
    id.append(local).append("@").append(domain).append(">");
    return id;
}

std::string MailDateText(std::time_t now)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    // The names are written out: the C library's would follow the desktop's language.
    long offset = local.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    // The modulo keeps an out-of-range tm_wday or tm_mon from indexing past the name tables.
    return std::string(days[local.tm_wday % 7]) + ", " + std::to_string(local.tm_mday) + " " +
           months[local.tm_mon % 12] + " " + std::to_string(local.tm_year + 1900) + " " +
           TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec) + " " + sign +
           TwoDigits(static_cast<int>(offset / 60)) + TwoDigits(static_cast<int>(offset % 60));
}

void StampForSending(TmsMessage& message, std::time_t now)
{
    TmsHeaders kept;
    bool dropping = false;
    for (std::string& line : message.Headers()) {
        // A line starting with a blank or tab continues the previous header, so a folded Date or
        // Message-ID is dropped with all its lines; any other line decides anew.
        if (line.empty() || (line.front() != ' ' && line.front() != '\t')) {
            const std::string name = LowerCase(line.substr(0, line.find(':')));
            dropping = name == "date" || name == "message-id";
        }
        if (!dropping)
            kept.push_back(std::move(line));
    }
    // The new Date and Message-ID go first, before the kept headers.
    kept.insert(kept.begin(), {"Date: " + MailDateText(now), "Message-ID: " + NewMessageID(message.Sender().Address(), now)});
    message.Headers() = std::move(kept);
}

std::string MessageText(TmsMessage& message)
{
    TmsMemoryStream stream;
    message.SaveToStream(stream);
    // The stream's buffer is moved out rather than copied.
    return std::move(stream.Buffer());
}

std::string QueueFileText(TmsMessage& message)
{
    std::string field;
    const TmsAddressList& bcc = message.BCC();
    for (std::size_t i = 0; i < bcc.Count(); ++i) {
        const TmsMailAddress& entry = bcc.Items(i);
        std::string name = entry.Name();
        if (Has8BitBytes(name))
            name = EncodeUtf8HeaderWords(name, 10);
        else if (name.find('"') == std::string::npos && name.find_first_of(".,;:<>@()[]") != std::string::npos)
            name = "\"" + name + "\"";
        // Continuation lines are indented ten blanks, the width of "Bcc:      ", and every entry
        // but the last ends with a comma.
        field += (i == 0 ? "Bcc:      " : "          ") + name + " <" + entry.Address() + ">" +
                 (i + 1 < bcc.Count() ? ",\r\n" : "\r\n");
    }
    return field + MessageText(message);
}

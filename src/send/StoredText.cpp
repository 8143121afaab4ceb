/*
 * Rebuilds a stored outgoing text for sending when its sender fields match the active connection
 * set. It swaps Date and Message-ID for fresh ones and drops Bcc. The envelope is loaded from the
 * header block before the check, so it is already filled even when nothing is returned.
 */
#include "send/StoredText.h"

#include "mime/msText.h"
#include "mime/msaddred.h"
#include "send/OutgoingMessage.h"

namespace {

bool IsField(std::string_view line, std::string_view name)
{
    // The name must be followed directly by a colon, so "Bcc:" matches but "Bcc-Copy:" does not;
    // the size test keeps the index in range.
    return line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name);
}

}  // namespace

std::optional<std::string> StoredTextToSend(const std::string& stored, const TClientRec& client, std::time_t now,
                                            TmsMessage& envelope)
{
    const std::size_t end = stored.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    envelope.Clear();
    envelope.LoadFromBytes(stored.substr(0, end + 4));
    const std::string replyTo = GetHeaderValue(envelope.Headers(), "Reply-To");
    const std::string expectedReplyTo =
        client.ReturAddress.empty() ? std::string() : "\"" + client.MailName + "\" <" + client.ReturAddress + ">";
    if (envelope.Sender().Address() != client.MailAddress || envelope.Sender().Name() != client.MailName ||
        replyTo != expectedReplyTo)
        return std::nullopt;

    std::string text = "Date: " + MailDateText(now) + "\r\nMessage-ID: " + NewMessageID(client.MailAddress, now) + "\r\n";
    text.reserve(stored.size() + text.size());
    bool dropping = false;
    std::size_t start = 0;
    // Walks the header lines, each with its own CRLF; end + 2 stops right after the last field,
    // before the blank line.
    while (start < end + 2) {
        const std::size_t lineEnd = stored.find("\r\n", start) + 2;
        const std::string_view line(stored.data() + start, lineEnd - start);
        // A line starting with a space or tab continues the previous field and keeps its dropping
        // state, so a folded Bcc line goes with its field.
        if (line.front() != ' ' && line.front() != '\t')
            dropping = IsField(line, "Bcc") || IsField(line, "Date") || IsField(line, "Message-ID");
        if (!dropping)
            text.append(line);
        start = lineEnd;
    }
    // Appends the blank line and the body exactly as stored.
    text.append(stored, end + 2, std::string::npos);
    return text;
}

/*
 * Parses mailto: links into the fields of a new message. ParseMailto splits off the addresses
 * before "?" and reads the "&"-separated query pairs. AddAddresses handles every comma list, and
 * HasControl refuses control characters after decoding. NewMessageFields turns the result into
 * outgoing-form fields, or takes any other text as one To address.
 */
#include "send/MailtoLink.h"

#include "mime/msExceptions.h"
#include "mime/msPercent.h"
#include "mime/msText.h"

namespace {

bool HasControl(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Appends the comma-separated addresses of `text`; false when one holds a control character.
bool AddAddresses(std::vector<std::string>& list, std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        // The check runs on the decoded text, so "%0D%0A" in an address refuses the link just as a
        // raw line break does.
        const std::string decoded = PercentDecode(text.substr(start, comma - start));
        if (HasControl(decoded))
            return false;
        const std::string address = Trim(decoded);
        // Empty items are skipped: "a@x,,b@y" adds two addresses, and an empty text adds none.
        if (!address.empty())
            list.push_back(ShortText(address));
        start = comma + 1;
    }
    return true;
}

}  // namespace

std::optional<TMailtoFields> ParseMailto(std::string_view link)
{
    if (link.size() > MailtoMaxLength || !StartsWithNoCase(link, "mailto:"))
        return std::nullopt;
    link.remove_prefix(7);
    // The fragment is cut before the query is split, so everything after "#" is ignored.
    const std::size_t fragment = link.find('#');
    if (fragment != std::string_view::npos)
        link = link.substr(0, fragment);
    const std::size_t question = link.find('?');
    TMailtoFields fields;
    if (!AddAddresses(fields.To, link.substr(0, question)))
        return std::nullopt;
    if (question == std::string_view::npos)
        return fields;
    std::string_view query = link.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string name = LowerCase(PercentDecode(pair.substr(0, equals)));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        // Repeated to and cc fields add to the lists; a later subject or body replaces an earlier
        // one.
        if (name == "to" || name == "cc") {
            if (!AddAddresses(name == "to" ? fields.To : fields.Cc, value))
                return std::nullopt;
        } else if (name == "subject") {
            const std::string subject = PercentDecode(value);
            if (HasControl(subject))
                return std::nullopt;
            fields.Subject = ShortText(subject);
        } else if (name == "body") {
            // Line breaks are the body's own; every one becomes CR LF.
            std::string body;
            for (const std::string& line : SplitLines(PercentDecode(value)))
                body += (body.empty() ? "" : "\r\n") + line;
            fields.Body = body;
        }
    }
    return fields;
}

TOutgoingFields NewMessageFields(std::string_view linkOrAddress)
{
    TOutgoingFields fields;
    if (!StartsWithNoCase(linkOrAddress, "mailto:")) {
        fields.To.push_back(std::string(linkOrAddress));
        return fields;
    }
    std::optional<TMailtoFields> link = ParseMailto(linkOrAddress);
    if (!link)
        throw EMessageError("The mailto: link cannot be used.");
    for (const std::string& address : link->To)
        fields.To.push_back(address + ",");
    for (const std::string& address : link->Cc)
        fields.Cc.push_back(address + ",");
    fields.Subject = link->Subject;
    fields.Body = SplitLines(link->Body);
    return fields;
}

// Message fields for JSON output.
#include "MessageJson.h"

#include "Sha256.h"
#include "mime/msmsg.h"

namespace {
// Writes no key, so it serves both after Key("sender") and as an array element.
void WriteAddress(JsonWriter& json, const TmsMailAddress& address)
{
    json.BeginObject().Key("name").String(address.Name()).Key("address").String(address.Address()).EndObject();
}

// A list with no items gives an empty array, so the key is always present.
void WriteList(JsonWriter& json, const char* key, const TmsAddressList& list)
{
    json.Key(key).BeginArray();
    for (std::size_t i = 0; i < list.Count(); ++i)
        WriteAddress(json, list.Items(i));
    json.EndArray();
}

// Line ends made neutral: CR LF and CR become LF, trailing line ends go.
std::string NeutralText(const std::string& data)
{
    std::string text;
    text.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A CR followed by LF is taken as one line end by skipping the LF; for example
        // "a\r\nb\rc\n\n" becomes "a\nb\nc".
        if (data[i] == '\r') {
            text += '\n';
            if (i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
        } else {
            text += data[i];
        }
    }
    // Dropping trailing line ends means the hash does not depend on how many line breaks end the
    // data.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Joins the lines with LF and drops trailing LFs; for example {"x", ""} becomes "x\n\n" and then
// "x", so trailing empty lines do not change the hash.
std::string BodyText(const TStringList& body)
{
    std::string text;
    for (const std::string& line : body) {
        text += line;
        text += '\n';
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

// Adds key and value pairs to an object the caller has already opened and will close; the keys
// always come in this order.
void WriteMessageFields(JsonWriter& json, TmsMessage& message)
{
    json.Key("sender");
    WriteAddress(json, message.Sender());
    WriteList(json, "to", message.Recipients());
    WriteList(json, "cc", message.CC());
    WriteList(json, "bcc", message.BCC());
    json.Key("subject").String(message.Subject());
    json.Key("priority").Number(message.Priority());
    json.Key("return_receipt").Bool(message.ReturnReceipt());
    json.Key("content_type").String(message.ContentType());
    // Only meUU is told apart; every other encoding value is reported as "MIME".
    json.Key("encoding").String(message.Encoding() == meUU ? "UU" : "MIME");
    json.Key("charset").Number(message.CharSet());
    json.Key("body_charset").String(message.BodyCharset());
    // Headers and body appear only as counts, and the body text only through its hash.
    json.Key("headers").Number(static_cast<long long>(message.Headers().size()));
    json.Key("body_lines").Number(static_cast<long long>(message.Body().size()));
    json.Key("body_text_sha256").String(Sha256Hex(BodyText(message.Body())));
    json.Key("attachments").BeginArray();
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i) {
        const TmsAttItem& item = message.Attachments().Items(i);
        // "sha256" covers the raw bytes. "text_sha256" covers the neutral text, so an attachment
        // whose only difference is CR LF against LF gets the same text_sha256.
        const std::string& data = item.Data().Bytes();
        json.BeginObject()
            .Key("name").String(item.FileName())
            .Key("content_type").String(item.ContentType())
            .Key("encoding").Number(item.Encoding())
            .Key("size").Number(static_cast<long long>(data.size()))
            .Key("sha256").String(Sha256Hex(data))
            .Key("text_sha256").String(Sha256Hex(NeutralText(data)))
            .EndObject();
    }
    json.EndArray();
}

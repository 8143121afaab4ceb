// The message model's behaviour: list ownership, the computed content type, validation,
// header parsing, and the hand-over to the writer and the reader.
#include "mime/msmsg.h"

#include <algorithm>

#include "mime/msContentTypes.h"
#include "mime/msDecoder.h"
#include "mime/msEncoder.h"
#include "mime/msExceptions.h"
#include "mime/msSafeName.h"

namespace {
// Lowercases only the last component, so "dir\_ALT.TXT" and "dir/_alt.txt" both become "_alt.txt".
std::string LowerLastComponent(std::string_view fileName) { return LowerCase(LastPathComponent(fileName)); }

bool IsAlternativeName(std::string_view fileName) { return LowerLastComponent(fileName).starts_with("_alt."); }
}  // namespace

// Takes ownership of the address and returns the index of the new entry.
std::size_t TmsAddressList::Add(std::unique_ptr<TmsMailAddress> address)
{
    items_.push_back(std::move(address));
    return items_.size() - 1;
}

void TmsAddressList::AddAddress(std::string_view address, std::string_view name)
{
    items_.push_back(std::make_unique<TmsMailAddress>(address, name));
}

// The self-assignment guard matters because clearing first would destroy the source's own items.
// Each address is then deep-copied.
void TmsAddressList::Assign(const TmsAddressList& source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_)
        items_.push_back(std::make_unique<TmsMailAddress>(*item));
}

// Names are cut to 255 bytes. An empty name keeps the previous content type and encoding.
// Otherwise both are derived from the name, comparing the type without case: text/plain, text/rtf
// and text/html give 2, message/rfc822 gives 0, and any other type gives 1.
void TmsAttItem::SetFileName(std::string_view name)
{
    fileName_ = ShortText(name);
    if (fileName_.empty())
        return;
    contentType_ = ShortText(ContentTypeOfFile(fileName_));
    std::string upper = UpperCase(contentType_);
    if (upper == "TEXT/PLAIN" || upper == "TEXT/RTF" || upper == "TEXT/HTML")
        encoding_ = 2;
    else if (upper == "MESSAGE/RFC822")
        encoding_ = 0;
    else
        encoding_ = 1;
}

void TmsAttItem::Assign(const TmsAttItem& source)
{
    if (&source == this)
        return;
    // The bytes are copied into a new stream, so the two items never share data.
    data_ = TmsMemoryStream(source.data_.Bytes());
    contentType_ = source.contentType_;
    encoding_ = source.encoding_;
    fileName_ = source.fileName_;
    contentID_ = source.contentID_;
}

std::size_t TmsAttList::Add(std::unique_ptr<TmsAttItem> item)
{
    items_.push_back(std::move(item));
    return items_.size() - 1;
}

// The item is added only after its bytes are read; if reading throws, the unique_ptr frees the
// item and the list is unchanged.
void TmsAttList::AddFile(const std::string& fileName)
{
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    item->Data().Buffer() = ReadFileBytes(fileName);
    items_.push_back(std::move(item));
}

void TmsAttList::Delete(std::size_t index)
{
    if (index >= items_.size())
        throw EmsError("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TmsAttList::Assign(const TmsAttList& source)
{
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_) {
        auto copy = std::make_unique<TmsAttItem>();
        copy->Assign(*item);
        items_.push_back(std::move(copy));
    }
}

// Each copy first calls SetFileName, which derives a type and encoding from the name. The
// following setters then overwrite both with the source's values, so this order is what lets the
// source's values win. Passing the message's own list skips the copy but still resets
// contentType_.
void TmsCustomMessage::SetAttachments(const TmsAttList& attachments)
{
    if (&attachments != &attachments_) {
        attachments_.Clear();
        for (std::size_t i = 0; i < attachments.Count(); ++i) {
            const TmsAttItem& source = attachments.Items(i);
            auto item = std::make_unique<TmsAttItem>();
            item->SetFileName(source.FileName());
            item->SetContentType(source.ContentType());
            item->SetEncoding(source.Encoding());
            item->SetContentID(source.ContentID());
            item->Data().Buffer() = source.Data().Bytes();
            attachments_.Add(std::move(item));
        }
    }
    contentType_ = attachments_.Count() == 0 ? "text/plain" : "multipart/mixed";
}

// The cases are checked in order. UU encoding gives "". When every attachment is named "_alt.*",
// the result is multipart/alternative. A single _rtfbody.rtf or _htmbody.htm without a body gives
// text/rtf or text/html. Otherwise the body and the attachment count decide.
std::string TmsCustomMessage::ComputedContentType() const
{
    const std::size_t count = attachments_.Count();
    if (encoding_ == meUU)
        return "";
    // Starting from count > 0 keeps a message with no attachments from counting as all
    // alternatives.
    bool allAlternatives = count > 0;
    for (std::size_t i = 0; i < count && allAlternatives; ++i)
        allAlternatives = IsAlternativeName(attachments_.Items(i).FileName());
    if (allAlternatives)
        return "multipart/alternative";
    if (count == 1 && body_.empty()) {
        std::string name = LowerLastComponent(attachments_.Items(0).FileName());
        if (name == "_rtfbody.rtf")
            return "text/rtf";
        if (name == "_htmbody.htm")
            return "text/html";
    }
    // A body with no attachments keeps the stored contentType_, or falls back to text/plain when
    // it is empty. A body with any attachments, for example "Hi" plus a.pdf, gives
    // multipart/mixed.
    if (!body_.empty())
        return count > 0 ? "multipart/mixed" : (contentType_.empty() ? "text/plain" : contentType_);
    // Without a body, one attachment gives its own type (a.pdf gives that item's type), two or
    // more give multipart/mixed, and none gives text/plain.
    return count == 1 ? attachments_.Items(0).ContentType() : count >= 2 ? "multipart/mixed" : "text/plain";
}

std::string TmsCustomMessage::ContentType()
{
    // Stores the computed type, which later computations for a body without attachments return.
    contentType_ = ComputedContentType();
    return contentType_;
}

void TmsCustomMessage::Validate() const
{
    // The base rule requires only a sender address.
    if (sender_.Address().empty())
        throw EMessageError("The address of sender is required");
}

void TmsCustomMessage::LoadFromStream(TmsStream& stream) { LoadFromBytes(stream.ReadAll()); }

// Resets encoding to meMIME and charset to csUSASCII; tag_ keeps its value.
void TmsCustomMessage::Clear()
{
    body_.clear();
    attachments_.Clear();
    sender_.Clear();
    headers_.clear();
    subject_.clear();
    encoding_ = meMIME;
    charSet_ = csUSASCII;
    bodyCharset_.clear();
    contentType_.clear();
}

void TmsCustomMessage::SaveToFile(const std::string& fileName)
{
    TmsFileStream file(fileName, TFileMode::fmCreate);
    SaveToStream(file);
}

void TmsCustomMessage::LoadFromFile(const std::string& fileName)
{
    // Clearing first matters because header parsing appends to the address lists; without it,
    // loading twice would accumulate recipients.
    Clear();
    LoadFromBytes(ReadFileBytes(fileName));
}

void TmsCustomMessage::SaveAttachment(std::size_t index, const std::string& folder) const
{
    const TmsAttItem& item = attachments_.Items(index);
    // The name may come from a received message: only a safe last component is ever used,
    // so the file cannot land outside the folder.
    std::string path = AddBackslash(folder) + SafeFileName(item.FileName());
    TmsFileStream file(path, TFileMode::fmCreate);
    file.Write(item.Data().Bytes());
}

void TmsCustomMessage::Assign(const TmsCustomMessage& source)
{
    if (&source == this)
        return;
    sender_.Assign(source.sender_);
    subject_ = source.subject_;
    encoding_ = source.encoding_;
    charSet_ = source.charSet_;
    bodyCharset_ = source.bodyCharset_;
    headers_ = source.headers_;
    body_ = source.body_;
    attachments_.Assign(source.attachments_);
    // Takes the source's computed type rather than its stored contentType_.
    contentType_ = source.ComputedContentType();
    tag_ = source.tag_;
}

void TmsMessage::Validate() const
{
    TmsCustomMessage::Validate();
    // The sender is checked first. After that, any To, CC or BCC entry with a non-empty address is
    // enough; entries that hold only a name do not count.
    for (const TmsAddressList* list : {&recipients_, &cc_, &bcc_})
        for (std::size_t i = 0; i < list->Count(); ++i)
            if (!list->Items(i).Address().empty())
                return;
    throw EMessageError("At least one Recipient, CC or BCC must be entered");
}

void TmsMessage::SaveToStream(TmsStream& stream)
{
    TmsMessageEncoder encoder(*this, stream);
    encoder.EncodeMessage();
}

void TmsMessage::LoadFromBytes(std::string text)
{
    TmsMessageDecoder decoder(std::move(text));
    // SetMessage must come before DecodeMessage, since the decoder fills this message.
    decoder.SetMessage(*this);
    decoder.DecodeMessage();
}

// priority_ and returnReceipt_ keep their values.
void TmsMessage::Clear()
{
    TmsCustomMessage::Clear();
    cc_.Clear();
    bcc_.Clear();
    recipients_.Clear();
}

namespace {
void AppendAddresses(const TmsHeaders& lines, std::string_view field, TmsAddressList& list)
{
    TStringList entries;
    GetHeaderAddresses(lines, field, entries);
    for (const std::string& entry : entries) {
        auto address = std::make_unique<TmsMailAddress>();
        ParseAddress(entry, *address);
        list.Add(std::move(address));
    }
}
}  // namespace

void TmsMessage::ParseHeaders(const TmsHeaders& lines)
{
    // Only the first From field is read. An empty value leaves both address and name empty.
    ParseAddress(GetHeaderValue(lines, "FROM"), sender_);
    AppendAddresses(lines, "TO", recipients_);
    AppendAddresses(lines, "CC", cc_);
    AppendAddresses(lines, "BCC", bcc_);
    std::string subject = GetHeaderValue(lines, "Subject");
    // An absent or empty Subject keeps the current subject.
    if (!subject.empty())
        SetSubject(subject);
    std::string priority = GetHeaderValue(lines, "X-Priority");
    // The trimmed value must match exactly: "1" is high, "5" is low, and anything else, such as
    // "3" or "1 (Highest)", is normal.
    priority_ = priority == "1" ? ptHigh : priority == "5" ? ptLow : ptNormal;
    // Any non-empty Return-receipt-to field sets the flag; an absent one leaves it unchanged.
    if (!GetHeaderValue(lines, "Return-receipt-to").empty())
        returnReceipt_ = true;
    headers_ = lines;
}

void TmsMessage::Assign(const TmsCustomMessage& source)
{
    if (&source == this)
        return;
    // Message-only fields are copied from another TmsMessage, while an article source passes only
    // its headers; the base part is assigned last in both cases.
    if (const auto* message = dynamic_cast<const TmsMessage*>(&source)) {
        recipients_.Assign(message->recipients_);
        cc_.Assign(message->cc_);
        bcc_.Assign(message->bcc_);
        priority_ = message->priority_;
        returnReceipt_ = message->returnReceipt_;
    } else if (dynamic_cast<const TmsArticle*>(&source)) {
        headers_ = source.Headers();
    }
    TmsCustomMessage::Assign(source);
}

// Needs a sender address, a Newsgroups value and a subject, checked in that order.
void TmsArticle::Validate() const
{
    TmsCustomMessage::Validate();
    if (newsGroups_.empty())
        throw EMessageError("Newsgroup header is required");
    if (subject_.empty())
        throw EMessageError("Subject header is required");
}

void TmsArticle::SaveToStream(TmsStream& stream)
{
    TmsArticleEncoder encoder(*this, stream);
    encoder.EncodeMessage();
}

void TmsArticle::LoadFromBytes(std::string text)
{
    TmsArticleDecoder decoder(std::move(text));
    decoder.SetMessage(*this);
    decoder.DecodeMessage();
}

void TmsArticle::Clear()
{
    // path_ and messageID_ keep their values.
    newsGroups_.clear();
    TmsCustomMessage::Clear();
}

void TmsArticle::ParseHeaders(const TmsHeaders& lines)
{
    ParseAddress(GetHeaderValue(lines, "FROM"), sender_);
    path_ = GetHeaderValue(lines, "PATH");
    // Each field comes from its first occurrence, decoded. Missing fields become empty strings.
    newsGroups_ = GetHeaderValue(lines, "NEWSGROUPS");
    messageID_ = GetHeaderValue(lines, "MESSAGE-ID");
    std::string subject = GetHeaderValue(lines, "Subject");
    if (!subject.empty())
        SetSubject(subject);
    headers_ = lines;
}

void TmsArticle::Assign(const TmsCustomMessage& source)
{
    if (&source == this)
        return;
    if (const auto* article = dynamic_cast<const TmsArticle*>(&source))
        newsGroups_ = article->newsGroups_;
    TmsCustomMessage::Assign(source);
}

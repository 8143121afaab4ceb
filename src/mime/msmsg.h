// The message model: an e-mail or news article in memory with its sender, recipient lists,
// subject, raw header lines, body lines and attachments. Writing and reading are handed to
// the message writer and reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/msMailAddress.h"
#include "mime/msStreams.h"
#include "mime/msaddred.h"

enum TmsMsgEncoding : std::uint8_t { meMIME = 0, meUU = 1 };
enum TmsCharSet : std::uint8_t { csUSASCII = 0, csISO8859 = 1, csISO2022jp = 2 };
enum TmsPriority : std::uint8_t { ptLow = 0, ptNormal = 1, ptHigh = 2 };

inline constexpr const char* kMsVersion = "2.02";

// An ordered list that owns its addresses; duplicates allowed, insertion order kept.
class TmsAddressList {
public:
    TmsAddressList() = default;
    TmsAddressList(const TmsAddressList& other) { Assign(other); }
    TmsAddressList& operator=(const TmsAddressList& other) { Assign(other); return *this; }

    TmsMailAddress& Items(std::size_t index) { return *items_.at(index); }
    const TmsMailAddress& Items(std::size_t index) const { return *items_.at(index); }
    std::size_t Count() const { return items_.size(); }
    std::size_t Add(std::unique_ptr<TmsMailAddress> address);
    void AddAddress(std::string_view address, std::string_view name);
    void Clear() { items_.clear(); }
    void Assign(const TmsAddressList& source);

private:
    std::vector<std::unique_ptr<TmsMailAddress>> items_;
};

// One attachment: decoded data, file name, content type and the transfer encoding used
// when it is written (0 = 7 bit, 1 = base64, 2 = quoted-printable; 1 also for uuencode).
class TmsAttItem {
public:
    TmsMemoryStream& Data() { return data_; }
    const TmsMemoryStream& Data() const { return data_; }
    const std::string& FileName() const { return fileName_; }
    // Also sets ContentType from the extension and Encoding from the type (unless empty).
    void SetFileName(std::string_view name);
    const std::string& ContentType() const { return contentType_; }
    void SetContentType(std::string_view type) { contentType_ = ShortText(type); }
    std::uint8_t Encoding() const { return encoding_; }
    void SetEncoding(std::uint8_t encoding) { encoding_ = encoding; }
    // The Content-ID of a received part without its angle brackets ("image1@example"), as
    // an HTML text links to it with "cid:"; empty for parts without one. Never written.
    const std::string& ContentID() const { return contentID_; }
    void SetContentID(std::string_view id) { contentID_ = ShortText(id); }
    // Copies data, content type, encoding, content id and the file name as it is.
    void Assign(const TmsAttItem& source);

private:
    TmsMemoryStream data_;
    std::string fileName_;
    std::string contentType_;
    std::string contentID_;
    std::uint8_t encoding_ = 0;
};

class TmsAttList {
public:
    TmsAttItem& Items(std::size_t index) { return *items_.at(index); }
    const TmsAttItem& Items(std::size_t index) const { return *items_.at(index); }
    std::size_t Count() const { return items_.size(); }
    std::size_t Add(std::unique_ptr<TmsAttItem> item);
    // Reads the whole file into a new item named by SetFileName; raises EFOpenError.
    void AddFile(const std::string& fileName);
    void Delete(std::size_t index);
    void Clear() { items_.clear(); }
    void Assign(const TmsAttList& source);

private:
    std::vector<std::unique_ptr<TmsAttItem>> items_;
};

class TmsCustomMessage {
public:
    TmsCustomMessage() = default;
    virtual ~TmsCustomMessage() = default;
    TmsCustomMessage(const TmsCustomMessage&) = delete;
    TmsCustomMessage& operator=(const TmsCustomMessage&) = delete;

    TmsMailAddress& Sender() { return sender_; }
    const TmsMailAddress& Sender() const { return sender_; }
    const std::string& Subject() const { return subject_; }
    void SetSubject(std::string_view subject) { subject_ = ShortText(subject); }
    TmsHeaders& Headers() { return headers_; }
    const TmsHeaders& Headers() const { return headers_; }
    void SetHeaders(const TmsHeaders& headers) { headers_ = headers; }
    TStringList& Body() { return body_; }
    const TStringList& Body() const { return body_; }
    void SetBody(const TStringList& body) { body_ = body; }
    TmsAttList& Attachments() { return attachments_; }
    const TmsAttList& Attachments() const { return attachments_; }
    // Copies the entries (names through SetFileName, then type and encoding); the stored
    // content type becomes "text/plain" or "multipart/mixed".
    void SetAttachments(const TmsAttList& attachments);

    // The computed content type (stored back into the field).
    std::string ContentType();
    std::string ComputedContentType() const;
    void SetContentType(std::string_view type) { contentType_ = ShortText(LowerCase(type)); }
    TmsMsgEncoding Encoding() const { return encoding_; }
    void SetEncoding(TmsMsgEncoding encoding) { encoding_ = encoding; }
    TmsCharSet CharSet() const { return charSet_; }
    void SetCharSet(TmsCharSet charSet) { charSet_ = charSet; }
    // The declared charset of the body text as read ("utf-8", "iso-8859-15", ...), empty
    // when none was declared; the writer labels 8-bit text with it.
    const std::string& BodyCharset() const { return bodyCharset_; }
    void SetBodyCharset(std::string_view charset) { bodyCharset_ = ShortText(LowerCase(charset)); }
    std::string Version() const { return kMsVersion; }
    void SetVersion(std::string_view) {}
    long Tag() const { return tag_; }
    void SetTag(long tag) { tag_ = tag; }

    virtual void Validate() const;
    virtual void SaveToStream(TmsStream& stream) = 0;
    // Reads the whole stream from its first byte, whatever its position; does not clear.
    void LoadFromStream(TmsStream& stream);
    // Reads a message text held in memory; does not clear.
    virtual void LoadFromBytes(std::string text) = 0;
    virtual void Clear();
    virtual void ParseHeaders(const TmsHeaders& lines) = 0;

    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    // Writes the attachment's data as folder + the safe last component of its name.
    void SaveAttachment(std::size_t index, const std::string& folder) const;
    virtual void Assign(const TmsCustomMessage& source);

protected:
    TmsMailAddress sender_;
    std::string subject_;
    TmsHeaders headers_;
    TStringList body_;
    TmsAttList attachments_;
    std::string contentType_ = "text/plain";
    TmsMsgEncoding encoding_ = meMIME;
    TmsCharSet charSet_ = csUSASCII;
    std::string bodyCharset_;
    long tag_ = 0;
};

class TmsMessage : public TmsCustomMessage {
public:
    TmsAddressList& Recipients() { return recipients_; }
    const TmsAddressList& Recipients() const { return recipients_; }
    void SetRecipients(const TmsAddressList& list) { recipients_.Assign(list); }
    TmsAddressList& CC() { return cc_; }
    const TmsAddressList& CC() const { return cc_; }
    void SetCC(const TmsAddressList& list) { cc_.Assign(list); }
    TmsAddressList& BCC() { return bcc_; }
    const TmsAddressList& BCC() const { return bcc_; }
    void SetBCC(const TmsAddressList& list) { bcc_.Assign(list); }
    TmsPriority Priority() const { return priority_; }
    void SetPriority(TmsPriority priority) { priority_ = priority; }
    bool ReturnReceipt() const { return returnReceipt_; }
    void SetReturnReceipt(bool value) { returnReceipt_ = value; }

    void Validate() const override;
    void SaveToStream(TmsStream& stream) override;
    void LoadFromBytes(std::string text) override;
    void Clear() override;
    void ParseHeaders(const TmsHeaders& lines) override;
    void Assign(const TmsCustomMessage& source) override;

private:
    TmsAddressList recipients_;
    TmsAddressList cc_;
    TmsAddressList bcc_;
    TmsPriority priority_ = ptNormal;
    bool returnReceipt_ = false;
};

class TmsArticle : public TmsCustomMessage {
public:
    const std::string& NewsGroups() const { return newsGroups_; }
    void SetNewsGroups(std::string_view groups) { newsGroups_ = groups; }
    const std::string& MessageID() const { return messageID_; }
    void SetMessageID(std::string_view id) { messageID_ = id; }
    const std::string& Path() const { return path_; }
    void SetPath(std::string_view path) { path_ = path; }

    void Validate() const override;
    void SaveToStream(TmsStream& stream) override;
    void LoadFromBytes(std::string text) override;
    void Clear() override;
    void ParseHeaders(const TmsHeaders& lines) override;
    void Assign(const TmsCustomMessage& source) override;

private:
    std::string newsGroups_;
    std::string messageID_;
    std::string path_;
};

// The message writer: turns a message or a news article into its RFC 822/MIME text, the
// bytes of an .eml file and of an SMTP transfer (without the final "." line).
#pragma once

#include <string>
#include <string_view>

#include "mime/msStreams.h"

class TmsCustomMessage;
class TmsMessage;
class TmsArticle;
class TmsAddressList;
class TmsAttItem;

class TmsCustomEncoder {
public:
    TmsCustomEncoder(TmsCustomMessage& message, TmsStream& stream);
    virtual ~TmsCustomEncoder() = default;
    TmsCustomEncoder(const TmsCustomEncoder&) = delete;
    TmsCustomEncoder& operator=(const TmsCustomEncoder&) = delete;

    // Writes the whole text from position 0 of the stream.
    void EncodeMessage();
    // The text followed by CR LF, exactly as it is ("." included: keeping such lines from
    // ending an SMTP transfer is the transport's job).
    void WriteLine(std::string_view text);
    // Eight digits 0..8, never the same twice in one writer.
    std::string NewBoundary();

protected:
    virtual void WriteKindHeaders() = 0;

    // A display name as a header shows it: quoted when it holds a "." or another special of
    // the address syntax (and no quote), an ISO-2022-JP word for that charset, RFC 2047
    // UTF-8 words for 8-bit text.
    std::string DisplayName(std::string_view name, bool quoteSpecials, std::size_t lineUsed) const;
    // A subject as a header shows it.
    std::string SubjectText(std::string_view subject, std::size_t lineUsed) const;
    // Removes the standard fields from the message's own header lines and writes the rest.
    void WriteOwnHeaders();
    // Refuses a header value with a line break: it would start a header of its own.
    static void CheckHeaderValue(std::string_view field, std::string_view value);
    static void CheckAttachmentHeaders(const TmsAttItem& item);

    TmsCustomMessage& message_;

private:
    void WriteTextPartHeaders();
    void WriteBodyLines();
    // Quoted-printable text with no line that a reader could take for a uuencode begin line.
    void WriteQuotedText(std::string_view text);
    void WritePlainBody();
    void WriteFormattedBody(const std::string& contentType);
    void WriteSingleAttachment();
    void WriteMultipart(bool alternative);
    void WriteUUEncoded();
    void WriteAttachmentData(const TmsAttItem& item);
    // The charset that 8-bit text is labelled with.
    std::string EightBitCharset(std::string_view text) const;
    // The part's type, with a truthful charset when it is text holding 8-bit bytes.
    std::string PartContentType(std::string_view type, const TmsAttItem& item) const;
    std::string EncodingName(const TmsAttItem& item) const;
    int EffectiveEncoding(const TmsAttItem& item) const;
    void Flush();

    TmsStream& stream_;
    std::string out_;
    std::string lastBoundary_;
    bool longLines_ = false;
    bool body8Bit_ = false;
    // A body line looks like the begin line of a uuencoded file.
    bool uuLookalike_ = false;
};

class TmsMessageEncoder : public TmsCustomEncoder {
public:
    TmsMessageEncoder(TmsMessage& message, TmsStream& stream);

protected:
    void WriteKindHeaders() override;

private:
    void WriteAddressField(std::string_view name, const TmsAddressList& list);
    TmsMessage& mail_;
};

class TmsArticleEncoder : public TmsCustomEncoder {
public:
    TmsArticleEncoder(TmsArticle& article, TmsStream& stream);

protected:
    void WriteKindHeaders() override;

private:
    TmsArticle& article_;
};

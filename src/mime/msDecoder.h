// The message reader: fills a message or a news article from RFC 822/MIME text. It is
// lenient: a structure it cannot follow is kept whole as an "original.eml" attachment with
// an explanation in the body.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mime/msLineStream.h"
#include "mime/msaddred.h"

class TmsCustomMessage;
class TmsMessage;
class TmsArticle;
class TmsAttItem;

class TmsCustomDecoder {
public:
    // Takes the whole input text.
    explicit TmsCustomDecoder(std::string input);
    virtual ~TmsCustomDecoder() = default;
    TmsCustomDecoder(const TmsCustomDecoder&) = delete;
    TmsCustomDecoder& operator=(const TmsCustomDecoder&) = delete;

    void DecodeMessage();
    // Clears the list, then adds lines up to the first empty line (not added) or the end.
    void ReadHeaders(TmsHeaders& list);

protected:
    virtual void ParseKindHeaders() = 0;
    void SetTarget(TmsCustomMessage& message) { message_ = &message; }

    TmsHeaders messageHeaders_;
    TmsCustomMessage* message_ = nullptr;

private:
    // How a part's lines ended.
    enum class TPartEnd { Boundary, Closing, EndOfData };

    void ReadPlainText();
    void ReadUUFiles(std::string_view beginLine);
    void ReadMime();
    void ReadTextBody(const std::string& contentType);
    void ReadMultipart(const std::string& contentType);
    TPartEnd ReadBodyPart(const std::string& partType, const std::string& encoding);
    TPartEnd ReadAttachmentPart();
    void ReadSinglePartAttachment();
    void SkipToBoundary(const char* error);
    // Reads a part's data up to the current boundary (or, for a whole-message attachment,
    // to the end) and reports how it ended.
    TPartEnd DecodePartData(TmsAttItem& item, bool toBoundary);
    std::unique_ptr<TmsAttItem> NewItem(const TmsHeaders& headers, bool fromPart);
    void KeepOriginal(const std::string& error);
    std::string HeaderValue(std::string_view name) const { return GetHeaderValue(messageHeaders_, name); }
    bool LeaveNestedAlternatives();

    TLineStream lines_;
    TmsHeaders partHeaders_;
    std::string boundary_;
    std::string outerBoundary_;
    bool nested_ = false;
    bool topAlternative_ = false;
};

class TmsMessageDecoder : public TmsCustomDecoder {
public:
    using TmsCustomDecoder::TmsCustomDecoder;
    void SetMessage(TmsMessage& message);

protected:
    void ParseKindHeaders() override;
};

class TmsArticleDecoder : public TmsCustomDecoder {
public:
    using TmsCustomDecoder::TmsCustomDecoder;
    void SetMessage(TmsArticle& article);

protected:
    void ParseKindHeaders() override;
};

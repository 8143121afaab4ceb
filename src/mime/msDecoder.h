// The message reader: fills a message or a news article from RFC 822/MIME text. It is
// lenient: a structure it cannot follow is kept whole as an "original.eml" attachment with
// an explanation in the body.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // How a part's lines ended: at a line of its own boundary, at its own closing line, at
    // the end of the data, or at a line of the boundary of an enclosing multipart (whose
    // inner closing line was missing).
    enum class TPartEnd { Boundary, Closing, EndOfData, Enclosing };
    // One multipart being walked.
    struct TLevel {
        bool alternative = false;     // its parts are versions of one text
        bool digest = false;          // a part without a type is an enclosed message
        bool representation = false;  // it stands as one version of the text of its parent
        bool related = false;         // its first part is the document, the others its pictures
        std::size_t depth = 0;
    };

    void ReadPlainText();
    void ReadUUFiles(std::string_view beginLine);
    void ReadMime();
    void ReadTextBody(const std::string& contentType);
    void ReadSinglePartAttachment();
    void KeepOriginal(const std::string& error);
    // A message without Mime-Version whose Content-Type still names a multipart, a file or an
    // enclosed message: shown as plain text it would be its own source.
    bool HasMimeType() const;
    // Raises "Too many parts" when the message already holds as many attachments as a
    // reading may give it.
    void CheckPartCount() const;
    std::string HeaderValue(std::string_view name) const { return GetHeaderValue(messageHeaders_, name); }
    std::unique_ptr<TmsAttItem> NewItem(const TmsHeaders& headers, bool fromPart, bool alternative);
    // Reads a part's data up to the current boundary (or, for a whole-message attachment,
    // to the end) and reports how it ended.
    TPartEnd DecodePartData(TmsAttItem& item, bool toBoundary);

    // Multipart structures (msMultipart.cpp).
    void ReadMultipart(const std::string& contentType);
    static TLevel LevelOf(const std::string& contentType, bool representation, std::size_t depth);
    TPartEnd WalkParts(const TLevel& level);
    TPartEnd WalkNested(const std::string& contentType, const TLevel& level);
    // A part of the document (a version of an alternative, the root of a related multipart)
    // is text whatever its transfer encoding; elsewhere a base64 first part is a file.
    TPartEnd ReadLeaf(const std::string& contentType, bool alternative, bool document);
    TPartEnd ReadBodyPart(const std::string& partType, const std::string& encoding);
    TPartEnd ReadAttachmentPart(bool alternative);
    // Part headers end at the empty line, or at the first line that is neither a field nor
    // its continuation: that line is the first of the data.
    void ReadPartHeaders();
    void SkipToBoundary(const char* error);
    // Whether the line is a boundary or closing line of an enclosing multipart; notes which.
    // Asked for every line of a part, so the common answer costs no call.
    bool IsEnclosingLine(std::string_view line)
    {
        return !outerBoundaries_.empty() && line.starts_with("--") && MatchesEnclosing(line);
    }
    bool MatchesEnclosing(std::string_view line);

    TLineStream lines_;
    TmsHeaders partHeaders_;
    // The boundary line (with its leading "--") of the multipart being walked, and those of
    // the multiparts around it, outermost first.
    std::string boundary_;
    std::vector<std::string> outerBoundaries_;
    // Which enclosing multipart the last enclosing line belonged to, and whether it closed it.
    std::size_t enclosingLevel_ = 0;
    bool enclosingClosing_ = false;
    // The first leaf of a multipart message may be its text; every later one is an attachment.
    bool firstLeaf_ = true;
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

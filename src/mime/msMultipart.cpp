// How the message reader walks multipart messages: parts of every subtype, nested to any
// depth up to a bound, read by the same rules at every level. The first leaf may be the
// text; the versions of that text in multipart/alternative become the "_alt." entries;
// every other leaf, enclosed messages included, becomes one attachment.
#include "mime/msCoders.h"
#include "mime/msDecoder.h"
#include "mime/msExceptions.h"
#include "mime/msPartHeaders.h"
#include "mime/msPump.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msmsg.h"

namespace {
// Real mail nests a few levels (a signature around a mix around versions around an HTML
// text with its pictures); a text of thousands of nested openings is kept whole as damaged
// instead of being walked.
constexpr std::size_t kMaxDepth = 64;

// A boundary line may carry trailing blanks (transport padding).
bool IsLineWithPadding(std::string_view line, std::string_view expected)
{
    if (!line.starts_with(expected))
        return false;
    for (char c : line.substr(expected.size()))
        if (c != ' ' && c != '\t')
            return false;
    return true;
}
}  // namespace

// By the type token, not by a text anywhere in the value: a related multipart whose root
// is an alternative says so in its "type" parameter, and is no alternative itself.
TmsCustomDecoder::TLevel TmsCustomDecoder::LevelOf(const std::string& contentType, bool representation,
                                                   std::size_t depth)
{
    const std::string type = LowerCase(GetMimeType(contentType));
    return {type == "multipart/alternative", type == "multipart/digest", representation, type == "multipart/related",
            depth};
}

void TmsCustomDecoder::ReadMultipart(const std::string& contentType)
{
    boundary_ = "--" + GetParamValue("Boundary", contentType);
    SkipToBoundary("Cannot find boundary");
    WalkParts(LevelOf(contentType, false, 0));
}

void TmsCustomDecoder::SkipToBoundary(const char* error)
{
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            throw EMessageParserError(error);
        if (IsLineWithPadding(line, boundary_))
            return;
    }
}

bool TmsCustomDecoder::MatchesEnclosing(std::string_view line)
{
    for (std::size_t level = outerBoundaries_.size(); level-- > 0;) {
        const std::string& outer = outerBoundaries_[level];
        if (!line.starts_with(outer))
            continue;
        std::string_view rest = line.substr(outer.size());
        enclosingClosing_ = rest.starts_with("--");
        if (IsLineWithPadding(enclosingClosing_ ? rest.substr(2) : rest, "")) {
            enclosingLevel_ = level;
            return true;
        }
    }
    return false;
}

void TmsCustomDecoder::ReadPartHeaders()
{
    partHeaders_.clear();
    for (;;) {
        const std::size_t start = lines_.Position();
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            return;
        if (line == TLineStream::EndMarker)
            throw EMessageParserError("Unable to retrieve headers");
        if (line.empty())
            return;
        const bool continuation = line.front() == ' ' || line.front() == '\t';
        if (!continuation && !IsHeaderFieldLine(line)) {
            lines_.SetPosition(start);
            return;
        }
        partHeaders_.emplace_back(line);
    }
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::WalkParts(const TLevel& level)
{
    for (bool first = true;; first = false) {
        ReadPartHeaders();
        std::string contentType = GetHeaderValue(partHeaders_, "Content-Type");
        if (contentType.empty() && level.digest) {
            contentType = "message/rfc822";
            partHeaders_.emplace_back("Content-Type: message/rfc822");
        }
        // The first part of a version of the text stands for that version.
        const bool representation = level.alternative || (first && level.representation);
        TPartEnd end;
        if (StartsWithNoCase(GetMimeType(contentType), "multipart/"))
            end = WalkNested(contentType, LevelOf(contentType, representation, level.depth + 1));
        else
            end = ReadLeaf(contentType, representation, representation || (first && level.related));
        if (end == TPartEnd::Enclosing && enclosingLevel_ == outerBoundaries_.size())
            end = enclosingClosing_ ? TPartEnd::Closing : TPartEnd::Boundary;
        if (end != TPartEnd::Boundary)
            return end;
    }
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::WalkNested(const std::string& contentType, const TLevel& level)
{
    if (level.depth > kMaxDepth)
        throw EMessageParserError("Too deeply nested parts");
    const std::string parameter = GetParamValue("boundary", contentType);
    if (parameter.empty())
        throw EMessageParserError("Cannot find boundary");
    outerBoundaries_.push_back(boundary_);
    boundary_ = "--" + parameter;
    SkipToBoundary("Cannot find boundary");
    TPartEnd end = WalkParts(level);
    boundary_ = outerBoundaries_.back();
    outerBoundaries_.pop_back();
    if (end == TPartEnd::Enclosing)
        return end;
    if (end == TPartEnd::EndOfData)
        throw EMessageParserError("Cannot find closing boundary");
    // After the closing line, the enclosing multipart goes on at its next boundary line.
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            throw EMessageParserError("Cannot find closing boundary");
        if (line.starts_with(boundary_))
            return line.starts_with(boundary_ + "--") ? TPartEnd::Closing : TPartEnd::Boundary;
        if (IsEnclosingLine(line))
            return TPartEnd::Enclosing;
    }
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::ReadLeaf(const std::string& contentType, bool alternative,
                                                      bool document)
{
    if (firstLeaf_) {
        firstLeaf_ = false;
        if (PartCharset(contentType) == "iso-2022-jp")
            message_->SetCharSet(csISO2022jp);
        const std::string encoding = TransferEncodingOf(partHeaders_);
        // A text file sent without body lines comes first; read as the body it would lose
        // its name and its place among the attachments. A base64 part of a plain mix is a
        // file, but the document's own text is sent in base64 by many mail programs. An
        // enclosed message is always one attachment.
        const std::string type = GetMimeType(contentType);
        const bool documentText = document && (type.empty() || StartsWithNoCase(type, "text/"));
        const bool text = !IsAttachmentPart(partHeaders_) && !EqualsNoCase(type, "message/rfc822") &&
                          (encoding != "base64" || message_->CharSet() == csISO2022jp || documentText);
        if (text) {
            TPartEnd end = ReadBodyPart(contentType, encoding);
            if (end == TPartEnd::EndOfData)
                throw EMessageParserError("Cannot find boundary");
            if (end == TPartEnd::Closing && outerBoundaries_.empty())
                message_->SetContentType(GetMimeType(contentType));
            return end;
        }
    }
    return ReadAttachmentPart(alternative);
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::ReadBodyPart(const std::string& partType, const std::string& encoding)
{
    TStringList& body = message_->Body();
    body.clear();
    message_->SetBodyCharset(PartCharset(partType));
    const bool quoted = encoding == "quoted-printable";
    if (quoted)
        message_->SetCharSet(csISO8859);
    const std::string closing = boundary_ + "--";
    TPartEnd end = TPartEnd::EndOfData;

    if (encoding == "base64") {
        std::string decoded;
        TBase64Decoder decoder;
        for (;;) {
            std::string_view line = lines_.ReadLine();
            if (lines_.EndOfData())
                break;
            if (line.starts_with(boundary_)) {
                end = line.starts_with(closing) ? TPartEnd::Closing : TPartEnd::Boundary;
                break;
            }
            if (IsEnclosingLine(line)) {
                end = TPartEnd::Enclosing;
                break;
            }
            decoder.Append(line, decoded);
            PumpWork(line.size());
        }
        decoder.Finish(decoded);
        body = SplitLines(decoded);
        return end;
    }

    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            break;
        if (IsLineWithPadding(line, boundary_)) {
            end = TPartEnd::Boundary;
            break;
        }
        if (IsLineWithPadding(line, closing)) {
            end = TPartEnd::Closing;
            break;
        }
        if (IsEnclosingLine(line)) {
            end = TPartEnd::Enclosing;
            break;
        }
        body.emplace_back(line);
        PumpWork(line.size());
    }
    // The line end before a boundary line belongs to the boundary, not to the text.
    if (end != TPartEnd::EndOfData && !body.empty() && body.back().empty())
        body.pop_back();
    if (body.empty())
        body.emplace_back();
    if (quoted) {
        std::string decoded;
        for (const std::string& line : body)
            QPDecodeLineAppend(line, decoded);
        body = SplitLines(decoded);
    }
    return end;
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::ReadAttachmentPart(bool alternative)
{
    CheckPartCount();
    std::unique_ptr<TmsAttItem> item = NewItem(partHeaders_, true, alternative);
    TPartEnd end;
    try {
        end = DecodePartData(*item, true);
    } catch (const EMessageParserError&) {
        throw;
    } catch (const std::exception&) {
        throw EMessageParserError("Error decoding the attachment");
    }
    message_->Attachments().Add(std::move(item));
    return end;
}

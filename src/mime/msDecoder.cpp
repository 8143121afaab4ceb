// The message reader. It walks the text line by line over views into one buffer and
// decodes parts straight into their attachment data, so a message costs about its own
// size once more in memory.
#include "mime/msDecoder.h"

#include <algorithm>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msPartNames.h"
#include "mime/msPump.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msSafeName.h"
#include "mime/msmsg.h"

namespace {
// Real mail has a handful of parts; a text of thousands of empty parts costs hundreds of
// bytes of model per byte of input, so beyond this it is kept whole as damaged instead.
constexpr std::size_t kMaxParts = 10000;

void CheckPartCount(const TmsAttList& attachments)
{
    if (attachments.Count() >= kMaxParts)
        throw EMessageParserError("Too many parts");
}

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

// "<id@host>" as the id between the angle brackets; a value without them stays as it is.
std::string ContentIdOf(std::string_view value)
{
    value = TrimView(value);
    if (value.starts_with('<')) {
        const std::size_t close = value.find('>');
        value = value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    return std::string(TrimView(value));
}

std::uint8_t EncodingOf(std::string_view transferEncoding)
{
    if (transferEncoding == "base64" || transferEncoding.starts_with("x-uue"))
        return 1;
    if (transferEncoding == "quoted-printable")
        return 2;
    return 0;
}

bool IsUUFrameLine(std::string_view line)
{
    std::string_view trimmed = TrimView(line);
    return trimmed == "`" || EqualsNoCase(trimmed, "end") || IsUUBeginLine(line);
}

std::string PartCharset(std::string_view contentType) { return LowerCase(GetParamValue("charset", contentType)); }

// The type as a clean "type/subtype" token, else "application/octet-stream". The item's type
// is written again when the message is saved or forwarded: quotes, "=" or 8-bit bytes in it
// would put words of the sender's choosing into that header.
std::string PlainMimeType(std::string_view type)
{
    static constexpr char kSpecials[] = "()<>@,;:\\\"/[]?=";
    auto isTokenChar = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 127 && std::string_view(kSpecials).find(c) == std::string_view::npos;
    };
    std::size_t slash = type.find('/');
    bool plain = slash != std::string_view::npos && slash > 0 && slash + 1 < type.size() &&
                 std::all_of(type.begin(), type.begin() + slash, isTokenChar) &&
                 std::all_of(type.begin() + slash + 1, type.end(), isTokenChar);
    return plain ? std::string(type) : "application/octet-stream";
}

// A part that names a file or calls itself an attachment, as a single-part message would be
// judged by its name.
bool IsAttachmentPart(const TmsHeaders& headers)
{
    std::string name = PartFileNameParam("name", GetHeaderValue(headers, "Content-Type"));
    if (!name.empty() && name != "cc:Mail")
        return true;
    return StartsWithNoCase(GetHeaderValue(headers, "Content-Disposition"), "attachment");
}
}  // namespace

TmsCustomDecoder::TmsCustomDecoder(std::string input) : lines_(std::move(input)) {}

void TmsCustomDecoder::ReadHeaders(TmsHeaders& list)
{
    list.clear();
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            return;
        if (line == TLineStream::EndMarker)
            throw EMessageParserError("Unable to retrieve headers");
        if (line.empty())
            return;
        list.emplace_back(line);
    }
}

void TmsCustomDecoder::DecodeMessage()
{
    ReadHeaders(messageHeaders_);
    ParseKindHeaders();
    try {
        if (HeaderValue("MIME-VERSION").find("1.0") != std::string::npos)
            ReadMime();
        else
            ReadPlainText();
    } catch (const EMessageParserError& error) {
        KeepOriginal(error.Message());
    }
}

void TmsCustomDecoder::KeepOriginal(const std::string& error)
{
    TStringList& body = message_->Body();
    body.emplace_back("The following error has been occured while processing the message:");
    body.emplace_back(error);
    body.emplace_back("The original message will be stored as an attachment");
    try {
        auto item = std::make_unique<TmsAttItem>();
        item->SetFileName("original.eml");
        item->SetContentType("message/rfc822");
        item->SetEncoding(0);
        item->Data().Buffer() = lines_.Text();
        message_->Attachments().Add(std::move(item));
    } catch (const std::bad_alloc&) {
        // Without memory for a copy the explanation in the body has to do.
    }
}

void TmsCustomDecoder::ReadPlainText()
{
    TStringList& body = message_->Body();
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            return;
        if (IsUUBeginLine(line)) {
            // The empty line before a file separates it from the text; it is not text.
            if (!body.empty() && body.back().empty())
                body.pop_back();
            ReadUUFiles(line);
            return;
        }
        body.emplace_back(line);
        PumpWork(line.size());
    }
}

void TmsCustomDecoder::ReadUUFiles(std::string_view beginLine)
{
    message_->SetEncoding(meUU);
    TmsAttList& attachments = message_->Attachments();
    for (;;) {
        CheckPartCount(attachments);
        auto item = std::make_unique<TmsAttItem>();
        std::string name = UUFileName(beginLine);
        item->SetFileName(name.empty() ? "att" + std::to_string(attachments.Count()) + ".txt" : SafeFileName(name));
        try {
            for (;;) {
                std::string_view line = lines_.ReadLine();
                if (lines_.EndOfData())
                    break;
                std::string_view trimmed = TrimView(line);
                if (trimmed == "`" || EqualsNoCase(trimmed, "end"))
                    break;
                if (!line.empty())
                    UUDecodeAppend(line, item->Data().Buffer());
                PumpWork(line.size());
            }
        } catch (const std::exception&) {
            throw EMessageParserError("Error decoding the attachment");
        }
        attachments.Add(std::move(item));
        bool another = false;
        for (;;) {
            std::string_view line = lines_.ReadLine();
            if (lines_.EndOfData())
                break;
            if (IsUUBeginLine(line)) {
                beginLine = line;
                another = true;
                break;
            }
        }
        if (!another)
            return;
    }
}

void TmsCustomDecoder::ReadMime()
{
    if (HeaderValue("X-Mailer") == "V Mailsystem R #0001")
        RemoveHeader(messageHeaders_, "Content-Type");
    const std::string contentType = HeaderValue("Content-type");
    const std::string lower = LowerCase(contentType);
    if (lower.find("multipart/alternative") != std::string::npos) {
        topAlternative_ = true;
        ReadMultipart(contentType);
    } else if (lower.find("multipart") != std::string::npos) {
        ReadMultipart(contentType);
    } else if (!contentType.empty() && lower.find("text/") == std::string::npos) {
        ReadSinglePartAttachment();
    } else {
        std::string name = GetParamValue("name", contentType);
        if (!name.empty() && name != "cc:Mail")
            ReadSinglePartAttachment();
        else
            ReadTextBody(contentType);
    }
}

void TmsCustomDecoder::ReadTextBody(const std::string& contentType)
{
    const std::string type = LowerCase(GetMimeType(contentType));
    if (type == "text/html" || type == "text/rtf")
        message_->SetContentType(type);
    const std::string encoding = LowerCase(HeaderValue("Content-Transfer-Encoding"));
    const bool quoted = encoding == "quoted-printable" || HeaderValue("X-MIME-Autoconverted").find("quoted-printable") != std::string::npos;
    const bool base64 = encoding == "base64";
    const std::string charset = PartCharset(contentType);
    message_->SetBodyCharset(charset);
    if (charset == "iso-2022-jp")
        message_->SetCharSet(csISO2022jp);
    if (quoted)
        message_->SetCharSet(csISO8859);

    TStringList& body = message_->Body();
    if (base64) {
        std::string decoded;
        for (;;) {
            std::string_view line = lines_.ReadLine();
            if (lines_.EndOfData())
                break;
            if (!line.empty())
                Base64DecodeAppend(line, decoded);
            PumpWork(line.size());
        }
        body = SplitLines(decoded);
        return;
    }
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            break;
        if (IsUUBeginLine(line)) {
            // A text body that holds a uuencoded file is read again as plain text.
            lines_.Reset();
            body.clear();
            TmsHeaders again;
            ReadHeaders(again);
            for (const char* field : {"Mime-Version", "Content-Type", "Content-Transfer-Encoding"})
                RemoveHeader(messageHeaders_, field);
            ReadPlainText();
            return;
        }
        body.emplace_back(line);
        PumpWork(line.size());
    }
    if (quoted) {
        std::string decoded;
        for (const std::string& line : body)
            QPDecodeLineAppend(line, decoded);
        body = SplitLines(decoded);
    }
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

bool TmsCustomDecoder::LeaveNestedAlternatives()
{
    nested_ = false;
    boundary_ = outerBoundary_;
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            throw EMessageParserError("Cannot find closing boundary");
        if (line.starts_with(boundary_))
            // The outer closing line ends the message: what follows is no part.
            return !line.starts_with(boundary_ + "--");
    }
}

void TmsCustomDecoder::ReadMultipart(const std::string& contentType)
{
    boundary_ = "--" + GetParamValue("Boundary", contentType);
    SkipToBoundary("Cannot find boundary");
    ReadHeaders(partHeaders_);
    std::string partType = GetHeaderValue(partHeaders_, "Content-Type");
    if (PartCharset(partType) == "iso-2022-jp")
        message_->SetCharSet(csISO2022jp);
    if (LowerCase(partType).find("multipart/alternative") != std::string::npos) {
        nested_ = true;
        outerBoundary_ = boundary_;
        boundary_ = "--" + GetParamValue("boundary", partType);
        SkipToBoundary("Cannot find boundary");
        ReadHeaders(partHeaders_);
        partType = GetHeaderValue(partHeaders_, "Content-Type");
    }

    const std::string encoding = LowerCase(GetHeaderValue(partHeaders_, "Content-Transfer-Encoding"));
    bool headersRead = false;
    if (IsAttachmentPart(partHeaders_)) {
        // A text file sent without body lines comes first; read as the body it would lose
        // its name and its place among the attachments.
        headersRead = true;
    } else if (encoding != "base64" || message_->CharSet() == csISO2022jp) {
        TPartEnd end = ReadBodyPart(partType, encoding);
        if (end == TPartEnd::EndOfData)
            throw EMessageParserError("Cannot find boundary");
        if (end == TPartEnd::Closing) {
            if (!nested_) {
                message_->SetContentType(GetMimeType(partType));
                return;
            }
            // Alternatives holding only the text may still be followed by attachments.
            if (!LeaveNestedAlternatives())
                return;
        }
    } else {
        // A base64 first part is no body text but the first attachment.
        headersRead = true;
    }

    for (;;) {
        if (!headersRead)
            ReadHeaders(partHeaders_);
        headersRead = false;
        TPartEnd end = ReadAttachmentPart();
        if (end == TPartEnd::Boundary)
            continue;
        if (!nested_ || !LeaveNestedAlternatives())
            return;
    }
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
        for (;;) {
            std::string_view line = lines_.ReadLine();
            if (lines_.EndOfData())
                break;
            if (line.starts_with(boundary_)) {
                end = line.starts_with(closing) ? TPartEnd::Closing : TPartEnd::Boundary;
                break;
            }
            if (!line.empty())
                Base64DecodeAppend(line, decoded);
            PumpWork(line.size());
        }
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

std::unique_ptr<TmsAttItem> TmsCustomDecoder::NewItem(const TmsHeaders& headers, bool fromPart)
{
    std::string contentType = GetHeaderValue(headers, "Content-Type");
    if (fromPart && contentType.empty())
        contentType = "text/plain";
    const std::string typeToken = PlainMimeType(GetMimeType(contentType));
    const std::uint8_t encoding = EncodingOf(LowerCase(GetHeaderValue(headers, "Content-Transfer-Encoding")));
    const std::size_t number = message_->Attachments().Count();

    auto item = std::make_unique<TmsAttItem>();
    std::string name = PartFileNameParam("name", contentType);
    if (name.empty())
        name = PartFileNameParam("filename", GetHeaderValue(headers, "Content-Disposition"));
    if (!name.empty()) {
        item->SetFileName(SafeFileName(name));
        if (!fromPart)
            item->SetContentType(typeToken);
    } else {
        bool alternative = fromPart && (nested_ || topAlternative_);
        item->SetFileName(alternative ? "_alt." + std::to_string(number) : "att" + std::to_string(number) + ".txt");
        item->SetContentType(typeToken);
    }
    item->SetEncoding(encoding);
    item->SetContentID(ContentIdOf(GetHeaderValue(headers, "Content-ID")));
    return item;
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::DecodePartData(TmsAttItem& item, bool toBoundary)
{
    std::string& data = item.Data().Buffer();
    const std::uint8_t encoding = item.Encoding();
    const bool uuencoded = encoding == 1 &&
                           LowerCase(GetHeaderValue(toBoundary ? partHeaders_ : messageHeaders_, "Content-Transfer-Encoding")).starts_with("x-uue");
    const std::string closing = boundary_ + "--";
    TPartEnd end = TPartEnd::EndOfData;
    for (;;) {
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            break;
        if (toBoundary && line.starts_with(boundary_)) {
            end = line.starts_with(closing) ? TPartEnd::Closing : TPartEnd::Boundary;
            break;
        }
        PumpWork(line.size());
        switch (encoding) {
        case 1:
            if (!toBoundary && line == ".")
                return end;
            if (line.empty())
                break;
            if (!uuencoded)
                Base64DecodeAppend(line, data);
            else if (!IsUUFrameLine(line))
                UUDecodeAppend(line, data);
            break;
        case 2:
            QPDecodeLineAppend(line, data);
            break;
        default:
            data.append(line);
            data.append("\r\n");
            break;
        }
    }
    // The line end before a boundary line belongs to the boundary, not to the data.
    if (end != TPartEnd::EndOfData && encoding != 1 && data.ends_with("\r\n"))
        data.resize(data.size() - 2);
    return end;
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::ReadAttachmentPart()
{
    CheckPartCount(message_->Attachments());
    std::unique_ptr<TmsAttItem> item = NewItem(partHeaders_, true);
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

void TmsCustomDecoder::ReadSinglePartAttachment()
{
    if (HeaderValue("Content-Type").empty())
        throw EMessageParserError("Missing required field: Content-Type");
    std::unique_ptr<TmsAttItem> item = NewItem(messageHeaders_, false);
    try {
        DecodePartData(*item, false);
    } catch (const EMessageParserError&) {
        throw;
    } catch (const std::exception&) {
        throw EMessageParserError("Error decoding the attachment");
    }
    message_->Attachments().Add(std::move(item));
}

void TmsMessageDecoder::SetMessage(TmsMessage& message) { SetTarget(message); }

void TmsMessageDecoder::ParseKindHeaders() { message_->ParseHeaders(messageHeaders_); }

void TmsArticleDecoder::SetMessage(TmsArticle& article) { SetTarget(article); }

void TmsArticleDecoder::ParseKindHeaders() { message_->ParseHeaders(messageHeaders_); }

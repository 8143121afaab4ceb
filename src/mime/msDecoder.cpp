// The message reader. It walks the text line by line over views into one buffer and
// decodes parts straight into their attachment data, so a message costs about its own
// size once more in memory.
#include "mime/msDecoder.h"

#include <algorithm>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msPartHeaders.h"
#include "mime/msPartNames.h"
#include "mime/msPump.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msSafeName.h"
#include "mime/msmsg.h"

namespace {
// Real mail has a handful of parts; a text of thousands of empty parts costs hundreds of
// bytes of model per byte of input, so beyond this it is kept whole as damaged instead.
constexpr std::size_t kMaxParts = 10000;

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

// A file sent "binary" or "8bit" (often a binary file mislabelled) is its bytes as they
// stand, bare CR and LF included; lines are the form of text and of enclosed messages.
bool IsRawPart(const TmsHeaders& headers)
{
    const std::string encoding = TransferEncodingOf(headers);
    if (encoding != "binary" && encoding != "8bit")
        return false;
    const std::string type = GetMimeType(GetHeaderValue(headers, "Content-Type"));
    return !type.empty() && !StartsWithNoCase(type, "text/") && !StartsWithNoCase(type, "message/");
}

// The bytes from `start` to `end`; the line end before a closing line belongs to that line.
std::string RawBytes(const std::string& text, std::size_t start, std::size_t end, bool beforeLine)
{
    if (beforeLine && end > start && text[end - 1] == '\n')
        --end;
    if (beforeLine && end > start && text[end - 1] == '\r')
        --end;
    return text.substr(start, end - start);
}
}  // namespace

TmsCustomDecoder::TmsCustomDecoder(std::string input) : lines_(std::move(input)) {}

void TmsCustomDecoder::CheckPartCount() const
{
    if (message_->Attachments().Count() >= kMaxParts)
        throw EMessageParserError("Too many parts");
}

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
        if (HeaderValue("MIME-VERSION").find("1.0") != std::string::npos || HasMimeType())
            ReadMime();
        else
            ReadPlainText();
    } catch (const EMessageParserError& error) {
        KeepOriginal(error.Message());
    }
}

bool TmsCustomDecoder::HasMimeType() const
{
    const std::string type = GetMimeType(HeaderValue("Content-Type"));
    return type.find('/') != std::string::npos && !StartsWithNoCase(type, "text/");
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
        CheckPartCount();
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
    if (lower.find("multipart") != std::string::npos) {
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
    const std::string encoding = TransferEncodingOf(messageHeaders_);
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
        TBase64Decoder decoder;
        for (;;) {
            std::string_view line = lines_.ReadLine();
            if (lines_.EndOfData())
                break;
            decoder.Append(line, decoded);
            PumpWork(line.size());
        }
        decoder.Finish(decoded);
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

std::unique_ptr<TmsAttItem> TmsCustomDecoder::NewItem(const TmsHeaders& headers, bool fromPart, bool alternative)
{
    std::string contentType = GetHeaderValue(headers, "Content-Type");
    if (fromPart && contentType.empty())
        contentType = "text/plain";
    const std::string typeToken = PlainMimeType(GetMimeType(contentType));
    const std::uint8_t encoding = EncodingOf(TransferEncodingOf(headers));
    const std::size_t number = message_->Attachments().Count();

    auto item = std::make_unique<TmsAttItem>();
    std::string name = PartFileNameParam("name", contentType);
    if (name.empty())
        name = PartFileNameParam("filename", GetHeaderValue(headers, "Content-Disposition"));
    const bool message = EqualsNoCase(typeToken, "message/rfc822");
    if (!name.empty()) {
        std::string safe = SafeFileName(name);
        // An enclosed message keeps the extension that opens it as a message.
        if (message && !LowerCase(safe).ends_with(".eml"))
            safe = std::string(CutUtf8(safe, kShortTextMax - 4)) + ".eml";
        item->SetFileName(safe);
        if (!fromPart)
            item->SetContentType(typeToken);
    } else {
        if (message)
            item->SetFileName("att" + std::to_string(number) + ".eml");
        else
            item->SetFileName(alternative ? "_alt." + std::to_string(number) : "att" + std::to_string(number) + ".txt");
        item->SetContentType(typeToken);
    }
    item->SetEncoding(encoding);
    item->SetContentID(ContentIdOf(headers));
    return item;
}

TmsCustomDecoder::TPartEnd TmsCustomDecoder::DecodePartData(TmsAttItem& item, bool toBoundary)
{
    std::string& data = item.Data().Buffer();
    const std::uint8_t encoding = item.Encoding();
    const TmsHeaders& headers = toBoundary ? partHeaders_ : messageHeaders_;
    const bool uuencoded = encoding == 1 && TransferEncodingOf(headers).starts_with("x-uue");
    const bool raw = encoding == 0 && IsRawPart(headers);
    const std::string closing = boundary_ + "--";
    TBase64Decoder base64;
    TPartEnd end = TPartEnd::EndOfData;
    const std::size_t start = lines_.Position();
    std::size_t lineStart = start;
    for (;;) {
        lineStart = lines_.Position();
        std::string_view line = lines_.ReadLine();
        if (lines_.EndOfData())
            break;
        // The end of a whole-message file received by POP3.
        if (raw && !toBoundary && line == "." && lines_.Position() == lines_.Text().size()) {
            end = TPartEnd::Closing;
            break;
        }
        if (toBoundary && line.starts_with(boundary_)) {
            end = line.starts_with(closing) ? TPartEnd::Closing : TPartEnd::Boundary;
            break;
        }
        if (toBoundary && IsEnclosingLine(line)) {
            end = TPartEnd::Enclosing;
            break;
        }
        PumpWork(line.size());
        switch (encoding) {
        case 1:
            // A whole-message attachment fetched by POP3 ends at the "." line.
            if (!toBoundary && line == ".") {
                base64.Finish(data);
                return end;
            }
            if (line.empty())
                break;
            if (!uuencoded)
                base64.Append(line, data);
            else if (!IsUUFrameLine(line))
                UUDecodeAppend(line, data);
            break;
        case 2:
            QPDecodeLineAppend(line, data);
            break;
        default:
            if (!raw) {
                data.append(line);
                data.append("\r\n");
            }
            break;
        }
    }
    if (raw) {
        data = RawBytes(lines_.Text(), start, lineStart, end != TPartEnd::EndOfData);
        // Written again as lines, its bare CR and LF bytes would become line ends.
        item.SetEncoding(1);
        return end;
    }
    if (encoding == 1 && !uuencoded)
        base64.Finish(data);
    // The line end before a boundary line belongs to the boundary, not to the data.
    if (end != TPartEnd::EndOfData && encoding != 1 && data.ends_with("\r\n"))
        data.resize(data.size() - 2);
    return end;
}

void TmsCustomDecoder::ReadSinglePartAttachment()
{
    if (HeaderValue("Content-Type").empty())
        throw EMessageParserError("Missing required field: Content-Type");
    std::unique_ptr<TmsAttItem> item = NewItem(messageHeaders_, false, false);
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

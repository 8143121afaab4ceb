// The message writer. Output is collected in memory and handed to the stream in large
// pieces: a message is written line by line, and a system call per line would dominate.
#include "mime/msEncoder.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msHeaderWords.h"
#include "mime/msPump.h"
#include "mime/msQuotedPrintable.h"
#include "mime/msmsg.h"

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
// "7bit" without a blank: "7 bit" is no transfer encoding, and a strict reader would take
// every such part (a forwarded message among them) for opaque binary data.
constexpr const char* kEncodingNames[] = {"7bit", "Base64", "Quoted-Printable"};
// The fields the writer writes itself. "Content-Disposition" is among them because a message
// read from a single-part attachment keeps that part's disposition among its own lines, and
// written with other content it would declare the whole new message an attachment.
constexpr const char* kStandardFields[] = {"From", "To", "CC", "BCC", "Return-Receipt-To", "X-Priority",
                                           "Subject", "Mime-Version", "Content-Type", "X-Encoding",
                                           "Content-Transfer-Encoding", "Content-Disposition"};

// The parameter with the file name: quoted as it is, or in the extended form (RFC 2231) that
// carries every byte as it is when the quoted form would not: a quote or a control character
// breaks the quoted string, readers trim blanks at its ends and decode a "=?" as an encoded word.
std::string NameParameter(std::string_view param, std::string_view name)
{
    auto needsExtended = [](char c) { return c == '"' || static_cast<unsigned char>(c) < 32 || c == 127; };
    if (std::none_of(name.begin(), name.end(), needsExtended) && name.find("=?") == std::string_view::npos &&
        !name.starts_with(' ') && !name.ends_with(' '))
        return std::string(param) + "=\"" + std::string(name) + "\"";
    static const char kHex[] = "0123456789ABCDEF";
    std::string value = std::string(param) + "*=utf-8''";
    for (char ch : ToUtf8(name)) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos) {
            value += ch;
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 15];
        }
    }
    return value;
}

bool IsStandardField(std::string_view line)
{
    for (std::string_view field : kStandardFields)
        if (StartsWithNoCase(line, field) && line.size() > field.size() && line[field.size()] == ':')
            return true;
    return false;
}

std::string LowerLastComponent(std::string_view fileName) { return LowerCase(LastPathComponent(fileName)); }
bool IsAlternativeName(std::string_view fileName) { return LowerLastComponent(fileName).starts_with("_alt."); }

bool LinesHave8Bit(const TStringList& lines)
{
    for (const std::string& line : lines)
        if (Has8BitBytes(line))
            return true;
    return false;
}

bool IsTextType(std::string_view contentType) { return StartsWithNoCase(contentType, "text/"); }

std::string JoinLines(const TStringList& lines)
{
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::mt19937& BoundaryGenerator()
{
    static std::mt19937 generator = [] {
        std::random_device device;
        auto clock = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), clock};
        return std::mt19937(seed);
    }();
    return generator;
}
}  // namespace

TmsCustomEncoder::TmsCustomEncoder(TmsCustomMessage& message, TmsStream& stream) : message_(message), stream_(stream)
{
    for (const std::string& line : message_.Body())
        if (line.size() > kShortTextMax) {
            longLines_ = true;
            break;
        }
    body8Bit_ = LinesHave8Bit(message_.Body());
    for (const std::string& line : message_.Body())
        uuLookalike_ = uuLookalike_ || IsUUBeginLine(line);
}

void TmsCustomEncoder::WriteLine(std::string_view text)
{
    out_.append(text);
    out_.append("\r\n");
    if (out_.size() >= kFlushSize)
        Flush();
}

void TmsCustomEncoder::Flush()
{
    stream_.Write(out_);
    out_.clear();
    PumpWork(kFlushSize);
}

std::string TmsCustomEncoder::NewBoundary()
{
    std::uniform_int_distribution<int> digit(0, 8);
    std::string boundary;
    do {
        boundary.clear();
        for (int i = 0; i < 8; ++i)
            boundary += static_cast<char>('0' + digit(BoundaryGenerator()));
    } while (boundary == lastBoundary_);
    lastBoundary_ = boundary;
    ProcessMessages();
    return boundary;
}

void TmsCustomEncoder::CheckHeaderValue(std::string_view field, std::string_view value)
{
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw EMessageError("Line break in the header field " + std::string(field));
}

void TmsCustomEncoder::CheckAttachmentHeaders(const TmsAttItem& item)
{
    CheckHeaderValue("Content-Type", item.ContentType());
    CheckHeaderValue("filename", item.FileName());
}

std::string TmsCustomEncoder::DisplayName(std::string_view name, bool quoteSpecials, std::size_t lineUsed) const
{
    CheckHeaderValue("display name", name);
    if (Has8BitBytes(name))
        return EncodeUtf8HeaderWords(name, lineUsed);
    // An ISO-2022-JP name becomes one encoded word, which hides its specials; quotes around
    // it would keep it from being encoded at all (its escapes hold a "(").
    if (message_.CharSet() == csISO2022jp && message_.Encoding() == meMIME && name.starts_with('\x1b'))
        return EncodeHeaderWord(name);
    std::string shown(name);
    // Not only a "." needs the quotes: a "," unquoted splits one recipient into two at every
    // reader, and the other specials confuse the address syntax the same way.
    if (quoteSpecials && shown.find('"') == std::string::npos &&
        shown.find_first_of(".,;:<>@()[]") != std::string::npos)
        shown = "\"" + shown + "\"";
    return shown;
}

std::string TmsCustomEncoder::SubjectText(std::string_view subject, std::size_t lineUsed) const
{
    CheckHeaderValue("Subject", subject);
    if (Has8BitBytes(subject))
        return EncodeUtf8HeaderWords(subject, lineUsed);
    if (message_.CharSet() == csISO2022jp && message_.Encoding() == meMIME)
        return EncodeHeaderWord(subject);
    return std::string(subject);
}

void TmsCustomEncoder::WriteOwnHeaders()
{
    TmsHeaders& headers = message_.Headers();
    // Every copy goes, not only the first: a read message may hold a field twice, and a
    // second Content-Type left here would be the one readers take. One pass, as a hostile
    // header block may hold thousands of copies.
    TmsHeaders kept;
    bool dropping = false;
    for (std::string& line : headers) {
        if (line.empty() || (line.front() != ' ' && line.front() != '\t'))
            dropping = IsStandardField(line);
        if (!dropping)
            kept.push_back(std::move(line));
    }
    headers = std::move(kept);
    for (const std::string& line : headers) {
        CheckHeaderValue("line", line);
        WriteLine(line);
    }
}

void TmsCustomEncoder::EncodeMessage()
{
    stream_.SetPosition(0);
    out_.clear();
    WriteKindHeaders();
    if (message_.Encoding() == meUU) {
        WriteUUEncoded();
    } else {
        const std::string contentType = message_.ContentType();
        const bool hasAttachments = message_.Attachments().Count() > 0;
        // A stored multipart type can outlive the attachments it was computed for; a
        // multipart without parts would lack its closing line and read back a bogus part.
        if (contentType == "multipart/mixed" && hasAttachments)
            WriteMultipart(false);
        else if (contentType == "multipart/alternative" && hasAttachments)
            WriteMultipart(true);
        else if (contentType.starts_with("multipart/"))
            WritePlainBody();
        else if (contentType == "text/plain")
            hasAttachments ? WriteSingleAttachment() : WritePlainBody();
        else if (contentType == "text/html" || contentType == "text/rtf")
            // An HTML- or RTF-only message keeps its source in the one attachment.
            message_.Body().empty() && hasAttachments ? WriteSingleAttachment() : WriteFormattedBody(contentType);
        else
            hasAttachments ? WriteSingleAttachment() : WritePlainBody();
    }
    Flush();
}

std::string TmsCustomEncoder::EightBitCharset(std::string_view text) const
{
    const std::string& recorded = message_.BodyCharset();
    if (!recorded.empty() && recorded != "us-ascii" && recorded != "ascii")
        return recorded;
    return IsValidUtf8(text) ? "utf-8" : "windows-1252";
}

void TmsCustomEncoder::WriteTextPartHeaders()
{
    std::string charset;
    bool quoted = longLines_ || body8Bit_ || uuLookalike_;
    if (body8Bit_) {
        charset = EightBitCharset(JoinLines(message_.Body()));
    } else if (message_.CharSet() == csISO8859) {
        charset = "iso-8859-1";
        quoted = true;
    } else {
        charset = message_.CharSet() == csISO2022jp ? "iso-2022-jp" : "us-ascii";
    }
    WriteLine("Content-Type: text/plain; charset=\"" + charset + "\"");
    WriteLine(quoted ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 7bit");
}

void TmsCustomEncoder::WriteBodyLines()
{
    if (message_.CharSet() == csISO8859 || longLines_ || body8Bit_ || uuLookalike_) {
        WriteQuotedText(JoinLines(message_.Body()));
    } else {
        for (const std::string& line : message_.Body())
            WriteLine(line);
    }
}

void TmsCustomEncoder::WriteQuotedText(std::string_view text)
{
    std::size_t start = out_.size();
    QPEncodeText(text, out_);
    // A text body line that looks like "begin 644 name" makes a reader take the rest of the
    // text for a uuencoded file; its first letter, escaped, hides it until the text is decoded.
    static const char kHex[] = "0123456789ABCDEF";
    while (start < out_.size()) {
        std::size_t end = out_.find("\r\n", start);
        if (IsUUBeginLine(std::string_view(out_).substr(start, end - start))) {
            auto first = static_cast<unsigned char>(out_[start]);
            out_.replace(start, 1, {'=', kHex[first >> 4], kHex[first & 15]});
            end += 2;
        }
        start = end + 2;
    }
    if (out_.size() >= kFlushSize)
        Flush();
}

void TmsCustomEncoder::WritePlainBody()
{
    WriteTextPartHeaders();
    WriteLine("");
    WriteBodyLines();
}

void TmsCustomEncoder::WriteFormattedBody(const std::string& contentType)
{
    std::string text = JoinLines(message_.Body());
    std::string header = contentType == "text/html" ? "Content-Type: text/html" : "Content-Type: text/rtf";
    if (body8Bit_)
        header += "; charset=\"" + EightBitCharset(text) + "\"";
    else if (message_.CharSet() != csUSASCII)
        header += "; charset=\"iso-8859-1\"";
    WriteLine(header);
    WriteLine("Content-Transfer-Encoding: quoted-printable");
    WriteLine("");
    WriteQuotedText(text);
}

int TmsCustomEncoder::EffectiveEncoding(const TmsAttItem& item) const
{
    int encoding = item.Encoding() <= 2 ? item.Encoding() : 1;
    // 8-bit text sent as 7-bit would arrive corrupted: it goes quoted-printable.
    if (encoding == 0 && IsTextType(item.ContentType()) && Has8BitBytes(item.Data().Bytes()))
        encoding = 2;
    return encoding;
}

std::string TmsCustomEncoder::EncodingName(const TmsAttItem& item) const
{
    int encoding = EffectiveEncoding(item);
    if (encoding == 0 && Has8BitBytes(item.Data().Bytes()))
        return "8bit";
    return kEncodingNames[encoding];
}

std::string TmsCustomEncoder::PartContentType(std::string_view type, const TmsAttItem& item) const
{
    std::string result(type);
    const std::string& data = item.Data().Bytes();
    if (IsTextType(type) && Has8BitBytes(data) && FindNoCase(type, "charset") == std::string_view::npos)
        result += "; charset=\"" + EightBitCharset(data) + "\"";
    return result;
}

void TmsCustomEncoder::WriteAttachmentData(const TmsAttItem& item)
{
    const std::string& data = item.Data().Bytes();
    switch (EffectiveEncoding(item)) {
    case 1:
        Base64EncodeBody(data, out_);
        break;
    case 2:
        QPEncodeText(data, out_);
        break;
    default:
        for (const std::string& line : SplitLines(data))
            WriteLine(line);
        break;
    }
    if (out_.size() >= kFlushSize)
        Flush();
}

void TmsCustomEncoder::WriteSingleAttachment()
{
    const TmsAttItem& item = message_.Attachments().Items(0);
    std::string name(LastPathComponent(item.FileName()));
    CheckAttachmentHeaders(item);
    std::string lower = LowerCase(name);
    bool ordinary = false;
    if (lower == "_htmbody.htm") {
        WriteLine("Content-Type: " + PartContentType("text/html", item));
    } else if (lower == "_rtfbody.rtf") {
        WriteLine("Content-Type: " + PartContentType("text/rtf", item));
    } else {
        ordinary = true;
        WriteLine("Content-Type: " + PartContentType(item.ContentType(), item) + "; " + NameParameter("name", name));
    }
    WriteLine("Content-Transfer-Encoding: " + EncodingName(item));
    if (ordinary)
        WriteLine("Content-Disposition: attachment; " + NameParameter("filename", name));
    WriteLine("");
    WriteAttachmentData(item);
}

void TmsCustomEncoder::WriteMultipart(bool alternative)
{
    const TmsAttList& attachments = message_.Attachments();
    const bool bodyEmpty = message_.Body().empty();
    const std::string first = attachments.Count() > 0 ? LowerLastComponent(attachments.Items(0).FileName()) : "";
    bool htmlFirst = bodyEmpty && first == "_htmbody.htm";
    bool rtfFirst = bodyEmpty && first == "_rtfbody.rtf";
    bool alternativesFirst = first.starts_with("_alt.");

    std::string boundary = NewBoundary();
    std::string outer;
    WriteLine("Content-Type: " + message_.ContentType() + "; boundary=\"" + boundary + "\"");
    WriteLine("");
    WriteLine("This is a multipart message in MIME format");
    WriteLine("");
    WriteLine("--" + boundary);
    if (!alternative && alternativesFirst) {
        outer = boundary;
        boundary = NewBoundary();
        WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + "\"");
        WriteLine("Content-Transfer-Encoding: 7bit");
        WriteLine("");
        WriteLine("--" + boundary);
    }
    if (!bodyEmpty) {
        WriteTextPartHeaders();
        WriteLine("");
        WriteBodyLines();
        WriteLine("");
        WriteLine("--" + boundary);
    }
    for (std::size_t i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem& item = attachments.Items(i);
        if (i > 0) {
            // One empty line ends the previous part's data: a second one would become part
            // of the data of a 7-bit or quoted-printable attachment at every reader.
            WriteLine("--" + boundary);
            htmlFirst = rtfFirst = false;
        }
        std::string name(LastPathComponent(item.FileName()));
        CheckAttachmentHeaders(item);
        bool bare = alternative || alternativesFirst || htmlFirst || rtfFirst || name.empty();
        if (bare)
            WriteLine("Content-Type: " + PartContentType(item.ContentType(), item));
        else
            WriteLine("Content-Type: " + PartContentType(item.ContentType(), item) + "; " +
                      NameParameter("name", name));
        WriteLine("Content-Transfer-Encoding: " + EncodingName(item));
        if (!bare)
            WriteLine("Content-Disposition: attachment; " + NameParameter("filename", name));
        WriteLine("");
        WriteAttachmentData(item);
        WriteLine("");
        if (i + 1 == attachments.Count()) {
            WriteLine("--" + boundary + "--");
        } else if (alternativesFirst && !IsAlternativeName(attachments.Items(i + 1).FileName())) {
            alternativesFirst = false;
            WriteLine("--" + boundary + "--");
            boundary = outer;
        }
    }
}

void TmsCustomEncoder::WriteUUEncoded()
{
    WriteLine("");
    for (const std::string& line : message_.Body())
        WriteLine(line);
    const TmsAttList& attachments = message_.Attachments();
    for (std::size_t i = 0; i < attachments.Count(); ++i) {
        const TmsAttItem& item = attachments.Items(i);
        WriteLine("");
        WriteLine("begin 600 " + std::string(LastPathComponent(item.FileName())));
        std::string_view data = item.Data().Bytes();
        std::size_t offset = 0;
        for (;;) {
            std::size_t n = std::min<std::size_t>(45, data.size() - offset);
            WriteLine(UUEncodeLine(data.substr(offset, n)));
            offset += n;
            if (n < 45)
                break;
        }
        WriteLine("`");
        WriteLine("end");
    }
}

TmsMessageEncoder::TmsMessageEncoder(TmsMessage& message, TmsStream& stream)
    : TmsCustomEncoder(message, stream), mail_(message)
{
}

void TmsMessageEncoder::WriteAddressField(std::string_view name, const TmsAddressList& list)
{
    if (list.Count() == 0)
        return;
    std::string field(name);
    if (!field.ends_with(':'))
        field += ':';
    if (field.size() < 10)
        field.resize(10, ' ');
    const std::string indent(10, ' ');
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TmsMailAddress& entry = list.Items(i);
        CheckHeaderValue(name, entry.Address());
        std::string line = i == 0 ? field : indent;
        line += DisplayName(entry.Name(), true, line.size());
        line += " <" + entry.Address() + ">";
        if (i + 1 < list.Count())
            line += ',';
        WriteLine(line);
    }
}

void TmsMessageEncoder::WriteKindHeaders()
{
    CheckHeaderValue("From", mail_.Sender().Address());
    WriteLine("From:     " + DisplayName(mail_.Sender().Name(), true, 10) + " <" + mail_.Sender().Address() + ">");
    WriteAddressField("To", mail_.Recipients());
    WriteAddressField("CC", mail_.CC());
    if (mail_.ReturnReceipt())
        WriteLine("Return-Receipt-To: <" + mail_.Sender().Address() + ">");
    if (mail_.Priority() == ptHigh)
        WriteLine("X-Priority: 1");
    else if (mail_.Priority() == ptLow)
        WriteLine("X-Priority: 5");
    WriteOwnHeaders();
    if (!mail_.Subject().empty())
        WriteLine("Subject: " + SubjectText(mail_.Subject(), 9));
    if (mail_.Encoding() == meMIME)
        WriteLine("Mime-Version: 1.0");
}

TmsArticleEncoder::TmsArticleEncoder(TmsArticle& article, TmsStream& stream)
    : TmsCustomEncoder(article, stream), article_(article)
{
}

void TmsArticleEncoder::WriteKindHeaders()
{
    CheckHeaderValue("From", article_.Sender().Address());
    CheckHeaderValue("Newsgroups", article_.NewsGroups());
    WriteLine("From:     " + DisplayName(article_.Sender().Name(), false, 10) + " <" + article_.Sender().Address() + ">");
    WriteLine("Newsgroups: " + article_.NewsGroups());
    WriteOwnHeaders();
    if (!article_.Subject().empty())
        WriteLine("Subject:  " + SubjectText(article_.Subject(), 10));
    if (article_.Encoding() == meMIME)
        WriteLine("Mime-Version: 1.0");
}

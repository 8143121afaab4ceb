// Writes one message of each shape the writer knows into a folder, together with
// MANIFEST.jsonl saying what each message holds, so that an independent reader can check
// that it reads the same sender, recipients, subject, parts and bytes.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "JsonWriter.h"
#include "MessageJson.h"
#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "mime/msmsg.h"

namespace {
// ISO-2022-JP text: JIS X 0208 bytes between the escapes that switch to it and back to ASCII.
std::string Jis(std::string_view jisBytes) { return "\x1b$B" + std::string(jisBytes) + "\x1b(B"; }

// Every byte value, in an order that is not simply ascending.
std::string Binary(std::size_t size)
{
    std::string data(size, '\0');
    // Fills every position from (i * 131 + 7) mod 256. Because 131 is odd, any 256 consecutive
    // positions hold each byte value exactly once, for example 7, 138 and 13 for i = 0, 1 and 2.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return data;
}

// Repeats the 28-character phrase until it reaches at least size characters, then cuts it to
// exactly size, so the last word may be cut off. For example, Words(300) builds 11 copies (308
// characters) and keeps 300. Words(0) gives an empty string.
std::string Words(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "lorem ipsum dolor sit amet, ";
    return text.substr(0, size);
}

// Gives times copies of piece, or an empty string for zero. LongLines uses it for lines of 10000
// characters: 20 characters times 500, and 6 times 1667 (10002) cut to 10000.
std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The file name sets type and encoding by the extension, as for a file the user attaches;
// an explicit type or encoding overrides them.
void Attach(TmsMessage& message, std::string_view name, std::string data, std::string_view type = {},
            int encoding = -1)
{
    // The file name is set first. Per the comment above, the name sets type and encoding, so the
    // explicit values can only override it when set after it. An empty type or the default
    // encoding of -1 keeps what the extension chose.
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(name);
    if (!type.empty())
        item->SetContentType(type);
    if (encoding >= 0)
        item->SetEncoding(static_cast<std::uint8_t>(encoding));
    item->Data().Buffer() = std::move(data);
    // The list takes ownership of the item, and the data was moved in rather than copied.
    message.Attachments().Add(std::move(item));
}

// Every shape except EightBitUtf8 and Iso2022jp starts from this one sender, one recipient and a
// subject, and then adds its own recipients and body.
void Addresses(TmsMessage& message, std::string_view subject)
{
    message.Sender().SetName("Alice Example");
    message.Sender().SetAddress("alice@example.com");
    message.Recipients().AddAddress("bob@example.org", "Bob Builder");
    message.SetSubject(subject);
}

// The names hold a comma and dots, which must be quoted in an address header. The body holds a
// lone "." line, a line starting with "From ", a line starting with two dots and the "-- "
// signature line, which line-based transports and mailbox formats treat specially. A reader must
// give all of them back as written.
void PlainSevenBit(TmsMessage& message)
{
    Addresses(message, "Plain seven-bit message");
    message.Recipients().AddAddress("jrs@example.net", "J. R. Smith");
    message.Recipients().AddAddress("jane@example.net", "Doe, Jane");
    message.CC().AddAddress("carol@example.com", "");
    message.BCC().AddAddress("dave@example.com", "Dave Hidden");
    message.SetPriority(ptHigh);
    message.SetReturnReceipt(true);
    message.Body() = {"Hello Bob,", "", ".", "From the start of a line", "..two dots", "-- ", "Alice"};
}

// Non-ASCII text appears in the sender name, recipient names, subject and body. The subject is far
// longer than one RFC 2047 encoded word may be. The line of '=' signs is one a quoted-printable
// writer would have to escape.
void EightBitUtf8(TmsMessage& message)
{
    message.Sender().SetName("Jürgen Müller");
    message.Sender().SetAddress("juergen@example.de");
    message.Recipients().AddAddress("zoe@example.se", "Dr. Zoë Ångström");
    message.CC().AddAddress("tanaka@example.jp", "田中 太郎");
    message.SetSubject("Grüße aus Köln – Größenänderung der Übersicht für das nächste Quartal: "
                       "bitte prüfen, 日本語の件名もあります");
    message.Body() = {"Grüße aus Köln,", "", "der Preis beträgt 10 € (zehn Euro).", "日本語のテキスト",
                      "Ελληνικά και Русский", "=== no soft break ===", "."};
}

// Each line except the first and last is far above the 998-character line limit of RFC 5322. One
// of them is full of '=' and blanks.
void LongLines(TmsMessage& message)
{
    Addresses(message, "Long lines");
    message.Body() = {"A short line.", Words(300), Repeat("abcdefghij0123456789", 500),
                      Repeat("x=y z ", 1667).substr(0, 10000), "The end."};
}

// The text/html type is set on the message itself, so the HTML is the only body and not an
// alternative to plain text.
void HtmlOnly(TmsMessage& message)
{
    Addresses(message, "HTML only");
    message.Body() = {"<html>", "<body>", "<p>Price: 5 = five &amp; more</p>", "<p>" + Words(120) + "</p>",
                      "</body>", "</html>"};
    message.SetContentType("text/html");
}

// The body is RTF control words and braces, labelled text/rtf on the message.
void RtfOnly(TmsMessage& message)
{
    Addresses(message, "RTF only");
    message.Body() = {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}", "\\f0\\fs20 Hello \\b bold\\b0  text.\\par",
                      "}"};
    message.SetContentType("text/rtf");
}

// Does not set addresses, so each caller calls Addresses first. The type and the encoding value 2
// are given explicitly instead of being taken from the name "_alt.0".
void HtmlAlternative(TmsMessage& message)
{
    message.Body() = {"Plain version of the message.", "Second line."};
    Attach(message, "_alt.0", "<html><body><p>HTML version of the message.</p></body></html>\r\n", "text/html", 2);
}

void BodyAndAlternative(TmsMessage& message)
{
    Addresses(message, "Body and HTML alternative");
    HtmlAlternative(message);
}

// The PDF is binary bytes between a text header and trailer, and it gets type and encoding from
// its extension.
void NestedAlternativesAndPdf(TmsMessage& message)
{
    Addresses(message, "Alternatives and a PDF");
    HtmlAlternative(message);
    Attach(message, "report.pdf", "%PDF-1.4\n" + Binary(600) + "\n%%EOF\n");
}

// notes.txt holds a lone "." line and indented lines. empty.bin has zero bytes. If the .bin files
// go out in base64, where the body coder puts 57 bytes on a line, the 57-byte file fills exactly
// one line and the 1000-byte file ends in a partial eighteenth line.
void ThreeEncodings(TmsMessage& message)
{
    Addresses(message, "Attachments in three encodings");
    message.Body() = {"See the attached files."};
    Attach(message, "notes.txt", "first line\r\n.\r\n  indented line\r\nlast line\r\n", {}, 0);
    Attach(message, "quoted.txt", "Grüße = greetings\r\n" + Words(200) + "\r\nlast line\r\n", {}, 2);
    Attach(message, "empty.bin", "");
    Attach(message, "block57.bin", Binary(57));
    Attach(message, "block1000.bin", Binary(1000));
}

// Uuencode lines hold at most 45 bytes, so exact45.bin fills one line exactly and data.bin's 100
// bytes take 45, 45 and 10.
void Uuencoded(TmsMessage& message)
{
    Addresses(message, "Uuencoded files");
    message.SetEncoding(meUU);
    message.Body() = {"Two files follow.", "They are uuencoded."};
    Attach(message, "data.bin", Binary(100));
    Attach(message, "exact45.bin", Binary(45));
}

// The charset is set before any text. Manifest reads it back to report iso-2022-jp as the header
// charset.
void Iso2022jp(TmsMessage& message)
{
    message.SetCharSet(csISO2022jp);
    message.Sender().SetName(Jis(";3EDB@O:"));
    message.Sender().SetAddress("yamada@example.jp");
    message.Recipients().AddAddress("suzuki@example.jp", "Ichiro Suzuki");
    message.SetSubject(Jis("$3$s$K$A$O!\"@$3&"));
    message.Body() = {Jis("F|K\\8l$N%a!<%k$G$9!#"), "An ASCII line.", Jis("Fs9TL\\")};
}

// file names both the saved message and its manifest entry. build fills a freshly made, empty
// message.
struct Shape {
    const char* file;
    void (*build)(TmsMessage&);
    // What the body text really is, whatever the writer labels it.
    const char* textCharset;
};

// The manifest lists the messages in this order.
constexpr Shape kShapes[] = {
    {"plain-7bit.eml", PlainSevenBit, "us-ascii"},
    {"utf8-8bit.eml", EightBitUtf8, "utf-8"},
    {"long-lines.eml", LongLines, "us-ascii"},
    {"html-only.eml", HtmlOnly, "us-ascii"},
    {"rtf-only.eml", RtfOnly, "us-ascii"},
    {"body-alternative.eml", BodyAndAlternative, "us-ascii"},
    {"nested-alternatives-pdf.eml", NestedAlternativesAndPdf, "us-ascii"},
    {"three-encodings.eml", ThreeEncodings, "us-ascii"},
    {"uuencode.eml", Uuencoded, "us-ascii"},
    {"iso-2022-jp.eml", Iso2022jp, "iso-2022-jp"},
};

// One JSON object per line, ended by "\n", as JSONL needs. header_charset is only ever iso-2022-jp
// or utf-8.
std::string Manifest(const Shape& shape, TmsMessage& message)
{
    JsonWriter json;
    json.BeginObject().Key("file").String(shape.file);
    json.Key("header_charset").String(message.CharSet() == csISO2022jp ? "iso-2022-jp" : "utf-8");
    json.Key("text_charset").String(shape.textCharset);
    WriteMessageFields(json, message);
    json.EndObject();
    return json.Text() + "\n";
}
}  // namespace

int main(int argc, char** argv)
{
    // Exits with 2 on wrong usage and with 1 on an Exception.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: write_samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        // The manifest is collected in memory and written only after every message has been saved.
        // A failure partway through therefore leaves no manifest, though earlier messages stay in
        // the folder.
        std::string manifest;
        for (const Shape& shape : kShapes) {
            TmsMessage message;
            shape.build(message);
            manifest += Manifest(shape, message);
            message.SaveToFile(folder + "/" + shape.file);
        }
        TmsFileStream file(folder + "/MANIFEST.jsonl", TFileMode::fmCreate);
        file.Write(manifest);
    } catch (const Exception& error) {
        std::fprintf(stderr, "write_samples: %s: %s\n", error.ClassName(), error.Message().c_str());
        return 1;
    }
    return 0;
}

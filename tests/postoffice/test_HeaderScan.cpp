// The listing text of a message must give the reader the same headers, priority and
// attachment names as the whole message, while leaving the data lines out.
#include "postoffice/HeaderScan.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "mime/msExceptions.h"
#include "mime/msmsg.h"

namespace {

// What a receive row is made of, or the error that keeps the message out of the list.
std::string RowSource(const std::string& text)
{
    TmsMessage message;
    try {
        message.LoadFromBytes(text);
    } catch (const Exception& error) {
        return "error " + error.Message();
    }
    std::string source = std::to_string(static_cast<int>(message.Priority())) + "\n";
    for (const std::string& line : message.Headers())
        source += line + "\n";
    for (std::size_t i = 0; i < message.Attachments().Count(); ++i)
        source += "name " + message.Attachments().Items(i).FileName() + "\n";
    return source;
}

std::string Lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    return text;
}

const std::string kData = Lines(200, std::string(76, 'Q'));

struct ScanCase {
    const char* name;
    std::string text;
};

const ScanCase kCases[] = {
    {"MixedWithNamedFiles",
     "From: \"Last, First\" <a@b.example>\r\nSubject: =?utf-8?B?SGFsbG8=?=\r\nX-Priority: 1\r\nMIME-Version: 1.0\r\n"
     "Content-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n--xx\r\nContent-Type: text/plain\r\n\r\nHello\r\nWorld\r\n"
     "--xx\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + kData +
     "--xx\r\nContent-Type: image/png\r\nContent-Disposition: attachment;\r\n filename*=utf-8''%C3%A4.png\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\n" + kData + "AAA=\r\n--xx--\r\n"},
    {"NestedAlternativeThenFile",
     "Subject: alt\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=out\r\n\r\n--out\r\n"
     "Content-Type: multipart/alternative; boundary=in\r\n\r\n--in\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
     "--in\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" + kData + "--in--\r\n"
     "--out\r\nContent-Type: application/zip; name=z.zip\r\nContent-Transfer-Encoding: base64\r\n\r\n" + kData +
     "--out--\r\n"},
    {"UUFileWithInvalidCharacters",
     "Subject: uu\r\n\r\nText\r\n\r\nbegin 644 file.bin\r\nMabcdefghijklmnop\r\n`\r\nend\r\nbegin 644 two.bin\r\n"
     "M" + std::string(60, 'A') + "\r\n`\r\nend\r\n"},
    {"UUBeginInATextPartBeforeBadBase64",
     "Subject: mixed\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: text/plain\r\n\r\nbegin 644 x.bin\r\nM!!!!\r\n--b\r\nContent-Type: image/gif; name=g.gif\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nR0LG!!!!\r\n--b--\r\n"},
    {"UUInABase64TextBody",
     "Subject: b64\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
     "SGVsbG8=\r\nbegin 644 xbin\r\nM!!!!\r\n`\r\nend\r\n"},
    {"XUUEPartWithInvalidCharacters",
     "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: application/octet-stream; name=f.bin\r\n"
     "Content-Transfer-Encoding: X-UUE\r\n\r\nbegin 644 f.bin\r\nMabcdefgh\r\nend\r\n--b--\r\n"},
    {"MissingClosingBoundaryKeepsOriginal",
     "Subject: cut\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: image/gif; name=g.gif\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\n" + kData},
    {"LoneCRAndLFLineEnds",
     "Subject: ends\rMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\r\rNOHEADER\r--b\n"
     "Content-Type: image/gif; name=g.gif\rContent-Transfer-Encoding: base64\r\rR0lGODlh\rAAAA\n\n--b--\r"},
    {"Base64LookingPartHeaderLine",
     "Subject: odd\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
     "Content-Type: text/plain\r\nGarbageLine\r\n\r\nhi\r\n--b\r\nContent-Type: application/pdf\r\nname\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\n" + kData + "--b--\r\n"},
    {"SinglePartFile",
     "Subject: one\r\nMIME-Version: 1.0\r\nContent-Type: application/pdf; name=\"one.pdf\"\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\n" + kData},
};

void PrintTo(const ScanCase& scanCase, std::ostream* out)
{
    *out << scanCase.name;
}

class HeaderScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(HeaderScanTest, GivesTheRowOfTheWholeMessage)
{
    const std::string& text = GetParam().text;
    EXPECT_EQ(RowSource(ListingText(text)), RowSource(text));
}

INSTANTIATE_TEST_SUITE_P(Messages, HeaderScanTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(HeaderScan, LeavesBase64DataOut)
{
    const std::string listed = ListingText(kCases[0].text);
    EXPECT_LT(listed.size(), 1000u);
    EXPECT_EQ(listed.find(std::string(76, 'Q')), std::string::npos);
}

TEST(HeaderScan, ReadsLargeFilesInPiecesAsTheWholeText)
{
    // Lines cross the reading pieces, one CR LF is split between two of them, and one line is
    // longer than a piece.
    std::string text = "Subject: big\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: text/plain\r\n\r\n" + std::string((1 << 20) - 86, 'x') + "\r\n" +
                       std::string(3 << 20, 'y') + "\r\n--b\r\nContent-Type: image/gif; name=big.gif\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" + Lines(40000, std::string(76, 'Q')) + "--b--\r\n";
    const std::filesystem::path path = std::filesystem::temp_directory_path()
                                       / ("brisko-headerscan-" + std::to_string(::getpid()) + ".eml");
    std::ofstream(path, std::ios::binary) << text;
    const std::string read = ReadListingText(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(read, ListingText(text));
    EXPECT_EQ(RowSource(read), RowSource(text));
}

TEST(HeaderScan, MissingFileRaisesOpenError)
{
    EXPECT_THROW(ReadListingText("/nonexistent/brisko/E1.EML"), EFOpenError);
}

}  // namespace

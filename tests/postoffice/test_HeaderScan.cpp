// The listing text of a message must give the reader the same headers, priority and
// attachment names as the whole message, while leaving the data lines out.
#include "postoffice/HeaderScan.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "mime/msCoders.h"
#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "mime/msmsg.h"

#include "RowSource.h"

namespace {

// Returns `count` copies of `line`, each ending in CR LF.
std::string Lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    return text;
}

// Two hundred lines of 76 'Q' characters, all from the base64 alphabet. The listing must drop
// these lines.
const std::string kData = Lines(200, std::string(76, 'Q'));

struct ScanCase {
    const char* name;
    std::string text;
};

// Each case is a whole message that the listing must reduce without changing its row. The cases
// cover named and RFC 2231 file names, nested parts, uuencode in odd places, X-UUE, a cut-off
// multipart, and mixed line ends.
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
    {"UUBeginLineWithoutBlanks", "Subject: uu\r\n\r\nText\r\nbegin6440x\r\nM!!!!\r\n`\r\nend\r\n"},
    {"SinglePartFile",
     "Subject: one\r\nMIME-Version: 1.0\r\nContent-Type: application/pdf; name=\"one.pdf\"\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\n" + kData},
};

// Lets gtest print a case by its name instead of dumping its text.
void PrintTo(const ScanCase& scanCase, std::ostream* out)
{
    *out << scanCase.name;
}

class HeaderScanTest : public testing::TestWithParam<ScanCase> {};

// The listing text must give exactly the row that the whole message gives.
TEST_P(HeaderScanTest, GivesTheRowOfTheWholeMessage)
{
    const std::string& text = GetParam().text;
    EXPECT_EQ(RowSource(ListingText(text)), RowSource(text));
}

// Each instantiation is named after its case, so a failure names the message.
INSTANTIATE_TEST_SUITE_P(Messages, HeaderScanTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(HeaderScan, LeavesBase64DataOut)
{
    // The first case holds two kData runs of about 15600 bytes each. Its listing must shrink below
    // 1000 bytes and contain none of those lines.
    const std::string listed = ListingText(kCases[0].text);
    EXPECT_LT(listed.size(), 1000u);
    EXPECT_EQ(listed.find(std::string(76, 'Q')), std::string::npos);
}

TEST(HeaderScan, ReadsLargeFilesInPiecesAsTheWholeText)
{
    // Lines cross the reading pieces, and one line is longer than several pieces.
    std::string text = "Subject: big\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                       "Content-Type: text/plain\r\n\r\n" + std::string((1 << 20) - 86, 'x') + "\r\n" +
                       std::string(3 << 20, 'y') + "\r\n--b\r\nContent-Type: image/gif; name=big.gif\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" + Lines(40000, std::string(76, 'Q')) + "--b--\r\n";
    // The process id in the name keeps runs that happen at the same time from writing the same
    // file.
    const std::filesystem::path path = std::filesystem::temp_directory_path()
                                       / ("brisko-headerscan-" + std::to_string(::getpid()) + ".eml");
    std::ofstream(path, std::ios::binary) << text;
    // ReadListingText reads the file in pieces. Its result must match ListingText over the whole
    // string byte for byte.
    const std::string read = ReadListingText(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(read, ListingText(text));
    EXPECT_EQ(RowSource(read), RowSource(text));
}

// The listing filter one line at a time, written for plainness: what the fast paths must
// give byte for byte.
std::string PlainListingText(const std::string& text)
{
    // Case-blind search for `word` at any offset in the line.
    const auto mentions = [](std::string_view line, std::string_view word) {
        for (std::size_t at = 0; at + word.size() <= line.size(); ++at)
            if (StartsWithNoCase(line.substr(at), word))
                return true;
        return false;
    };
    // A uuencoded section ends at a line that, once trimmed, is a lone backquote or "end" in any
    // case.
    const auto uuEnd = [](std::string_view line) {
        const std::string_view trimmed = TrimView(line);
        return trimmed == "`" || EqualsNoCase(trimmed, "end");
    };
    // inHeaders covers the message headers and every part header block; inMessageHeaders covers
    // only the message headers. inUU runs from a begin line to its end, and uuDroppable decides
    // whether uuencoded data lines may be dropped.
    bool inHeaders = true;
    bool inMessageHeaders = true;
    bool inUU = false;
    bool uuDroppable = true;
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view line(text.data() + at, end - at);
        // CR LF counts as one line end, and a lone CR or LF each count as one. For example,
        // "A\n\rB" gives "A", then an empty line, then "B". A last line with no end moves `at`
        // past the text, which stops the loop.
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        // A line is base64-looking when it is non-empty and holds only letters, digits, '+' and
        // '/'. A padded line such as "QUJDRA==" is therefore kept. A uuencoded data line holds
        // only characters from space to backquote and is not a boundary-like, ".", end or begin
        // line.
        bool base64 = !line.empty();
        bool uuData = !line.empty() && line.front() != '-' && line != "." && !uuEnd(line) && !IsUUBeginLine(line);
        for (char c : line) {
            base64 = base64 && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');
            uuData = uuData && c >= ' ' && c <= '`';
        }
        // Base64-looking lines are dropped only in bodies outside uuencoded sections. "end" and
        // begin lines written without blanks, such as "begin644abc", are all alphanumeric, so they
        // are excluded here explicitly.
        if (base64 && !inHeaders && !inUU && !EqualsNoCase(line, "end") && !IsUUBeginLine(line))
            continue;
        if (inUU && !inHeaders && uuDroppable && uuData)
            continue;
        // Any header line that mentions X-UUE makes the whole text come back unchanged, since its
        // data cannot be told apart.
        if (inHeaders && mentions(line, "x-uue"))
            return text;
        // If the message headers mention multipart or base64, uuencoded data lines are kept. Only
        // a plain message loses them.
        if (inMessageHeaders && (mentions(line, "multipart") || mentions(line, "base64")))
            uuDroppable = false;
        // An empty line ends a header block, and a line starting with '-' opens one, as a boundary
        // does.
        if (line.empty())
            inHeaders = inMessageHeaders = false;
        else if (line.front() == '-')
            inHeaders = true;
        if (IsUUBeginLine(line))
            inUU = true;
        else if (inUU && uuEnd(line))
            inUU = false;
        // Every kept line gets CR LF, whatever its original end. This holds for a final line that
        // had no end at all.
        kept.append(line).append("\r\n");
    }
    return kept;
}

// The file is named after the process id and `name`. The caller removes it.
std::string WriteTemporary(const std::string& text, const std::string& name)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brisko-headerscan-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Three base64-looking lines: a short run to put other lines around.
const std::string kRun = Lines(3, std::string(76, 'Q'));

// Texts at the edges of a run of base64 lines: where a line that must be kept hides in it,
// where a line end is split, where the run meets the end of the text.
const ScanCase kRunCases[] = {
    {"EmptyLineInRun", "S: x\r\n\r\n" + kRun + "\r\n" + kRun},
    {"LoneLFEmptyLine", "S: x\n\n" + std::string(70, 'A') + "\n\n" + std::string(90, 'B') + "\n"},
    {"LoneCREmptyLine", "S: x\r\r" + std::string(70, 'A') + "\r\r" + std::string(90, 'B') + "\r"},
    {"LFThenCRIsAnEmptyLine", "S: x\r\n\r\n" + std::string(70, 'A') + "\n\r" + std::string(90, 'B') + "\r\n"},
    {"EndInRun", "S: x\r\n\r\n" + kRun + "end\r\n" + kRun + "END\n" + kRun + "eNd\r" + kRun},
    {"ShortLinesInRun", "S: x\r\n\r\n" + kRun + "a\r\nbc\r\nde\nQUJD\r\nABCDE\r\nxy\rZ\n" + kRun},
    {"ShortLineAtBlockEdges", "S: x\r\n\r\n" + std::string(61, 'A') + "\r\nen\r\n" + std::string(62, 'A') + "\r\nend\r\n"
                                  + std::string(63, 'A') + "\nend\n" + std::string(64, 'A') + "\r\n\r\n--b\r\n"},
    {"CRLFAcrossBlockEdge", "S: x\r\n\r\n" + std::string(63, 'A') + "\r\n" + std::string(127, 'B') + "\r\n\r\nend\r\n"},
    {"RunEndsWithoutLineEnd", "S: x\r\n\r\n" + kRun + std::string(50, 'Z')},
    {"RunEndsWithLoneCR", "S: x\r\n\r\n" + kRun + std::string(50, 'Z') + "\r"},
    {"RunEndsWithShortLine", "S: x\r\n\r\n" + kRun + "en"},
    {"EqualsSignLineKept", "S: x\r\n\r\n" + kRun + "QUJDRA==\r\n" + kRun},
    {"HighBytesInRun", "S: x\r\n\r\n" + kRun + "QUJ\xC3\xA4RA\r\n" + kRun + std::string(40, 'Q') + '\0' + "Q\r\n"},
    {"BoundaryAfterRun", "S: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/gif; name=g\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" + kRun + "--b\r\nX-Y: z\r\n\r\nhi\r\n--b--\r\n"},
    {"UUBeginLinesInRun", "S: x\r\n\r\n" + kRun + "begin644abc\r\n" + kRun + "BEGIN7770\n" + std::string(63, 'A')
                              + "\r\nbegin6440\r\n" + kRun + "bEgIn1234567\r" + kRun + "begin12\r\nbegins\r\n" + kRun},
    {"UUSectionAfterRun", "S: x\r\n\r\n" + kRun + "begin 644 a.bin\r\n" + kRun + "M!!!!\r\n`\r\nend\r\n" + kRun},
};

// Every instruction set of this processor: each must keep the same lines.
std::vector<TScanInstructions> AvailableInstructions()
{
    // Only the instruction sets ProcessorHas reports are tested. The others are skipped, not
    // failed.
    std::vector<TScanInstructions> available;
    for (TScanInstructions instructions :
         {TScanInstructions::Portable, TScanInstructions::Avx2, TScanInstructions::Avx512})
        if (ProcessorHas(instructions))
            available.push_back(instructions);
    return available;
}

class HeaderScanRunTest : public testing::TestWithParam<ScanCase> {};

// The default choice and every available instruction set must give the output of the line-by-line
// filter.
TEST_P(HeaderScanRunTest, KeepsWhatTheLineByLineFilterKeeps)
{
    const std::string& text = GetParam().text;
    const std::string expected = PlainListingText(text);
    EXPECT_EQ(ListingText(text), expected);
    for (TScanInstructions instructions : AvailableInstructions()) {
        // The instruction set is traced as its enum number.
        SCOPED_TRACE("instructions " + std::to_string(static_cast<int>(instructions)));
        EXPECT_EQ(ListingText(text, instructions), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, HeaderScanRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A random message of header blocks, boundaries, base64 runs with lines of every length,
// "end" and uuencoded lines, with CR, LF and CR LF line ends mixed.
std::string RandomMessage(std::mt19937& random)
{
    // Gives a number from 0 to count - 1.
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    // Only base64 characters, so every long random line looks like base64 data.
    const std::string alphabet = "ABCXYZabcxyz0189+/";
    const char* const ends[] = {"\r\n", "\n", "\r"};
    // The empty string is listed twice, so an empty line comes twice as often as each other fixed
    // line.
    const char* const fixed[] = {"", "", "end", "END", "--b", "--b--", "begin 644 f.bin", "M!!!!", "`",
                                 "Content-Type: image/gif; name=x.gif", "Content-Transfer-Encoding: base64",
                                 "Subject: hi", "text with spaces", "QUJDRA==", "-", "."};
    std::string text = "Subject: random\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Between 20 and 419 lines.
    const int lines = 20 + pick(400);
    for (int i = 0; i < lines; ++i) {
        std::string line;
        // One line in four is a fixed line. The rest are random: one in three of those is 0 to 5
        // characters long, the others 60 to 99.
        if (pick(4) == 0) {
            line = fixed[pick(static_cast<int>(std::size(fixed)))];
        } else {
            const int length = pick(3) == 0 ? pick(6) : 60 + pick(40);
            for (int k = 0; k < length; ++k)
                line += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
        }
        // One line in twenty ends in a lone LF or CR, and the rest in CR LF.
        text += line + ends[pick(20) == 0 ? 1 + pick(2) : 0];
    }
    // One text in three loses up to two last bytes. It may then end between CR and LF, or with no
    // line end.
    if (pick(3) == 0)
        text.resize(text.size() - static_cast<std::size_t>(pick(3)));
    return text;
}

TEST(HeaderScan, RandomTextsKeepWhatTheLineByLineFilterKeeps)
{
    // A fixed seed makes every round the same on each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 400; ++round) {
        const std::string text = RandomMessage(random);
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string expected = PlainListingText(text);
        ASSERT_EQ(ListingText(text), expected);
        for (TScanInstructions instructions : AvailableInstructions()) {
            SCOPED_TRACE("instructions " + std::to_string(static_cast<int>(instructions)));
            ASSERT_EQ(ListingText(text, instructions), expected);
        }
        // Every twentieth round also reads the text from a file, through readers with the piece
        // sizes below.
        if (round % 20 == 0) {
            // Small pieces put the piece ends everywhere: inside runs and between CR and LF.
            const std::string path = WriteTemporary(text, "random.eml");
            for (std::size_t piece : {1u, 7u, 64u, 65u, 200u}) {
                SCOPED_TRACE("piece " + std::to_string(piece));
                EXPECT_EQ(TListingReader(piece).Read(path), expected);
            }
            std::filesystem::remove(path);
        }
    }
}

TEST(HeaderScan, OneReaderReadsFileAfterFile)
{
    // One reader serves all three reads. Nothing left over from one file may change the next, so
    // the first file is read again at the end.
    TListingReader reader(64);
    const std::string first = kCases[0].text;
    // The 300-character line is longer than the 64 the reader is given.
    const std::string second = "Subject: second\r\n\r\n" + std::string(300, 'L') + "\r\n" + kRun;
    const std::string firstPath = WriteTemporary(first, "first.eml");
    const std::string secondPath = WriteTemporary(second, "second.eml");
    EXPECT_EQ(reader.Read(firstPath), ListingText(first));
    EXPECT_EQ(reader.Read(secondPath), ListingText(second));
    EXPECT_EQ(reader.Read(firstPath), ListingText(first));
    std::filesystem::remove(firstPath);
    std::filesystem::remove(secondPath);
}

TEST(HeaderScan, MissingFileRaisesOpenError)
{
    // A file that cannot be opened raises EFOpenError instead of giving an empty listing.
    EXPECT_THROW(ReadListingText("/nonexistent/brisko/E1.EML"), EFOpenError);
}

}  // namespace

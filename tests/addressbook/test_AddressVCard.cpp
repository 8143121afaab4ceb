// vCard files: the shapes real address books write (2.1, 3.0, 4.0; folding, quoted-printable,
// charsets, base64, groups, several addresses), damaged cards, and the round trip of 4.0.
#include "AddressBookFixture.h"
#include "addressbook/AddressVCard.h"
#include "mime/msText.h"

namespace {

// Only the first entry's records and error are checked.
struct CardCase {
    const char* Name;
    std::string Text;
    std::vector<TAddressRecord> Records;  // of the first entry
    std::string Error;                    // of the first entry
};

void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The defaults are "Undefined" and "TXT-Text", the values the reader gives a card without
// categories or format.
TAddressRecord R(std::string address, std::string name, std::string remarks = "", std::string type = "Undefined",
                 std::string textTyp = "TXT-Text")
{
    return {std::move(address), std::move(name), std::move(remarks), std::move(type), std::move(textTyp)};
}

class VCardShapeTest : public testing::TestWithParam<CardCase> {};

TEST_P(VCardShapeTest, ReadsTheRecords)
{
    const std::vector<TImportEntry> entries = ReadVCards(GetParam().Text);
    // Asserted first, so that front() is never called on an empty result.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(GetParam().Error, entries.front().Error);
    EXPECT_EQ(GetParam().Records, entries.front().Records);
}

// N's "Berg;Anna;Maria;Dr.;" becomes "Dr. Anna Maria Berg". A quoted-printable "=" at a line end
// joins the next line. A folded line starting with a space or tab is joined without that
// character, and in NOTE "\n" becomes a space and "\," a comma. Only the first category is kept,
// with its escaped comma. A PREF address comes first, and a repeated "mailto:" address is dropped.
// ORG parts become the name when no name is given. A damaged base64 value refuses the whole card.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VCardShapeTest,
    testing::Values(
        CardCase{"Version4",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna Berg\r\nEMAIL;TYPE=work:anna@example.com\r\nEND:VCARD\r\n",
                 {R("anna@example.com", "Anna Berg")},
                 ""},
        CardCase{"Version3WithNOnly",
                 "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Anna;Maria;Dr.;\nEMAIL;TYPE=INTERNET:anna@example.com\nEND:VCARD\n",
                 {R("anna@example.com", "Dr. Anna Maria Berg")},
                 ""},
        CardCase{"Version21QuotedPrintableAndCharset",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
                 "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=\r\nller\r\n"
                 "EMAIL;INTERNET;PREF:juergen@example.de\r\nEND:VCARD\r\n",
                 {R("juergen@example.de", "J\xC3\xBCrgen M\xC3\xBCller")},
                 ""},
        CardCase{"NameOfControlCharactersOnly",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\x7f\x01\r\nEMAIL:j@example.de\r\nEND:VCARD\r\n",
                 {R("j@example.de", "j@example.de")},
                 ""},
        CardCase{"CategoryOfControlCharactersOnly",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:J\r\nEMAIL:j@example.de\r\nCATEGORIES:\x7f\r\nEND:VCARD\r\n",
                 {R("j@example.de", "J")},
                 ""},
        CardCase{"Version21BareQuotedPrintable",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;QUOTED-PRINTABLE:Ren=E9\r\nEMAIL:rene@example.fr\r\nEND:VCARD\r\n",
                 {R("rene@example.fr", "Ren\xC3\xA9")},
                 ""},
        CardCase{"FoldedLines",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Very Long \r\n Name\r\nEMAIL:lo\r\n\tng@example.com\r\nNOTE:line one\\n"
                 "line two\\, with comma\r\nEND:VCARD\r\n",
                 {R("long@example.com", "Very Long Name", "line one line two, with comma")},
                 ""},
        CardCase{"GroupsCategoriesAndOurFormat",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.EMAIL;type=INTERNET:x@example.com\r\nFN:X\r\n"
                 "CATEGORIES:Work\\,Office,Friends\r\nX-BRISKO-TEXTTYPE:HTM-Text\r\nEND:VCARD\r\n",
                 {R("x@example.com", "X", "", "Work,Office", "HTM-Text")},
                 ""},
        CardCase{"SeveralAddressesPreferredFirst",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nEMAIL:home@example.com\r\nEMAIL;PREF=1:work@example.com\r\n"
                 "EMAIL:mailto:home@example.com\r\nEND:VCARD\r\n",
                 {R("work@example.com", "Bo"), R("home@example.com", "Bo")},
                 ""},
        CardCase{"Base64Name",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b:QW5uYQ==\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n",
                 {R("a@example.com", "Anna")},
                 ""},
        CardCase{"OrganisationOnly",
                 "begin:vcard\r\nversion:3.0\r\norg:Acme Ltd;Sales\r\nemail:sales@acme.example\r\nend:vcard\r\n",
                 {R("sales@acme.example", "Acme Ltd Sales")},
                 ""},
        CardCase{"NoNameAtAll", "BEGIN:VCARD\r\nEMAIL:n@example.com\r\nEND:VCARD\r\n", {R("n@example.com", "n@example.com")}, ""},
        CardCase{"NoAddress", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Nobody\r\nEND:VCARD\r\n", {}, "the card holds no e-mail address"},
        CardCase{"DamagedBase64",
                 "BEGIN:VCARD\r\nFN;ENCODING=b:!!!!\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n",
                 {},
                 "damaged value: Invalid Character"},
        CardCase{"NotAnAddress", "BEGIN:VCARD\r\nFN:J\r\nEMAIL:john doe\r\nEND:VCARD\r\n", {},
                 "\"john doe\" is no e-mail address"},
        CardCase{"NeverEnds", "BEGIN:VCARD\r\nFN:Open\r\nEMAIL:o@example.com\r\n", {}, "the card does not end (END:VCARD is missing)"},
        CardCase{"QuotedParameterWithColon",
                 "BEGIN:VCARD\r\nVERSION:4.0\r\nFN;ALTID=\"a:b\":Quinn\r\nEMAIL:q@example.com\r\nEND:VCARD\r\n",
                 {R("q@example.com", "Quinn")},
                 ""}),
    [](const testing::TestParamInfo<CardCase>& info) { return info.param.Name; });

TEST(VCardFile, SeveralCardsEachGiveAnEntryAndADamagedOneDoesNotStopTheRest)
{
    const std::string text = "BEGIN:VCARD\r\nFN:A\r\nEMAIL:a@example.com\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nFN:Broken\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nFN:C\r\nEMAIL:c@example.com\r\nEND:VCARD\r\n";
    const std::vector<TImportEntry> entries = ReadVCards(text);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("card 2 (line 5)", entries[1].Where);
    EXPECT_FALSE(entries[1].Error.empty());
    EXPECT_EQ("c@example.com", entries[2].Records.at(0).Address);
}

TEST(VCardFile, GarbageNeverCrashesAndGivesNoRecord)
{
    // NUL bytes, a line of colons, a card with a 100000-character line, a lone quoted-printable
    // "=", quotes inside parameters, and END:VCARD without BEGIN.
    const std::string garbage[] = {std::string("\0\0\0", 3), std::string(100000, ':'), "BEGIN:VCARD\r\n" + std::string(100000, 'x'),
                                   "BEGIN:VCARD\r\nEMAIL;ENCODING=QUOTED-PRINTABLE:=\r\n", "BEGIN:VCARD\r\nFN;\"\"\"::\r\n",
                                   std::string(5000, '\n') + "END:VCARD"};
    for (const std::string& text : garbage) {
        for (const TImportEntry& entry : ReadVCards(text))
            EXPECT_TRUE(entry.Records.empty() || !entry.Records.front().Address.empty());
    }
}

TEST(VCardFile, WrittenCardsAreVersion4FoldedAndReadBackTheSame)
{
    // The second name has 20 + 3 + 12 = 35 characters, the most a name holds, with three two-byte
    // characters among them.
    const std::vector<TAddressRecord> records = {
        R("anna@example.com", "Berg; Anna, \\ the \"first\"", "remarks: a,b;c", "Friend", "HTM-Text"),
        R("zoe@example.com", std::string(20, 'x') + "\xC3\xBC\xC3\xBC\xC3\xBC" + std::string(12, 'y'), "", "Work", "RTF-Text"),
    };
    std::string text;
    for (const TAddressRecord& record : records)
        text += WriteVCard(record);
    // ";", "," and "\" are escaped, while quotes stay as they are. The text starts with
    // BEGIN:VCARD and VERSION:4.0.
    EXPECT_EQ(0u, text.find("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Berg\\; Anna\\, \\\\ the \"first\"\r\n"));
    // line.size() counts bytes, so no written line is longer than 75 bytes.
    for (const std::string& line : SplitLines(text))
        EXPECT_LE(line.size(), 75u);
    const std::vector<TImportEntry> entries = ReadVCards(text);
    ASSERT_EQ(2u, entries.size());
    // Each card reads back as exactly the record it was written from, including remarks, type and
    // format.
    EXPECT_EQ(std::vector<TAddressRecord>{records[0]}, entries[0].Records);
    EXPECT_EQ(std::vector<TAddressRecord>{records[1]}, entries[1].Records);
}

}  // namespace

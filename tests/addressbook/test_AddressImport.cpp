// Address files from outside: telling vCard, CSV and lists apart, CSV shapes of common
// exports and the CSV round trip, and importing with refused entries in one transaction.
#include "AddressBookFixture.h"
#include "addressbook/AddressCsv.h"
#include "addressbook/AddressImport.h"

namespace {

using AddressImportTest = AddressBookFixture;

// One file text and the kind DetectAddressFile should report for it.
struct KindCase {
    const char* Name;
    std::string Text;
    TAddressFileKind Kind;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.Name;
}

class DetectTest : public testing::TestWithParam<KindCase> {};

TEST_P(DetectTest, TheContentTellsTheKind)
{
    EXPECT_EQ(GetParam().Kind, DetectAddressFile(GetParam().Text));
}

// Leading bytes, a blank line and a leading space do not hide a lower-case "begin:vcard". A header
// line separated by commas, semicolons or tabs makes CSV, and an empty text counts as a list.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectTest,
    testing::Values(KindCase{"VCard", "\xEF\xBB\xBF\r\n begin:vcard\r\n", fkVCard},
                    KindCase{"CsvOurs", "Address,Name,Remarks,Type,Format\r\n", fkCsv},
                    KindCase{"CsvSemicolonQuoted", "\"First Name\";\"Last Name\";\"E-mail Address\"\n", fkCsv},
                    KindCase{"CsvTab", "Name\tE-mail 1 - Value\n", fkCsv},
                    KindCase{"List", "anna@example.com, Anna\r\n", fkList},
                    KindCase{"BareList", "anna@example.com\r\n", fkList},
                    KindCase{"Empty", "", fkList}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.Name; });

TEST(Csv, CommonExportShapesAreRead)
{
    const std::vector<TImportEntry> entries = ReadCsv(
        "First Name;Last Name;E-mail Address;Notes;Categories\r\n"
        "Anna;Berg;anna@example.com;\"two\r\nlines; and \"\"quotes\"\"\";Friends ::: Work\r\n"
        "\r\n"
        ";;;no address;\r\n"
        "Bob;;bob@example.com;;\r\n");
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ((std::vector<TAddressRecord>{{"anna@example.com", "Anna Berg", "two  lines; and \"quotes\"", "Friends", "TXT-Text"}}),
              entries[0].Records);
    EXPECT_EQ("row 3 (line 5)", entries[1].Where);
    EXPECT_EQ("the row holds no e-mail address", entries[1].Error);
    // Bob's empty category becomes "Undefined".
    EXPECT_EQ("Undefined", entries[2].Records.at(0).Type);
}

TEST(Csv, AQuoteThatNeverClosesIsNamed)
{
    const std::vector<TImportEntry> entries = ReadCsv("Address,Name\r\na@example.com,A\r\nb@example.com,\"B\r\nc@x,C\r\n");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("a@example.com", entries[0].Records.at(0).Address);
    EXPECT_EQ("a quote opened in line 3 never closes", entries[1].Error);
}

TEST(Csv, WrittenRowsReadBackTheSame)
{
    // A name with a comma and quotes, and remarks with a semicolon and a tab, survive writing and
    // reading. Only the tab comes back as a space ("x;y z").
    const TAddressRecord records[] = {{"a@example.com", "Berg, \"Anna\"", "x;y\tz", "Friend", "HTM-Text"},
                                      {"b@example.com", "Bob", "", "Undefined", "TXT-Text"}};
    std::string text = CsvHeader();
    for (const TAddressRecord& record : records)
        text += CsvRow(record);
    // The header that CsvHeader writes is enough for the CSV kind to be detected.
    EXPECT_EQ(fkCsv, DetectAddressFile(text));
    const std::vector<TImportEntry> entries = ReadCsv(text);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ((TAddressRecord{"a@example.com", "Berg, \"Anna\"", "x;y z", "Friend", "HTM-Text"}), entries[0].Records.at(0));
    EXPECT_EQ(records[1], entries[1].Records.at(0));
}

TEST(AddressFiles, ANameOrTypeOfControlCharactersOnlyIsNone)
{
    // In CSV, list and vCard alike, a name made only of control characters counts as none and is
    // replaced by the address. A type made only of them becomes "Undefined".
    const TAddressRecord expected{"c@example.com", "c@example.com", "", "Undefined", "TXT-Text"};
    for (const std::string& text : {std::string("Address,Name,Type\r\nc@example.com,\x7f\x01,\x7f\r\n"),
                                    std::string("c@example.com, \x7f\r\n"),
                                    std::string("BEGIN:VCARD\r\nFN:\x7f\r\nEMAIL:c@example.com\r\nCATEGORIES:\x7f\r\nEND:VCARD\r\n")}) {
        const std::vector<TImportEntry> entries = ReadAddressFile(text);
        ASSERT_EQ(1u, entries.size()) << text;
        EXPECT_EQ(std::vector<TAddressRecord>{expected}, entries[0].Records) << text;
    }
}

TEST(AddressFiles, GarbageOfEveryKindGivesNoRecordWithoutAddress)
{
    // The length 18 keeps the embedded NULs in the first string. The others are a 100000-character
    // field followed by unclosed quotes, a lone quote, long runs of commas or newlines, NULs, a
    // bare prefix, and blank fields.
    const std::string garbage[] = {
        std::string("Address,Name\r\n\0\0,\0", 18),
        "Address,Name\r\n" + std::string(100000, 'x') + "," + std::string(100000, '"'),
        "E-mail Address\r\n\"",
        std::string(100000, ','),
        std::string(3, '\0'),
        std::string(100000, '\n'),
        "\xEF\xBB\xBF",
        ",\r\n,,\r\n \t ,",
    };
    for (const std::string& text : garbage) {
        for (const TImportEntry& entry : ReadAddressFile(text)) {
            // Comparing the two bools with != holds only when each entry has either an error or
            // records, never both and never neither.
            EXPECT_TRUE(entry.Error.empty() != entry.Records.empty()) << entry.Where;
            for (const TAddressRecord& record : entry.Records)
                EXPECT_FALSE(record.Address.empty()) << entry.Where;
        }
    }
}

TEST_F(AddressImportTest, RefusedEntriesAreNamedAndTheRestIsImported)
{
    Add("anna@example.com", "Anna");
    const std::vector<TImportEntry> entries = ReadAddressFile(
        "anna@example.com, Anna\r\n"
        "bob@example.com\r\n"
        ", nobody\r\n" +
        std::string(40, 'l') + "@example.com, Long\r\n"
        "carl@example.com, Carl\r\n"
        "hello world, Nobody\r\n");
    const TImportReport report = ImportEntries(*table, entries);
    EXPECT_EQ(2, report.Added);
    EXPECT_EQ(1, report.Present);
    ASSERT_EQ(3u, report.Refused.size());
    EXPECT_EQ("line 3: the line holds no e-mail address", report.Refused[0]);
    // find returning 0 means the message starts with this text, whatever follows it.
    EXPECT_EQ(0u, report.Refused[1].find("line 4: Field 'Address' holds more than 35 characters"));
    EXPECT_EQ("line 6: \"hello world\" is no e-mail address", report.Refused[2]);
    EXPECT_EQ(3, table->Count({aoKey, ""}));
}

TEST_F(AddressImportTest, AnImportThatCannotBeWrittenLeavesNothing)
{
    // Two records in one entry. Closing mtAdr makes the write throw, and after reopening the count
    // is 0, so neither record stayed.
    std::vector<TImportEntry> entries(1);
    entries[0].Records = {{"a@example.com", "A", "", "Undefined", "TXT-Text"}, {"b@example.com", "B", "", "Undefined", "TXT-Text"}};
    tables->Close(mtAdr);
    EXPECT_THROW(ImportEntries(*table, entries), EDatabaseError);
    tables->Open(mtAdr);
    EXPECT_EQ(0, table->Count({aoKey, ""}));
}

}  // namespace

// The address book's rules: filter box, search, hand-over, transfer list with its files and
// the import of entries, and the exports of the displayed addresses.
#include <filesystem>
#include <fstream>

#include "../app/WindowTestSupport.h"
#include "AddressBookFixture.h"
#include "addressbook/AdrBookRules.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture with four records in two types, inserted in key order; only the first record gets an
// explicit text format, so the others show the default format, which the export test expects to be
// "TXT-Text".
class AdrBookRulesTest : public AddressBookFixture {
protected:
    void SetUp() override
    {
        AddressBookFixture::SetUp();
        table->InsertType("Friend");
        table->InsertType("Work");
        Add("anna@example.com", "Anna", "Friend", "HTM-Text");
        Add("bob@example.com", "Bob", "Work");
        Add("carl@sample.org", "Carl", "Friend");
        Add("dora@example.com", "Dora", "Work");
        // The remembered search text outlives a single rules object (the search test reads it back
        // after its rules have searched), so it is emptied here to keep an earlier test's text out
        // of the next search input.
        LastAddressSearch().clear();
    }

    // Gives the current record's address, or an empty string when no record is current, so each
    // test can compare with a plain string even when the view is empty.
    std::string Shown(TAdrBookRules& rules)
    {
        const std::optional<TAddressRecord> record = rules.CurrentRecord();
        return record ? record->Address : "";
    }

    // The trailing slash lets file names be appended directly.
    std::string Folder() const { return home.Folder().string() + "/"; }
};

// The filter box always starts with the "All addresses" entry, then the types in insertion order.
// Index 0 shows all four records, the first in key order is current, and the result stays mrCancel
// until something is handed over.
TEST_F(AdrBookRulesTest, OpeningShowsAllAddressesWithTheTypesInTheFilterBox)
{
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    EXPECT_EQ((Strings{"All addresses", "Friend", "Work"}), rules.FilterEntries());
    EXPECT_EQ(0, rules.FilterIndex());
    EXPECT_EQ(4, rules.Model().rowCount());
    EXPECT_EQ("anna@example.com", Shown(rules));
    EXPECT_EQ(mrCancel, rules.Result().ModalResult);
}

// Filter indexes follow FilterEntries, so 2 means "Work": two records, and the first of them
// becomes current. Rebuilding after a new type puts the box back on index 0 even though index 1
// was chosen before, so all four rows show again.
TEST_F(AdrBookRulesTest, TheFilterShowsOneTypeAndANewTypeResetsIt)
{
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    rules.SetFilter(2);
    EXPECT_EQ(2, rules.Model().rowCount());
    EXPECT_EQ("bob@example.com", Shown(rules));
    rules.SetFilter(0);
    EXPECT_EQ(4, rules.Model().rowCount());
    rules.SetFilter(1);
    table->InsertType("Family");
    rules.RebuildFilter();
    EXPECT_EQ((Strings{"All addresses", "Friend", "Work", "Family"}), rules.FilterEntries());
    EXPECT_EQ(0, rules.FilterIndex());
    EXPECT_EQ(4, rules.Model().rowCount());
}

// Key order is 0 to 3 as inserted, so index 2 is the third record. Type order puts both Friend
// records first (the first and third), which moves that record to row 1. The Remarks column leaves
// the order as it was, while the Format column switches it to aoKey.
TEST_F(AdrBookRulesTest, ColumnTitlesChangeTheOrderAndKeepTheCurrentRecord)
{
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    rules.SetCurrent(2);  // carl
    rules.SortByColumn(TAddressModel::colType);
    EXPECT_EQ(aoType, rules.Model().View().Order);
    EXPECT_EQ("carl@sample.org", Shown(rules));
    EXPECT_EQ(1, rules.Current());
    rules.SortByColumn(TAddressModel::colRemarks);
    EXPECT_EQ(aoType, rules.Model().View().Order);
    rules.SortByColumn(TAddressModel::colFormat);
    EXPECT_EQ(aoKey, rules.Model().View().Order);
}

// The search ignores case and starts at the current record itself: record 1 matches already. The
// next search starts after it, skips the one address that lacks the text, and lands on record 3.
// With nothing left after record 3 it returns false, and record 0 becomes current.
TEST_F(AdrBookRulesTest, ASecondSearchFindsTheNextMatchAndAfterTheLastTheFirstRecordIsCurrent)
{
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    rules.SetCurrent(1);
    dialogs.Answer(std::string("EXAMPLE"));
    EXPECT_TRUE(rules.Search(afAddress));
    EXPECT_EQ("bob@example.com", Shown(rules));  // from the current record on
    dialogs.Answer(std::string("example"));
    EXPECT_TRUE(rules.Search(afAddress));
    EXPECT_EQ("dora@example.com", Shown(rules));
    dialogs.Answer(std::string("example"));
    EXPECT_FALSE(rules.Search(afAddress));
    EXPECT_EQ("anna@example.com", Shown(rules));
    // The input starts with the previous text.
    dialogs.Answer(std::monostate{});
    rules.Search(afName);
    EXPECT_EQ("Search for name", dialogs.Calls().back().Caption);
    EXPECT_EQ("example", LastAddressSearch());
}

// Searching by name first switches the view to name order; in that order the first name containing
// "o" is the second record's, so that record becomes current.
TEST_F(AdrBookRulesTest, NameSearchUsesTheNameOrder)
{
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    dialogs.Answer(std::string("o"));
    EXPECT_TRUE(rules.Search(afName));
    EXPECT_EQ(aoName, rules.Model().View().Order);
    EXPECT_EQ("Bob", rules.CurrentRecord()->Name);
}

// Apply hands over the current record's address, name and text format, and sets mrOk.
TEST_F(AdrBookRulesTest, ApplyHandsOverAddressNameAndTextFormat)
{
    TAdrBookRules rules(*table, dialogs, abTo);
    rules.SetCurrent(0);
    ASSERT_TRUE(rules.Apply());
    EXPECT_EQ(mrOk, rules.Result().ModalResult);
    EXPECT_EQ("anna@example.com", rules.Result().Address);
    EXPECT_EQ("Anna", rules.Result().Name);
    EXPECT_EQ("HTM-Text", rules.Result().TextType);
}

// The current Work record is added by hand first. After the confirmation is answered with yes,
// AddAllShown adds only the other shown record, so the list holds two "address, name" lines.
// Answered with no, it adds nothing, even with all four records shown.
TEST_F(AdrBookRulesTest, AllShownAddressesJoinTheExportListOnce)
{
    TAdrBookRules rules(*table, dialogs, abCc);
    rules.SetExportMode(true);
    rules.SetFilter(2);
    rules.AddToTransfer(*rules.CurrentRecord());
    dialogs.Answer(mrYes);
    rules.AddAllShown();
    EXPECT_TRUE(dialogs.Asked("Insert all addresses shown into export list"));
    EXPECT_EQ((Strings{"bob@example.com, Bob", "dora@example.com, Dora"}), rules.TransferList());
    dialogs.Answer(mrNo);
    rules.SetFilter(0);
    rules.AddAllShown();
    EXPECT_EQ(2u, rules.TransferList().size());
}

// Opened from the main window there is no list to transfer to, so the message is shown. Opened for
// Bcc, only the Bcc target is enabled. A transfer ends with mrListTransfer and carries the target
// and the list.
TEST_F(AdrBookRulesTest, TheTransferGoesOnlyToTheListThatOpenedTheBook)
{
    TAdrBookRules fromMain(*table, dialogs, abMainWindow);
    EXPECT_FALSE(fromMain.TransferTo(ttTo));
    EXPECT_EQ(Strings{"Start list transfer from Postoutput form!"}, dialogs.Texts("ShowMessage"));

    TAdrBookRules fromBcc(*table, dialogs, abBcc);
    fromBcc.AddToTransfer(*fromBcc.CurrentRecord());
    EXPECT_FALSE(fromBcc.TransferTargetEnabled(ttTo));
    EXPECT_FALSE(fromBcc.TransferTo(ttTo));
    ASSERT_TRUE(fromBcc.TransferTo(ttBcc));
    EXPECT_EQ(mrListTransfer, fromBcc.Result().ModalResult);
    EXPECT_EQ(ttBcc, fromBcc.Result().Target);
    EXPECT_EQ(Strings{"anna@example.com, Anna"}, fromBcc.Result().TransferList);
}

// Save replaces the chosen extension with ".LST". The first 46 bytes are exactly two CRLF lines
// (24 + 22 bytes) out of the four saved entries.
TEST_F(AdrBookRulesTest, AListFileRoundTripsAndItsEntriesAreImportedOnce)
{
    TAdrBookRules rules(*table, dialogs, abTo);
    rules.SetExportMode(true);
    dialogs.Answer(mrYes);
    rules.AddAllShown();
    dialogs.Answer(Folder() + "mylist.txt");
    ASSERT_TRUE(rules.SaveList());
    ASSERT_TRUE(std::filesystem::exists(Folder() + "mylist.LST"));
    EXPECT_EQ("anna@example.com, Anna\r\nbob@example.com, Bob\r\n", ReadFile(Folder() + "mylist.LST").substr(0, 46));

    // The file mixes an empty line, a line ending in a bare LF and an entry that is already in the
    // book. The load yields 3 entries, so the empty line is dropped and the bare LF still splits.
    std::ofstream(Folder() + "more.LST", std::ios::binary)
        << "eva@example.com, Eva\r\n\r\nfrank@example.com\nanna@example.com, Anna\r\n";
    rules.SetExportMode(false);
    // The transfer list is emptied first; otherwise the four saved entries would still be in it.
    rules.RemoveContent();
    dialogs.Answer(Folder() + "more.LST");
    ASSERT_TRUE(rules.LoadList());
    EXPECT_EQ(3u, rules.TransferList().size());
    dialogs.Answer(mrYes);
    // The import empties the list. The book grows from 4 to 6, so the duplicate entry is not
    // inserted again. Both new records get the "Undefined" type, and the entry without a name is
    // stored with its address as the name.
    rules.ContentToAddressList();
    EXPECT_TRUE(rules.TransferList().empty());
    EXPECT_EQ(6, table->Count({aoKey, ""}));
    EXPECT_EQ(2, table->Count({aoKey, "Undefined"}));
    EXPECT_EQ("frank@example.com", table->Page({aoKey, "Undefined"}, 1, 1).at(0).Name);
}

// Of four lines, the 40-character local part and the line without an address are refused. The two
// valid ones still bring the book to 6. Each refused line follows "Not inserted:", separated by
// CR, with its field error.
TEST_F(AdrBookRulesTest, ADamagedEntryIsNamedAndTheOthersAreImported)
{
    TAdrBookRules rules(*table, dialogs, abTo);
    std::ofstream(Folder() + "bad.LST", std::ios::binary)
        << "eva@example.com, Eva\r\n" + std::string(40, 'x') + "@example.com, Long\r\n, nobody\r\nfrank@example.com\r\n";
    dialogs.Answer(Folder() + "bad.LST");
    ASSERT_TRUE(rules.LoadList());
    dialogs.Answer(mrYes);
    rules.ContentToAddressList();
    EXPECT_EQ(6, table->Count({aoKey, ""}));
    const Strings errors = dialogs.Texts("MessageDlg");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(std::string::npos, errors.back().find("Not inserted:\r" + std::string(40, 'x')));
    EXPECT_NE(std::string::npos, errors.back().find("\r, nobody: Field 'Address' must have a value"));
}

// Each BEGIN/END block is one entry. The second card has no EMAIL and is reported as "card 2". In
// the third, the continuation line starting with a space is unfolded onto the FN value, giving
// "Frank Folded", and an EMAIL line with a TYPE parameter is still read.
TEST_F(AdrBookRulesTest, AVCardFileLoadsItsCardsNotItsLines)
{
    TAdrBookRules rules(*table, dialogs, abTo);
    std::ofstream(Folder() + "cards.vcf", std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eva Example\r\nEMAIL:eva@example.com\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:No Mail\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Frank\r\n  Folded\r\nEMAIL;TYPE=work:frank@example.com\r\nEND:VCARD\r\n";
    dialogs.Answer(Folder() + "cards.vcf");
    ASSERT_TRUE(rules.LoadList());
    EXPECT_EQ((std::vector<std::string>{"eva@example.com, Eva Example", "frank@example.com, Frank Folded"}),
              rules.TransferList());
    ASSERT_FALSE(dialogs.Texts("MessageDlg").empty());
    EXPECT_NE(std::string::npos, dialogs.Texts("MessageDlg").back().find("Not inserted:\rcard 2"));
}

// A missing file, a file containing a NUL byte, and a save path where one folder component is a
// regular file all fail with their own message. An import with an empty transfer list only shows a
// message; Clear makes it the sole text.
TEST_F(AdrBookRulesTest, ListFileFailuresShowTheirTexts)
{
    TAdrBookRules rules(*table, dialogs, abTo);
    dialogs.Answer(Folder() + "missing.LST");
    EXPECT_FALSE(rules.LoadList());
    EXPECT_NE(std::string::npos, dialogs.Texts("MessageDlg").back().find("missing.LST"));
    std::ofstream(Folder() + "binary.LST", std::ios::binary) << std::string("a@b.c\0x", 7);
    dialogs.Answer(Folder() + "binary.LST");
    EXPECT_FALSE(rules.LoadList());
    EXPECT_EQ("File: \"" + Folder() + "binary.LST\" could not been readed", dialogs.Texts("MessageDlg").back());
    dialogs.Answer(Folder() + "no/such/folder/x.LST");
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() + "no", std::ios::binary) << "a file where a folder should be";
    EXPECT_FALSE(rules.SaveList());
    EXPECT_EQ("File: \"" + Folder() + "no/such/folder/x.LST\" could not been saved!", dialogs.Texts("MessageDlg").back());
    dialogs.Clear();
    rules.ContentToAddressList();
    EXPECT_EQ(Strings{"No address in transfer list"}, dialogs.Texts("ShowMessage"));
}

// The added record carries markup characters to show escaping. The spreadsheet export is
// tab-separated, with a header row, CR line ends, the content unescaped and an ".XLS" extension.
// Both HTML exports escape <, >, & and the double quote, write only the filtered rows, and add
// ".HTM" even to a name without an extension.
TEST_F(AdrBookRulesTest, TheExportsWriteTheShownAddressesWithTheirContentEscaped)
{
    Add("eve@example.com", "<b>Eve & \"Co\"</b>", "Work");
    TAdrBookRules rules(*table, dialogs, abMainWindow);
    rules.SetFilter(2);
    dialogs.Answer(Folder() + "list.xls");
    ASSERT_TRUE(rules.ExportShown(aeExcel));
    EXPECT_EQ("Address\tName\tRemarks\tAddress type\tFormat\r"
              "bob@example.com\tBob\t\tWork\tTXT-Text\r"
              "dora@example.com\tDora\t\tWork\tTXT-Text\r"
              "eve@example.com\t<b>Eve & \"Co\"</b>\t\tWork\tTXT-Text\r",
              ReadFile(Folder() + "list.XLS"));
    dialogs.Answer(Folder() + "list.html");
    ASSERT_TRUE(rules.ExportShown(aeHtmlTable));
    const std::string table = ReadFile(Folder() + "list.HTM");
    EXPECT_NE(std::string::npos, table.find("<td>&lt;b&gt;Eve &amp; &quot;Co&quot;&lt;/b&gt;</td>"));
    EXPECT_EQ(std::string::npos, table.find("anna@"));
    dialogs.Answer(Folder() + "text");
    ASSERT_TRUE(rules.ExportShown(aeHtmlText));
    EXPECT_NE(std::string::npos, ReadFile(Folder() + "text.HTM").find("<b>&lt;b&gt;Eve &amp; &quot;Co&quot;&lt;/b&gt;</b>"));
}

}  // namespace

// The address table's rules: the key over address and name, the import of list entries, the
// orders, the type filter, pages and the search.
#include "AddressBookFixture.h"

namespace {

using AddressTableTest = AddressBookFixture;
using Strings = std::vector<std::string>;

// One list entry and the address and name SplitListEntry should return.
struct SplitCase {
    const char* Name;
    std::string Entry;
    std::string Address;
    std::string EntryName;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SplitListEntryTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitListEntryTest, SplitsAtTheFirstCommaAndTrims)
{
    const auto [address, name] = SplitListEntry(GetParam().Entry);
    EXPECT_EQ(GetParam().Address, address);
    EXPECT_EQ(GetParam().EntryName, name);
}

// Only the first comma splits, so "Berg, Dora" keeps its own comma. Blanks are trimmed on both
// sides, and a missing or empty name is replaced by the address.
INSTANTIATE_TEST_SUITE_P(
    Entries, SplitListEntryTest,
    testing::Values(SplitCase{"AddressAndName", "anna@example.com, Anna Berg", "anna@example.com", "Anna Berg"},
                    SplitCase{"BareAddress", "bob@example.com", "bob@example.com", "bob@example.com"},
                    SplitCase{"EmptyName", " carl@example.com , ", "carl@example.com", "carl@example.com"},
                    SplitCase{"CommaInName", "d@example.com,Berg, Dora", "d@example.com", "Berg, Dora"},
                    SplitCase{"Blanks", "  e@example.com   ,   Eva  ", "e@example.com", "Eva"}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.Name; });

// A repeated entry returns false instead of throwing. New records get type "Undefined" and format
// "TXT-Text", and the key order puts anna before bob.
TEST_F(AddressTableTest, ImportOfAnAddressWithNameAndABareAddressGivesTwoRecordsOnce)
{
    EXPECT_TRUE(table->InsertEntry("anna@example.com, Anna Berg"));
    EXPECT_TRUE(table->InsertEntry("bob@example.com"));
    EXPECT_FALSE(table->InsertEntry("anna@example.com, Anna Berg"));
    EXPECT_FALSE(table->InsertEntry("bob@example.com"));
    const std::vector<TAddressRecord> records = All();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ((TAddressRecord{"anna@example.com", "Anna Berg", "", "Undefined", "TXT-Text"}), records[0]);
    EXPECT_EQ((TAddressRecord{"bob@example.com", "bob@example.com", "", "Undefined", "TXT-Text"}), records[1]);
}

// The key is address and name together, and the name compares with case: "anna" does not match
// "Anna". Insert of an exact duplicate throws, unlike InsertEntry, which returns false.
TEST_F(AddressTableTest, TheKeyIsAddressAndNameTogether)
{
    Add("anna@example.com", "Anna");
    Add("anna@example.com", "Anna Berg");
    Add("other@example.com", "Anna");
    EXPECT_TRUE(table->Exists("anna@example.com", "Anna"));
    EXPECT_FALSE(table->Exists("anna@example.com", "anna"));
    EXPECT_THROW(Add("anna@example.com", "Anna"), EDatabaseError);
    EXPECT_EQ(3, table->Count({}));
    // Changing a record onto another one's key is refused; onto its own key it is allowed.
    EXPECT_THROW(table->Update({"other@example.com", "Anna", "", "", ""}, {"anna@example.com", "Anna", "", "Friend", ""}),
                 EDatabaseError);
    // Keeping its own key while changing remarks, type and format is allowed. The "Work" filter
    // then finds the record.
    table->Update({"other@example.com", "Anna", "", "", ""}, {"other@example.com", "Anna", "met 2026", "Work", "HTM-Text"});
    EXPECT_EQ("Work", All({aoKey, "Work"}).at(0).Type);
}

// Why only has to appear somewhere in the error message.
struct RefusedCase {
    const char* Name;
    TAddressRecord Record;
    std::string Why;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.Name;
}

class RefusedRecordTest : public AddressBookFixture, public testing::WithParamInterface<RefusedCase> {};

// FAIL marks a record that was stored when it should have been refused. After the refusal the
// table must still be empty.
TEST_P(RefusedRecordTest, TheTableRefusesWithTheReasonAndKeepsNothing)
{
    try {
        table->Insert(GetParam().Record);
        FAIL() << "inserted";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string::npos, error.Message().find(GetParam().Why)) << error.Message();
    }
    EXPECT_EQ(0, table->Count({}));
}

// A name of one blank counts as no value. 30 letters plus "@b.com" are 36 characters, one over 35.
// 41 remarks characters are over 40, and a CR LF inside an address is refused.
INSTANTIATE_TEST_SUITE_P(
    Records, RefusedRecordTest,
    testing::Values(RefusedCase{"NoAddress", {"", "Anna", "", "Friend", ""}, "Field 'Address' must have a value"},
                    RefusedCase{"NoName", {"a@b.c", " ", "", "Friend", ""}, "Field 'Name' must have a value"},
                    RefusedCase{"NoType", {"a@b.c", "Anna", "", "", ""}, "Field 'Type' must have a value"},
                    RefusedCase{"LongAddress",
                                {std::string(30, 'a') + "@b.com", "Anna", "", "Friend", ""},
                                "more than 35 characters"},
                    RefusedCase{"LongRemarks", {"a@b.c", "Anna", std::string(41, 'r'), "Friend", ""}, "40"},
                    RefusedCase{"LineBreakInAddress", {"a@b.c\r\nRCPT TO:<x@y>", "Anna", "", "Friend", ""},
                                "line break"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

TEST_F(AddressTableTest, FieldSizesCountCharactersNotBytes)
{
    // The two-byte sequence counts as one character, so 1 + 34 = 35 characters fit the
    // 35-character name even though they take 36 bytes.
    Add("zoe@example.com", std::string("\xC3\x9C", 2) + std::string(34, 'x'));
    EXPECT_EQ(1, table->Count({}));
    // Cutting three two-byte characters to 2 keeps 4 bytes, so no sequence is split.
    EXPECT_EQ(std::string("\xC3\x9C\xC3\x9C", 4), CutText(std::string("\xC3\x9C\xC3\x9C\xC3\x9C", 6), 2));
}

// aoKey orders by address and aoName by name. aoType puts Friend before Work and, within Work, b@
// before c@.
TEST_F(AddressTableTest, OrdersFilterAndPages)
{
    Add("c@example.com", "Anna", "Work");
    Add("a@example.com", "Carl", "Friend");
    Add("b@example.com", "Bob", "Work");
    EXPECT_EQ((Strings{"a@example.com, Carl", "b@example.com, Bob", "c@example.com, Anna"}), Entries(All({aoKey, ""})));
    EXPECT_EQ((Strings{"c@example.com, Anna", "b@example.com, Bob", "a@example.com, Carl"}), Entries(All({aoName, ""})));
    EXPECT_EQ((Strings{"a@example.com, Carl", "b@example.com, Bob", "c@example.com, Anna"}), Entries(All({aoType, ""})));
    EXPECT_EQ((Strings{"c@example.com, Anna", "b@example.com, Bob"}), Entries(All({aoName, "Work"})));
    EXPECT_EQ(2, table->Count({aoKey, "Work"}));
    // A page starting at row 1 with 1 row gives the second record by name, Bob.
    EXPECT_EQ((Strings{"b@example.com, Bob"}), Entries(table->Page({aoName, ""}, 1, 1)));
    // RowOf gives Carl's 0-based row in the view (2 by name), and -1 when the filter leaves the
    // record out.
    EXPECT_EQ(2, table->RowOf({aoName, ""}, {"a@example.com", "Carl", "", "Friend", ""}));
    EXPECT_EQ(-1, table->RowOf({aoName, "Work"}, {"a@example.com", "Carl", "", "Friend", ""}));
    Strings visited;
    table->ForEach({aoName, "Work"}, [&](const TAddressRecord& r) { visited.push_back(r.Name); });
    EXPECT_EQ((Strings{"Anna", "Bob"}), visited);
}

TEST_F(AddressTableTest, SearchFindsTheTextAnywhereWithoutCaseAndGoesOn)
{
    Add("anna@example.com", "Anna");
    Add("bob@sample.org", "Bob");
    Add("carl@example.com", "Carl");
    const TAddressView view{aoKey, ""};
    std::optional<TAddressRecord> hit = table->SearchNext(view, afAddress, "EXAMPLE", std::nullopt, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ("anna@example.com", hit->Address);
    // true starts after the previous hit, which moves from anna to carl. Past carl nothing is
    // left, so the result is empty.
    hit = table->SearchNext(view, afAddress, "example", hit, true);
    ASSERT_TRUE(hit);
    EXPECT_EQ("carl@example.com", hit->Address);
    EXPECT_FALSE(table->SearchNext(view, afAddress, "example", hit, true));
    // Starting at a record includes it.
    EXPECT_EQ("Carl", table->SearchNext(view, afName, "ar", hit, false)->Name);
}

// Types come back in the order they were inserted, not sorted. A 21-character type name is
// refused.
TEST_F(AddressTableTest, TypesKeepTableOrder)
{
    table->InsertType("Work");
    table->InsertType("Family");
    EXPECT_EQ((Strings{"Work", "Family"}), table->Types());
    table->RemoveType("Work");
    EXPECT_EQ((Strings{"Family"}), table->Types());
    EXPECT_THROW(table->InsertType(std::string(21, 't')), EDatabaseError);
}

// Both inserts between Begin and Rollback are dropped.
TEST_F(AddressTableTest, ARolledBackImportLeavesNothing)
{
    table->Begin();
    table->InsertEntry("a@example.com, A");
    table->InsertEntry("b@example.com, B");
    table->Rollback();
    EXPECT_EQ(0, table->Count({}));
}

}  // namespace

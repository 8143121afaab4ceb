// The entry forms of the address lists: what a typed text becomes.
#include <gtest/gtest.h>

#include "mime/msExceptions.h"
#include "send/AddressEntry.h"

namespace {

// One row of the table: the typed text and the start text handed to TypedAddressEntry, whether an
// entry must come back, and the entry and warning that entry must then carry.
struct EntryCase {
    const char* name;
    const char* typed;
    const char* start;
    bool taken;
    const char* entry;
    const char* warning;
};

// Lets gtest name a failing case by its name alone, instead of dumping the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class AddressEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(AddressEntryTest, Entry)
{
    const EntryCase& c = GetParam();
    std::optional<TTypedEntry> entry = TypedAddressEntry(c.typed, c.start);
    // When no entry comes back, only this check runs; Entry and Warning are compared only for a
    // text that was taken.
    ASSERT_EQ(c.taken, entry.has_value());
    if (!entry)
        return;
    EXPECT_EQ(c.entry, entry->Entry);
    EXPECT_EQ(c.warning, entry->Warning);
}

// Blanks around the address and the name are trimmed, and a missing name leaves a trailing comma.
// An address without a dot is still taken but carries a warning. An empty text, or one equal to
// the start text, gives no entry at all.
INSTANTIATE_TEST_SUITE_P(
    Typed, AddressEntryTest,
    testing::Values(EntryCase{"AddressAndName", "bob@example.org,Bob", "", true, "bob@example.org,Bob", ""},
                    EntryCase{"BlanksTrimmed", "  bob@example.org ,  Bob Builder ", "", true,
                              "bob@example.org,Bob Builder", ""},
                    EntryCase{"AddressOnly", "bob@example.org", "", true, "bob@example.org,", ""},
                    EntryCase{"NeitherAtNorDot", "bob", "", true, "bob,", "Is eMail URL [ bob ] correcr so?"},
                    EntryCase{"NoDot", "bob@localhost,Bob", "", true, "bob@localhost,Bob",
                              "Is eMail URL [ bob@localhost ] correcr so?"},
                    EntryCase{"Empty", "", "", false, "", ""},
                    EntryCase{"Unchanged", "bob@example.org,Bob", "bob@example.org,Bob", false, "", ""}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(AddressEntry, ALineBreakIsRefused)
{
    // A CR LF inside the typed text makes TypedAddressEntry throw EMessageError rather than return
    // an entry.
    EXPECT_THROW(TypedAddressEntry("bob@example.org\r\nRCPT TO:<spy@example.org>,Bob", ""), EMessageError);
}

}  // namespace

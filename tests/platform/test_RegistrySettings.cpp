// Single values and lists over a temporary registry file.
#include <gtest/gtest.h>

#include "TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;

namespace {
// Key + section is used directly as a section path below, so these tests rely on the key ending in
// a backslash.
const std::string& Key = BriskoRegistryKey;

class RegistrySettingsTest : public testing::Test {
protected:
    TestHome home_{"regset"};
    const fs::path folder_ = home_.Folder();
};
}  // namespace

// A single backslash is added only when the key lacks one. An empty section drops the trailing
// separator instead.
TEST(RegistrySectionPath, JoinsKeyAndSection)
{
    EXPECT_EQ(RegistrySectionPath("Software\\Tarnwel\\Brisko\\", "SET"), "Software\\Tarnwel\\Brisko\\SET");
    EXPECT_EQ(RegistrySectionPath("Software\\Tarnwel\\Brisko", "LockExt"), "Software\\Tarnwel\\Brisko\\LockExt");
    EXPECT_EQ(RegistrySectionPath("Software\\Tarnwel\\Brisko\\", ""), "Software\\Tarnwel\\Brisko");
}

// Every value is stored as text. An integer is accepted only when the whole text is a number in
// int range: a leading blank, trailing letters, overflow or empty text all give the default.
TEST_F(RegistrySettingsTest, ValuesAreStringsReadWithDefaults)
{
    EXPECT_EQ(ReadRegistryText(Key, "SET", "FontName", "Times New Roman"), "Times New Roman");
    EXPECT_EQ(ReadRegistryInteger(Key, "SET", "FontSize", 10), 10);
    // Reads that find nothing must leave the folder uncreated.
    EXPECT_FALSE(fs::exists(folder_)) << "reading creates nothing";

    WriteRegistryInteger(Key, "SET", "FontSize", -12);
    WriteRegistryFlag(Key, "SET", "ShowMaxi", true);
    WriteRegistryFlag(Key, "SET", "AutoDial", false);
    RegistryStore store;
    EXPECT_EQ(store.Read(Key + "SET", "FontSize"), "-12");
    EXPECT_EQ(store.Read(Key + "SET", "ShowMaxi"), "1");
    EXPECT_EQ(store.Read(Key + "SET", "AutoDial"), "0");

    struct Case {
        const char* stored;
        int read;
    } cases[] = {{"42", 42}, {"", 7}, {"4x", 7}, {"99999999999", 7}, {"-3", -3}, {" 5", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteRegistryText(Key, "SET", "RtrvMode", c.stored);
        EXPECT_EQ(ReadRegistryInteger(Key, "SET", "RtrvMode", 7), c.read);
    }
}

// Writing a shorter list updates the count and the first entries but leaves entries 2 to 4 behind.
// Reading stops at the count, so those stale entries never show up.
TEST_F(RegistrySettingsTest, AShorterListLeavesStaleEntriesThatAreNotRead)
{
    WriteRegistryList(Key, "BlockURL", {"a@x", "b@x", "c@x", "d@x", "e@x"});
    WriteRegistryList(Key, "BlockURL", {".EXE", ".SCR"});
    RegistryStore store;
    for (const char* stale : {"2", "3", "4"})
        EXPECT_TRUE(store.Read(Key + "BlockURL", stale).has_value()) << stale;
    std::vector<std::string> list{"old"};
    // Without append, the earlier contents of the list ("old") are cleared first.
    ReadRegistryList(Key, "BlockURL", false, list);
    EXPECT_EQ(list, (std::vector<std::string>{".EXE", ".SCR"}));
}

// The value named "@" holds the entry count, and entries are named 0, 1, 2 and so on. Without
// append the list is cleared first. A missing, negative or malformed count reads no entries, and a
// missing entry reads as empty text.
TEST_F(RegistrySettingsTest, ReadingAList)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stored;
        bool append;
        std::vector<std::string> result;
    } cases[] = {
        {"missing @ clears and reads nothing", {{"0", "x"}}, false, {}},
        {"missing @ with append keeps the list", {{"0", "x"}}, true, {"kept"}},
        {"count 0", {{"@", "0"}, {"0", "x"}}, false, {}},
        {"negative count", {{"@", "-5"}}, true, {"kept"}},
        {"malformed count is -1", {{"@", "two"}, {"0", "x"}}, false, {}},
        {"missing entry reads empty", {{"@", "3"}, {"0", "a"}, {"2", "c"}}, false, {"a", "", "c"}},
        {"append adds", {{"@", "1"}, {"0", ".COM"}}, true, {"kept", ".COM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping the folder makes each case start from an empty file, so entries written by the
        // previous case cannot leak in.
        fs::remove_all(folder_);
        RegistryStore().Write(Key + "LockExt", c.stored);
        std::vector<std::string> list{"kept"};
        ReadRegistryList(Key, "LockExt", c.append, list);
        EXPECT_EQ(list, c.result);
    }
}

// A stored count of 2000000000 is cut to MaxRegistryListEntries. Only entry 0 exists, so just the
// front is checked.
TEST_F(RegistrySettingsTest, AHugeCountIsBounded)
{
    RegistryStore().Write(Key + "LockExt", {{"@", "2000000000"}, {"0", ".EXE"}});
    std::vector<std::string> list;
    ReadRegistryList(Key, "LockExt", false, list);
    ASSERT_EQ(list.size(), static_cast<size_t>(MaxRegistryListEntries));
    EXPECT_EQ(list.front(), ".EXE");
}

// The ids of filed messages per set: kept across runs, forgotten when the server no longer
// lists them, bounded, and read from a damaged file without harm.
#include "postoffice/UidlStore.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../platform/TestHome.h"

namespace fs = std::filesystem;

namespace {
class UidlStoreTest : public testing::Test {
protected:
    // Creates the "home" subfolder of the test home before any store opens its file.
    void SetUp() override { fs::create_directories(home_.Folder() / "home"); }
    // The store file for the set named "Office". Other sets get their own path from the same
    // function.
    std::string Path() const { return UidlStorePath("Office"); }

    TestHome home_{"uidl"};
};

TEST_F(UidlStoreTest, IdsAddedAndSavedAreThereInTheNextRun)
{
    {
        // The first store lives in its own block, so it is destroyed before the second one reads
        // the file.
        TUidlStore store(Path());
        EXPECT_EQ(store.Count(), 0u);
        store.Add("whqtswO00WBw418f9t5JxYwZ");
        store.Add("x-2");
        // The duplicate and the empty id are not stored, so four Adds leave a count of 2.
        store.Add("x-2");
        store.Add("");
        EXPECT_TRUE(store.Modified());
        store.Save();
    }
    TUidlStore again(Path());
    EXPECT_EQ(again.Count(), 2u);
    EXPECT_TRUE(again.Contains("whqtswO00WBw418f9t5JxYwZ"));
    EXPECT_TRUE(again.Contains("x-2"));
    EXPECT_FALSE(again.Contains(""));
    // A store just read from its file does not count as modified.
    EXPECT_FALSE(again.Modified());
    // The saved file may be read and written by its owner only (mode 0600). Stores of different
    // sets lie in the same folder.
    EXPECT_EQ(fs::status(Path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::path(Path()).parent_path(), fs::path(UidlStorePath("Other")).parent_path());
}

TEST_F(UidlStoreTest, IdsTheServerNoLongerListsAreForgotten)
{
    TUidlStore store(Path());
    for (const char* id : {"a", "b", "c"})
        store.Add(id);
    store.Save();
    // KeepOnly keeps the intersection with the server's list. "b" is dropped, while "new" and ""
    // are not added. The store is marked modified again even after the earlier Save.
    store.KeepOnly({"c", "new", "", "a"});
    EXPECT_TRUE(store.Modified());
    EXPECT_TRUE(store.Contains("a"));
    EXPECT_FALSE(store.Contains("b"));
    EXPECT_TRUE(store.Contains("c"));
    EXPECT_FALSE(store.Contains("new"));
}

TEST_F(UidlStoreTest, HoldsTheNewestIdsUpToItsBound)
{
    TUidlStore store(Path());
    // Five more ids than the bound. The five oldest, id0 to id4, are pushed out, so id5 becomes
    // the oldest kept.
    for (std::size_t i = 0; i < TUidlStore::kMaxIds + 5; ++i)
        store.Add("id" + std::to_string(i));
    EXPECT_EQ(store.Count(), TUidlStore::kMaxIds);
    EXPECT_FALSE(store.Contains("id4"));
    EXPECT_TRUE(store.Contains("id5"));
    store.Save();
    // The bound holds after a save and reload too.
    EXPECT_EQ(TUidlStore(Path()).Count(), TUidlStore::kMaxIds);
}

TEST_F(UidlStoreTest, ADamagedFileGivesItsValidLinesOnly)
{
    {
        // Binary mode writes the CR LF exactly as given.
        std::ofstream file(Path(), std::ios::binary);
        // Besides the two good lines, the file has an empty line, a 71-character line, a line with
        // a tab, a 1 MiB line, a line with a NUL, and a last line without an end.
        file << "good-1\r\n\r\n" << std::string(71, 'x') << "\n" << "tab\there\n" << std::string(1 << 20, 'y')
             << "\n" << std::string("nul\0byte\n", 9) << "good-2";
    }
    TUidlStore store(Path());
    // Only the two good lines count, so the 71-character, tab, 1 MiB and NUL lines are all
    // rejected.
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_TRUE(store.Contains("good-1"));
    EXPECT_TRUE(store.Contains("good-2"));
}
}  // namespace

// The walk over the eMails tree: which files are searched, the order and form of the hits,
// the row texts read back from the result file, and cancelling.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "admin/EMLSearchEngine.h"

namespace fs = std::filesystem;

namespace {

// Runs TEMLSearch directly over a private tree whose root_ ends in a slash, so relative names
// append to it. The constructor mixes message files in several eMails sub-folders with an
// upper-case .EML name, a .txt file, a file outside eMails, a link to that file, a folder link
// back to the root and a named pipe. Search() walks with a cancel flag that never trips, collects
// Folder + FileName in the order OnFound is called and requires Run to report completion.
class EngineTest : public testing::Test {
protected:
    EngineTest() : root_((home_.Folder() / "root").string() + "/")
    {
        Write("eMails/Postoffice/E2.eml", "Subject: INVOICE\r\n\r\nbody\r\n");
        Write("eMails/Postoffice/E1.EML", "Subject: other\r\n\r\nbody\r\n");
        // It contains the needle but has no .eml extension, so it is never listed.
        Write("eMails/Postoffice/notes.txt", "invoice");
        Write("eMails/Sent/S1.eml", "Subject: invoice sent\r\n\r\n");
        Write("eMails/Archive/2024/Q1/old.eml", "Subject: an old invoice\r\n\r\n");
        Write("outside.eml", "Subject: invoice\r\n\r\n");
        // The file link points outside eMails and the folder link leads back to the root, so
        // following either would list outside.eml or walk the tree again.
        fs::create_symlink(root_ + "outside.eml", root_ + "eMails/Postoffice/link.eml");
        fs::create_directory_symlink(root_, root_ + "eMails/Loop");
        ::mkfifo((root_ + "eMails/Postoffice/pipe.eml").c_str(), 0600);
    }

    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path(root_ + name).parent_path());
        std::ofstream(root_ + name, std::ios::binary) << text;
    }

    std::vector<std::string> Search(const std::string& text, bool caseSensitive = false)
    {
        // The options follow the same order as TSearchMatcher's: text, case rule, decoded.
        TEMLSearch search(root_, {text, caseSensitive, true});
        std::vector<std::string> hits;
        search.OnFound = [&hits](const TSearchHit& hit) { hits.push_back(hit.Folder + hit.FileName); };
        const std::atomic<bool> never{false};
        EXPECT_TRUE(search.Run(never));
        return hits;
    }

    TestHome home_{"search-engine"};
    std::string root_;
};

TEST_F(EngineTest, EmptyStringListsEveryMessageFileBelowEMails)
{
    // Files of a folder before its sub-folders, names in order; links and pipes are passed over.
    EXPECT_EQ(Search(""), std::vector<std::string>({"eMails/Archive/2024/Q1/old.eml", "eMails/Postoffice/E1.EML",
                                                    "eMails/Postoffice/E2.eml", "eMails/Sent/S1.eml"}));
}

// E2's subject is upper-case, so it drops out when case counts and is the only hit for INVOICE.
TEST_F(EngineTest, CaseRule)
{
    EXPECT_EQ(Search("invoice"),
              std::vector<std::string>({"eMails/Archive/2024/Q1/old.eml", "eMails/Postoffice/E2.eml", "eMails/Sent/S1.eml"}));
    EXPECT_EQ(Search("invoice", true), std::vector<std::string>({"eMails/Archive/2024/Q1/old.eml", "eMails/Sent/S1.eml"}));
    EXPECT_EQ(Search("INVOICE", true), std::vector<std::string>({"eMails/Postoffice/E2.eml"}));
}

// E2's message is 26 bytes: 9 for "Subject: ", 7 for the word, 2 for the line end, 2 for the empty
// line, 4 for "body" and 2 for the last line end. The row text joins folder, name, size and date
// with semicolons.
TEST_F(EngineTest, HitCarriesTheFourColumns)
{
    TEMLSearch search(root_, {"INVOICE", true, true});
    std::vector<TSearchHit> hits;
    search.OnFound = [&hits](const TSearchHit& hit) { hits.push_back(hit); };
    const std::atomic<bool> never{false};
    search.Run(never);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Folder, "eMails/Postoffice/");
    EXPECT_EQ(hits[0].FileName, "E2.eml");
    EXPECT_EQ(hits[0].Size, "26");
    EXPECT_FALSE(hits[0].Date.empty());
    EXPECT_EQ(SearchRowText(hits[0]), "eMails/Postoffice/;E2.eml;26;" + hits[0].Date);
}

// The flag is raised on the first hit, so Run reports no second file and returns false for a
// cancelled walk.
TEST_F(EngineTest, CancelEndsTheWalk)
{
    TEMLSearch search(root_, {"", false, true});
    int found = 0;
    std::atomic<bool> cancel{false};
    search.OnFound = [&](const TSearchHit&) {
        ++found;
        cancel = true;
    };
    EXPECT_FALSE(search.Run(cancel));
    EXPECT_EQ(found, 1);
}

// A large message is mapped, not read: the needle in its last bytes, right at the end of the
// mapping's last page, is found without reading past it.
TEST_F(EngineTest, FindsTheLastBytesOfAMappedFile)
{
    const std::string needle = "Xylophone-Quasar";
    // The file is 1 << 20 = 1048576 bytes: 1048560 filler bytes followed by the 16-byte needle,
    // whose last byte is the file's last byte.
    Write("eMails/Big/big.eml", std::string((1 << 20) - needle.size(), 'x') + needle);
    for (bool caseSensitive : {false, true})
        EXPECT_EQ(Search(needle, caseSensitive), std::vector<std::string>({"eMails/Big/big.eml"})) << caseSensitive;
    // Folding applies on the mapped path too, and a needle one letter longer than the file's end
    // must not match.
    EXPECT_EQ(Search("xylophone-quasar"), std::vector<std::string>({"eMails/Big/big.eml"}));
    EXPECT_TRUE(Search("xylophone-quasars").empty());
}

// The folder comes from the first field and the size and date from the last two, so the semicolons
// in between stay in the name.
TEST(SearchRow, SplitsAroundANameWithSemicolons)
{
    const TSearchHit hit = SplitSearchRow("eMails/Postoffice/;a;b.eml;1234;1/2/26 10:00:00");
    EXPECT_EQ(hit.Folder, "eMails/Postoffice/");
    EXPECT_EQ(hit.FileName, "a;b.eml");
    EXPECT_EQ(hit.Size, "1234");
    EXPECT_EQ(hit.Date, "1/2/26 10:00:00");
}

// The .. in the second row resolves to eMails/Postoffice. Rows that leave eMails, are absolute,
// lie outside it, climb through the name, have an empty name or are empty all give an empty
// string.
TEST(SearchRow, PathStaysBelowEMails)
{
    EXPECT_EQ(SearchRowPath("eMails/Postoffice/;E1.eml;1;d", "/data/"), "/data/eMails/Postoffice/E1.eml");
    EXPECT_EQ(SearchRowPath("eMails/Sub/../Postoffice/;E1.eml;1;d", "/data/"), "/data/eMails/Postoffice/E1.eml");
    for (const char* row : {"eMails/../;x.eml;1;d", "/etc/;passwd;1;d", "Settings/;a.eml;1;d", "eMails/;../../x.eml;1;d",
                            "eMails/;;1;d", ""})
        EXPECT_EQ(SearchRowPath(row, "/data/"), "") << row;
}

}  // namespace

// The store's lists and counter, filing received and written messages, and the folder choices.
#include "postoffice/MailStore.h"

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "PostofficeFiles.h"
#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "mime/msmsg.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {
// Fixes the store's clock to now_ and records every counter report, so tests can predict the
// filing names from now_ and count how often the counter changed.
class MailStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::tzset();
        // Creates the folders that PostofficeFolder and SentFolder name before any test writes
        // into them.
        CreateMailFolders();
        // With the clock fixed, every filing in a test starts from the number 783045568.
        store_.Clock = [this] { return now_; };
        store_.OnIncomingCounted = [this](const TIncomingCounter& counter) { counters_.push_back(counter); };
    }
    void TearDown() override { ::tzset(); }

    ScopedEnv zone_{"TZ", std::string("UTC")};
    TestHome home_{"po-store"};
    fs::path postoffice_ = fs::path(PostofficeFolder());
    TAppState state_;
    TFakeMainWindow window_;
    // state_ and window_ are declared above store_, so they are constructed before the store
    // receives them.
    TMailStore store_{state_, window_};
    std::vector<TIncomingCounter> counters_;
    // 12 May 2003 10:30:00: number 783045568.
    std::time_t now_ = LocalTime(2003, 5, 12, 10, 30, 0);
};

// Reduces full paths to file names, so list comparisons do not depend on where the test home lies.
std::vector<std::string> Names(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back(fs::path(path).filename().string());
    return names;
}
}  // namespace

TEST_F(MailStoreTest, ListingTakesEveryMatchingFileInFilingOrder)
{
    // A mix of names: matching E names in both cases and with a negative number, plus an S file, a
    // data file and a ".part" suffix, none of which count as incoming.
    for (const char* name : {"E783045569.EML", "e783045568.eml", "E-2145320960.EML", "S783045568.EML",
                             "TransList.DAT", "E783045570.eml.part"})
        WriteFile(postoffice_ / name, name);
    // A read-only file is still listed.
    fs::permissions(postoffice_ / "E783045569.EML", fs::perms::owner_read);
    // A directory named like a mail file is left out of the list.
    fs::create_directory(postoffice_ / "E1.EML");
    // A symlink to a mail file is listed under its own name.
    fs::create_symlink("E783045569.EML", postoffice_ / "E2.EML");

    EXPECT_TRUE(store_.ListPostoffice());

    // Filing order puts the number 2 first, then 783045568 and 783045569 whatever their case, and
    // the negative number last, as the name of a later year.
    EXPECT_EQ(Names(store_.IncomingList),
              (std::vector<std::string>{"E2.EML", "e783045568.eml", "E783045569.EML", "E-2145320960.EML"}));
    // The list holds full paths, not bare names.
    EXPECT_EQ(store_.IncomingList.front(), (postoffice_ / "E2.EML").string());
    ASSERT_EQ(counters_.size(), 1u);
    // The count is 4: the S file, the data file, the ".part" file and the directory do not count.
    EXPECT_EQ(counters_[0].Text, "4 eMail at Postoffice");
    EXPECT_EQ(counters_[0].SpinMaximum, 4);
    EXPECT_TRUE(counters_[0].SpinEnabled);
}

TEST_F(MailStoreTest, EmptyOrMissingPostofficeSetsTheCounterToNothing)
{
    WriteFile(postoffice_ / "E1.EML", "x");
    // This first listing, with one file, gives the first counter report, so the loop below checks
    // only the second and third.
    store_.ListPostoffice();
    fs::remove(postoffice_ / "E1.EML");
    // An empty Postoffice and a missing one both return false without raising.
    EXPECT_FALSE(store_.ListPostoffice());
    fs::remove_all(postoffice_);
    EXPECT_FALSE(store_.ListPostoffice());

    // The list is emptied, not left holding the file listed earlier.
    EXPECT_TRUE(store_.IncomingList.empty());
    ASSERT_EQ(counters_.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counters_[i].Text, "0 eMail at Postoffice");
        EXPECT_EQ(counters_[i].SpinMaximum, 0);
        EXPECT_FALSE(counters_[i].SpinEnabled);
    }
}

TEST_F(MailStoreTest, OtherKindsFillTheirOwnListAndLeaveTheCounter)
{
    WriteFile(postoffice_ / "S1.EML", "");
    WriteFile(postoffice_ / "E1.EML", "");
    WriteFile(fs::path(DataRoot()) / "de_DE.dic", "");
    // A preset entry shows that listing the other kinds leaves the incoming list untouched.
    store_.IncomingList = {"kept"};

    EXPECT_TRUE(store_.ListOutgoing());
    // The upper-case pattern "*.DIC" still matches "de_DE.dic", and the scratch kind gets its
    // folder and pattern from the caller.
    EXPECT_TRUE(store_.ListMailFiles(mlScratch, DataRoot(), "*.DIC"));

    EXPECT_EQ(Names(store_.OutgoingList), std::vector<std::string>{"S1.EML"});
    EXPECT_EQ(store_.ScratchList, std::vector<std::string>{DataRoot() + "de_DE.dic"});
    EXPECT_EQ(store_.IncomingList, std::vector<std::string>{"kept"});
    // Only the incoming list reports to the counter.
    EXPECT_TRUE(counters_.empty());
}

TEST_F(MailStoreTest, FolderWithoutTrailingSlashStillGivesFullPaths)
{
    WriteFile(postoffice_ / "S1.EML", "");
    std::string folder = PostofficeFolder();
    // Dropping the trailing slash still gives exactly one separator in each listed path; the
    // lower-case pattern "S*.eml" also matches S1.EML.
    folder.pop_back();
    store_.ListMailFiles(mlOutgoing, folder, "S*.eml");
    EXPECT_EQ(store_.OutgoingList, std::vector<std::string>{PostofficeFolder() + "S1.EML"});
}

TEST_F(MailStoreTest, FilingWritesTheServerTextAndReportsIt)
{
    store_.IncomingList = {"earlier"};
    // The leading ".." line must reach the file as it is; the text is stored without being
    // unstuffed a second time.
    const std::string text = "From: a@b\r\nSubject: =?utf-8?q?x?=\r\n\r\n..not unstuffed twice\r\n";

    // The index is zero-based: index 2 is reported as eMail 3.
    std::string path = store_.FileIncomingMessage(text, 2);

    EXPECT_EQ(path, PostofficeFolder() + "E783045568.EML");
    EXPECT_EQ(ReadFile(path), text);
    // The new path is appended after the entries already in the list.
    EXPECT_EQ(store_.IncomingList, (std::vector<std::string>{"earlier", path}));
    EXPECT_EQ(window_.StatusPanel(spMessage), "eMail 3 filed as E783045568.EML");
    // The status panel and the session log get the same line.
    ASSERT_EQ(state_.SessionLog.Count(), 1u);
    EXPECT_EQ(state_.SessionLog.Lines()[0], "eMail 3 filed as E783045568.EML");
    EXPECT_EQ(FolderNames(postoffice_), std::vector<std::string>{"E783045568.EML"});
}

TEST_F(MailStoreTest, MessagesOfOneSecondAreFiledUnderFollowingNames)
{
    // The second filing in the same second takes the next number, and the status names the latest
    // one.
    store_.FileIncomingMessage("1", 0);
    store_.FileIncomingMessage("2", 1);
    EXPECT_EQ(Names(store_.IncomingList), (std::vector<std::string>{"E783045568.EML", "E783045569.EML"}));
    EXPECT_EQ(window_.StatusPanel(spMessage), "eMail 2 filed as E783045569.EML");
}

// When the write fails, the list, the status panel and the session log all stay as they were.
TEST_F(MailStoreTest, FailedFilingRaisesAndChangesNothing)
{
    fs::remove_all(postoffice_);
    EXPECT_THROW(store_.FileIncomingMessage("x", 0), EFCreateError);
    EXPECT_TRUE(store_.IncomingList.empty());
    EXPECT_EQ(window_.StatusPanel(spMessage), "");
    EXPECT_TRUE(state_.SessionLog.Empty());
}

TEST_F(MailStoreTest, ATransferFlushesItsFilesTogetherAndReportsAFileItCannotFlush)
{
    // Files filed inside a transfer can be read at once; FlushTransfer settles them together at
    // the end.
    store_.BeginTransfer();
    const std::string first = store_.FileIncomingMessage("1", 0);
    const std::string second = store_.FileIncomingMessage("2", 1);
    EXPECT_EQ(ReadFile(first), "1");
    store_.FlushTransfer();

    store_.BeginTransfer();
    const std::string gone = store_.FileIncomingMessage("3", 2);
    // Removing a filed file before the flush makes FlushTransfer raise EFCreateError.
    fs::remove(gone);
    EXPECT_THROW(store_.FlushTransfer(), EFCreateError);
    // After the transfer every filing is flushed on its own again.
    EXPECT_EQ(ReadFile(store_.FileIncomingMessage("4", 3)), "4");
    // The file of the earlier, completed transfer is unaffected by the later failure.
    EXPECT_EQ(ReadFile(second), "2");
}

TEST_F(MailStoreTest, WrittenMessagesGoThroughTheWriter)
{
    TmsMessage message;
    message.Sender().SetAddress("ann@example.com");
    message.Recipients().AddAddress("bob@example.org", "Bob");
    message.SetSubject("Queued");
    // The body has a lone "." line; the file has to match SaveToStream byte for byte, so
    // FileMessage writes that output unchanged.
    message.Body() = {"Hello", ".", "Bye"};
    TmsMemoryStream expected;
    message.SaveToStream(expected);

    std::string path = store_.FileMessage(message, SentFolder(), "S");

    // The S prefix and the fixed clock give S783045568.EML in the Sent folder.
    EXPECT_EQ(path, SentFolder() + "S783045568.EML");
    EXPECT_EQ(ReadFile(path), expected.Bytes());
}

TEST_F(MailStoreTest, LastMoveFolderIsKeptWithoutTrailingSlash)
{
    // The default is DataRoot plus "eMails", with no trailing slash.
    EXPECT_EQ(store_.LastMoveFolder(), DataRoot() + "eMails");
    // A trailing slash given here is stripped before the folder is stored.
    store_.SetLastMoveFolder("/tmp/archive/");
    EXPECT_EQ(store_.LastMoveFolder(), "/tmp/archive");
}

TEST_F(MailStoreTest, WorkingFolderMustExistAndBeAnEMailsFolder)
{
    fs::create_directories(home_.Folder() / "eMails-old");
    fs::create_directories(home_.Folder() / "emails");
    const std::string defaultFolder = DataRoot() + "eMails";
    // Each case pairs a chosen folder with what CheckedWorkingFolder returns for it: a folder
    // under MailFolder and "eMails-old" are kept; the lower-case "emails", a missing folder and an
    // empty choice fall back to the default.
    struct {
        std::string Chosen;
        std::string Stored;
    } cases[] = {
        {MailFolder() + "Postoffice", MailFolder() + "Postoffice"},
        {(home_.Folder() / "eMails-old").string(), (home_.Folder() / "eMails-old").string()},
        {(home_.Folder() / "emails").string(), defaultFolder},
        {(home_.Folder() / "eMails-missing").string(), defaultFolder},
        {"", defaultFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        EXPECT_EQ(CheckedWorkingFolder(c.Chosen), c.Stored);
    }
    // The default path and MailFolder both give the caption "eMails".
    EXPECT_EQ(FolderCaptionName(defaultFolder), "eMails");
    EXPECT_EQ(FolderCaptionName(MailFolder()), "eMails");
}

// A run that ends during filing leaves its temporary file; the next start removes it and
// nothing else, also files whose names only look alike.
TEST_F(MailStoreTest, TheStartRemovesWhatAnUnfinishedFilingLeft)
{
    const fs::path sent = fs::path(SentFolder());
    // Dot-names close to a temporary name but differing in length, separator, a character outside
    // letters and digits, or a missing letter after ".ms", all of which must stay.
    const std::vector<std::string> kept = {"E783045568.EML", ".msE.txt", ".msE.abc", ".msE.ab.cdef", ".msEabcdef",
                                           ".msE.abc-de", "TransList.DAT", ".ms.abcdef"};
    for (const std::string& name : kept)
        WriteFile(postoffice_ / name, "kept");
    // A directory matching the pattern is kept; the expectation below adds it to the names that
    // stay.
    fs::create_directory(postoffice_ / ".msE.Dir123");
    // The three files removed: ".msE." or ".msS." followed by six letters and digits, in both the
    // Postoffice and the Sent folder.
    WriteFile(postoffice_ / ".msE.Ab12Cd", "From: half\r\n");
    WriteFile(postoffice_ / ".msS.x9Y8z7", "From: half\r\n");
    WriteFile(sent / ".msS.QwErTy", "From: half\r\n");

    store_.RemoveUnfinishedFilings();

    std::vector<std::string> expected = kept;
    expected.push_back(".msE.Dir123");
    // FolderNames is compared as a sorted list, so the expected names are sorted too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(postoffice_), expected);
    EXPECT_TRUE(FolderNames(sent).empty());
    // Each removal is logged with its full path, Postoffice entries before the Sent folder's.
    EXPECT_EQ(state_.SessionLog.Lines(),
              (std::vector<std::string>{"Unfinished filing removed: " + PostofficeFolder() + ".msE.Ab12Cd",
                                        "Unfinished filing removed: " + PostofficeFolder() + ".msS.x9Y8z7",
                                        "Unfinished filing removed: " + SentFolder() + ".msS.QwErTy"}));
}

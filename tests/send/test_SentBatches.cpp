// The queue files of "Send all" go only after the copies of their messages are on disk.
#include "send/SentBatches.h"

#include <fstream>
#include <gtest/gtest.h>

#include "../platform/TestHome.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own test home with a "files" folder in it. Every message added through
// AddSent is recorded by index in queueFiles and copies, so a test can check the Nth message
// afterwards.
class SentBatchesTest : public testing::Test {
protected:
    // The folder is created in the constructor, after home and folder are initialised in
    // declaration order, so File can write into it before any test body runs.
    SentBatchesTest() { fs::create_directories(folder); }

    // A sent message: its queue file and its copy in "Sent".
    void AddSent(TSentBatches& batches, int number)
    {
        const std::string queueFile = File("S" + std::to_string(number) + ".EML");
        const std::string copy = File("C" + std::to_string(number) + ".EML");
        queueFiles.push_back(queueFile);
        copies.push_back(copy);
        // Poll runs after each Add. When a batch fills, it is flushed during the run, not only at
        // Finish, and the copy-gone test relies on this.
        batches.Add({copy}, queueFile);
        batches.Poll();
    }

    // Writes the file's own name as its content, so the file exists on disk and is not empty.
    // Returns the full path that Add and the checks use.
    std::string File(const std::string& name)
    {
        const fs::path path = folder / name;
        std::ofstream(path) << name;
        return path.string();
    }

    TSentBatches Batches()
    {
        // Every error reported through the callback is collected, so a test can assert that there
        // were none or look for a path in the first one.
        return TSentBatches([this](const std::string& error) { errors.push_back(error); });
    }

    TestHome home{"sent-batches"};
    fs::path folder = home.Folder() / "files";
    std::vector<std::string> queueFiles;
    std::vector<std::string> copies;
    std::vector<std::string> errors;
};

// With kBatch + 3 messages, indices 0 to kBatch-1 fill one batch, and those queue files are
// removed during the run. The last three are still on disk after Finish({}) and are not marked
// Removed. Every copy stays on disk in both cases.
TEST_F(SentBatchesTest, AFullBatchLosesItsQueueFilesAndTheRestStaysForTheRunsEnd)
{
    TSentBatches batches = Batches();
    const int count = static_cast<int>(TSentBatches::kBatch) + 3;
    for (int i = 0; i < count; ++i)
        AddSent(batches, i);
    batches.Finish({});

    EXPECT_TRUE(errors.empty());
    for (int i = 0; i < count; ++i) {
        // Decides per index which of the two outcomes to expect. For example, index kBatch + 1 is
        // outside the batch, so its queue file must still exist.
        const bool inBatch = i < static_cast<int>(TSentBatches::kBatch);
        EXPECT_EQ(inBatch, batches.Removed(queueFiles[i])) << i;
        EXPECT_EQ(!inBatch, fs::exists(queueFiles[i])) << i;
        EXPECT_TRUE(fs::exists(copies[i])) << i;
    }
}

// The copy of message 0 disappears before the batch flushes. The batch then reports an error
// naming that copy, and none of its queue files are removed or marked Removed.
TEST_F(SentBatchesTest, ABatchWhoseCopyIsGoneKeepsItsQueueFiles)
{
    TSentBatches batches = Batches();
    // At i == 5, AddSent(0) has already run, so copies[0] exists and can be deleted; messages 5 to
    // kBatch-1 are added after it.
    for (int i = 0; i < static_cast<int>(TSentBatches::kBatch); ++i) {
        // The copy vanishes before the flush that the last message starts.
        if (i == 5)
            fs::remove(copies[0]);
        AddSent(batches, i);
    }
    batches.Finish({});

    ASSERT_FALSE(errors.empty());
    // The first error must contain the full path of the missing copy.
    EXPECT_NE(std::string::npos, errors.front().find(copies[0])) << errors.front();
    for (const std::string& queueFile : queueFiles) {
        EXPECT_FALSE(batches.Removed(queueFile));
        EXPECT_TRUE(fs::exists(queueFile));
    }
}

// The queue file is a non-empty directory, so removing it fails. It is not marked Removed, yet no
// error is reported, and the other queue files of the same batch are still removed.
TEST_F(SentBatchesTest, AQueueFileThatWillNotGoIsLeftToTheRunsEnd)
{
    TSentBatches batches = Batches();
    // A folder that holds something cannot be removed like a file, not even by root.
    const fs::path stubborn = folder / "S-stubborn.EML";
    fs::create_directories(stubborn / "inside");
    // Added directly, not through AddSent, so it is not in queueFiles, and the final loop checks
    // only the ordinary ones. The Poll of the next AddSent covers it.
    batches.Add({File("C-stubborn.EML")}, stubborn.string());
    // Starts at 1, so the stubborn entry plus kBatch-1 ordinary messages make exactly one full
    // batch.
    for (int i = 1; i < static_cast<int>(TSentBatches::kBatch); ++i)
        AddSent(batches, i);
    batches.Finish({});

    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(batches.Removed(stubborn.string()));
    for (const std::string& queueFile : queueFiles)
        EXPECT_TRUE(batches.Removed(queueFile)) << queueFile;
}

}  // namespace

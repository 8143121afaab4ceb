/*
 * Gathers sent messages' copies and queue files into batches and flushes at most one batch at a
 * time on a std::async thread, which syncs the copies and then deletes the queue files. Add fills
 * gathered_. Poll collects a finished flush and moves a full batch into flushing_ for the thread.
 * Finish waits for the running flush and then flushes the remaining copies on the calling thread.
 * removed_ gathers the queue files the thread did delete.
 */
#include "send/SentBatches.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "postoffice/MailFileWriter.h"

TSentBatches::~TSentBatches()
{
    if (flushed_.valid())
        flushed_.wait();
}

void TSentBatches::Add(std::vector<std::string> copies, const std::string& queueFile)
{
    gathered_.Copies.insert(gathered_.Copies.end(), copies.begin(), copies.end());
    gathered_.QueueFiles.push_back(queueFile);
}

void TSentBatches::Collect(bool wait)
{
    if (!flushed_.valid())
        return;
    if (wait) {
        // Checks every 20 ms and lets the window process its events in between, so it keeps
        // responding while the thread finishes.
        while (flushed_.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            ProcessMessages();
    } else if (flushed_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    try {
        // A queue file that would not go is left to the run's end, which tries again and says so.
        const std::unordered_set<std::string> kept = flushed_.get();
        // get() rethrows what the thread threw, which lands in the catch below; otherwise each
        // file not in kept counts as removed.
        for (const std::string& file : flushing_.QueueFiles)
            if (kept.count(file) == 0)
                removed_.insert(file);
    } catch (const Exception& error) {
        showError_(error.Message());
        // The last flush tries its copies again; its messages went, so their queue files go
        // with the rest when the run ends.
        gathered_.Copies.insert(gathered_.Copies.end(), flushing_.Copies.begin(), flushing_.Copies.end());
        gathered_.QueueFiles.insert(gathered_.QueueFiles.end(), flushing_.QueueFiles.begin(),
                                    flushing_.QueueFiles.end());
    }
    // After get() flushed_ is no longer valid, so with flushing_ emptied the next Poll may start a
    // batch.
    flushing_ = {};
}

void TSentBatches::Poll()
{
    Collect(false);
    // Batches are counted by queue files, not copies: with kBatch 100, the Poll after the 100th
    // Add starts a flush, unless one is still running.
    if (flushed_.valid() || gathered_.QueueFiles.size() < kBatch)
        return;
    flushing_ = std::move(gathered_);
    gathered_ = {};
    // The lambda captures its own vectors, so the thread never touches members that Add changes
    // meanwhile.
    flushed_ = std::async(std::launch::async, [copies = flushing_.Copies, queueFiles = flushing_.QueueFiles] {
        SyncMailFiles(copies);
        std::unordered_set<std::string> kept;
        for (const std::string& file : queueFiles) {
            std::error_code error;
            // A failed removal is only recorded, not thrown, so one stuck file does not fail the
            // whole batch.
            if (std::filesystem::remove(file, error); error)
                kept.insert(file);
        }
        return kept;
    });
}

void TSentBatches::Finish(std::vector<std::string> copies)
{
    Collect(true);
    gathered_.Copies.insert(gathered_.Copies.end(), copies.begin(), copies.end());
    if (gathered_.Copies.empty())
        return;
    try {
        FlushMailFiles(gathered_.Copies);
    } catch (const Exception& error) {
        showError_(error.Message());
    }
    // Copies are cleared even after a failed flush, while gathered queue files stay in gathered_.
    gathered_.Copies.clear();
}

// The copies that "Send all" files in "Sent", and the queue files of their rows. A queue file
// may go only once its message's copy is on disk: a message is always either still queued or
// safely in "Sent". Batches of copies go to disk in a thread beside the sending, which then
// removes their queue files, so the run does not end with one long flush and a thousand
// deletions while the server has long been done.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <unordered_set>
#include <vector>

class TSentBatches {
public:
    // How many sent messages are gathered before a flush starts beside the sending.
    static constexpr std::size_t kBatch = 100;

    explicit TSentBatches(std::function<void(const std::string&)> showError) : showError_(std::move(showError)) {}
    // Waits for a flush still running, so no thread outlives the run.
    ~TSentBatches();
    TSentBatches(const TSentBatches&) = delete;
    TSentBatches& operator=(const TSentBatches&) = delete;

    // The message of `queueFile` went; `copies` are its copies filed in "Sent" (none when
    // filing failed: the message went all the same).
    void Add(std::vector<std::string> copies, const std::string& queueFile);
    // Takes the outcome of a finished flush, and starts the next when a batch is gathered.
    // Never waits.
    void Poll();
    // Waits for the running flush while the window processes its events, then flushes the
    // rest with `copies`, filed by a message whose end the run did not see. A flush that
    // failed is shown; the queue files of its messages stay for the caller to remove, as
    // those messages went.
    void Finish(std::vector<std::string> copies);
    // Whether the flush beside the sending has already removed `queueFile`.
    bool Removed(const std::string& queueFile) const { return removed_.count(queueFile) != 0; }

private:
    struct TBatch {
        std::vector<std::string> Copies;
        std::vector<std::string> QueueFiles;
    };
    void Collect(bool wait);

    std::function<void(const std::string&)> showError_;
    TBatch gathered_;
    TBatch flushing_;
    // The queue files the flush could not remove.
    std::future<std::unordered_set<std::string>> flushed_;
    std::unordered_set<std::string> removed_;
};

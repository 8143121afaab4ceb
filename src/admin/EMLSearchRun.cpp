/*
 * Runs one TEMLSearch on a worker thread and turns its callbacks into Qt signals. The callbacks
 * run on the worker; they only append to pending_ or update the counters. Flush sends these at
 * most every 40 ms, and the end of the walk forces one last flush.
 */
#include "admin/EMLSearchRun.h"

#include <chrono>

#include "admin/EMLSearchEngine.h"

namespace {
// Batches go at most this often; the first hit of a batch waits no longer than this.
constexpr std::int64_t kFlushMilliseconds = 40;

std::int64_t NowMilliseconds()
{
    // A steady clock, so a change of wall time neither stalls nor bunches batches.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TEMLSearchRun::TEMLSearchRun(std::string root, TSearchOptions options, QObject* parent)
    : QObject(parent), root_(std::move(root)), options_(std::move(options))
{
}

TEMLSearchRun::~TEMLSearchRun()
{
    // Cancelling before the join lets the worker return instead of finishing the walk.
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void TEMLSearchRun::Start()
{
    // joinable stays true after the walk ends, so a second Start never runs the search again.
    if (worker_.joinable())
        return;
    worker_ = std::thread([this] { Work(); });
}

void TEMLSearchRun::Stop()
{
    cancel_ = true;
}

void TEMLSearchRun::Work()
{
    TEMLSearch search(root_, options_);
    search.OnFound = [this](const TSearchHit& hit) {
        pending_.append(QString::fromStdString(SearchRowText(hit)));
        Flush(false);
    };
    search.OnProgress = [this](std::uint64_t files, std::uint64_t bytes) {
        files_ = files;
        bytes_ = bytes;
        Flush(false);
    };
    const bool complete = search.Run(cancel_);
    // A stopped run sends neither its last batch nor Finished.
    if (cancel_)
        return;
    Flush(true);
    if (complete)
        emit Finished();
}

void TEMLSearchRun::Flush(bool force)
{
    const std::int64_t now = NowMilliseconds();
    // lastFlush_ starts at 0, so the first call always sends.
    if (!force && now - lastFlush_ < kFlushMilliseconds)
        return;
    lastFlush_ = now;
    if (!pending_.isEmpty()) {
        emit Found(pending_);
        pending_.clear();
    }
    emit Progress(files_, bytes_);
}

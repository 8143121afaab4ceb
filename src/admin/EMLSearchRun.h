// One search on a worker thread. Hits and progress reach the window's thread as queued
// signals, in batches, so a search that finds every file does not flood the event loop. Stop
// ends the worker within one file; batches already queued still arrive, and the window
// passes over those of a run it stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <QObject>
#include <QStringList>

#include "admin/EMLSearchMatch.h"

class TEMLSearchRun : public QObject {
    Q_OBJECT

public:
    TEMLSearchRun(std::string root, TSearchOptions options, QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~TEMLSearchRun() override;

    void Start();
    void Stop();

signals:
    // Row texts, in the order the walk found them.
    void Found(const QStringList& rows);
    void Progress(qulonglong files, qulonglong bytes);
    // The walk ended by itself.
    void Finished();

private:
    void Work();
    void Flush(bool force);

    std::string root_;
    TSearchOptions options_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    // Worker side: hits not yet sent, and when the last batch went.
    QStringList pending_;
    std::int64_t lastFlush_ = 0;
    std::uint64_t files_ = 0;
    std::uint64_t bytes_ = 0;
};

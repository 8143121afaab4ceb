/*
 * Keeps a bounded, ordered set of message ids in a file. order_ holds the ids oldest first for
 * trimming and saving, and ids_ holds the same ids for lookups; every change updates both. Add and
 * KeepOnly set modified_, and Save writes one id per line and clears it.
 */
#include "postoffice/UidlStore.h"

#include <fstream>
#include <unordered_set>

#include "net/Mspop.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

TUidlStore::TUidlStore(std::string path) : path_(std::move(path))
{
    CheckReadable(path_);
    std::ifstream file(path_, std::ios::binary);
    std::string line;
    // A file grown by hand or damaged is read no further than the store's bound (and lines
    // no longer than an id can be are all that count).
    while (order_.size() < kMaxIds && std::getline(file, line)) {
        // A trailing CR is cut, so files with CR LF endings give the same ids.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A repeated id is counted only once, at its first line.
        if (ValidUniqueId(line) && ids_.insert(line).second)
            order_.push_back(line);
    }
}

void TUidlStore::Add(const std::string& id)
{
    if (!ValidUniqueId(id) || !ids_.insert(id).second)
        return;
    order_.push_back(id);
    modified_ = true;
    // Trims the oldest: with kMaxIds at 20000, the 20001st id pushes out the first.
    if (order_.size() > kMaxIds) {
        ids_.erase(order_.front());
        order_.pop_front();
    }
}

void TUidlStore::KeepOnly(const std::vector<std::string>& listed)
{
    const std::unordered_set<std::string> onServer(listed.begin(), listed.end());
    std::deque<std::string> kept;
    for (std::string& id : order_)
        if (onServer.count(id))
            kept.push_back(std::move(id));
        else
            ids_.erase(id);
    // The flag is raised only when ids were dropped; a KeepOnly that forgets nothing leaves it as
    // it was.
    modified_ = modified_ || kept.size() != order_.size();
    order_ = std::move(kept);
}

void TUidlStore::Save()
{
    std::string text;
    for (const std::string& id : order_)
        text += id + "\n";
    // Writes whether or not anything changed.
    ReplaceFileAtomically(path_, text);
    modified_ = false;
}

std::string UidlStorePath(const std::string& setName) { return DataRootFile(setName + ".uidl"); }

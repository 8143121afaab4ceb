// The unique ids (UIDL) of the messages a connection set has filed from its server, so that
// "Copy + leave" does not file the same message again at the next collect. One small file per
// set beside its .Set file, replaced atomically; it holds at most kMaxIds ids, the newest.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

class TUidlStore {
public:
    static constexpr std::size_t kMaxIds = 20000;

    // The ids in the file at `path`; a missing file is an empty store. Lines that are no
    // valid id are passed over. Raises EFOpenError when the file exists but cannot be read.
    explicit TUidlStore(std::string path);

    bool Contains(const std::string& id) const { return !id.empty() && ids_.count(id) > 0; }
    // Empty ids are not kept; beyond kMaxIds the oldest id goes.
    void Add(const std::string& id);
    // Forgets the ids the server no longer lists; `listed` is its whole UIDL answer.
    void KeepOnly(const std::vector<std::string>& listed);
    std::size_t Count() const { return order_.size(); }
    // Whether there are changes that Save would write.
    bool Modified() const { return modified_; }
    // Replaces the file atomically (mode 0600); raises EFCreateError on failure.
    void Save();

private:
    std::string path_;
    std::deque<std::string> order_;
    std::unordered_set<std::string> ids_;
    bool modified_ = false;
};

// The store of the connection set `setName`: the data root + name + ".uidl".
std::string UidlStorePath(const std::string& setName);

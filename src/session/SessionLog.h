// The session log: one list of text lines for the whole run, written by the session module,
// the connection controller and the views, and saved as a whole to the log files.
#pragma once

#include <string>
#include <vector>

class TSessionLog {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }
    bool Empty() const { return lines_.empty(); }
    std::size_t Count() const { return lines_.size(); }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Every line followed by CR LF, replacing the file atomically; EFCreateError when it
    // cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> lines_;
};

// The search over the message files of the eMails tree: every ".eml" file (any letter case)
// below the folder, sub-folders included, is tested with a matcher, and each hit is reported
// with its folder relative to the data root, its name, size and creation date.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "admin/EMLSearchMatch.h"

struct TSearchHit {
    std::string Folder;   // relative to the data root, with a trailing "/": "eMails/Postoffice/"
    std::string FileName;
    std::string Size;     // bytes
    std::string Date;     // creation date, short date and long time of the system's locale
};

// The row text: the four columns separated by ";".
std::string SearchRowText(const TSearchHit& hit);
// The columns of a row text; a file name holding ";" stays whole.
TSearchHit SplitSearchRow(std::string_view row);
// The full path of a row's file: data root + folder + file name. Empty when the row does not
// name a file below the eMails folder, so a changed result file cannot lead anywhere else.
std::string SearchRowPath(std::string_view row, const std::string& dataRoot);

class TEMLSearch {
public:
    // Searches root + folder; both end with "/", and the rows name their folders from root.
    TEMLSearch(std::string root, const TSearchOptions& options, std::string folder = "eMails/");

    std::function<void(const TSearchHit& hit)> OnFound;
    // After every file tested: the files and bytes so far.
    std::function<void(std::uint64_t files, std::uint64_t bytes)> OnProgress;

    // Walks the tree; false when `cancel` was set before the walk ended. A folder or file
    // that cannot be read is passed over.
    bool Run(const std::atomic<bool>& cancel);

private:
    void SearchFile(const std::string& folder, const std::string& name);

    std::string dataRoot_;
    std::string folder_;
    TSearchMatcher matcher_;
    std::string buffer_;
    std::uint64_t files_ = 0;
    std::uint64_t bytes_ = 0;
};

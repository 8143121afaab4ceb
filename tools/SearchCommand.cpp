/*
 * Runs the mail search over the eMails folder of the data root, or over a folder named with
 * --folder, and writes each hit as one row text per line to `out` as soon as the engine reports
 * it. Options are checked before any work starts. A GUI application is started only for decoded
 * searches. The engine then runs to its end.
 */
#include "SearchCommand.h"

#include <atomic>
#include <filesystem>
#include <ostream>

#include <QGuiApplication>

#include "CliOptions.h"
#include "RtfCommands.h"
#include "admin/EMLSearchEngine.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

int RunSearch(const std::vector<std::string>& args, std::ostream& out)
{
    // --folder takes a value, while --case and --raw are flags; exactly one plain argument, the
    // search string, must remain.
    const CliOptions options(args, {"--folder"}, {"--case", "--raw"});
    if (options.Arguments().size() != 1)
        throw UsageError("one search string expected");
    TSearchOptions search;
    search.Text = options.Arguments().front();
    search.CaseSensitive = options.Has("--case");
    search.Decoded = !options.Has("--raw");
    // RTF parts are read into a text document, which needs fonts.
    const auto gui = search.Decoded ? StartGui() : nullptr;

    std::string root = DataRoot();
    std::string folder = "eMails/";
    if (options.Has("--folder")) {
        std::error_code error;
        const fs::path chosen = fs::absolute(options.Required("--folder"), error).lexically_normal();
        if (error || !fs::is_directory(chosen, error))
            throw UsageError("no folder " + options.Required("--folder"));
        // A normalized path with a trailing slash has an empty filename: for "/a/b/" the parent
        // "/a/b" is used, which gives root "/a/" and folder "b/".
        const fs::path trimmed = chosen.has_filename() ? chosen : chosen.parent_path();
        root = trimmed.parent_path().string();
        // The engine gets root and folder as two strings joined by a slash, so root must end in
        // one; the file system root "/" already does.
        if (root.empty() || root.back() != '/')
            root += '/';
        folder = trimmed.filename().string() + "/";
    }
    TEMLSearch engine(root, search, folder);
    engine.OnFound = [&out](const TSearchHit& hit) { out << SearchRowText(hit) << '\n'; };
    // The stop flag is never set, so the search is not cancelled and covers the whole folder.
    const std::atomic<bool> never{false};
    engine.Run(never);
    out.flush();
    // Returns 1 only when writing the hits to `out` failed.
    return out ? 0 : 1;
}

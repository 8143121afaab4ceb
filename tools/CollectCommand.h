// brisko-cli's "collect": "Collect all eMail" of the desktop program without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when the run completed, 1 on any error; UsageError for bad usage. The session log's
// lines (decisions, filed files, status texts) go to `out` as they are written.
int RunCollect(const std::vector<std::string>& args, std::ostream& out);

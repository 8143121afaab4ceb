// brisko-cli's "search STRING [--case] [--raw] [--folder DIR]": the mail search of the
// dialog for scripts and benchmarks, one row text a hit.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when the search ran (hits or none); UsageError for bad usage.
int RunSearch(const std::vector<std::string>& args, std::ostream& out);

// "brisko-cli dump FILE...": what the reader makes of message files, one JSON object per line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Returns 0 when every file was read, 1 when reading any of them raised.
int RunDump(const std::vector<std::string>& files, std::ostream& out);

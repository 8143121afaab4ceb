// brisko-cli's connection set commands: "set list|show|new|activate", over the same settings
// code as the desktop program, so a machine can be set up by a script.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when the command worked, 1 when it failed; UsageError for bad usage.
int RunSet(const std::vector<std::string>& args, std::ostream& out);

// brisko-cli's RTF commands: "rtf text|html|from-html FILE", the program's own text
// converter for scripts and tests.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when the conversion worked, 1 when the input could not be read; UsageError for bad usage.
int RunRtf(const std::vector<std::string>& args, std::ostream& out);

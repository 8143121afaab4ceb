// brisko-cli's address book commands: "addresses list|import|export", over the same tables
// and file readers as the address book window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when the command worked (for import: every entry was taken), 1 when anything failed or
// was refused; UsageError for bad usage.
int RunAddresses(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

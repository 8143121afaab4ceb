// brisko-cli's network commands: "pop3 list|fetch|delete" and "smtp send".
#pragma once

#include <string>
#include <vector>

// Each returns 0 when everything worked and 1 when something failed; UsageError for bad usage.
int RunPop3(const std::vector<std::string>& args);
int RunSmtp(const std::vector<std::string>& args);

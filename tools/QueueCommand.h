// brisko-cli's "queue": the outgoing queue of the Postoffice without a window: list it, store
// message files in it, and send it as "Send all eMail" does.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// 0 when everything worked (for "send": every queued message went), 1 otherwise; UsageError
// for bad usage. "send" prints the session log's lines to `out` as they are written.
int RunQueue(const std::vector<std::string>& args, std::ostream& out);

// The unique ids of the waiting messages (UIDL). A server's id stays with its message across
// sessions, so a client can tell the messages it has filed before from new ones.
#include "mime/msExceptions.h"
#include "net/Mspop.h"

bool ValidUniqueId(std::string_view id)
{
    if (id.empty() || id.size() > 70)
        return false;
    for (char c : id)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

std::vector<std::string> TmsPOPClient::UniqueIds()
{
    std::vector<std::string> ids;
    // Asked only of a server that names UIDL among its capabilities: a server without CAPA
    // would have to answer an unknown command, and every session would cost one more wait.
    if (messageCount_ <= 0)
        return ids;
    Pipelining();
    bool offered = false;
    for (const std::string& capability : capabilities_) {
        const std::string_view line = TrimView(capability);
        offered = offered || EqualsNoCase(line.substr(0, line.find(' ')), "UIDL");
    }
    if (!offered)
        return ids;
    std::string listing;
    try {
        listing = UnstuffDotTerminated(Command("UIDL", true));
    } catch (const EmsServerError&) {
        // A server without UIDL: every message counts as new, as before.
        return ids;
    }
    ids.resize(static_cast<std::size_t>(messageCount_));
    std::vector<bool> doubled(ids.size());
    for (const std::string& line : SplitLines(listing)) {
        const std::string_view text = TrimView(line);
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            continue;
        const std::string_view number = text.substr(0, blank);
        const std::string_view id = TrimView(text.substr(blank + 1));
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long index = std::stol(std::string(number)) - 1;
        // A number the mailbox does not hold, or a second id for one, makes no id.
        if (index < 0 || index >= messageCount_ || !ValidUniqueId(id))
            continue;
        const std::size_t slot = static_cast<std::size_t>(index);
        doubled[slot] = doubled[slot] || !ids[slot].empty();
        ids[slot] = doubled[slot] ? std::string() : std::string(id);
    }
    return ids;
}

// The scripted back end: every answer comes from the script the test wrote.
#include "platform/FakeDialUp.h"

#include <algorithm>

void TFakeDialUp::DropConnection(const TRasHandle& handle)
{
    std::erase_if(connections_, [&](const TConnection& c) { return c.handle == handle; });
}

void TFakeDialUp::SetCounters(const TRasHandle& handle, TCounters counters)
{
    if (TConnection* connection = Find(handle))
        connection->counters = counters;
}

// Raises OnDialing before anything is checked, so a test sees it even when the dial fails. An
// entry missing from scriptEntries raises OnError and returns 623. A nonzero startResult is
// returned with no event and nothing queued. Otherwise the dial steps are queued and the handle is
// named, for example entry "Home" gives "fake:Home".
int TFakeDialUp::Dial()
{
    RaiseDialing();
    if (std::find(scriptEntries.begin(), scriptEntries.end(), Entry()) == scriptEntries.end()) {
        RaiseError(rasErrorEntryNotFound, "GetEntryDialParams failed");
        return rasErrorEntryNotFound;
    }
    if (startResult != 0)
        return startResult;
    // A new dial replaces any steps still pending from an earlier one.
    pending_.assign(dialSteps.begin(), dialSteps.end());
    dialled_ = "fake:" + Entry();
    return 0;
}

void TFakeDialUp::Poll()
{
    if (pending_.empty())
        return;
    // Delivers exactly one step per call, so a test advances the dial state by state.
    TStep step = pending_.front();
    pending_.pop_front();
    if (step.state == rasConnected && step.error == 0) {
        TConnection connection = dialConnection;
        connection.handle = dialled_;
        connection.entryName = Entry();
        // Dropping first keeps a redial of the same entry from leaving two connections under one
        // handle, since Find returns only the first.
        DropConnection(dialled_);
        connections_.push_back(connection);
        SetHandle(dialled_);
    }
    RaiseAsync(step.state, step.error, step.text.empty() ? RasStateText(step.state) : step.text);
}

void TFakeDialUp::HangUp()
{
    ++hangUps_;
    // Clearing the queue ends a dial in progress, so later Poll calls deliver nothing.
    pending_.clear();
    if (!Handle().empty())
        DropConnection(Handle());
    SetHandle({});
    // OnNotConnected is raised with code 0 whether or not a connection existed.
    RaiseNotConnected(0, RasStateText(rasDisconnected));
}

bool TFakeDialUp::HangUpConnection(const TRasHandle& handle)
{
    // Counted even when the handle is unknown and false is returned.
    ++hangUps_;
    if (!Find(handle))
        return false;
    DropConnection(handle);
    // The remembered handle is cleared only when the dropped connection was the one remembered.
    if (handle == Handle())
        SetHandle({});
    return true;
}

std::optional<std::string> TFakeDialUp::GetPassword()
{
    auto found = passwords.find(Entry());
    if (found == passwords.end())
        return std::nullopt;
    return found->second;
}

std::vector<TDialUp::TConnectionInfo> TFakeDialUp::ListConnections()
{
    // Every CountActiveConnections and IsConnected call lists the connections, so this count shows
    // how often they were asked.
    ++listings_;
    std::vector<TConnectionInfo> result;
    for (const TConnection& c : connections_)
        result.push_back({c.handle, c.entryName, c.deviceType, c.deviceName});
    return result;
}

std::optional<std::pair<std::string, std::string>> TFakeDialUp::ReadIPs(const TRasHandle& handle)
{
    const TConnection* connection = Find(handle);
    // An empty clientIP stands for a connection without an IP address yet.
    if (!connection || connection->clientIP.empty())
        return std::nullopt;
    return std::make_pair(connection->clientIP, connection->serverIP);
}

std::uint64_t TFakeDialUp::ReadSpeed(const TRasHandle& handle)
{
    const TConnection* connection = Find(handle);
    return connection ? connection->speed : 0;
}

std::optional<TDialUp::TCounters> TFakeDialUp::ReadCounters(const TRasHandle& handle)
{
    const TConnection* connection = Find(handle);
    // Both an unknown handle and a connection without counters give nullopt.
    return connection ? connection->counters : std::nullopt;
}

TFakeDialUp::TConnection* TFakeDialUp::Find(const TRasHandle& handle)
{
    // The pointer points into connections_, so AddConnection or a push in Poll can invalidate it.
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [&](const TConnection& c) { return c.handle == handle; });
    return found == connections_.end() ? nullptr : &*found;
}

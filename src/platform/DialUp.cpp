// The operations every back end shares, the state texts and the choice of back end.
#include "platform/DialUp.h"

#include <algorithm>
#include <array>

#include "mime/msExceptions.h"
#include "platform/NmcliDialUp.h"

namespace {
// A machine without a dial-up service: no entries, nothing active, nothing to dial.
class TNoDialUp : public TDialUp {
public:
    // Reports like a failed dial: the Dialing handler runs first, then the error handler with the
    // entry-not-found code, which is also returned.
    int Dial() override
    {
        RaiseDialing();
        RaiseError(rasErrorEntryNotFound, "GetEntryDialParams failed");
        return rasErrorEntryNotFound;
    }
    // Hanging up with nothing connected reports Not Connected, with code 0 and the Disconnected
    // text.
    void HangUp() override { RaiseNotConnected(0, RasStateText(rasDisconnected)); }
    bool HangUpConnection(const TRasHandle&) override { return false; }
    void Poll() override {}
    std::optional<std::string> GetPassword() override { return std::nullopt; }

protected:
    std::vector<std::string> ReadEntries() override { return {}; }
    std::vector<TConnectionInfo> ListConnections() override { return {}; }
    std::optional<std::pair<std::string, std::string>> ReadIPs(const TRasHandle&) override
    {
        return std::nullopt;
    }
    std::uint64_t ReadSpeed(const TRasHandle&) override { return 0; }
    std::optional<TCounters> ReadCounters(const TRasHandle&) override { return std::nullopt; }
};
}  // namespace

std::string RasStateText(int state)
{
    // States 0 to 15 index this table. The connected and disconnected states are checked
    // separately, and any other number gives an empty text.
    static const std::array<const char*, 16> texts = {
        "Opening port", "Port opened", "Connecting device", "Device connected",
        "All devices connected", "Authenticating", "Authentication notify", "Authentication retry",
        "Authentication callback", "Change password", "Projection", "Link speed",
        "Authentication acknowledged", "Reauthenticating", "Authenticated", "Preparing for callback"};
    if (state >= 0 && state < static_cast<int>(texts.size()))
        return texts[static_cast<std::size_t>(state)];
    if (state == rasConnected)
        return "Connected";
    if (state == rasDisconnected)
        return "Disconnected";
    return "";
}

void TDialUp::GetEntries()
{
    // The list is replaced before any handler runs, so each handler sees entries_ complete.
    // Without OnEntryGet the names are still stored.
    entries_ = ReadEntries();
    for (const std::string& name : entries_)
        if (OnEntryGet)
            OnEntryGet(*this, name);
}

bool TDialUp::GetActiveConnection()
{
    // The first connection whose addresses can be read becomes the handle. When none qualifies,
    // handle_ keeps its previous value.
    for (const TConnectionInfo& connection : ListConnections())
        if (ReadIPs(connection.handle)) {
            handle_ = connection.handle;
            return true;
        }
    return false;
}

void TDialUp::StartLook()
{
    TLook look;
    // An Exception while counting is kept as the look's error text instead of propagating. The
    // count then stays as TLook initialises it.
    try {
        look.count = CountActiveConnections();
    } catch (const Exception& error) {
        look.error = error.Message();
    }
    // A look that has not been taken yet is overwritten by the new one.
    look_ = look;
}

std::optional<TDialUp::TLook> TDialUp::TakeLook()
{
    std::optional<TLook> look;
    // Swapping hands the stored look out and leaves look_ empty, so a second call returns nullopt
    // until StartLook runs again.
    look.swap(look_);
    return look;
}

void TDialUp::GetConnections()
{
    const std::vector<TConnectionInfo> connections = ListConnections();
    // The entry being dialled is the one to remember; another program's connection otherwise.
    auto own = std::find_if(connections.begin(), connections.end(),
                            [this](const TConnectionInfo& c) { return c.entryName == entry_; });
    // With no connections at all, handle_ keeps its previous value.
    if (own != connections.end())
        handle_ = own->handle;
    else if (!connections.empty())
        handle_ = connections.front().handle;
    // Every listed connection is reported to OnActiveConnection with the connected state, not only
    // the one chosen as the handle.
    for (const TConnectionInfo& c : connections)
        if (OnActiveConnection)
            OnActiveConnection(*this, c.handle, rasConnected, RasStateText(rasConnected), c.entryName,
                               c.deviceType, c.deviceName);
}

bool TDialUp::GetConnectionIPs()
{
    // Both addresses are cleared first, so a missing handle or a failed read leaves them empty
    // rather than stale.
    clientIP_.clear();
    serverIP_.clear();
    if (handle_.empty())
        return false;
    auto ips = ReadIPs(handle_);
    if (!ips)
        return false;
    clientIP_ = ips->first;
    serverIP_ = ips->second;
    return true;
}

std::uint64_t TDialUp::ConnectionSpeed()
{
    return handle_.empty() ? 0 : ReadSpeed(handle_);
}

bool TDialUp::GetStatistics()
{
    if (handle_.empty())
        return false;
    // The byte counters change only on success; a failed read keeps the previous values.
    auto counters = ReadCounters(handle_);
    if (!counters)
        return false;
    bytesXmit_ = counters->sent;
    bytesRecv_ = counters->received;
    return true;
}

// Each Raise helper calls its handler only when one is set, so back ends can report without
// checking.
void TDialUp::RaiseDialing()
{
    if (OnDialing)
        OnDialing(*this);
}

void TDialUp::RaiseAsync(int state, int error, const std::string& text)
{
    if (OnAsyncEvent)
        OnAsyncEvent(*this, state, error, text);
}

void TDialUp::RaiseError(int code, const std::string& text)
{
    if (OnError)
        OnError(*this, code, text);
}

void TDialUp::RaiseNotConnected(int code, const std::string& text)
{
    if (OnNotConnected)
        OnNotConnected(*this, code, text);
}

std::unique_ptr<TDialUp> CreateDialUp()
{
    // With nmcli on the PATH the nmcli back end is used. Otherwise TNoDialUp is used, which lists
    // nothing and fails every dial.
    if (NmcliOnPath())
        return std::make_unique<TNmcliDialUp>();
    return std::make_unique<TNoDialUp>();
}

// The dial-up component: phone-book entries, asynchronous dialling with numbered connection
// states, hang-up, and the data of active connections. Back ends fill in the operations; the
// events are raised on the caller's thread from inside Dial, HangUp and Poll.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Connection states carried by OnAsyncEvent.
enum : int {
    rasOpenPort = 0,
    rasConnectDevice = 2,
    rasAuthenticated = 14,
    rasPrepareForCallback = 15,
    rasConnected = 8192,
    rasDisconnected = 8193,
};

// The error code of an entry whose dial data cannot be read.
constexpr int rasErrorEntryNotFound = 623;

// The English text of a connection state ("Opening port", ..., "Disconnected"); "" for a
// number that is no state.
std::string RasStateText(int state);

// Identifies an active connection; empty means none.
using TRasHandle = std::string;

class TDialUp {
public:
    using TDialingEvent = std::function<void(TDialUp& sender)>;
    using TAsyncEvent = std::function<void(TDialUp& sender, int state, int error, const std::string& text)>;
    using TErrorEvent = std::function<void(TDialUp& sender, int code, const std::string& text)>;
    using TActiveConnectionEvent = std::function<void(
        TDialUp& sender, const TRasHandle& handle, int status, const std::string& statusText,
        const std::string& entryName, const std::string& deviceType, const std::string& deviceName)>;
    using TEntryGetEvent = std::function<void(TDialUp& sender, const std::string& entryName)>;

    struct TConnectionInfo {
        TRasHandle handle;
        std::string entryName;
        std::string deviceType;
        std::string deviceName;
    };
    struct TCounters {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };

    virtual ~TDialUp() = default;

    // Reads the phone-book entries into Entries, raising OnEntryGet for each.
    void GetEntries();
    const std::vector<std::string>& Entries() const { return entries_; }
    const std::string& Entry() const { return entry_; }
    void SetEntry(std::string entry) { entry_ = std::move(entry); }

    // Starts dialling Entry: OnDialing first, then 0 when dialling has started (progress
    // follows as OnAsyncEvent from Poll), else an error code. An entry whose dial data cannot
    // be read raises OnError(rasErrorEntryNotFound, "GetEntryDialParams failed").
    virtual int Dial() = 0;
    // Ends the own connection (or the dial in progress), then raises OnNotConnected.
    virtual void HangUp() = 0;
    // Ends the given connection; false when that failed.
    virtual bool HangUpConnection(const TRasHandle& handle) = 0;
    // Delivers pending notifications of a dial in progress.
    virtual void Poll() = 0;

    // The password stored with Entry; nullopt when none is stored or it cannot be read.
    virtual std::optional<std::string> GetPassword() = 0;

    // Finds an active connection that has an IP address and remembers its handle.
    bool GetActiveConnection();
    // Raises OnActiveConnection for every active connection and remembers the handle of the
    // connected one.
    void GetConnections();
    // The number of active connections.
    int CountActiveConnections() { return static_cast<int>(ListConnections().size()); }

    // The answer of a look at the active connections.
    struct TLook {
        int count = 0;
        std::string error;  // why the look failed; empty when it succeeded
    };
    // Starts a look at the active connections without waiting for the answer; a look that
    // is still running is left to finish. This base answers at once; a back end whose
    // answer takes time answers later.
    virtual void StartLook();
    // The answer of the last look once it is there, taken once; nullopt while the look runs
    // or when none was started.
    virtual std::optional<TLook> TakeLook();
    bool IsConnected() { return CountActiveConnections() > 0; }
    const TRasHandle& Handle() const { return handle_; }

    // Reads ClientIP and ServerIP of the remembered connection; false without one.
    bool GetConnectionIPs();
    const std::string& ClientIP() const { return clientIP_; }
    const std::string& ServerIP() const { return serverIP_; }
    // Bits per second of the remembered connection's device; 0 when unknown.
    std::uint64_t ConnectionSpeed();
    // Reads BytesXmit and BytesRecv of the remembered connection's device; false when the
    // counters are not available.
    bool GetStatistics();
    std::uint64_t BytesXmit() const { return bytesXmit_; }
    std::uint64_t BytesRecv() const { return bytesRecv_; }

    TDialingEvent OnDialing;
    TAsyncEvent OnAsyncEvent;
    TErrorEvent OnError;
    TErrorEvent OnNotConnected;
    TActiveConnectionEvent OnActiveConnection;
    TEntryGetEvent OnEntryGet;

protected:
    virtual std::vector<std::string> ReadEntries() = 0;
    virtual std::vector<TConnectionInfo> ListConnections() = 0;
    // Client and server address of a connection; nullopt when it has no IP address.
    virtual std::optional<std::pair<std::string, std::string>> ReadIPs(const TRasHandle& handle) = 0;
    virtual std::uint64_t ReadSpeed(const TRasHandle& handle) = 0;
    virtual std::optional<TCounters> ReadCounters(const TRasHandle& handle) = 0;

    void SetHandle(TRasHandle handle) { handle_ = std::move(handle); }

    void RaiseDialing();
    void RaiseAsync(int state, int error, const std::string& text);
    void RaiseError(int code, const std::string& text);
    void RaiseNotConnected(int code, const std::string& text);

private:
    std::optional<TLook> look_;
    std::vector<std::string> entries_;
    std::string entry_;
    TRasHandle handle_;
    std::string clientIP_;
    std::string serverIP_;
    std::uint64_t bytesXmit_ = 0;
    std::uint64_t bytesRecv_ = 0;
};

// The back end of this machine: NetworkManager when nmcli is on the PATH, else one without
// entries (LAN sets only).
std::unique_ptr<TDialUp> CreateDialUp();

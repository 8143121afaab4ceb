// A scripted dial-up back end for tests: entries, stored passwords, the answer of each dial
// (a start result and the states delivered one per Poll), and connections that appear or drop.
#pragma once

#include <deque>
#include <map>

#include "platform/DialUp.h"

class TFakeDialUp : public TDialUp {
public:
    struct TStep {
        int state = 0;
        int error = 0;
        std::string text;  // empty: the state's own text
    };
    struct TConnection {
        TRasHandle handle;
        std::string entryName;
        std::string deviceType = "modem";
        std::string deviceName = "Fake modem";
        std::string clientIP;  // empty: no IP address yet
        std::string serverIP;
        std::uint64_t speed = 0;
        std::optional<TCounters> counters;
    };

    // The script.
    std::vector<std::string> scriptEntries;
    std::map<std::string, std::string> passwords;
    int startResult = 0;
    // Delivered after a successful start; a step in the connected state without an error
    // brings up dialConnection under the handle "fake:" + entry name.
    std::vector<TStep> dialSteps;
    TConnection dialConnection;

    void AddConnection(TConnection connection) { connections_.push_back(std::move(connection)); }
    // The connection goes away as if the line dropped; no event is raised.
    void DropConnection(const TRasHandle& handle);
    // Setting the counters of an active connection, as traffic passes.
    void SetCounters(const TRasHandle& handle, TCounters counters);
    bool Dialling() const { return !pending_.empty(); }
    int HangUpCount() const { return hangUps_; }
    // How often the active connections were listed, as a real service would be asked.
    int ListingCount() const { return listings_; }

    int Dial() override;
    void HangUp() override;
    bool HangUpConnection(const TRasHandle& handle) override;
    void Poll() override;
    std::optional<std::string> GetPassword() override;

protected:
    std::vector<std::string> ReadEntries() override { return scriptEntries; }
    std::vector<TConnectionInfo> ListConnections() override;
    std::optional<std::pair<std::string, std::string>> ReadIPs(const TRasHandle& handle) override;
    std::uint64_t ReadSpeed(const TRasHandle& handle) override;
    std::optional<TCounters> ReadCounters(const TRasHandle& handle) override;

private:
    TConnection* Find(const TRasHandle& handle);

    std::deque<TStep> pending_;
    std::vector<TConnection> connections_;
    TRasHandle dialled_;
    int hangUps_ = 0;
    int listings_ = 0;
};

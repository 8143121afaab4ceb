// Dial-up through NetworkManager's command-line tool: the phone book is the set of connection
// profiles of a dial-up kind (mobile broadband, PPPoE, DSL, Bluetooth, VPN, WireGuard), a dial
// is "nmcli connection up" running in the background, byte counters and speed come from the
// device's sysfs folder. An entry name is always one argument, never part of a command line.
#pragma once

#include "mime/msTimer.h"
#include "platform/ChildProcess.h"
#include "platform/DialUp.h"

// True when an executable "nmcli" is found on the PATH.
bool NmcliOnPath();

// The fields of one line of nmcli's terse output: split at ':', with "\:" and "\\" standing
// for ':' and '\'.
std::vector<std::string> SplitTerseLine(const std::string& line);

class TNmcliDialUp : public TDialUp {
public:
    // sysfsRoot holds one folder per network device ("/sys/class/net" on a real machine).
    explicit TNmcliDialUp(std::string sysfsRoot = "/sys/class/net");

    int Dial() override;
    void HangUp() override;
    bool HangUpConnection(const TRasHandle& handle) override;
    void Poll() override;
    std::optional<std::string> GetPassword() override;
    // The look runs nmcli in the background; TakeLook collects its answer when it is done.
    void StartLook() override;
    std::optional<TLook> TakeLook() override;

protected:
    std::vector<std::string> ReadEntries() override;
    std::vector<TConnectionInfo> ListConnections() override;
    std::optional<std::pair<std::string, std::string>> ReadIPs(const TRasHandle& handle) override;
    std::uint64_t ReadSpeed(const TRasHandle& handle) override;
    std::optional<TCounters> ReadCounters(const TRasHandle& handle) override;

private:
    void FinishDial();
    // The device folder of an active connection; empty when unknown. The connections of the
    // last listing or look name the device, so the online watch asks nmcli nothing.
    std::string DeviceFolder(const TRasHandle& handle);

    std::string sysfsRoot_;
    TChildProcess dial_;
    TmsTimer dialTimer_;
    bool dialled_ = false;
    bool progressShown_ = false;
    TChildProcess look_;
    bool looking_ = false;
    // Why the last look could not even start; answered by the next TakeLook.
    std::string lookStartError_;
    std::vector<TConnectionInfo> lastConnections_;
};

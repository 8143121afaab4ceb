/*
 * Drives NetworkManager's nmcli to implement TDialUp. Queries, hang-ups and reads of secrets or
 * addresses run to completion through RunCommand with a 15-second limit. A dial and a look run as
 * background child processes that are polled later. Dial starts "connection up" and enables a 100
 * ms timer whose Poll reports progress and, once the child is done, lets FinishDial report the
 * failure or adopt the connection's UUID as the handle. Listings and looks both refresh
 * lastConnections_, which DeviceFolder reuses, so speed and counter reads go straight to sysfs.
 */
#include "platform/NmcliDialUp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <unistd.h>

#include "mime/msExceptions.h"

namespace {
// nmcli's exit codes that describe a state rather than a failure.
constexpr int nmcliNotRunning = 8;
constexpr int nmcliNoSuchConnection = 10;
// The longest a query or a hang-up may take before nmcli is given up.
constexpr int commandTimeoutMs = 15000;

// Only the type column decides whether a profile counts, and the match is exact: "gsm" counts,
// "GSM" does not.
bool IsDialUpType(const std::string& type)
{
    static const std::array<const char*, 7> types = {"gsm", "cdma", "pppoe", "adsl",
                                                     "bluetooth", "vpn", "wireguard"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Empty lines are dropped, so an empty answer gives an empty vector. getline removes only the
// '\n'.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// Empty or whitespace-only text gives "". Example: "  x \n" has first 2 and last 2, so substr(2,
// 1) is "x".
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// nmcli's stderr wins. Without it, a negative exit code gives "nmcli did not answer" and, for
// example, code 4 gives "nmcli failed with exit code 4".
std::string FailureText(const TCommandResult& result)
{
    std::string text = Trimmed(result.errors);
    if (text.empty())
        text = result.exitCode < 0 ? "nmcli did not answer" : "nmcli failed with exit code " + std::to_string(result.exitCode);
    return text;
}

// Runs a query; a NetworkManager that is not running answers nothing. Other failures raise
// EmsError with nmcli's message.
std::vector<std::string> Query(const std::vector<std::string>& argv)
{
    const TCommandResult result = RunCommand(argv, commandTimeoutMs);
    // Exit code 8 means "no connections", so callers see an empty list instead of an exception.
    if (result.exitCode == nmcliNotRunning)
        return {};
    if (result.exitCode != 0)
        throw EmsError(FailureText(result));
    return Lines(result.output);
}

// Shared by ListConnections (waits for the answer) and StartLook (background), so both parse the
// same four fields in this order.
const std::vector<std::string> activeQuery = {"nmcli", "-t", "-f", "NAME,UUID,TYPE,DEVICE", "connection", "show",
                                               "--active"};

// The dial-up connections among the lines of activeQuery's answer.
std::vector<TDialUp::TConnectionInfo> ActiveDialUps(const std::vector<std::string>& lines)
{
    std::vector<TDialUp::TConnectionInfo> connections;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = SplitTerseLine(line);
        // A line counts only with exactly four fields, a dial-up type and a non-empty UUID. The
        // UUID becomes the handle, followed by the name, the type and the device.
        if (fields.size() == 4 && IsDialUpType(fields[2]) && !fields[1].empty())
            connections.push_back({fields[1], fields[0], fields[2], fields[3]});
    }
    return connections;
}

// Only the first line is read, and once trimmed it must be wholly an unsigned decimal. A missing
// file, "-1" or "100x" all give nullopt.
std::optional<std::uint64_t> ReadNumber(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!in || !std::getline(in, text))
        return std::nullopt;
    text = Trimmed(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
}  // namespace

// Empty PATH components are skipped, and an unset PATH gives false. X_OK requires execute
// permission, not mere presence.
bool NmcliOnPath()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/nmcli").c_str(), X_OK) == 0)
            return true;
    return false;
}

// Always returns at least one field, so "" gives {""}. Example: "a\:b:c" gives {"a:b", "c"}. A
// lone backslash at the end is kept as it is.
std::vector<std::string> SplitTerseLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            fields.back() += line[++i];
        else if (line[i] == ':')
            fields.emplace_back();
        else
            fields.back() += line[i];
    }
    return fields;
}

TNmcliDialUp::TNmcliDialUp(std::string sysfsRoot) : sysfsRoot_(std::move(sysfsRoot))
{
    // Disabled until Dial starts a child. Each tick runs Poll.
    dialTimer_.SetEnabled(false);
    dialTimer_.SetInterval(100);
    dialTimer_.SetOnTimer([this](TmsTimer&) { Poll(); });
}

int TNmcliDialUp::Dial()
{
    // Any earlier dial child is killed and its timer stopped before the entry check, so a second
    // Dial replaces the first.
    RaiseDialing();
    dial_.Kill();
    dialTimer_.SetEnabled(false);
    const std::vector<std::string> entries = ReadEntries();
    // ReadEntries may throw EmsError through Query. An entry that is empty or not a dial-up
    // profile is both raised and returned as rasErrorEntryNotFound.
    if (Entry().empty() || std::find(entries.begin(), entries.end(), Entry()) == entries.end()) {
        RaiseError(rasErrorEntryNotFound, "GetEntryDialParams failed");
        return rasErrorEntryNotFound;
    }
    // The entry is one argv element. A start failure is returned without raising an error.
    const int error = dial_.Start({"nmcli", "connection", "up", "id", Entry()});
    if (error != 0)
        return error;
    // dialled_ lets HangUp know it must bring this entry down.
    dialled_ = true;
    progressShown_ = false;
    dialTimer_.SetEnabled(true);
    RaiseAsync(rasOpenPort, 0, RasStateText(rasOpenPort));
    return 0;
}

void TNmcliDialUp::Poll()
{
    if (!dial_.Running())
        return;
    // Every dial passes through this state, however fast nmcli is done.
    if (!progressShown_) {
        progressShown_ = true;
        RaiseAsync(rasConnectDevice, 0, RasStateText(rasConnectDevice));
    }
    // FinishDial stops the timer, so it runs once per dial.
    if (dial_.Poll())
        FinishDial();
}

void TNmcliDialUp::FinishDial()
{
    dialTimer_.SetEnabled(false);
    // On failure, the same nmcli text goes both to the async disconnected state and to the error
    // event.
    const int code = dial_.ExitCode();
    if (code != 0) {
        TCommandResult result{code, dial_.Output(), dial_.Errors()};
        const std::string text = FailureText(result);
        RaiseAsync(rasDisconnected, code, text);
        RaiseError(code, text);
        return;
    }
    // Lists the active connections again, waiting for the answer, and takes the UUID of the one
    // whose name equals Entry(). If none matches, the handle stays unchanged.
    for (const TConnectionInfo& connection : ListConnections())
        if (connection.entryName == Entry())
            SetHandle(connection.handle);
    // Authenticated is raised just before connected, so listeners see both states in that order.
    RaiseAsync(rasAuthenticated, 0, RasStateText(rasAuthenticated));
    RaiseAsync(rasConnected, 0, RasStateText(rasConnected));
}

void TNmcliDialUp::HangUp()
{
    dial_.Kill();
    dialTimer_.SetEnabled(false);
    int code = 0;
    std::string text = RasStateText(rasDisconnected);
    // dialled_ is cleared before nmcli runs, so a failed hang-up is not repeated by the next
    // HangUp. Without a dial of its own, only the handle is cleared and code 0 reported.
    if (dialled_) {
        dialled_ = false;
        const TCommandResult result = RunCommand({"nmcli", "connection", "down", "id", Entry()}, commandTimeoutMs);
        // An entry that is no longer active has been hung up already.
        if (result.exitCode != 0 && result.exitCode != nmcliNoSuchConnection) {
            // A negative exit code becomes 1, so a failure never reports 0.
            code = result.exitCode < 0 ? 1 : result.exitCode;
            text = FailureText(result);
        }
    }
    SetHandle({});
    RaiseNotConnected(code, text);
}

bool TNmcliDialUp::HangUpConnection(const TRasHandle& handle)
{
    // An empty handle returns false without running nmcli.
    if (handle.empty())
        return false;
    const TCommandResult result = RunCommand({"nmcli", "connection", "down", "uuid", handle}, commandTimeoutMs);
    if (result.exitCode != 0)
        return false;
    // Brings down any connection by UUID, but clears this object's handle only when it is that
    // connection.
    if (handle == Handle())
        SetHandle({});
    return true;
}

std::optional<std::string> TNmcliDialUp::GetPassword()
{
    if (Entry().empty())
        return std::nullopt;
    // Without -f, --show-secrets prints every setting as "key:value", secrets included.
    const TCommandResult result =
        RunCommand({"nmcli", "--show-secrets", "-t", "connection", "show", "id", Entry()}, commandTimeoutMs);
    if (result.exitCode != 0)
        return std::nullopt;
    for (const std::string& line : Lines(result.output)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const std::string suffix = ".password";
        // The first key ending in ".password" with a non-empty value wins.
        if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // Unescaping and joining with ':' keeps the colons that belong to the password:
        // "gsm.password:ab\:c:d" gives "ab:c:d".
        std::vector<std::string> value = SplitTerseLine(line.substr(colon + 1));
        std::string password = value.front();
        for (std::size_t i = 1; i < value.size(); ++i)
            password += ":" + value[i];
        if (!password.empty())
            return password;
    }
    return std::nullopt;
}

std::vector<std::string> TNmcliDialUp::ReadEntries()
{
    std::vector<std::string> entries;
    // Returns profile names, not UUIDs. A NetworkManager that is not running gives an empty list,
    // and other failures throw.
    for (const std::string& line : Query({"nmcli", "-t", "-f", "NAME,TYPE", "connection", "show"})) {
        const std::vector<std::string> fields = SplitTerseLine(line);
        if (fields.size() == 2 && IsDialUpType(fields[1]))
            entries.push_back(fields[0]);
    }
    return entries;
}

std::vector<TDialUp::TConnectionInfo> TNmcliDialUp::ListConnections()
{
    // Also refreshes the cache that DeviceFolder uses.
    lastConnections_ = ActiveDialUps(Query(activeQuery));
    return lastConnections_;
}

void TNmcliDialUp::StartLook()
{
    // A second call while a look is pending does nothing.
    if (looking_)
        return;
    // Start returns an errno value, shown through strerror.
    const int error = look_.Start(activeQuery);
    lookStartError_ = error == 0 ? "" : "nmcli could not be started: " + std::string(std::strerror(error));
    // Set even when the start failed, so the next TakeLook answers the stored error instead of
    // waiting.
    looking_ = true;
}

std::optional<TDialUp::TLook> TNmcliDialUp::TakeLook()
{
    if (!looking_)
        return std::nullopt;
    if (!lookStartError_.empty()) {
        looking_ = false;
        return TLook{0, std::exchange(lookStartError_, "")};
    }
    // nullopt while the child is still running.
    if (!look_.Poll())
        return std::nullopt;
    looking_ = false;
    const TCommandResult result{look_.ExitCode(), look_.Output(), look_.Errors()};
    // Not running counts as zero connections and clears the cache. Any other failure returns count
    // 0 with the text and keeps the old cache.
    if (result.exitCode == nmcliNotRunning)
        lastConnections_.clear();
    else if (result.exitCode != 0)
        return TLook{0, FailureText(result)};
    else
        lastConnections_ = ActiveDialUps(Lines(result.output));
    return TLook{static_cast<int>(lastConnections_.size()), ""};
}

std::optional<std::pair<std::string, std::string>> TNmcliDialUp::ReadIPs(const TRasHandle& handle)
{
    const TCommandResult result = RunCommand(
        {"nmcli", "-t", "-f", "IP4.ADDRESS,IP4.GATEWAY", "connection", "show", "uuid", handle}, commandTimeoutMs);
    // An unknown connection or an absent NetworkManager is "no addresses"; any other failure
    // throws.
    if (result.exitCode == nmcliNoSuchConnection || result.exitCode == nmcliNotRunning)
        return std::nullopt;
    if (result.exitCode != 0)
        throw EmsError(FailureText(result));
    std::string client;
    std::string server;
    for (const std::string& line : Lines(result.output)) {
        const std::vector<std::string> fields = SplitTerseLine(line);
        if (fields.size() != 2)
            continue;
        if (fields[0].starts_with("IP4.ADDRESS") && client.empty())
            client = fields[1].substr(0, fields[1].find('/'));
        else if (fields[0] == "IP4.GATEWAY")
            server = fields[1];
    }
    if (client.empty())
        return std::nullopt;
    return std::make_pair(client, server);
}

std::string TNmcliDialUp::DeviceFolder(const TRasHandle& handle)
{
    // The cache is reused when it knows the handle. Otherwise the connections are listed again,
    // which may throw.
    const bool known = std::any_of(lastConnections_.begin(), lastConnections_.end(),
                                   [&handle](const TConnectionInfo& c) { return c.handle == handle; });
    for (const TConnectionInfo& connection : known ? lastConnections_ : ListConnections()) {
        const std::string& device = connection.deviceName;
        // The name becomes part of a path: nothing that could leave the sysfs folder.
        if (connection.handle == handle && !device.empty() && device != "." && device != ".." &&
            device.find('/') == std::string::npos)
            return sysfsRoot_ + "/" + device + "/";
    }
    return "";
}

std::uint64_t TNmcliDialUp::ReadSpeed(const TRasHandle& handle)
{
    const std::string folder = DeviceFolder(handle);
    if (folder.empty())
        return 0;
    // The kernel gives Mbit/s, and -1 (not a number here) when it does not know.
    const auto megabits = ReadNumber(folder + "speed");
    // Overflow is checked before multiplying. Example: 100 Mbit/s gives 100,000,000 bit/s; an
    // unknown folder or speed gives 0.
    if (!megabits || *megabits > UINT64_MAX / 1000000)
        return 0;
    return *megabits * 1000000;
}

std::optional<TDialUp::TCounters> TNmcliDialUp::ReadCounters(const TRasHandle& handle)
{
    const std::string folder = DeviceFolder(handle);
    if (folder.empty())
        return std::nullopt;
    const auto sent = ReadNumber(folder + "statistics/tx_bytes");
    const auto received = ReadNumber(folder + "statistics/rx_bytes");
    // Both files must read; otherwise there is no partial answer.
    if (!sent || !received)
        return std::nullopt;
    return TCounters{*sent, *received};
}

// Sets live in the data root as NAME.Set; the active one is DFUIniName in the registry. Both
// follow BRISKO_HOME and BRISKO_REGISTRY.
#include "SetCommands.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "CliOptions.h"
#include "mime/msExceptions.h"
#include "platform/ConnectionSets.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistrySettings.h"
#include "platform/SetSecurity.h"

namespace fs = std::filesystem;

namespace {
// Carries out the set subcommands: RunSet reads the action word, builds a CliOptions from the
// remaining words with the options that action accepts, and hands off to List, Show, New or
// Activate. Each set is a file at ConnectionSetPath(name), read by ReadConnectionSet into a
// TClientRec plus a mail size limit and written by WriteConnectionSet. The active set is the
// registry text DFUIniName: List and Show compare against it, and New (with --activate) and
// Activate overwrite it. Names pass CheckedName before they become paths. Exception and filesystem
// errors raised inside a command become one message on standard error and status 1.
std::string ActiveSetName()
{
    return ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", "");
}

// A set name becomes a file name in the data root, so it may not leave that folder.
const std::string& CheckedName(const std::string& name)
{
    // Refuses the empty name, ".", ".." and any name holding '/' or a NUL byte, so "a/b" is
    // refused. The two-character std::string is needed because a plain "/\0" literal would end at
    // the NUL and search for '/' alone.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw UsageError("\"" + name + "\" is not a set name");
    // Returns the caller's own string, so the result lives only as long as the argument does.
    return name;
}

const std::string& OnlyName(const CliOptions& options)
{
    // Both zero names and two or more names are usage errors, not status 1.
    if (options.Arguments().size() != 1)
        throw UsageError("give exactly one set name");
    return CheckedName(options.Arguments().front());
}

// "host" or "host:port" into the host and the port (or `defaultPort`).
void SplitHost(const CliOptions& options, const std::string& option, int defaultPort, std::string& host, int& port)
{
    // An absent option gives an empty text, so the host is empty and the port is the default.
    std::string text = options.Value(option, "");
    port = defaultPort;
    // The last colon splits the text, so "pop.host:995" gives host "pop.host" and port 995, while
    // "pop.host" keeps the default port.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        int number = ParseInteger(text.substr(colon + 1), 0);
        // Any port outside 1..65535 is refused before anything is written.
        if (number < 1 || number > 65535)
            throw UsageError(option + " takes HOST or HOST:PORT");
        port = number;
        text.erase(colon);
    }
    host = text;
}

// The ss constants themselves index these entries, so the entries must stay in the order of those
// values.
const char* const kSecurityNames[] = {"none", "starttls", "tls"};

// Any stored value other than StartTLS or SSL/TLS prints as "none" and never indexes past the
// array.
const char* SecurityName(int choice) { return kSecurityNames[choice == ssStartTls || choice == ssSslTls ? choice : ssNone]; }

int SecurityOption(const CliOptions& options, const std::string& option)
{
    // Matching is exact and case-sensitive, and an absent option means "none".
    const std::string value = options.Value(option, "none");
    for (int choice : {ssNone, ssStartTls, ssSslTls})
        if (value == kSecurityNames[choice])
            return choice;
    throw UsageError(option + " takes none, starttls or tls");
}

int List(std::ostream& out)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload produces no entries when the data root is missing or unreadable, so
    // List then prints nothing and still returns 0.
    for (const auto& entry : fs::directory_iterator(DataRoot(), error)) {
        fs::path file = entry.path().filename();
        // Takes NAME.Set files but skips one whose stem is itself ".Set", such as ".Set.Set".
        if (file.extension() == ".Set" && !file.stem().empty() && file.stem().string() != ".Set")
            names.push_back(file.stem().string());
    }
    std::sort(names.begin(), names.end());
    std::string active = ActiveSetName();
    for (const std::string& name : names) {
        TClientRec client;
        int mailMaxSize = DefaultMailMaxSize;
        ReadConnectionSet(ConnectionSetPath(name), client, mailMaxSize);
        // "* " marks the active set and two spaces mark the others, then a tab and the
        // description. The size limit that was read is unused here.
        out << (name == active ? "* " : "  ") << name << '\t' << client.IniDescript << '\n';
    }
    return 0;
}

int Show(const std::string& name, std::ostream& out)
{
    if (!fs::exists(ConnectionSetPath(name))) {
        std::cerr << "brisko-cli set: no set \"" << name << "\"\n";
        return 1;
    }
    TClientRec c;
    int mailMaxSize = DefaultMailMaxSize;
    ReadConnectionSet(ConnectionSetPath(name), c, mailMaxSize);
    // Passwords never appear, only "(set)" or "(none)". Boolean fields such as Active print as 1
    // or 0 unless the stream was switched to boolalpha.
    out << "Timeout=" << c.Timeout << "\nIniDescript=" << c.IniDescript << "\nRASService=" << c.RASService
        << "\nMailMaxSize=" << mailMaxSize << "\nLANClient=" << c.LANClient << "\nPOPServer=" << c.POPServer
        << "\nUserName=" << c.UserName << "\nPassword=" << (c.Password.empty() ? "(none)" : "(set)")
        << "\nPOPPort=" << c.POPPort << "\nMailAddress=" << c.MailAddress << "\nMailName=" << c.MailName
        << "\nCharSet=" << c.CharSet << "\nEncoding=" << c.Encoding << "\nSMTPServer=" << c.SMTPServer
        << "\nSMTPPort=" << c.SMTPPort << "\nSMTPIdent=" << c.SMTPIdent << "\nReturAddress=" << c.ReturAddress
        << "\nPOPSecurity=" << SecurityName(c.POPSecurity) << "\nPOPTrustedCert=" << c.POPTrustedCert
        << "\nSMTPSecurity=" << SecurityName(c.SMTPSecurity) << "\nSMTPTrustedCert=" << c.SMTPTrustedCert
        << "\nSMTPUser=" << c.SMTPUser << "\nSMTPPassword=" << (c.SMTPPassword.empty() ? "(none)" : "(set)")
        << "\nAuthWithoutTLS=" << c.SMTPAuthWithoutTLS << "\nActive=" << (name == ActiveSetName()) << '\n';
    return 0;
}

int New(const CliOptions& options)
{
    const std::string& name = OnlyName(options);
    if (fs::exists(ConnectionSetPath(name))) {
        std::cerr << "brisko-cli set: set \"" << name << "\" exists already\n";
        return 1;
    }
    TClientRec client;
    // The timeout defaults to 60, with 20 and 999 passed as its bounds.
    client.Timeout = options.Number("--timeout", 60, 20, 999);
    client.IniDescript = options.Value("--description", name);
    client.LANClient = options.Has("--lan");
    // Security is parsed before SplitHost because it chooses the default port: "--pop3-security
    // tls --pop3 host" takes UsualPopPort(ssSslTls).
    client.POPSecurity = SecurityOption(options, "--pop3-security");
    client.SMTPSecurity = SecurityOption(options, "--smtp-security");
    SplitHost(options, "--pop3", UsualPopPort(client.POPSecurity), client.POPServer, client.POPPort);
    SplitHost(options, "--smtp", UsualSmtpPort(client.SMTPSecurity), client.SMTPServer, client.SMTPPort);
    client.POPTrustedCert = options.Value("--pop3-trust", "");
    client.SMTPTrustedCert = options.Value("--smtp-trust", "");
    client.UserName = options.Value("--user", "");
    client.MailAddress = options.Value("--address", "");
    client.MailName = options.Value("--name", "");
    client.SMTPUser = options.Value("--smtp-user", "");
    client.SMTPAuthWithoutTLS = options.Has("--smtp-plain-auth");
    // The POP3 password is asked for only when a POP3 server was given, and unlike the SMTP one it
    // is not taken from the environment here.
    if (options.Has("--pop3"))
        client.Password = ReadPassword("POP3 password for " + client.UserName + ": ");
    if (!client.SMTPUser.empty()) {
        const char* password = std::getenv("BRISKO_SMTP_PASSWORD");
        // BRISKO_SMTP_PASSWORD, when present even if empty, saves asking.
        client.SMTPPassword = password ? password : ReadPassword("SMTP password for " + client.SMTPUser + ": ");
    }
    int mailMaxSize = options.Number("--max-size", DefaultMailMaxSize, 0, INT_MAX);
    WriteConnectionSet(ConnectionSetPath(name), client, mailMaxSize);
    // The registry changes only after WriteConnectionSet, so an exception from the write leaves
    // the active set as it was.
    if (options.Has("--activate"))
        WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", name);
    return 0;
}

int Activate(const std::string& name)
{
    // The existence check keeps the registry from naming a set that is not there at this moment.
    if (!fs::exists(ConnectionSetPath(name))) {
        std::cerr << "brisko-cli set: no set \"" << name << "\"\n";
        return 1;
    }
    WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", name);
    return 0;
}
}  // namespace

int RunSet(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.empty())
        throw UsageError("list, show, new or activate?");
    const std::string& action = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (action == "list") {
            // list, show and activate take no options, so only bare names reach Arguments().
            CliOptions options(rest, {}, {});
            if (!options.Arguments().empty())
                throw UsageError("list takes no arguments");
            return List(out);
        }
        if (action == "show")
            return Show(OnlyName(CliOptions(rest, {}, {})), out);
        if (action == "activate")
            return Activate(OnlyName(CliOptions(rest, {}, {})));
        if (action == "new")
            return New(CliOptions(rest,
                                  {"--description", "--pop3", "--user", "--smtp", "--address", "--name", "--timeout",
                                   "--max-size", "--pop3-security", "--smtp-security", "--pop3-trust",
                                   "--smtp-trust", "--smtp-user"},
                                  {"--lan", "--activate", "--smtp-plain-auth"}));
    } catch (const Exception& error) {
        std::cerr << "brisko-cli set: " << error.ClassName() << ": " << error.Message() << '\n';
        return 1;
    } catch (const fs::filesystem_error& error) {
        std::cerr << "brisko-cli set: " << error.what() << '\n';
        return 1;
    }
    // Unknown actions land here, outside the try, so the UsageError reaches the caller; in main
    // that means the usage text and status 2.
    throw UsageError("unknown action \"" + action + "\"");
}

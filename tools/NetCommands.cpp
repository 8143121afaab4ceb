// The network commands over the same clients the desktop program uses. Progress and errors go
// to standard error, so standard output carries only the results.
#include "NetCommands.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <set>
#include <filesystem>
#include <iostream>

#include "CliOptions.h"
#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "mime/msmsg.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"

namespace fs = std::filesystem;

namespace {
const std::set<std::string> kPop3Values = {"--host", "--port", "--user", "--timeout", "--out", "--trust"};
const std::set<std::string> kPop3Flags = {"--delete", "--list", "--tls", "--starttls"};
const std::set<std::string> kSmtpValues = {"--host", "--port", "--timeout", "--trust", "--user"};
const std::set<std::string> kSmtpFlags = {"--tls", "--starttls", "--plain-auth"};

// A header as one field of a tab-separated line: UTF-8 by the rule for 8-bit header text, and
// a tab or line break that a header decodes to becomes a blank, so the line stays one line.
std::string ListField(const std::string& header)
{
    std::string field = ToUtf8(header);
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return field;
}

// Host, port, time-out and security; with --tls and no port given, the protocol's port for
// TLS from the first byte. Nobody is asked about a certificate: one that fails verification
// passes only when --trust names its fingerprint.
void Configure(TmsClientSocket& client, const CliOptions& options, int tlsPort)
{
    if (options.Has("--tls") && options.Has("--starttls"))
        throw UsageError("--tls or --starttls, not both");
    const std::string host = options.Required("--host");
    client.SetHost(host);
    if (options.Has("--tls") && host.find(':') == std::string::npos)
        client.SetPort(tlsPort);
    if (options.Has("--port"))
        client.SetPort(options.Number("--port", client.DefaultPort(), 1, 65535));
    client.SetTimeOut(options.Number("--timeout", 60, 1, 3600));
    client.SetSecurity(options.Has("--tls")        ? TmsSecurity::Implicit
                       : options.Has("--starttls") ? TmsSecurity::StartTls
                                                   : TmsSecurity::None);
    client.SetTrustedFingerprint(options.Value("--trust", ""));
}

// Writes the file whole or not at all: a temporary name first, then renamed.
void WriteMessageFile(const fs::path& path, const std::string& text)
{
    fs::path temporary = path;
    temporary += ".part";
    {
        TmsFileStream file(temporary.string(), TFileMode::fmCreate);
        file.Write(text);
    }
    fs::rename(temporary, path);
}

// Puts the folder's files and names on the disk, in one go for all messages.
void SyncFolder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw EWriteError("Cannot flush \"" + folder.string() + "\" to the disk");
}

int List(TmsPOPClient& pop)
{
    TmsMessage message;
    pop.SetMailMessage(&message);
    // A server that pipelines gets the commands of the next messages while it answers these.
    constexpr long kAhead = 32;
    long requested = 0;
    for (long i = 0; i < pop.MessageCount(); ++i) {
        for (; requested < pop.MessageCount() && requested < i + kAhead; ++requested) {
            pop.RequestHeaders(requested);
            pop.RequestSize(requested);
        }
        pop.SetCurrentMessage(i);
        pop.RetrieveHeaders();
        long size = pop.GetSize();
        std::cout << i + 1 << '\t' << size << '\t' << ListField(message.Sender().Address()) << '\t'
                  << ListField(message.Subject()) << '\n';
    }
    pop.SetMailMessage(nullptr);
    return 0;
}

int Fetch(TmsPOPClient& pop, const CliOptions& options)
{
    fs::path folder = options.Required("--out");
    fs::create_directories(folder);
    const bool remove = options.Has("--delete");
    // With --list the session first lists every message as "pop3 list" does, the way the
    // receive view looks at the mailbox before it collects.
    if (options.Has("--list"))
        List(pop);
    // The files are the server's texts: nothing is read into a message.
    pop.SetMailMessage(nullptr);
    for (long i = 0; i < pop.MessageCount(); ++i) {
        // The server sends the next message while this one is written.
        pop.RequestMessage(i);
        pop.RequestMessage(i + 1);
        pop.SetCurrentMessage(i);
        pop.Retrieve();
        fs::path file = folder / (std::to_string(i + 1) + ".eml");
        WriteMessageFile(file, pop.MessageText());
        std::cerr << ("message " + std::to_string(i + 1) + " filed as " + file.string() + "\n");
        if (remove)
            pop.Delete();
    }
    // The server deletes marked messages only at QUIT, which follows this: every file is on
    // the disk before any message is gone from the server. One flush for all of them costs
    // what one per message would cost for a few.
    if (remove)
        SyncFolder(folder);
    return 0;
}

// The message numbers of "pop3 delete", checked before any connection is made.
std::vector<long> MessageNumbers(const CliOptions& options)
{
    if (options.Arguments().size() < 2)
        throw UsageError("pop3 delete needs message numbers");
    std::vector<long> numbers;
    for (std::size_t i = 1; i < options.Arguments().size(); ++i) {
        const std::string& text = options.Arguments()[i];
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(text) < 1)
            throw UsageError("not a message number: " + text);
        numbers.push_back(std::stol(text));
    }
    return numbers;
}

int Delete(TmsPOPClient& pop, const std::vector<long>& numbers)
{
    for (long number : numbers)
        if (number > pop.MessageCount())
            throw EmsError("No message " + std::to_string(number) + " on the server");
    for (long number : numbers) {
        pop.SetCurrentMessage(number - 1);
        pop.Delete();
    }
    return 0;
}
}  // namespace

int RunPop3(const std::vector<std::string>& args)
{
    CliOptions options(args, kPop3Values, kPop3Flags);
    if (options.Arguments().empty())
        throw UsageError("pop3 needs list, fetch or delete");
    const std::string verb = options.Arguments().front();
    if (verb != "list" && verb != "fetch" && verb != "delete")
        throw UsageError("unknown pop3 command " + verb);
    if (verb != "delete" && options.Arguments().size() > 1)
        throw UsageError("pop3 " + verb + " takes no arguments");
    TmsPOPClient pop;
    Configure(pop, options, 995);
    pop.SetUserName(options.Required("--user"));
    if (verb == "fetch")
        options.Required("--out");
    const std::vector<long> numbers = verb == "delete" ? MessageNumbers(options) : std::vector<long>{};
    pop.SetPassword(ReadPassword("POP3 password for " + pop.UserName() + ": "));
    try {
        pop.Login();
        std::cerr << pop.MessageCount() << " messages, " << pop.MailboxSize() << " bytes\n";
        int result = verb == "list" ? List(pop) : verb == "fetch" ? Fetch(pop, options) : Delete(pop, numbers);
        pop.Quit();
        return result;
    } catch (const Exception& error) {
        std::cerr << "brisko-cli pop3: " << error.ClassName() << ": " << error.Message() << '\n';
    } catch (const std::exception& error) {
        std::cerr << "brisko-cli pop3: " << error.what() << '\n';
    }
    pop.Disconnect();
    return 1;
}

int RunSmtp(const std::vector<std::string>& args)
{
    CliOptions options(args, kSmtpValues, kSmtpFlags);
    if (options.Arguments().empty() || options.Arguments().front() != "send")
        throw UsageError("smtp needs the command send");
    if (options.Arguments().size() < 2)
        throw UsageError("smtp send needs message files");
    TmsSMTPClient smtp;
    Configure(smtp, options, 465);
    if (options.Has("--user")) {
        smtp.SetUserName(options.Required("--user"));
        const char* password = std::getenv("BRISKO_SMTP_PASSWORD");
        smtp.SetPassword(password ? password : ReadPassword("SMTP password for " + smtp.UserName() + ": "));
        smtp.SetAuthWithoutTls(options.Has("--plain-auth"));
    }
    TmsMessage message;
    smtp.SetMailMessage(&message);
    int result = 0;
    try {
        smtp.Open();
        for (std::size_t i = 1; i < options.Arguments().size(); ++i) {
            const std::string& file = options.Arguments()[i];
            try {
                message.LoadFromFile(file);
                message.Validate();
            } catch (const Exception& error) {
                // A file that cannot be sent is skipped before the server hears of it.
                std::cerr << file << ": " << error.ClassName() << ": " << error.Message() << '\n';
                result = 1;
                continue;
            }
            smtp.SendMessage();
            std::cerr << file << " sent\n";
        }
    } catch (const Exception& error) {
        std::cerr << "brisko-cli smtp: " << error.ClassName() << ": " << error.Message() << '\n';
        smtp.Disconnect();
        return 1;
    }
    // Every message the server accepted is sent; a refused QUIT does not undo that.
    try {
        smtp.Quit();
    } catch (const Exception& error) {
        std::cerr << "brisko-cli smtp: QUIT: " << error.ClassName() << ": " << error.Message() << '\n';
    }
    smtp.Disconnect();
    return result;
}

// Access to the real servers that the fixture test net_servers_start runs for the network
// tests: where the private Dovecot POP3 server and the SMTP sink listen, how to fill and
// empty the mailbox, and what the sink has stored. Header-only; tests built with
// brisko_net_test() get BRISKO_NET_SCRIPTS, and BRISKO_NET_SERVERS in their environment.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef BRISKO_NET_SCRIPTS
#error "BRISKO_NET_SCRIPTS must name tests/net/servers (brisko_net_test() sets it)"
#endif

namespace nettest {

// Usage:
//   class PopOnDovecot : public testing::Test {
//   protected:
//       void SetUp() override { servers.ClearMailbox(); }
//       nettest::RealServers servers;
//   };
//   TEST_F(PopOnDovecot, CountsTheMessages)
//   {
//       servers.LoadMessages({"Subject: one\r\n\r\nbody\r\n", "Subject: two\r\n\r\nbody\r\n"});
//       client.SetHost(servers.Pop().host);   // then Port(servers.Pop().port), UserName ...
//       ...
//   }
//
// Everything throws std::runtime_error with the reason, which fails the test.
struct PopServer {
    std::string host;
    int port = 0;
    int tlsPort = 0; // POP3S with the test certificate "good" (TestCertificates.h); STLS on port
    std::string user;
    std::string password;
    std::filesystem::path maildir;
    std::filesystem::path log;
};

struct SmtpServer {
    std::string host;
    int port = 0;
    std::filesystem::path sink; // N.eml and N.envelope of message N, counted from 1
    std::filesystem::path log;
    // With the test certificate "good": STARTTLS, then AUTH; and TLS from the first byte with
    // AUTH. Both store into the same sink and take only this user and password.
    int startTlsPort = 0;
    int tlsPort = 0;
    std::string user;
    std::string password;
};

// One message as the sink received it.
struct SinkMessage {
    std::string text;              // the DATA text, dot-stuffing undone, CR LF kept
    std::string helo;              // the name the client greeted with
    std::string mailFrom;          // the address of MAIL FROM, without < >
    std::vector<std::string> rcptTo; // the accepted RCPT TO addresses, in order
    std::string auth;              // the user who logged in, empty without a login
};

class RealServers {
public:
    RealServers()
    {
        const char* folder = std::getenv("BRISKO_NET_SERVERS");
        if (folder == nullptr || *folder == '\0')
            throw std::runtime_error("BRISKO_NET_SERVERS is not set: run this test through ctest, which starts "
                                     "the servers (net_servers_start)");
        folder_ = folder;
        auto pop = ReadEnv(folder_ / "dovecot.env", {"DOVECOT_HOST", "DOVECOT_PORT", "DOVECOT_USER",
                                                     "DOVECOT_PASSWORD", "DOVECOT_MAILDIR", "DOVECOT_LOG"});
        pop_ = {pop.at("DOVECOT_HOST"), std::stoi(pop.at("DOVECOT_PORT")), 0, pop.at("DOVECOT_USER"),
                pop.at("DOVECOT_PASSWORD"), pop.at("DOVECOT_MAILDIR"), pop.at("DOVECOT_LOG")};
        if (pop.contains("DOVECOT_TLS_PORT"))
            pop_.tlsPort = std::stoi(pop.at("DOVECOT_TLS_PORT"));
        auto smtp = ReadEnv(folder_ / "smtp.env", {"SMTP_HOST", "SMTP_PORT", "SMTP_SINK", "SMTP_LOG"});
        smtp_.host = smtp.at("SMTP_HOST");
        smtp_.port = std::stoi(smtp.at("SMTP_PORT"));
        smtp_.sink = smtp.at("SMTP_SINK");
        smtp_.log = smtp.at("SMTP_LOG");
        if (smtp.contains("SMTP_TLS_PORT")) {
            smtp_.startTlsPort = std::stoi(smtp.at("SMTP_STARTTLS_PORT"));
            smtp_.tlsPort = std::stoi(smtp.at("SMTP_TLS_PORT"));
            smtp_.user = smtp.at("SMTP_USER");
            smtp_.password = smtp.at("SMTP_PASSWORD");
        }
    }

    const PopServer& Pop() const { return pop_; }
    const SmtpServer& Smtp() const { return smtp_; }

    // Appends the messages to the mailbox; the server numbers them in this order, after
    // the ones already there.
    void LoadMessages(const std::vector<std::string>& texts) const
    {
        std::filesystem::path staging = folder_ / "staging";
        std::filesystem::remove_all(staging);
        std::filesystem::create_directories(staging);
        std::vector<std::filesystem::path> files;
        for (const std::string& text : texts) {
            files.push_back(staging / (std::to_string(files.size() + 1) + ".eml"));
            std::ofstream out(files.back(), std::ios::binary);
            out << text;
            if (!out.flush())
                throw std::runtime_error("cannot write " + files.back().string());
        }
        LoadFiles(files);
        std::filesystem::remove_all(staging);
    }

    void LoadFiles(const std::vector<std::filesystem::path>& files) const
    {
        if (files.empty())
            return;
        std::string arguments;
        for (const auto& file : files)
            arguments += " " + Quoted(std::filesystem::absolute(file).string());
        Script("dovecot.sh", "load", arguments);
    }

    void ClearMailbox() const { Script("dovecot.sh", "clear"); }

    // The messages in the mailbox, deleted ones gone once a session has ended with QUIT.
    int MailboxCount() const
    {
        int count = 0;
        for (const char* sub : {"new", "cur"})
            for (const auto& entry : std::filesystem::directory_iterator(pop_.maildir / sub))
                count += entry.is_regular_file() ? 1 : 0;
        return count;
    }

    void ClearSink() const { Script("smtp_sink.sh", "clear"); }

    // The stored messages in the order they arrived.
    std::vector<SinkMessage> SinkMessages() const
    {
        std::vector<int> numbers;
        for (const auto& entry : std::filesystem::directory_iterator(smtp_.sink)) {
            std::string stem = entry.path().stem().string();
            if (entry.path().extension() == ".envelope" && !stem.empty() && stem.size() < 9
                && stem.find_first_not_of("0123456789") == std::string::npos)
                numbers.push_back(std::stoi(stem));
        }
        std::sort(numbers.begin(), numbers.end());
        std::vector<SinkMessage> messages;
        for (int number : numbers) {
            std::filesystem::path base = smtp_.sink / std::to_string(number);
            SinkMessage message;
            message.text = ReadFile(base.string() + ".eml");
            std::istringstream envelope(ReadFile(base.string() + ".envelope"));
            for (std::string line; std::getline(envelope, line);) {
                std::size_t colon = line.find(": ");
                std::string key = line.substr(0, colon);
                std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
                if (key == "helo")
                    message.helo = value;
                else if (key == "mail_from")
                    message.mailFrom = value;
                else if (key == "rcpt_to")
                    message.rcptTo.push_back(value);
                else if (key == "auth")
                    message.auth = value;
            }
            messages.push_back(std::move(message));
        }
        return messages;
    }

private:
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path.string());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // KEY=VALUE lines, which must hold every key named.
    static std::map<std::string, std::string> ReadEnv(const std::filesystem::path& path,
                                                      std::initializer_list<const char*> keys)
    {
        std::ifstream in(path);
        if (!in)
            throw std::runtime_error("cannot read " + path.string() + ": did net_servers_start run and pass?");
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(in, line);) {
            std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        for (const char* key : keys)
            if (!values.contains(key))
                throw std::runtime_error(path.string() + " lacks " + key);
        return values;
    }

    static std::string Quoted(const std::string& text)
    {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    void Script(const std::string& script, const std::string& action, const std::string& arguments = {}) const
    {
        std::string command = Quoted(std::string(BRISKO_NET_SCRIPTS) + "/" + script) + " " + action + " "
                              + Quoted(folder_.string()) + arguments;
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }

    std::filesystem::path folder_;
    PopServer pop_;
    SmtpServer smtp_;
};

} // namespace nettest

// Brisko's mail clients against servers that misbehave on purpose:
//   bench_hostile serve --count N [--header-bytes B] [--port-file F]
//     a fast scripted POP3 server on 127.0.0.1 holding N small messages (with a header of
//     about B bytes: Received lines as relays add them, when B is above the plain header's
//     250 or so); it answers every
//     batch of commands in one write and keeps Nagle's algorithm on, as careless servers do.
//     It prints its port (and writes it to F) and serves one client after another until
//     killed, so brisko-cli and the receive view can be timed against the same server;
//   bench_hostile endless CASE
//     runs the client against a server on its own thread that never ends one answer, and
//     prints the error that ended it, the bytes the server got out and the peak memory of
//     the process. CASE is one of: pop3-retr, pop3-retr-unsized, pop3-top, pop3-capa,
//     pop3-line, smtp-greeting, smtp-line.
// Every figure is one "key value" line so that bench_hostile.sh can table them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "mime/msExceptions.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"

namespace {

using Clock = std::chrono::steady_clock;

int Listen(std::uint16_t& port)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_hostile: listen");
        std::exit(1);
    }
    port = ntohs(address.sin_port);
    return listener;
}

bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t done = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0)
            return false;
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return fallback;
}

// ---- serve -------------------------------------------------------------------------------

std::string SmallMessage(long number, std::size_t headerBytes)
{
    std::string text;
    for (int hop = 0; text.size() + 250 < headerBytes; ++hop)
        text += "Received: from relay" + std::to_string(hop) + ".example.net (relay" + std::to_string(hop) +
                ".example.net [192.0.2." + std::to_string(hop % 250) + "])\r\n\tby mx.example.org with ESMTPS id " +
                std::to_string(number) + "x" + std::to_string(hop) + "\r\n\tfor <bench@example.org>; " +
                "Mon, 5 Feb 2001 10:12:00 +0100\r\n";
    text += "From: Sender " + std::to_string(number % 97) + " <sender" + std::to_string(number % 97) +
                       "@example.org>\r\nTo: bench@example.org\r\nSubject: Message number " +
                       std::to_string(number) + "\r\nDate: Mon, 5 Feb 2001 10:12:00 +0100\r\n" +
                       "Message-ID: <" + std::to_string(number) + "@bench.example.org>\r\n\r\n";
    for (int line = 0; line < 6; ++line)
        text += "Line " + std::to_string(line) + " of the text of message " + std::to_string(number) + ".\r\n";
    return text;
}

std::string Header(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2); }

// One POP3 session: every complete command line of a read is answered, and the answers of
// one read go out in one write.
void Session(int fd, const std::vector<std::string>& messages, long long total)
{
    if (!SendAll(fd, "+OK bench ready\r\n"))
        return;
    std::string input;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        input.append(buffer, static_cast<std::size_t>(got));
        std::string output;
        std::size_t start = 0;
        for (std::size_t end; (end = input.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = input.substr(start, end - start);
            const std::string verb = line.substr(0, line.find(' '));
            const long number = line.find(' ') == std::string::npos ? 0 : std::atol(line.c_str() + line.find(' ') + 1);
            const bool valid = number >= 1 && number <= static_cast<long>(messages.size());
            if (verb == "CAPA") {
                output += "+OK\r\nUSER\r\nPIPELINING\r\n.\r\n";
            } else if (verb == "USER" || verb == "PASS" || verb == "NOOP") {
                output += "+OK\r\n";
            } else if (verb == "STAT") {
                output += "+OK " + std::to_string(messages.size()) + " " + std::to_string(total) + "\r\n";
            } else if (verb == "LIST" && valid) {
                output += "+OK " + std::to_string(number) + " " + std::to_string(messages[number - 1].size()) + "\r\n";
            } else if (verb == "TOP" && valid) {
                output += "+OK\r\n" + Header(messages[number - 1]) + "\r\n.\r\n";
            } else if (verb == "RETR" && valid) {
                output += "+OK " + std::to_string(messages[number - 1].size()) + " octets\r\n" + messages[number - 1] +
                          ".\r\n";
            } else if (verb == "DELE" && valid) {
                output += "+OK\r\n";
            } else if (verb == "QUIT") {
                SendAll(fd, output + "+OK bye\r\n");
                return;
            } else {
                output += "-ERR unknown\r\n";
            }
        }
        input.erase(0, start);
        if (!output.empty() && !SendAll(fd, output))
            return;
    }
}

int Serve(int argc, char** argv)
{
    const long count = std::stol(Option(argc, argv, "--count", "20000"));
    const std::size_t headerBytes = std::stoul(Option(argc, argv, "--header-bytes", "0"));
    std::vector<std::string> messages;
    long long total = 0;
    for (long i = 1; i <= count; ++i) {
        messages.push_back(SmallMessage(i, headerBytes));
        total += static_cast<long long>(messages.back().size());
    }
    std::uint16_t port = 0;
    int listener = Listen(port);
    const std::string portFile = Option(argc, argv, "--port-file", "");
    if (!portFile.empty())
        std::ofstream(portFile) << port << '\n';
    std::cout << "serve_port " << port << "\nserve_messages " << count << "\nserve_bytes " << total << std::endl;
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Session(fd, messages, total);
        ::close(fd);
    }
}

// ---- endless -----------------------------------------------------------------------------

// The server's side of one endless case: the dialogue up to the answer that never ends, and
// the piece it repeats.
struct TEndless {
    // In turns, starting with a send: bytes to send, then a command line to read (its text
    // is only there to show what comes).
    std::vector<std::string> dialogue;
    std::string piece;
};

// Runs the dialogue, then sends the piece until the client closes or `stop` is set. Returns
// the bytes sent after the dialogue.
long long Flood(int listener, const TEndless& script, const std::atomic<bool>& stop)
{
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string input;
    char buffer[4096];
    for (std::size_t i = 0; i < script.dialogue.size(); ++i) {
        if (i % 2 == 0) {
            if (!SendAll(fd, script.dialogue[i]))
                break;
            continue;
        }
        while (input.find("\r\n") == std::string::npos) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::close(fd);
                return 0;
            }
            input.append(buffer, static_cast<std::size_t>(got));
        }
        input.erase(0, input.find("\r\n") + 2);
    }
    long long sent = 0;
    while (!stop) {
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        if (entry.revents & (POLLERR | POLLHUP))
            break;
        ssize_t done = ::send(fd, script.piece.data(), script.piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && errno != EAGAIN)
            break;
        if (done > 0)
            sent += done;
    }
    ::close(fd);
    return sent;
}

std::string Repeated(const std::string& line, std::size_t bytes)
{
    std::string piece;
    while (piece.size() < bytes)
        piece += line;
    return piece;
}

int Endless(int argc, char** argv)
{
    const std::string which = argc > 2 ? argv[2] : "";
    const std::vector<std::string> login = {"+OK ready\r\n", "USER", "+OK\r\n", "PASS", "+OK\r\n", "STAT",
                                            "+OK 2 2000\r\n"};
    auto pop = [&](std::vector<std::string> more, std::string piece) {
        std::vector<std::string> dialogue = login;
        dialogue.push_back("the command under test");
        for (std::string& step : more)
            dialogue.push_back(std::move(step));
        return TEndless{dialogue, std::move(piece)};
    };
    const std::string filler = Repeated("X-Filler: " + std::string(60, 'y') + "\r\n", 65536);
    TEndless script;
    std::function<void(TmsClientSocket&)> run;
    bool smtp = false;
    if (which == "pop3-retr") {
        script = pop({"+OK 1000 octets\r\n"}, filler);
        run = [](TmsClientSocket& c) { static_cast<TmsPOPClient&>(c).Retrieve(); };
    } else if (which == "pop3-retr-unsized") {
        script = pop({"+OK\r\n"}, filler);
        run = [](TmsClientSocket& c) { static_cast<TmsPOPClient&>(c).Retrieve(); };
    } else if (which == "pop3-top") {
        script = pop({"+OK\r\n"}, filler);
        run = [](TmsClientSocket& c) { static_cast<TmsPOPClient&>(c).RetrieveHeaders(); };
    } else if (which == "pop3-capa") {
        script = pop({"+OK\r\n"}, filler);
        run = [](TmsClientSocket& c) { static_cast<TmsPOPClient&>(c).Pipelining(); };
    } else if (which == "pop3-line") {
        script = pop({"+OK "}, std::string(65536, 'z'));
        run = [](TmsClientSocket& c) { static_cast<TmsPOPClient&>(c).GetSize(); };
    } else if (which == "smtp-greeting") {
        // Lines of a reply that never ends, in pieces that stop inside a line.
        script = TEndless{{}, Repeated("220-" + std::string(70, 'g') + "\r\n", 65536).substr(0, 65536 - 29)};
        run = [](TmsClientSocket& c) { static_cast<TmsSMTPClient&>(c).Open(); };
        smtp = true;
    } else if (which == "smtp-line") {
        script = TEndless{{"220 ready\r\n", "HELO"}, std::string(65536, 'z')};
        script.dialogue.push_back("250-");
        run = [](TmsClientSocket& c) { static_cast<TmsSMTPClient&>(c).Open(); };
        smtp = true;
    } else {
        std::cerr << "bench_hostile: unknown case \"" << which << "\"\n";
        return 2;
    }
    std::uint16_t port = 0;
    int listener = Listen(port);
    std::atomic<bool> stop{false};
    long long flooded = 0;
    std::thread server([&] { flooded = Flood(listener, script, stop); });

    TmsPOPClient popClient;
    TmsSMTPClient smtpClient;
    TmsClientSocket& client = smtp ? static_cast<TmsClientSocket&>(smtpClient) : popClient;
    client.SetHost("127.0.0.1:" + std::to_string(port));
    client.SetTimeOut(30);
    popClient.SetUserName("bench");
    popClient.SetPassword("bench");
    const Clock::time_point start = Clock::now();
    std::string outcome = "no error";
    try {
        if (!smtp)
            popClient.Login();
        run(client);
    } catch (const Exception& error) {
        outcome = std::string(error.ClassName()) + ": " + error.Message();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.Disconnect();
    stop = true;
    server.join();
    ::close(listener);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::cout << "endless_case " << which << "\nendless_outcome " << outcome << "\nendless_server_bytes " << flooded
              << "\nendless_seconds " << seconds << "\nendless_peak_mb " << usage.ru_maxrss / 1024.0 << '\n';
    return outcome == "no error" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "serve")
        return Serve(argc, argv);
    if (command == "endless")
        return Endless(argc, argv);
    std::cerr << "usage: bench_hostile serve --count N [--header-bytes B] [--port-file F] | endless CASE\n";
    return 2;
}

// A scripted server on loopback that can speak TLS: it plays a fixed dialogue (send these
// bytes, expect that line, start TLS with this certificate, expect the client to close) on
// its own thread, in plain text until a StartTls step and through OpenSSL after it. The TLS
// tests use it for implicit TLS, the upgrade commands and what a client sends when.
// Header-only and independent of the code under test; the certificates come from
// TestCertificates.h.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Usage:
//   nettest::TlsServer server;
//   server.Send("+OK ready\r\n").Expect("STLS").Send("+OK go ahead\r\n")
//         .StartTls(certs.Pem("good"), certs.Key("good")).Send("+OK\r\n").Expect("CAPA") ...;
//   server.Start();
//   ... run the client against 127.0.0.1:server.Port() ...
//   server.Wait();
//   EXPECT_THAT(server.Errors(), IsEmpty());
//
// Every step gives up after 5 s and records why in Errors(); the dialogue ends there. A
// line that differs from Expect's is recorded and the dialogue goes on. After the last step
// the server closes the connection.
class TlsServer {
public:
    TlsServer()
    {
        // OpenSSL writes to the socket with write(): a client that has closed would end the
        // test program with SIGPIPE instead of an error here.
        ::signal(SIGPIPE, SIG_IGN);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("TlsServer: cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }

    ~TlsServer()
    {
        stop_ = true;
        int connection = connection_.load();
        if (connection >= 0)
            ::shutdown(connection, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t Port() const { return port_; }

    TlsServer& Send(std::string bytes) { return Add({Kind::Send, std::move(bytes), {}, 0}); }
    TlsServer& Expect(std::string line) { return Add({Kind::Expect, std::move(line), {}, 0}); }
    // Reads up to and including `terminator` (a message text's "\r\n.\r\n") and keeps it.
    TlsServer& ReceiveUntil(std::string terminator) { return Add({Kind::ReceiveUntil, std::move(terminator), {}, 0}); }
    // The server's side of the handshake; from here on everything runs through TLS. With
    // maxVersion (TLS1_1_VERSION ...) the server offers nothing newer.
    TlsServer& StartTls(std::string certificate, std::string key, int maxVersion = 0)
    {
        return Add({Kind::StartTls, std::move(certificate), std::move(key), maxVersion});
    }
    // The client must close without sending a byte more.
    TlsServer& ExpectClosed() { return Add({Kind::ExpectClosed, {}, {}, 0}); }

    void Start() { thread_ = std::thread([this] { Run(); }); }

    bool Wait(int milliseconds = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!finished_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return finished_;
    }

    std::vector<std::string> Lines() const { return Locked(lines_); }
    std::vector<std::string> Received() const { return Locked(received_); }
    std::vector<std::string> Errors() const { return Locked(errors_); }

private:
    enum class Kind { Send, Expect, ReceiveUntil, StartTls, ExpectClosed };
    struct Step {
        Kind kind;
        std::string text;
        std::string key;
        int version;
    };

    TlsServer& Add(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }

    template <typename T> T Locked(const T& value) const
    {
        std::lock_guard lock(mutex_);
        return value;
    }

    void Record(std::vector<std::string>& list, std::string text)
    {
        std::lock_guard lock(mutex_);
        list.push_back(std::move(text));
    }

    static std::string OpenSslError()
    {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        ERR_clear_error();
        return text;
    }

    // Appends what the client sends to input_; false on the client's close or an error.
    bool ReadMore()
    {
        char chunk[4096];
        if (ssl_) {
            int got = SSL_read(ssl_, chunk, sizeof chunk);
            if (got <= 0) {
                ERR_clear_error();
                return false;
            }
            input_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        input_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    bool TakeUntil(const std::string& terminator, std::string& taken)
    {
        std::size_t end;
        std::size_t from = 0;
        while ((end = input_.find(terminator, from)) == std::string::npos) {
            from = input_.size() >= terminator.size() ? input_.size() - terminator.size() + 1 : 0;
            if (!ReadMore()) {
                taken = input_;
                input_.clear();
                return false;
            }
        }
        taken = input_.substr(0, end + terminator.size());
        input_.erase(0, end + terminator.size());
        return true;
    }

    bool SendAll(const std::string& bytes)
    {
        if (ssl_)
            return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t done = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            sent += static_cast<std::size_t>(done);
        }
        return true;
    }

    bool Handshake(const Step& step)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        if (step.version) {
            // Old protocol versions need the lowest security level of Debian's OpenSSL.
            SSL_CTX_set_security_level(context_, 0);
            SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(context_, step.version);
        }
        if (SSL_CTX_use_certificate_chain_file(context_, step.text.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(context_, step.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            Record(errors_, "cannot load " + step.text + ": " + OpenSslError());
            return false;
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, connection_);
        if (!input_.empty())
            Record(errors_, "the client sent " + std::to_string(input_.size()) + " bytes before the handshake");
        if (SSL_accept(ssl_) != 1) {
            Record(errors_, "handshake: " + OpenSslError());
            return false;
        }
        return true;
    }

    bool RunStep(const Step& step)
    {
        std::string taken;
        switch (step.kind) {
        case Kind::Send:
            if (!SendAll(step.text))
                Record(errors_, "could not send " + step.text);
            return true;
        case Kind::Expect: {
            bool complete = TakeUntil("\n", taken);
            if (taken.ends_with("\r\n"))
                taken.resize(taken.size() - 2);
            if (complete || !taken.empty())
                Record(lines_, taken);
            if (!complete) {
                Record(errors_, "expected " + step.text + ", the client closed");
                return false;
            }
            if (taken != step.text)
                Record(errors_, "expected " + step.text + ", got " + taken);
            return true;
        }
        case Kind::ReceiveUntil: {
            bool complete = TakeUntil(step.text, taken);
            Record(received_, taken);
            if (!complete)
                Record(errors_, "the text ended early");
            return complete;
        }
        case Kind::StartTls:
            return Handshake(step);
        case Kind::ExpectClosed:
            while (input_.empty() && ReadMore()) {
            }
            if (!input_.empty())
                Record(errors_, "expected the client to close, got " + input_);
            return false;
        }
        return false;
    }

    void Run()
    {
        pollfd entry{listener_, POLLIN, 0};
        for (int waited = 0; waited < 100 && !stop_ && ::poll(&entry, 1, 50) == 0; ++waited) {
        }
        if (!stop_ && (entry.revents & POLLIN)) {
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            timeval limit{5, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            connection_ = connection;
            if (stop_)
                ::shutdown(connection, SHUT_RDWR);
            for (const Step& step : steps_)
                if (stop_ || !RunStep(step))
                    break;
            if (ssl_)
                SSL_shutdown(ssl_);
            SSL_free(ssl_);
            SSL_CTX_free(context_);
            ::shutdown(connection, SHUT_WR);
            // Waits for the client's close, so it reads everything before it sees the end.
            char byte = 0;
            while (!stop_ && ::recv(connection, &byte, 1, 0) > 0) {
            }
            ::close(connection);
        } else {
            Record(errors_, "no client connected");
        }
        finished_ = true;
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connection_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    std::vector<Step> steps_;
    std::string input_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> received_;
    std::vector<std::string> errors_;
};

} // namespace nettest

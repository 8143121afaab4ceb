// A plain blocking TCP client for tests that check the test servers themselves, with no
// help from the code under test. Every read waits at most the time it is given.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace nettest {

class LoopbackClient {
public:
    explicit LoopbackClient(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() { Close(); }

    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Connected() const { return connected_; }

    // True when every byte went out.
    bool Write(const std::string& bytes) const
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t done = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            sent += static_cast<std::size_t>(done);
        }
        return true;
    }

    // The bytes of one recv (or those a ReadUntil left), "" at the end of the stream,
    // nothing on time-out or error.
    std::optional<std::string> ReadSome(int milliseconds = 5000)
    {
        if (!pending_.empty())
            return std::exchange(pending_, {});
        return Receive(milliseconds);
    }

    // Reads on until `terminator` has arrived (or the stream ends or a read times out) and
    // returns the bytes up to and including it; later bytes wait for the next call.
    std::string ReadUntil(const std::string& terminator, int milliseconds = 5000)
    {
        std::size_t end;
        while ((end = pending_.find(terminator)) == std::string::npos) {
            std::optional<std::string> some = Receive(milliseconds);
            if (!some || some->empty())
                return std::exchange(pending_, {});
            pending_ += *some;
        }
        std::string taken = pending_.substr(0, end + terminator.size());
        pending_.erase(0, end + terminator.size());
        return taken;
    }

    // Everything up to the end of the stream.
    std::string ReadToEnd(int milliseconds = 5000)
    {
        std::string all = std::exchange(pending_, {});
        while (std::optional<std::string> some = Receive(milliseconds)) {
            if (some->empty())
                break;
            all += *some;
        }
        return all;
    }

    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    std::optional<std::string> Receive(int milliseconds) const
    {
        pollfd fds{fd_, POLLIN, 0};
        if (::poll(&fds, 1, milliseconds) != 1)
            return std::nullopt;
        char chunk[65536];
        ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0)
            return std::nullopt;
        return std::string(chunk, static_cast<std::size_t>(got));
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

} // namespace nettest

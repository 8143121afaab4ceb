// A scripted server on loopback for protocol tests: it accepts a connection and plays a
// fixed dialogue (send these bytes, expect that line, keep the message text, fall silent,
// close) on its own thread, while the client under test runs on the test's thread.
// Header-only and independent of the code under test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

// Usage:
//   nettest::FakeServer server;
//   server.Send("+OK ready\r\n").Expect("USER tester").Send("+OK\r\n").Start();
//   ... run the client against 127.0.0.1:server.Port(), then let it close ...
//   ASSERT_TRUE(server.Wait());
//   EXPECT_THAT(server.Errors(), testing::IsEmpty());
//
// Every step that waits for the client gives up after the step time-out (5 s unless set):
// the failure is recorded in Errors() and the dialogue ends. A line that differs from
// Expect's is recorded and the dialogue goes on. When the dialogue ends the server closes
// its sending side and waits (again up to the step time-out) for the client to close, so
// Wait() returns once the client has closed too; what the client sends meanwhile, or left
// unread, is in Unread(). The destructor wakes the thread at once, so a test that stops
// early never waits for a time-out.
class FakeServer {
public:
    FakeServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            throw std::runtime_error(std::string("FakeServer: socket: ") + std::strerror(errno));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::string reason = std::strerror(errno);
            ::close(listener_);
            throw std::runtime_error("FakeServer: cannot listen on 127.0.0.1: " + reason);
        }
        port_ = ntohs(address.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            ::close(listener_);
            throw std::runtime_error(std::string("FakeServer: pipe: ") + std::strerror(errno));
        }
    }

    ~FakeServer()
    {
        // The byte stays unread, so every later poll of the thread returns at once.
        char byte = 0;
        [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // The script; build it before Start().

    // Writes exactly these bytes in one call. Consecutive sends are at least the send gap
    // apart, so each arrives as a segment of its own.
    FakeServer& Send(std::string bytes) { return Add({StepKind::Send, std::move(bytes), 0}); }
    // Reads one line and compares it, without its CR LF, to `line`.
    FakeServer& Expect(std::string line) { return Add({StepKind::Expect, std::move(line), 0}); }
    FakeServer& ExpectAnyLine() { return Add({StepKind::ExpectAny, {}, 0}); }
    // Reads `bytes` (several command lines with their CR LF) and records an error unless they
    // all came with the first receive: a client that sends a batch in one write passes.
    FakeServer& ExpectBatch(std::string bytes) { return Add({StepKind::ExpectBatch, std::move(bytes), 0}); }
    // Reads up to and including `terminator` (for a message text, "\r\n.\r\n") and keeps
    // the bytes, terminator included, for Received().
    FakeServer& ReceiveUntil(std::string terminator)
    {
        return Add({StepKind::ReceiveUntil, std::move(terminator), 0});
    }
    // Waits this long before the next step, reading nothing.
    FakeServer& Sleep(int milliseconds) { return Add({StepKind::Sleep, {}, milliseconds}); }
    // Answers nothing for this long, or until the client closes; what the client sends
    // stays unread for the next step.
    FakeServer& StaySilent(int milliseconds) { return Add({StepKind::Silent, {}, milliseconds}); }
    // Waits for the client to close the connection; bytes it sends first are an error.
    FakeServer& ExpectClosed() { return Add({StepKind::ExpectClosed, {}, 0}); }
    // Ends this connection as the end of the script does (the client reads to the end,
    // then sees the connection closed); the steps after it are not run.
    FakeServer& Close() { return Add({StepKind::Close, {}, 0}); }
    // Ends this connection like Close() and accepts the client's next connection, on
    // which the following steps run.
    FakeServer& AcceptNext() { return Add({StepKind::AcceptNext, {}, 0}); }

    FakeServer& SetStepTimeout(int milliseconds)
    {
        RefuseAfterStart();
        stepTimeout_ = std::chrono::milliseconds(milliseconds);
        return *this;
    }
    FakeServer& SetSendGap(int milliseconds)
    {
        RefuseAfterStart();
        sendGap_ = std::chrono::milliseconds(milliseconds);
        return *this;
    }

    void Start()
    {
        if (thread_.joinable())
            throw std::logic_error("FakeServer: started twice");
        thread_ = std::thread([this] { Run(); });
    }

    // True when the dialogue has ended (the connection closed) within the time given.
    bool Wait(int milliseconds = 10000)
    {
        std::unique_lock lock(mutex_);
        return finishedChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [this] { return finished_; });
    }

    // The lines read by Expect and ExpectAnyLine, without CR LF. A line that ended with a
    // bare LF keeps it; a line cut off by the client's close is kept as it came.
    std::vector<std::string> Lines() const { return Locked(lines_); }
    // One entry per ReceiveUntil step.
    std::vector<std::string> Received() const { return Locked(received_); }
    // Bytes the client sent that no step read.
    std::string Unread() const { return Locked(unread_); }
    std::vector<std::string> Errors() const { return Locked(errors_); }
    int Connections() const { return Locked(connections_); }

private:
    enum class StepKind { Send, Expect, ExpectAny, ExpectBatch, ReceiveUntil, Sleep, Silent, ExpectClosed, Close, AcceptNext };
    struct Step {
        StepKind kind;
        std::string text;
        int milliseconds;
    };
    enum class Outcome { Ready, Closed, TimedOut, Stopped, Failed };
    using Clock = std::chrono::steady_clock;

    void RefuseAfterStart() const
    {
        if (thread_.joinable())
            throw std::logic_error("FakeServer: the script is fixed once Start() has run");
    }

    FakeServer& Add(Step step)
    {
        RefuseAfterStart();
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

    void Error(std::size_t step, const std::string& text)
    {
        Record(errors_, "step " + std::to_string(step + 1) + ": " + text);
    }

    // Waits until `fd` is ready for `events`, the deadline passes or the destructor wakes us.
    Outcome PollUntil(int fd, short events, Clock::time_point deadline) const
    {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fds[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
            int ready = ::poll(fds, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Outcome::Failed;
            if (fds[1].revents != 0)
                return Outcome::Stopped;
            if (fds[0].revents != 0)
                return Outcome::Ready;
            if (Clock::now() >= deadline)
                return Outcome::TimedOut;
        }
    }

    // Appends what the client sends to the input buffer.
    Outcome ReadMore(Clock::time_point deadline)
    {
        Outcome wait = PollUntil(connection_, POLLIN, deadline);
        if (wait != Outcome::Ready)
            return wait;
        char chunk[4096];
        ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
        if (got > 0) {
            input_.append(chunk, static_cast<std::size_t>(got));
            return Outcome::Ready;
        }
        if (got == 0 || errno == ECONNRESET)
            return Outcome::Closed;
        return errno == EAGAIN || errno == EINTR ? Outcome::Ready : Outcome::Failed;
    }

    static const char* Describe(Outcome wait)
    {
        switch (wait) {
        case Outcome::Closed: return "the client closed the connection";
        case Outcome::TimedOut: return "timed out waiting for the client";
        case Outcome::Stopped: return "the test ended first";
        case Outcome::Failed: return "socket error";
        case Outcome::Ready: break;
        }
        return "ready";
    }

    // Reads the bytes up to and including `terminator`; false (with what came, in `taken`)
    // when the client closed first or the wait ended.
    bool TakeUntil(const std::string& terminator, std::string& taken, Outcome& wait)
    {
        Clock::time_point deadline = Clock::now() + stepTimeout_;
        std::size_t end;
        while ((end = input_.find(terminator)) == std::string::npos) {
            wait = ReadMore(deadline);
            if (wait != Outcome::Ready) {
                taken = std::exchange(input_, {});
                return false;
            }
        }
        taken = input_.substr(0, end + terminator.size());
        input_.erase(0, end + terminator.size());
        return true;
    }

    // Empty when all bytes went out, else why not.
    std::string SendAll(const std::string& bytes)
    {
        auto sinceLast = Clock::now() - lastSend_;
        if (sinceLast < sendGap_)
            std::this_thread::sleep_for(sendGap_ - sinceLast);
        Clock::time_point deadline = Clock::now() + stepTimeout_;
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t done = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done > 0) {
                sent += static_cast<std::size_t>(done);
            } else if (errno == EAGAIN || errno == EINTR) {
                Outcome wait = PollUntil(connection_, POLLOUT, deadline);
                if (wait != Outcome::Ready)
                    return Describe(wait);
            } else {
                return std::strerror(errno);
            }
        }
        lastSend_ = Clock::now();
        return {};
    }

    bool AcceptConnection()
    {
        Outcome wait = PollUntil(listener_, POLLIN, Clock::now() + stepTimeout_);
        if (wait != Outcome::Ready) {
            Record(errors_, std::string("no client connected: ") + Describe(wait));
            return false;
        }
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection_ < 0) {
            Record(errors_, std::string("accept: ") + std::strerror(errno));
            return false;
        }
        int on = 1;
        ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        ++connections_;
        return true;
    }

    // Closes our sending side first, so the client reads everything before it sees the
    // end, then waits for the client to close (closing with unread input would reset the
    // connection and could drop our last bytes).
    void EndConnection()
    {
        if (connection_ < 0)
            return;
        ::shutdown(connection_, SHUT_WR);
        Clock::time_point deadline = Clock::now() + stepTimeout_;
        while (ReadMore(deadline) == Outcome::Ready) {
        }
        {
            std::lock_guard lock(mutex_);
            unread_ += input_;
        }
        input_.clear();
        ::close(connection_);
        connection_ = -1;
    }

    // Runs one step; false ends the dialogue.
    bool RunStep(std::size_t index, const Step& step)
    {
        Outcome wait = Outcome::Ready;
        std::string taken;
        switch (step.kind) {
        case StepKind::Send:
        {
            std::string failure = SendAll(step.text);
            if (!failure.empty())
                Error(index, "could not send " + Quoted(step.text) + ": " + failure);
            return failure.empty();
        }
        case StepKind::Expect:
        case StepKind::ExpectAny: {
            bool complete = TakeUntil("\n", taken, wait);
            if (taken.size() >= 2 && taken.ends_with("\r\n"))
                taken.resize(taken.size() - 2);
            if (complete || !taken.empty())
                Record(lines_, taken);
            if (!complete) {
                std::string expected = step.kind == StepKind::Expect ? Quoted(step.text) : "a line";
                Error(index, "expected " + expected + ", got " + Quoted(taken) + ": " + Describe(wait));
                return false;
            }
            if (step.kind == StepKind::Expect && taken != step.text)
                Error(index, "expected " + Quoted(step.text) + ", got " + Quoted(taken));
            return true;
        }
        case StepKind::ExpectBatch: {
            if (input_.empty())
                wait = ReadMore(Clock::now() + stepTimeout_);
            taken = input_.substr(0, step.text.size());
            if (taken != step.text) {
                Error(index, "expected " + Quoted(step.text) + " in one piece, got " + Quoted(taken));
                return false;
            }
            input_.erase(0, step.text.size());
            return true;
        }
        case StepKind::ReceiveUntil: {
            bool complete = TakeUntil(step.text, taken, wait);
            Record(received_, taken);
            if (!complete)
                Error(index, "no " + Quoted(step.text) + " after " + std::to_string(taken.size())
                                 + " bytes: " + Describe(wait));
            return complete;
        }
        case StepKind::Sleep:
            return PollUntil(wake_[0], POLLIN, Clock::now() + std::chrono::milliseconds(step.milliseconds))
                   == Outcome::TimedOut;
        case StepKind::Silent: {
            Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(step.milliseconds);
            while ((wait = ReadMore(deadline)) == Outcome::Ready) {
            }
            return wait == Outcome::TimedOut || wait == Outcome::Closed;
        }
        case StepKind::ExpectClosed: {
            Clock::time_point deadline = Clock::now() + stepTimeout_;
            while (input_.empty() && (wait = ReadMore(deadline)) == Outcome::Ready) {
            }
            if (!input_.empty())
                Error(index, "expected the client to close, got " + Quoted(input_));
            else if (wait != Outcome::Closed)
                Error(index, std::string("expected the client to close: ") + Describe(wait));
            return false;
        }
        case StepKind::Close:
            return false;
        case StepKind::AcceptNext:
            EndConnection();
            return AcceptConnection();
        }
        return false;
    }

    void Run()
    {
        if (AcceptConnection()) {
            for (std::size_t index = 0; index < steps_.size(); ++index) {
                if (!RunStep(index, steps_[index]))
                    break;
            }
            EndConnection();
        }
        std::lock_guard lock(mutex_);
        finished_ = true;
        finishedChanged_.notify_all();
    }

    // Bytes as C-style text, so CR, LF and other control bytes show in failure messages.
    static std::string Quoted(const std::string& bytes)
    {
        static const char hex[] = "0123456789abcdef";
        std::string text = "\"";
        for (unsigned char byte : bytes) {
            if (byte == '\r')
                text += "\\r";
            else if (byte == '\n')
                text += "\\n";
            else if (byte == '"' || byte == '\\')
                text += {'\\', static_cast<char>(byte)};
            else if (byte < 0x20 || byte >= 0x7f)
                text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
            else
                text += static_cast<char>(byte);
        }
        return text + "\"";
    }

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::vector<Step> steps_;
    std::chrono::milliseconds stepTimeout_{5000};
    std::chrono::milliseconds sendGap_{20};
    std::thread thread_;

    // Owned by the server's thread while it runs.
    int connection_ = -1;
    std::string input_;
    Clock::time_point lastSend_{};

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
    int connections_ = 0;
    std::vector<std::string> lines_;
    std::vector<std::string> received_;
    std::string unread_;
    std::vector<std::string> errors_;
};

} // namespace nettest

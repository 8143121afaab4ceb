// The client socket. Reads are buffered: one recv takes whatever the server has sent, and
// lines and dot-terminated answers are cut from that buffer, so no byte is lost between a
// reply line and the message text that follows it.
#include "net/Mssocket.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "net/msWinsock.h"

namespace {
constexpr int kWaitMilliseconds = 20;
constexpr std::size_t kReceiveChunk = 65536;
constexpr std::size_t kStreamChunk = 32768;
// What a TLS session may hold back of the bytes already received: the start of a record, which
// is at most 16 KB of text and its framing.
constexpr std::int64_t kTlsHeldBack = 16384 + 512;
// No protocol reply comes near this, neither one line nor all lines of one reply; a server
// that sends more is not answering but flooding.
constexpr std::size_t kMaxLine = 1 << 20;
constexpr std::size_t kMaxReply = 1 << 20;
// Taken input in front of the buffer is dropped once it is this large; dropping it after every
// line would move the rest of the buffer each time.
constexpr std::size_t kMaxTakenInput = 1 << 16;

int Percent(std::int64_t part, std::int64_t whole)
{
    return static_cast<int>(std::lround(100.0 * static_cast<double>(part) / static_cast<double>(whole)));
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Where the first CR LF "." CR LF ends in `chunk`, counted in chunk bytes, when `tail` (the
// last four bytes before it) came first; npos when it holds none. A terminator that starts in
// the tail is found in the few bytes around the seam; inside the chunk the dots are looked
// for, since most of a large message holds none.
std::size_t TerminatorEnd(std::string_view tail, std::string_view chunk)
{
    constexpr std::string_view terminator = "\r\n.\r\n";
    std::string seam(tail);
    seam.append(chunk.substr(0, terminator.size() - 1));
    const std::size_t inSeam = seam.find(terminator);
    if (inSeam != std::string::npos)
        return inSeam + terminator.size() - tail.size();
    for (std::size_t dot = 2; dot + 2 < chunk.size(); ++dot) {
        const void* found = std::memchr(chunk.data() + dot, '.', chunk.size() - 2 - dot);
        if (!found)
            break;
        dot = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
        if (chunk.compare(dot - 2, terminator.size(), terminator) == 0)
            return dot + 3;
    }
    return std::string_view::npos;
}
}  // namespace

TmsSocket::~TmsSocket()
{
    if (handle_ >= 0)
        ::close(handle_);
}

void TmsSocket::ResetConnectionState()
{
    wakeBytes_ = 1;
    connectedFlag_ = peerClosed_ = canceled_ = false;
    lastError_ = 0;
    input_.clear();
    inputStart_ = 0;
    tls_.reset();
    countdown_.Restart();
    countdown_.Stop();
}

void TmsSocket::RequireHandle() const
{
    if (handle_ < 0)
        TmsWinsock::RaiseSocketError(10057);
}

void TmsSocket::WaitFor(short events)
{
    pollfd entry{handle_, WaitEvents(events), 0};
    if (blocking_) {
        ::poll(&entry, 1, -1);
        return;
    }
    ::poll(&entry, 1, kWaitMilliseconds);
    struct TWaiting {
        int& depth;
        explicit TWaiting(int& counter) : depth(counter) { ++depth; }
        ~TWaiting() { --depth; }
    } waiting(waiting_);
    ProcessMessages();
    DispatchTimers();
}

void TmsSocket::WaitForBytes(std::int64_t coming)
{
    // A message arriving in pieces of a few KB (a TLS server sends a record whenever it has
    // one) would wake us for every piece. Waiting for a whole receive's worth instead spares
    // the processor those wake-ups, which the server's processes need on a busy machine. Only
    // bytes an honest server must still send are waited for; a short answer from a dishonest
    // one costs one poll interval, as a non-blocking receive still takes whatever is there.
    if (tls_)
        coming -= kTlsHeldBack;
    int wanted = 1;
    if (!blocking_ && coming > 1)
        wanted = static_cast<int>(std::min<std::int64_t>(coming, static_cast<std::int64_t>(kReceiveChunk)));
    if (wanted != wakeBytes_ && ::setsockopt(handle_, SOL_SOCKET, SO_RCVLOWAT, &wanted, sizeof wanted) == 0)
        wakeBytes_ = wanted;
    WaitFor(POLLIN);
}

void TmsSocket::WakeAtFirstByte()
{
    const int one = 1;
    if (wakeBytes_ != 1 && handle_ >= 0 && ::setsockopt(handle_, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one) == 0)
        wakeBytes_ = 1;
}

bool TmsSocket::PeerHasClosed()
{
    if (handle_ < 0)
        return false;
    if (peerClosed_)
        return true;
    pollfd entry{handle_, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TmsSocket::FinishWait()
{
    countdown_.Stop();
    if (canceled_)
        throw EmsCanceledError();
    if (!blocking_ && countdown_.TimedOut())
        throw EmsTimedOutError();
}

void TmsSocket::PeerClosed()
{
    if (peerClosed_)
        return;
    peerClosed_ = true;
    if (OnDisconnected)
        OnDisconnected(*this);
}

bool TmsSocket::ReceiveSome()
{
    RequireHandle();
    if (inputStart_ > 0 && inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
    } else if (inputStart_ >= kMaxTakenInput) {
        // A server that sends its lines in pieces never lets the buffer run empty; without
        // this the lines it took would stay in memory for as long as it sends.
        input_.erase(0, inputStart_);
        inputStart_ = 0;
    }
    // A buffer of its own: growing the input by a whole chunk before each recv would clear
    // 64 KB every time, mostly for a reply of a few bytes.
    if (!receiveBuffer_)
        receiveBuffer_ = std::make_unique<char[]>(kReceiveChunk);
    ssize_t received = Receive(receiveBuffer_.get(), kReceiveChunk);
    int error = errno;
    lastResult_ = received;
    if (received > 0) {
        input_.append(receiveBuffer_.get(), static_cast<std::size_t>(received));
        countdown_.Restart();
        PumpWork(static_cast<std::size_t>(received));
        return true;
    }
    if (received == 0) {
        PeerClosed();
        return false;
    }
    if (WouldBlock(error) || error == EINTR)
        return false;
    TmsWinsock::RaiseSocketError(TmsWinsock::CodeOfErrno(error));
}

void TmsSocket::Disconnect()
{
    if (handle_ < 0)
        return;
    if (!peerClosed_) {
        // A close of the server's that already arrived is reported before our own.
        pollfd entry{handle_, POLLRDHUP, 0};
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)))
            PeerClosed();
    }
    ::close(handle_);
    if (OnDisconnected)
        OnDisconnected(*this);
    handle_ = -1;
}

void TmsSocket::Cancel()
{
    countdown_.Stop();
    canceled_ = true;
    Disconnect();
}

void TmsSocket::SendBuffer(const void* buffer, std::size_t count)
{
    RequireHandle();
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t sent = 0;
    // Restart, not Start: a time-out ends one operation, and the flag it leaves behind must
    // not end the next one (the QUIT sent after it) before that has even tried.
    countdown_.Restart();
    while (sent < count && !canceled_ && (blocking_ || !countdown_.TimedOut())) {
        ssize_t result = Transmit(bytes + sent, count - sent);
        lastResult_ = result;
        if (result >= 0) {
            sent += static_cast<std::size_t>(result);
            countdown_.Restart();
            continue;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (!WouldBlock(error))
            TmsWinsock::RaiseSocketError(TmsWinsock::CodeOfErrno(error));
        WaitFor(POLLOUT);
    }
    FinishWait();
}

void TmsSocket::SendLine(std::string_view text)
{
    std::string line(text);
    line += "\r\n";
    SendBuffer(line.data(), line.size());
    RecordSent(text);
}

std::string TmsSocket::ReadLine()
{
    // Each read gets the whole TimeOut, also after an earlier time-out (see SendBuffer).
    countdown_.Restart();
    std::size_t lineFeed = std::string::npos;
    // Counted from inputStart_: ReceiveSome starts the buffer afresh once everything in it
    // was taken, and an absolute offset would then skip a reply that arrived at once.
    std::size_t searched = 0;
    for (;;) {
        // Checked first: a Stop pressed inside the wait closes the socket, and a close of the
        // server's noticed at that moment must not turn the canceled read into an empty line.
        if (canceled_)
            throw EmsCanceledError();
        lineFeed = input_.find('\n', inputStart_ + searched);
        if (lineFeed != std::string::npos || peerClosed_)
            break;
        searched = input_.size() - inputStart_;
        if (!blocking_ && countdown_.TimedOut())
            break;
        if (input_.size() - inputStart_ > kMaxLine)
            throw EmsError("The server sent a line of more than 1 MB");
        if (!ReceiveSome() && !peerClosed_)
            WaitFor(POLLIN);
    }
    if (lineFeed == std::string::npos && !peerClosed_)
        FinishWait();
    countdown_.Stop();
    // Without a line end (the server closed) the rest of the input is the line.
    std::size_t end = lineFeed == std::string::npos ? input_.size() : lineFeed;
    std::string line = input_.substr(inputStart_, end - inputStart_);
    inputStart_ = lineFeed == std::string::npos ? input_.size() : lineFeed + 1;
    std::size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.erase(cr, 1);
    RecordReceived(line);
    return line;
}

namespace {

// The position of the next "\n." in `text` from `from` on, found by its dot: in encoded
// attachments a line ends every 76 bytes, but a dot is rare.
std::size_t FindDotLine(std::string_view text, std::size_t from)
{
    for (std::size_t dot = text.find('.', from + 1); dot != std::string_view::npos; dot = text.find('.', dot + 1))
        if (text[dot - 1] == '\n')
            return dot - 1;
    return std::string_view::npos;
}

}  // namespace

void TmsSocket::SendStream(TmsStream& stream, std::int64_t offset, bool stuffDots)
{
    stream.SetPosition(offset);
    const std::int64_t size = stream.Size();
    // A text in memory goes out from where it lies: copying every chunk of a queue of large
    // messages cost as much CPU as their dot-stuffing.
    TmsMemoryStream* memory = dynamic_cast<TmsMemoryStream*>(&stream);
    std::string chunk(memory ? 0 : kStreamChunk, '\0');
    std::string stuffed;
    bool lineStart = true;
    for (;;) {
        std::string_view piece;
        if (memory) {
            const std::string_view bytes = memory->Bytes();
            piece = bytes.substr(std::min(static_cast<std::size_t>(memory->Position()), bytes.size()), kStreamChunk);
            memory->Seek(static_cast<std::int64_t>(piece.size()), TSeekOrigin::soCurrent);
        } else {
            piece = std::string_view(chunk.data(), stream.Read(chunk.data(), kStreamChunk));
        }
        const std::size_t read = piece.size();
        const bool endsLine = read > 0 && piece.back() == '\n';
        // Most chunks hold no line that begins with a ".": they go out as they are.
        if (stuffDots && ((lineStart && piece.starts_with('.')) || FindDotLine(piece, 0) != std::string_view::npos)) {
            // The line-start state crosses chunk borders: a "." may open the next chunk. The
            // text between such lines is copied in one piece, as a byte-by-byte copy made the
            // stuffing the client's largest cost.
            stuffed.clear();
            if (lineStart && piece.starts_with('.'))
                stuffed += '.';
            std::size_t from = 0;
            for (std::size_t dot; (dot = FindDotLine(piece, from)) != std::string_view::npos; from = dot + 1) {
                stuffed.append(piece.substr(from, dot + 1 - from));
                stuffed += '.';
            }
            stuffed.append(piece.substr(from));
            piece = stuffed;
        }
        if (read > 0)
            lineStart = endsLine;
        SendBuffer(piece.data(), piece.size());
        std::int64_t position = stream.Position();
        if (OnTransferProgress)
            OnTransferProgress(*this, size > 0 ? Percent(position, size) : 100, static_cast<int>(position), -1);
        if (read < kStreamChunk)
            break;
    }
}

void TmsSocket::ReceiveDotTerminated(TmsStream& stream, std::int64_t expectedSize, std::int64_t maxSize)
{
    stream.SetPosition(0);
    // Each answer gets the whole TimeOut, also after an earlier time-out (see SendBuffer).
    countdown_.Restart();
    // The terminator is a "." line: CR LF "." CR LF, where the start of the text counts as a
    // line start. The last four bytes taken carry that state across chunks, so a terminator
    // split over segments is found, and a "." that only ends a segment is not taken for one.
    std::string tail = "\r\n";
    std::int64_t total = 0;
    bool complete = false;
    struct TWakeGuard {
        TmsSocket& socket;
        ~TWakeGuard() { socket.WakeAtFirstByte(); }
    } wakeGuard{*this};
    while (!complete) {
        if (inputStart_ == input_.size()) {
            if (canceled_)
                throw EmsCanceledError();
            if (peerClosed_ || (!blocking_ && countdown_.TimedOut()))
                break;
            if (!ReceiveSome() && !peerClosed_)
                WaitForBytes(expectedSize - total);
            continue;
        }
        std::string_view chunk(input_.data() + inputStart_, input_.size() - inputStart_);
        std::size_t end = TerminatorEnd(tail, chunk);
        std::size_t take = chunk.size();
        if (end != std::string_view::npos) {
            take = end;
            complete = true;
        }
        if (maxSize >= 0 && total + static_cast<std::int64_t>(take) > maxSize)
            throw EmsError("The server's answer grew past " + std::to_string(maxSize) +
                                 " bytes without its end: the connection is given up");
        stream.Write(chunk.data(), take);
        inputStart_ += take;
        total += static_cast<std::int64_t>(take);
        tail.append(chunk.substr(take > 4 ? take - 4 : 0, std::min<std::size_t>(4, take)));
        tail.erase(0, tail.size() > 4 ? tail.size() - 4 : 0);
        if (OnTransferProgress) {
            int percent = -1;
            if (expectedSize > 0) {
                percent = Percent(total, expectedSize);
                if (percent > 100)
                    percent = 0;
            }
            OnTransferProgress(*this, percent, static_cast<int>(total), static_cast<int>(take));
        }
        if (canceled_)
            throw EmsCanceledError();
        countdown_.Restart();
    }
    // A server that closes before the terminator ends the transfer without an error.
    if (complete || peerClosed_)
        countdown_.Stop();
    else
        FinishWait();
}

void TmsSocket::RecordSent(std::string_view line)
{
    std::string recorded = line.find("PASS") != std::string_view::npos ? "PASS *Hidden*" : std::string(line);
    if (!transcriptFile_.empty())
        transcript_.push_back(recorded);
    if (OnLineSent)
        OnLineSent(*this, recorded);
}

void TmsSocket::RecordReceived(const std::string& line)
{
    if (!transcriptFile_.empty())
        transcript_.push_back(line);
    if (OnLineReceived)
        OnLineReceived(*this, line);
}

void TmsClientSocket::SetHost(std::string_view host)
{
    std::string_view name = host;
    std::string_view portText;
    bool hasPort = false;
    if (host.starts_with('[')) {
        std::size_t close = host.find(']');
        if (close != std::string_view::npos && close + 1 < host.size() && host[close + 1] == ':') {
            name = host.substr(0, close + 1);
            portText = host.substr(close + 2);
            hasPort = true;
        }
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        std::size_t colon = host.find(':');
        if (colon > 0) {
            name = host.substr(0, colon);
            portText = host.substr(colon + 1);
            hasPort = true;
        }
    }
    host_ = ShortText(name);
    if (hasPort) {
        bool numeric = !portText.empty() && portText.size() <= 5 &&
                       std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; });
        int port = numeric ? std::stoi(std::string(portText)) : -1;
        port_ = numeric && port <= 65535 ? port : defaultPort_;
    } else if (defaultPort_ > 0) {
        port_ = defaultPort_;
    }
}

void TmsClientSocket::CheckCommandText(std::string_view what, std::string_view text)
{
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw EmsError(std::string(what) + " contains a line break or a NUL character");
}

void TmsClientSocket::ConnectTo(const TSocketAddress& address)
{
    int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        TmsWinsock::RaiseSocketError(TmsWinsock::CodeOfErrno(errno));
    handle_ = fd;
    // Every command, and the "." that ends a message text, is a short write followed by a
    // wait for the reply; Nagle's algorithm would hold such a write back until the server's
    // delayed acknowledgement, 40 ms per message. Only speed depends on this, so a refusal
    // is no error.
    int noDelay = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
        connectedFlag_ = true;
    } else if (errno != EINPROGRESS) {
        lastError_ = TmsWinsock::CodeOfErrno(errno);
        return;
    }
    countdown_.Start();
    while (!connectedFlag_ && lastError_ == 0 && !canceled_ && (blocking_ || !countdown_.TimedOut())) {
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, 0) > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                lastError_ = TmsWinsock::CodeOfErrno(error);
            else
                connectedFlag_ = true;
            break;
        }
        WaitFor(POLLOUT);
    }
    countdown_.Stop();
}

void TmsClientSocket::Connect()
{
    // A second Connect must not leave the first connection's descriptor open.
    Disconnect();
    ResetConnectionState();
    if (OnConnecting)
        OnConnecting(*this);
    CheckCommandText("The host name", host_);
    const auto addresses = Winsock().ResolveAddresses(host_, port_);
    for (const TSocketAddress& address : addresses) {
        // A refused address gives way to the next one; the last one's error is reported.
        if (handle_ >= 0 && lastError_ != 0) {
            ::close(handle_);
            handle_ = -1;
            lastError_ = 0;
        }
        ConnectTo(address);
        if (connectedFlag_ || canceled_ || countdown_.TimedOut())
            break;
    }
    if (lastError_ != 0)
        TmsWinsock::RaiseSocketError(lastError_);
    if (countdown_.TimedOut() && !connectedFlag_)
        throw EmsTimedOutError();
    if (canceled_)
        throw EmsCanceledError();
    if (security_ == TmsSecurity::Implicit)
        StartTls();
    if (OnConnected)
        OnConnected(*this);
    if (OnConnected)
        OnConnected(*this);
}

int TmsClientSocket::ReplyCode(std::string_view) const { return 1; }

int TmsClientSocket::ReadReply()
{
    lastReply_ = ReadLine();
    // An empty reply is no reply; the caller's error would otherwise carry no text at all.
    if (lastReply_.empty() && peerClosed_ && inputStart_ == input_.size())
        throw EmsServerError("The server closed the connection");
    return ReplyCode(lastReply_);
}

int TmsClientSocket::ReadMultiLineReply()
{
    const int code = ReadReply();
    if (code > 0 && lastReply_.find('-') == 3) {
        std::size_t replySize = lastReply_.size();
        for (;;) {
            if (!blocking_ && peerClosed_ && inputStart_ == input_.size())
                break;
            lastReply_ = ReadLine();
            if (lastReply_.empty() && peerClosed_ && inputStart_ == input_.size())
                break;
            // A last line may carry the code alone.
            if (ReplyCode(lastReply_) == code && (lastReply_.size() == 3 || lastReply_.find(' ') == 3))
                break;
            replySize += lastReply_.size() + 2;
            if (replySize > kMaxReply)
                throw EmsError("The server sent a reply of more than 1 MB");
        }
    }
    return code;
}

// The TCP client socket under the mail protocols: lines, replies, buffers and streams over
// a non-blocking socket. Every wait sleeps in poll() for about 20 ms and then lets the user
// interface run (the engine's pump hook), so the window stays responsive and a Stop button
// can Cancel the operation from inside the wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mime/msStreams.h"
#include "mime/msText.h"
#include "mime/msTimer.h"
#include "net/msTls.h"

class TmsSocket;

using TmsNotifyEvent = std::function<void(TmsSocket& sender)>;
using TmsProgressEvent = std::function<void(TmsSocket& sender, int Perc, int ByteCount, int LineCount)>;
using TmsLineEvent = std::function<void(TmsSocket& sender, const std::string& line)>;

class TmsSocketBase {
public:
    TmsSocketBase() = default;
    virtual ~TmsSocketBase() = default;
    TmsSocketBase(const TmsSocketBase&) = delete;
    TmsSocketBase& operator=(const TmsSocketBase&) = delete;

    std::string Version() const { return "2.02"; }
    void SetVersion(std::string_view) {}
    int TimeOut() const { return countdown_.TimeOut(); }
    void SetTimeOut(int seconds) { countdown_.SetTimeOut(seconds); }
    // A blocking socket waits without a time-out and without letting the user interface run.
    bool Blocking() const { return blocking_; }
    void SetBlocking(bool blocking) { blocking_ = blocking; }

protected:
    TmsTimeCounter countdown_;
    bool blocking_ = false;
    int handle_ = -1;
    long lastResult_ = 0;
    int lastError_ = 0;
};

class TmsSocket : public TmsSocketBase {
public:
    ~TmsSocket() override;

    TmsNotifyEvent OnConnected;
    TmsNotifyEvent OnDisconnected;
    TmsProgressEvent OnTransferProgress;
    TmsLineEvent OnLineSent;
    TmsLineEvent OnLineReceived;

    // Every line sent and received, while TranscriptFile is not empty (the name only
    // switches the recording on; the socket writes no file).
    TStringList& Transcript() { return transcript_; }
    const std::string& TranscriptFile() const { return transcriptFile_; }
    void SetTranscriptFile(std::string_view name) { transcriptFile_ = name; }

    // True while a socket handle exists.
    bool Connected() const { return handle_ >= 0; }
    // True while an operation of this socket waits and lets the user interface run: a
    // command given from there (Stop, Hang-up, End) runs inside that operation.
    bool Waiting() const { return waiting_ > 0; }
    // Whether the server has closed its side or the connection broke, looked at without
    // waiting; what it sent before and nobody read yet does not keep it alive.
    bool PeerHasClosed();
    void Disconnect();
    // Ends the waiting operation with EmsCanceledError and closes the socket; may be called
    // from inside the pump hook at any moment.
    void Cancel();

    void SendBuffer(const void* buffer, std::size_t count);
    void SendLine(std::string_view text);
    // The next line without its LF; the first CR in it is removed. Lines of any length.
    std::string ReadLine();
    // Sends the stream from the offset in chunks of 32 KB with progress after each. With
    // stuffDots every line that begins with "." goes out with one more "." in front, so that
    // no line of the text can end a dot-terminated transfer.
    void SendStream(TmsStream& stream, std::int64_t offset, bool stuffDots = false);
    // Appends the bytes of a dot-terminated answer to the stream, terminator included, exactly
    // as received; bytes after the terminator stay for the next read. An answer that grows
    // past `maxSize` bytes (when that is not negative) raises EmsError: a server that
    // never ends its answer must not fill the memory.
    void ReceiveDotTerminated(TmsStream& stream, std::int64_t expectedSize, std::int64_t maxSize = -1);
    // Bytes received and not yet taken by a read.
    bool HasUnreadInput() const { return inputStart_ < input_.size(); }

    // Runs the rest of the connection over TLS: bytes received before are dropped, the
    // handshake waits like every other operation, and the server's certificate must be valid
    // for `hostName` or be the trusted one. Any failure closes the socket, so nothing can
    // go on in plain text.
    void StartTlsSession(std::string_view hostName, std::string_view trustedFingerprint);
    // True while the connection runs over an established TLS session.
    bool Secure() const;
    // The server's certificate of this connection's TLS session (empty without one), also
    // when it was refused; CertificateRefused tells that case.
    TmsCertificate Certificate() const;
    bool CertificateRefused() const;

protected:
    // Per-connection state, cleared by each Connect.
    void ResetConnectionState();
    // Sleeps in poll() until the socket is ready or about 20 ms passed, then lets the user
    // interface run. Returns at once in blocking mode when the socket is ready.
    void WaitFor(short events);
    // Waits like WaitFor(POLLIN), but lets the kernel wake us only once `coming` more bytes
    // (at most one receive's worth) are there, when they are sure to come.
    void WaitForBytes(std::int64_t coming);
    // Back to waking at the first byte, as every reply line needs.
    void WakeAtFirstByte();
    // Raises the time-out or cancel that ended a loop.
    void FinishWait();
    // Reads what the socket has into the input buffer; false when nothing was there yet.
    bool ReceiveSome();
    void PeerClosed();
    void RecordSent(std::string_view line);
    void RecordReceived(const std::string& line);
    void RequireHandle() const;
    // The transport beneath lines and streams: recv and send, or the TLS session's. They
    // return -1 with errno EAGAIN when they must wait, and WaitEvents gives what for.
    long Receive(char* buffer, std::size_t size);
    long Transmit(const char* bytes, std::size_t count);
    short WaitEvents(short events) const;
    // Whether the TLS session holds received bytes not yet read, which a poll does not see.
    bool SessionHoldsInput() const;

    int waiting_ = 0;
    // The socket's SO_RCVLOWAT: how many bytes wake a poll.
    int wakeBytes_ = 1;
    bool connectedFlag_ = false;
    bool peerClosed_ = false;
    bool canceled_ = false;
    std::string input_;
    std::size_t inputStart_ = 0;
    std::unique_ptr<char[]> receiveBuffer_;
    std::unique_ptr<TmsTls> tls_;

private:
    TStringList transcript_;
    std::string transcriptFile_;
};

// How a connection is secured: not at all, by an upgrade command of the protocol (STLS,
// STARTTLS) after the greeting, or by TLS from the first byte.
enum class TmsSecurity { None, StartTls, Implicit };

class TmsClientSocket : public TmsSocket {
public:
    explicit TmsClientSocket(int defaultPort = 0) : defaultPort_(defaultPort), port_(defaultPort) {}

    TmsNotifyEvent OnConnecting;

    const std::string& Host() const { return host_; }
    // "name:port" sets both; a name alone sets the default port again. A bracketed address
    // ("[::1]" or "[::1]:2110") and a bare IPv6 address keep their colons.
    void SetHost(std::string_view host);
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    int DefaultPort() const { return defaultPort_; }
    const std::string& LastReply() const { return lastReply_; }

    virtual void Connect();
    virtual int ReplyCode(std::string_view line) const;

    TmsSecurity Security() const { return security_; }
    void SetSecurity(TmsSecurity security) { security_ = security; }
    // The SHA-256 fingerprint of the one certificate the user trusts for this server although
    // it fails verification; empty for none.
    const std::string& TrustedFingerprint() const { return trustedFingerprint_; }
    void SetTrustedFingerprint(std::string_view fingerprint) { trustedFingerprint_ = fingerprint; }
    // Upgrades the connection to TLS, verified for Host().
    void StartTls();
    // Raises EmsServerError when the server closed the connection instead of answering.
    int ReadReply();
    // A reply of any number of lines, at most 1 MB as a whole.
    int ReadMultiLineReply();

protected:
    // Refuses text that would end or split a command line.
    static void CheckCommandText(std::string_view what, std::string_view text);

    std::string lastReply_;

private:
    void ConnectTo(const struct TSocketAddress& address);

    int defaultPort_;
    std::string host_;
    int port_;
    TmsSecurity security_ = TmsSecurity::None;
    std::string trustedFingerprint_;
};

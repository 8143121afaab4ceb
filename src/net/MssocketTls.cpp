// The client socket's transport: plain recv and send, or a TLS session started on the
// connected socket. Lines, replies and streams above it do not know which one they use.
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "mime/msExceptions.h"
#include "net/Mssocket.h"

long TmsSocket::Receive(char* buffer, std::size_t size)
{
    if (!tls_)
        return ::recv(handle_, buffer, size, 0);
    long received = tls_->Read(buffer, size);
    if (received < 0)
        errno = EAGAIN;
    return received;
}

long TmsSocket::Transmit(const char* bytes, std::size_t count)
{
    if (!tls_)
        return ::send(handle_, bytes, count, MSG_NOSIGNAL);
    long sent = tls_->Write(bytes, count);
    if (sent < 0)
        errno = EAGAIN;
    return sent;
}

short TmsSocket::WaitEvents(short events) const
{
    // A TLS read may have to send first and a write to receive first (a key update).
    if (tls_ && tls_->Want() == TmsTlsWant::Read)
        return POLLIN;
    if (tls_ && tls_->Want() == TmsTlsWant::Write)
        return POLLOUT;
    return events;
}

bool TmsSocket::SessionHoldsInput() const { return tls_ && tls_->Pending(); }

void TmsSocket::StartTlsSession(std::string_view hostName, std::string_view trustedFingerprint)
{
    RequireHandle();
    if (tls_)
        throw EmsError("The connection is already secured by TLS");
    // What the server sent before the handshake came in plain text, where anybody on the way
    // could have added to it: taken as the answer of the secured server it would be an
    // injection.
    input_.clear();
    inputStart_ = 0;
    try {
        tls_ = std::make_unique<TmsTls>(handle_, hostName, trustedFingerprint);
        countdown_.Restart();
        TmsTlsWant want = TmsTlsWant::Nothing;
        for (;;) {
            if (canceled_)
                throw EmsCanceledError();
            RequireHandle();
            want = tls_->Handshake();
            if (want == TmsTlsWant::Nothing || (!blocking_ && countdown_.TimedOut()))
                break;
            WaitFor(want == TmsTlsWant::Read ? POLLIN : POLLOUT);
        }
        if (want != TmsTlsWant::Nothing)
            FinishWait();
        countdown_.Stop();
    } catch (...) {
        // A session that failed half-way must carry nothing more, in plain text least of all.
        Disconnect();
        throw;
    }
    RecordReceived("TLS connection: " + tls_->Protocol() + ", " + tls_->Cipher());
}

bool TmsSocket::Secure() const { return tls_ && tls_->Established() && Connected(); }

TmsCertificate TmsSocket::Certificate() const { return tls_ ? tls_->Certificate() : TmsCertificate(); }

bool TmsSocket::CertificateRefused() const { return tls_ && tls_->CertificateRefused(); }

void TmsClientSocket::StartTls() { StartTlsSession(Host(), trustedFingerprint_); }

// The TLS session over OpenSSL. Verification runs to the end of the handshake and collects
// every reason a certificate fails, so the user learns all of them and the fingerprint at
// once; the session is refused after the handshake, before a single byte of the protocol
// has been sent.
#include "net/msTls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include "mime/msExceptions.h"
#include "net/msWinsock.h"

namespace {
// The socket under the session. OpenSSL's own socket BIO writes with write(), which raises
// SIGPIPE on a connection the server has reset; send() with MSG_NOSIGNAL reports it instead.
TmsTlsSocket& Socket(BIO* bio) { return *static_cast<TmsTlsSocket*>(BIO_get_data(bio)); }

bool Transient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int SocketWrite(BIO* bio, const char* bytes, int length)
{
    BIO_clear_retry_flags(bio);
    ssize_t sent = ::send(Socket(bio).Handle, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && Transient(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

// Serves the session from one large receive at a time: servers send records of a few KB,
// and a receive per record costs more than the decryption of it.
int SocketRead(BIO* bio, char* buffer, int size)
{
    BIO_clear_retry_flags(bio);
    TmsTlsSocket& socket = Socket(bio);
    if (socket.Begin == socket.End) {
        ssize_t received = ::recv(socket.Handle, socket.Staged.data(), socket.Staged.size(), 0);
        if (received <= 0) {
            if (received < 0 && Transient(errno))
                BIO_set_retry_read(bio);
            return static_cast<int>(received);
        }
        socket.Begin = 0;
        socket.End = static_cast<std::size_t>(received);
    }
    const std::size_t taken = std::min(static_cast<std::size_t>(size), socket.End - socket.Begin);
    std::memcpy(buffer, socket.Staged.data() + socket.Begin, taken);
    socket.Begin += taken;
    return static_cast<int>(taken);
}

long SocketControl(BIO* bio, int command, long, void*)
{
    if (command == BIO_CTRL_PENDING) {
        const TmsTlsSocket& socket = Socket(bio);
        return static_cast<long>(socket.End - socket.Begin);
    }
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "brisko socket");
        if (created) {
            BIO_meth_set_write(created, SocketWrite);
            BIO_meth_set_read(created, SocketRead);
            BIO_meth_set_ctrl(created, SocketControl);
        }
        return created;
    }();
    return method;
}

// The reason of OpenSSL's oldest queued error; the queue is emptied.
std::string OpenSslError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown error";
    const char* reason = ERR_reason_error_string(code);
    if (reason)
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The reason a user understands for a verification error.
std::string Reason(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "not yet valid";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "not valid for the host name";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return "self-signed";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return "issuer not trusted";
    default:
        return X509_verify_cert_error_string(error);
    }
}

std::string NameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data && length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string());
    BIO_free(bio);
    return text;
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string FingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool IsAddressLiteral(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string HexDigits(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (c != ':' && c != ' ')
            return {};
    return digits;
}
}  // namespace

bool SameFingerprint(std::string_view a, std::string_view b)
{
    std::string left = HexDigits(a);
    return !left.empty() && left == HexDigits(b);
}

TmsTls::TmsTls(int handle, std::string_view hostName, std::string_view trustedFingerprint)
    : hostName_(hostName), trusted_(trustedFingerprint)
{
    // A bracketed IPv6 literal is checked without its brackets.
    if (hostName_.size() > 2 && hostName_.front() == '[' && hostName_.back() == ']')
        hostName_ = hostName_.substr(1, hostName_.size() - 2);
    ERR_clear_error();
    context_ = SSL_CTX_new(TLS_client_method());
    BIO* bio = SocketMethod() ? BIO_new(SocketMethod()) : nullptr;
    bool ready = context_ && bio && SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) == 1 &&
                 SSL_CTX_set_default_verify_paths(context_) == 1;
    if (ready) {
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, VerifyCallback);
        // Mail servers often close without the TLS goodbye; POP3 and SMTP answers carry
        // their own ends, so such a close is an ordinary close.
        SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_CTX_clear_mode(context_, SSL_MODE_AUTO_RETRY);
        // Each read of the socket layer takes the records it holds up to the session's buffer,
        // not one record header and then its body. The buffer stays at its default size of one
        // whole record: OpenSSL moves what is left in it to its front for every record. What
        // is read ahead shows in Pending.
        SSL_CTX_set_read_ahead(context_, 1);
        ssl_ = SSL_new(context_);
        ready = ssl_ != nullptr;
    }
    if (ready) {
        SSL_set_app_data(ssl_, this);
        socket_->Handle = handle;
        BIO_set_data(bio, socket_.get());
        BIO_set_init(bio, 1);
        SSL_set_bio(ssl_, bio, bio);
        bio = nullptr;
        SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (IsAddressLiteral(hostName_))
            ready = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), hostName_.c_str()) == 1;
        else
            ready = SSL_set_tlsext_host_name(ssl_, hostName_.c_str()) == 1 && SSL_set1_host(ssl_, hostName_.c_str()) == 1;
    }
    if (!ready) {
        std::string reason = OpenSslError();
        BIO_free(bio);
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        throw EmsError("TLS could not be prepared: " + reason);
    }
}

TmsTls::~TmsTls()
{
    SSL_free(ssl_);
    SSL_CTX_free(context_);
}

int TmsTls::VerifyCallback(int preverified, x509_store_ctx_st* context)
{
    if (!preverified) {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl ? static_cast<TmsTls*>(SSL_get_app_data(ssl)) : nullptr;
        if (self) {
            std::string reason = Reason(X509_STORE_CTX_get_error(context));
            bool known = false;
            for (const std::string& problem : self->problems_)
                known = known || problem == reason;
            if (!known)
                self->problems_.push_back(reason);
        }
    }
    // The decision falls after the handshake, when the whole certificate is known.
    return 1;
}

TmsTlsWant TmsTls::Failure(int result, const char* during)
{
    const int systemError = errno;
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        want_ = TmsTlsWant::Read;
        return want_;
    case SSL_ERROR_WANT_WRITE:
        want_ = TmsTlsWant::Write;
        return want_;
    case SSL_ERROR_ZERO_RETURN:
        return TmsTlsWant::Nothing;
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            if (systemError != 0)
                TmsWinsock::RaiseSocketError(TmsWinsock::CodeOfErrno(systemError));
            return TmsTlsWant::Nothing;
        }
        break;
    default:
        break;
    }
    throw EmsError(std::string("TLS ") + during + " failed: " + OpenSslError());
}

TmsTlsWant TmsTls::Handshake()
{
    if (established_)
        return TmsTlsWant::Nothing;
    ERR_clear_error();
    errno = 0;
    int result = SSL_connect(ssl_);
    if (result == 1) {
        CheckCertificate();
        established_ = true;
        want_ = TmsTlsWant::Nothing;
        return want_;
    }
    TmsTlsWant want = Failure(result, "handshake");
    if (want == TmsTlsWant::Nothing)
        throw EmsError("The server closed the connection during the TLS handshake");
    return want;
}

void TmsTls::CheckCertificate()
{
    X509* certificate = SSL_get0_peer_certificate(ssl_);
    if (!certificate)
        throw EmsError("The server of " + hostName_ + " sent no certificate");
    certificate_.Subject = NameText(X509_get_subject_name(certificate));
    certificate_.Issuer = NameText(X509_get_issuer_name(certificate));
    certificate_.ValidFrom = TimeText(X509_get0_notBefore(certificate));
    certificate_.ValidUntil = TimeText(X509_get0_notAfter(certificate));
    certificate_.Fingerprint = FingerprintOf(certificate);
    const long verified = SSL_get_verify_result(ssl_);
    if (verified != X509_V_OK && problems_.empty())
        problems_.push_back(Reason(static_cast<int>(verified)));
    if (problems_.empty())
        return;
    if (!trusted_.empty() && SameFingerprint(trusted_, certificate_.Fingerprint))
        return;
    refused_ = true;
    std::string reasons;
    for (const std::string& problem : problems_)
        reasons += (reasons.empty() ? "" : ", ") + problem;
    throw EmsError("The certificate of " + hostName_ + " is refused (" + reasons +
                   "). SHA-256 fingerprint: " + certificate_.Fingerprint);
}

long TmsTls::Read(char* buffer, std::size_t size)
{
    if (!established_)
        throw EmsError("The TLS session is not established");
    // Several records at once: one record is at most 16 KB, and every read is a trip
    // through the caller's loop.
    std::size_t total = 0;
    while (total < size) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        int result = SSL_read_ex(ssl_, buffer + total, std::min<std::size_t>(size - total, INT_MAX), &got);
        if (result == 1) {
            total += got;
            continue;
        }
        if (total > 0) {
            // What came is taken now; a failure shows again on the next read.
            ERR_clear_error();
            break;
        }
        return Failure(result, "read") == TmsTlsWant::Nothing ? 0 : -1;
    }
    return static_cast<long>(total);
}

long TmsTls::Write(const char* bytes, std::size_t size)
{
    if (!established_)
        throw EmsError("The TLS session is not established");
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    int result = SSL_write_ex(ssl_, bytes, std::min<std::size_t>(size, INT_MAX), &written);
    if (result == 1)
        return static_cast<long>(written);
    if (Failure(result, "write") == TmsTlsWant::Nothing)
        TmsWinsock::RaiseSocketError(10054);
    return -1;
}

bool TmsTls::Pending() const
{
    return established_ && (SSL_has_pending(ssl_) == 1 || socket_->Begin != socket_->End);
}

std::string TmsTls::Protocol() const { return SSL_get_version(ssl_); }

std::string TmsTls::Cipher() const
{
    const char* name = SSL_get_cipher_name(ssl_);
    return name ? name : "";
}

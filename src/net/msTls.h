// TLS for the client socket: one OpenSSL session over a connected non-blocking socket.
// No call here waits: each does what it can and says what it is waiting for, and the socket
// runs the wait, so time-outs, Stop and the window's pumping work as on a plain connection.
// The server's certificate is verified against the system's trust store and the host name,
// or accepted when it is the one exact certificate the user chose to trust.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;
struct x509_store_ctx_st;

// What a certificate shows a user who is asked to trust it.
struct TmsCertificate {
    std::string Subject;
    std::string Issuer;
    std::string ValidFrom;
    std::string ValidUntil;
    // SHA-256 of the certificate, upper-case hex pairs joined by ":".
    std::string Fingerprint;
};

// The socket under a session, with what one receive took from it and the session has not
// read yet.
struct TmsTlsSocket {
    static constexpr std::size_t kReceive = 64 * 1024;
    int Handle = -1;
    std::vector<char> Staged = std::vector<char>(kReceive);
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// What a TLS call waits for before it can go on.
enum class TmsTlsWant { Nothing, Read, Write };

class TmsTls {
public:
    // `hostName` is checked against the certificate and, unless it is an address literal,
    // sent as the server name. A certificate whose fingerprint is `trustedFingerprint`
    // passes whatever its verification says.
    TmsTls(int handle, std::string_view hostName, std::string_view trustedFingerprint);
    ~TmsTls();
    TmsTls(const TmsTls&) = delete;
    TmsTls& operator=(const TmsTls&) = delete;

    // One step of the handshake: Nothing once it is complete and the certificate accepted.
    // A refused certificate raises EmsError naming the reasons and the fingerprint.
    TmsTlsWant Handshake();
    // Bytes read (> 0), 0 when the server has closed, -1 when the session must wait first.
    long Read(char* buffer, std::size_t size);
    // Bytes written (> 0), -1 when the session must wait first.
    long Write(const char* bytes, std::size_t size);
    bool Established() const { return established_; }
    // Whether bytes received from the socket wait inside the session, unread: a poll of the
    // socket does not see them.
    bool Pending() const;
    // What the last call that returned -1 waits for.
    TmsTlsWant Want() const { return want_; }

    // The server's certificate, once the handshake has received it.
    const TmsCertificate& Certificate() const { return certificate_; }
    // Whether the handshake ended with a certificate that failed and was not trusted.
    bool CertificateRefused() const { return refused_; }
    // "TLSv1.3" and the cipher's name.
    std::string Protocol() const;
    std::string Cipher() const;

private:
    static int VerifyCallback(int preverified, x509_store_ctx_st* context);
    // Turns a failed call into Read/Write or raises; returns Nothing for a clean close.
    TmsTlsWant Failure(int result, const char* during);
    void CheckCertificate();

    std::unique_ptr<TmsTlsSocket> socket_ = std::make_unique<TmsTlsSocket>();
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::string hostName_;
    std::string trusted_;
    TmsTlsWant want_ = TmsTlsWant::Nothing;
    bool established_ = false;
    bool refused_ = false;
    TmsCertificate certificate_;
    // The reasons verification gave, each once, in the order found.
    std::vector<std::string> problems_;
};

// Fingerprints compare without regard to letter case, colons and blanks.
bool SameFingerprint(std::string_view a, std::string_view b);

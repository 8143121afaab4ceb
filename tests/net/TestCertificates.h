// The certificates of the TLS tests, made afresh by the fixture net_servers_start
// (servers/make_certs.sh) in BRISKO_NET_SERVERS/certs: their files, their fingerprints as
// the openssl command shows them, and the test authority as the client's trust store.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace nettest {

class TestCertificates {
public:
    TestCertificates()
    {
        const char* servers = std::getenv("BRISKO_NET_SERVERS");
        if (servers == nullptr || *servers == '\0')
            throw std::runtime_error("BRISKO_NET_SERVERS is not set: run this test through ctest (net_servers_start)");
        folder_ = std::filesystem::path(servers) / "certs";
        if (!std::filesystem::exists(folder_ / "ca.pem"))
            throw std::runtime_error("no test certificates in " + folder_.string() + ": did net_servers_start pass?");
    }

    // good, expired, wronghost, untrusted, selfsigned, changed (see make_certs.sh).
    std::string Pem(const std::string& name) const { return (folder_ / (name + ".pem")).string(); }
    std::string Key(const std::string& name) const { return (folder_ / (name + ".key")).string(); }
    std::string Fingerprint(const std::string& name) const
    {
        std::ifstream in(folder_ / (name + ".fingerprint"));
        std::string line;
        if (!std::getline(in, line))
            throw std::runtime_error("no fingerprint of " + name);
        return line;
    }

    // The client trusts the test authority and nothing else: OpenSSL reads these variables
    // for every new session.
    void TrustOnlyTheTestAuthority() const
    {
        ::setenv("SSL_CERT_FILE", Pem("ca").c_str(), 1);
        ::setenv("SSL_CERT_DIR", (folder_ / "no-system-store").c_str(), 1);
    }

private:
    std::filesystem::path folder_;
};

} // namespace nettest

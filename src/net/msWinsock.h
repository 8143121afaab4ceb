// The socket layer's one object: name resolution, the local host name, and the readable
// texts of socket errors, numbered as mail users and logs know them ("[10061] Connection
// refused"). System error codes are mapped onto those numbers.
#pragma once

#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#include "mime/msExceptions.h"

class EWinsockError : public Exception {
public:
    explicit EWinsockError(std::string message) : Exception(std::move(message)) {}
    const char* ClassName() const override { return "EWinsockError"; }
};

// One address to connect to, as the resolver gives it.
struct TSocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

class TmsWinsock {
public:
    // The text of an error number; "Winsock error no " + number when there is none.
    static std::string ErrorText(int code);
    // Raises EWinsockError with the text of the number.
    [[noreturn]] static void RaiseSocketError(int code);
    // The error number of a system errno value (ECONNREFUSED -> 10061, ...).
    static int CodeOfErrno(int error);
    // The error number of a resolver result (EAI_NONAME -> 11001, ...).
    static int CodeOfResolverError(int error, int systemError);

    // This machine's host name; raises on failure.
    std::string LocalHostName() const;
    // A dotted or bracketed address literal comes back unchanged; a name is resolved and its
    // first address returned as text. Raises "[11001] Host not found" and the like.
    std::string ResolveHostName(std::string_view host) const;
    // Every address to try for the host and port, literals without a look-up.
    std::vector<TSocketAddress> ResolveAddresses(std::string_view host, int port) const;
};

// The process's one socket layer object.
TmsWinsock& Winsock();

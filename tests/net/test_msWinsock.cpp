// The socket layer: error texts as users and logs know them, the mapping of system and
// resolver codes onto those numbers, address literals and a refused connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "mime/msExceptions.h"
#include "net/Mssocket.h"
#include "net/msWinsock.h"

namespace {

// Returns the message of the EWinsockError raised for a code; "(nothing raised)" turns a call that
// does not throw into a visible mismatch.
std::string RaisedText(int code)
{
    try {
        TmsWinsock::RaiseSocketError(code);
    } catch (const EWinsockError& error) {
        return error.what();
    }
    return "(nothing raised)";
}

struct TextCase {
    const char* name;
    int code;
    const char* text;
};

void PrintTo(const TextCase& item, std::ostream* out) { *out << item.name; }

class WinsockErrorTexts : public testing::TestWithParam<TextCase> {};

TEST_P(WinsockErrorTexts, RaiseSocketErrorCarriesTheText)
{
    // The raised exception and ErrorText must give the same text for every code.
    EXPECT_EQ(RaisedText(GetParam().code), GetParam().text);
    EXPECT_EQ(TmsWinsock::ErrorText(GetParam().code), GetParam().text);
}

// Known codes read "[code] text". Zero, codes outside the table, gaps in it and negatives fall
// back to "Winsock error no N". 10000 shows "[0]" in the brackets, and 10013 keeps its trailing
// full stop.
INSTANTIATE_TEST_SUITE_P(
    Codes, WinsockErrorTexts,
    testing::Values(TextCase{"ConnectionRefused", 10061, "[10061] Connection refused"},
                    TextCase{"ZeroHasNoEntry", 0, "Winsock error no 0"},
                    TextCase{"TenThousandIsNoError", 10000, "[0] No Error"},
                    TextCase{"PermissionKeepsItsFullStop", 10013, "[10013] Permission denied."},
                    TextCase{"NoRouteToHost", 10065, "[10065] No Route to Host"},
                    TextCase{"HostNotFound", 11001, "[11001] Host not found"},
                    TextCase{"LastEntry", 11004, "[11004] Valid name, no data record of requested type"},
                    TextCase{"UnknownCode", 12345, "Winsock error no 12345"},
                    TextCase{"GapInTheTable", 10001, "Winsock error no 10001"},
                    TextCase{"Negative", -1, "Winsock error no -1"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

struct ErrnoCase {
    const char* name;
    int error;
    const char* text;
};

void PrintTo(const ErrnoCase& item, std::ostream* out) { *out << item.name; }

class WinsockErrno : public testing::TestWithParam<ErrnoCase> {};

TEST_P(WinsockErrno, SystemErrorGetsTheNumberedText)
{
    // The errno is first mapped to a Winsock-style code, then given its text, the same path an
    // operating-system failure takes.
    EXPECT_EQ(TmsWinsock::ErrorText(TmsWinsock::CodeOfErrno(GetParam().error)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Errno, WinsockErrno,
    testing::Values(ErrnoCase{"ECONNREFUSED", ECONNREFUSED, "[10061] Connection refused"},
                    ErrnoCase{"ETIMEDOUT", ETIMEDOUT, "[10060] Connection timed out"},
                    ErrnoCase{"EHOSTUNREACH", EHOSTUNREACH, "[10065] No Route to Host"},
                    ErrnoCase{"ENETUNREACH", ENETUNREACH, "[10051] Network is unreachable"},
                    ErrnoCase{"ECONNRESET", ECONNRESET, "[10054] Connection reset by peer"},
                    ErrnoCase{"ECONNABORTED", ECONNABORTED, "[10053] Software caused connection abort"},
                    ErrnoCase{"EADDRINUSE", EADDRINUSE, "[10048] Address already in use"},
                    ErrnoCase{"EADDRNOTAVAIL", EADDRNOTAVAIL, "[10049] Cannot assign requested address"},
                    ErrnoCase{"ENOTCONN", ENOTCONN, "[10057] Socket is not connected"},
                    ErrnoCase{"EPIPE", EPIPE, "[10058] Can't send after socket shutdown"},
                    ErrnoCase{"ENETDOWN", ENETDOWN, "[10050] Network is down"},
                    ErrnoCase{"EHOSTDOWN", EHOSTDOWN, "[10064] Host is down"},
                    ErrnoCase{"EMFILE", EMFILE, "[10024] Too many open files"},
                    ErrnoCase{"EACCES", EACCES, "[10013] Permission denied."},
                    ErrnoCase{"EAGAIN", EAGAIN, "[10035] Resource temporarily not available"},
                    ErrnoCase{"EINPROGRESS", EINPROGRESS, "[10036] Operation now in progress"},
                    ErrnoCase{"UnmappedENOENT", ENOENT, "Winsock error no 2"}),
    [](const testing::TestParamInfo<ErrnoCase>& info) { return info.param.name; });

struct ResolverCase {
    const char* name;
    // Return value of getaddrinfo; systemError stands for errno and matters only when the result
    // is EAI_SYSTEM.
    int result;
    int systemError;
    int code;
};

void PrintTo(const ResolverCase& item, std::ostream* out) { *out << item.name; }

class WinsockResolverCodes : public testing::TestWithParam<ResolverCase> {};

TEST_P(WinsockResolverCodes, ResolverResultGetsTheNumber)
{
    EXPECT_EQ(TmsWinsock::CodeOfResolverError(GetParam().result, GetParam().systemError), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Resolver, WinsockResolverCodes,
    testing::Values(ResolverCase{"NoName", EAI_NONAME, 0, 11001},
                    ResolverCase{"TryAgain", EAI_AGAIN, 0, 11002},
                    ResolverCase{"Fail", EAI_FAIL, 0, 11003},
                    ResolverCase{"NoData", EAI_NODATA, 0, 11004},
                    ResolverCase{"SystemErrorUsesErrno", EAI_SYSTEM, ECONNREFUSED, 10061}),
    [](const testing::TestParamInfo<ResolverCase>& info) { return info.param.name; });

TEST(WinsockResolveHostName, AddressLiteralsComeBackUnchanged)
{
    // Both IPv4 and IPv6 literals come back exactly as written, with any brackets kept.
    for (const char* literal : {"127.0.0.1", "192.0.2.7", "[127.0.0.1]", "::1", "[::1]", "2001:db8::17", "[fe80::1]"}) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(Winsock().ResolveHostName(literal), literal);
    }
}

TEST(WinsockResolveAddresses, LiteralsGiveOneAddressOfTheirFamilyWithThePort)
{
    auto v4 = Winsock().ResolveAddresses("127.0.0.1", 40000);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].family, AF_INET);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(&v4[0].address)->sin_port), 40000);

    // Brackets are stripped before parsing, and the port is stored in network byte order, which
    // ntohs undoes; 65535 is the highest port.
    auto v6 = Winsock().ResolveAddresses("[::1]", 65535);
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].family, AF_INET6);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6*>(&v6[0].address)->sin6_port), 65535);
}

TEST(WinsockLocalHostName, IsNotEmpty) { EXPECT_FALSE(Winsock().LocalHostName().empty()); }

// A malformed name never reaches a name server, so this holds on any machine.
TEST(WinsockResolveHostName, MalformedNameIsHostNotFound)
{
    try {
        Winsock().ResolveHostName("no..such..host");
        FAIL() << "resolved";
    } catch (const EWinsockError& error) {
        EXPECT_STREQ(error.what(), "[11001] Host not found");
    }
}

// A machine without a reachable name server may take long over a look-up; the test is
// skipped rather than left hanging.
TEST(WinsockResolveHostName, UnknownNameIsHostNotFound)
{
    // The task lives in a shared_ptr held by the detached thread, so a look-up that outlasts a
    // skipped test still has its task to run.
    auto lookup = std::make_shared<std::packaged_task<std::string()>>([] {
        try {
            return "resolved to " + Winsock().ResolveHostName("no-such-host.invalid");
        } catch (const EWinsockError& error) {
            return std::string(error.what());
        }
    });
    std::future<std::string> result = lookup->get_future();
    // The thread is detached because joining would block on a look-up that hangs.
    std::thread([lookup] { (*lookup)(); }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        GTEST_SKIP() << "the name look-up did not end within 20 s";
    std::string text = result.get();
    // 11002 is the resolver's try-again code, meaning no name server answered, so that outcome
    // skips instead of failing.
    if (text == TmsWinsock::ErrorText(11002))
        GTEST_SKIP() << "no name server answers here: " << text;
    EXPECT_EQ(text, "[11001] Host not found");
}

// A port that is bound but not listening refuses connections, and nobody else can take it
// while the test holds it.
class ClosedPort {
public:
    // The address is zeroed, so port 0 lets the kernel choose a free loopback port, and
    // getsockname reads back which one. The socket never listens, so connections to it are
    // refused.
    explicit ClosedPort(int family)
    {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof *v6;
        }
        // If any step fails, bound_ stays false and the port stays 0; the tests check Bound()
        // before using Port().
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                 ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (bound_)
            port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~ClosedPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is forbidden because two copies would close the same descriptor twice.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    bool Bound() const { return bound_; }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    bool bound_ = false;
    int port_ = 0;
};

// Returns the exception's class name and message in one string, so one comparison checks both the
// type and the text; "(connected)" marks an unexpected success.
std::string ConnectFailure(const std::string& host)
{
    TmsClientSocket socket;
    socket.SetHost(host);
    socket.SetTimeOut(10);
    try {
        socket.Connect();
    } catch (const Exception& error) {
        return std::string(error.ClassName()) + ": " + error.what();
    }
    return "(connected)";
}

TEST(WinsockConnect, ClosedLoopbackPortIsConnectionRefused)
{
    ClosedPort closed(AF_INET);
    ASSERT_TRUE(closed.Bound());
    EXPECT_EQ(ConnectFailure("127.0.0.1:" + std::to_string(closed.Port())),
              "EWinsockError: [10061] Connection refused");
}

TEST(WinsockConnect, ClosedIPv6LoopbackPortIsConnectionRefused)
{
    ClosedPort closed(AF_INET6);
    // Machines without an IPv6 loopback skip instead of failing.
    if (!closed.Bound())
        GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_EQ(ConnectFailure("[::1]:" + std::to_string(closed.Port())), "EWinsockError: [10061] Connection refused");
}

TEST(WinsockConnect, ReachesAnIPv6ListenerThroughABracketedHost)
{
    int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (listener >= 0)
            ::close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    // A backlog of one is enough: the kernel completes the single connection without accept being
    // called.
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    TmsClientSocket socket;
    // The IPv6 address is bracketed, so its colons are not read as the port separator.
    socket.SetHost("[::1]:" + std::to_string(ntohs(address.sin6_port)));
    socket.SetTimeOut(10);
    EXPECT_NO_THROW(socket.Connect());
    EXPECT_TRUE(socket.Connected());
    socket.Disconnect();
    ::close(listener);
}

}  // namespace

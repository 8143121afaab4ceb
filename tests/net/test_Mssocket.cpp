// The client socket against a scripted server: lines and replies however the bytes are
// cut into segments, dot-terminated answers, time-outs, Cancel from inside the wait, the
// transcript, host and port rules, progress and the events of a connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeServer.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "mime/msStreams.h"
#include "net/Mspop.h"
#include "net/Mssocket.h"
#include "net/msSmtp.h"
#include "net/msWinsock.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// A steady clock is used so that a change of the system clock during a wait cannot distort the
// elapsed time.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User plus system time of the whole process, the server's thread included.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A timeval of 1 s and 500000 µs gives 1.5.
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The port rides in the host text, so these tests depend on SetHost splitting "host:port".
std::string HostOf(const nettest::FakeServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

// Fixture for one scripted FakeServer and one client socket per test; TearDown then checks that
// the server ran its whole script without errors, unless the test called IgnoreServer.
class Mssocket : public testing::Test {
protected:
    // Starts the script and connects the client to it.
    void Connect(TmsClientSocket& client)
    {
        // The started_ flag makes a second Connect reuse the running server, and it lets TearDown
        // skip waiting on a server that was never started.
        if (!started_)
            server.Start();
        started_ = true;
        client.SetHost(HostOf(server));
        // Ten seconds is far longer than any script here; the time-out tests lower it after
        // Connect, so the connection itself still gets the full 10 s.
        client.SetTimeOut(10);
        client.Connect();
    }
    void Connect() { Connect(socket); }

    // The order matters: the hook is cleared first, then the client closes, and only then is the
    // server waited for and its errors read.
    void TearDown() override
    {
        // Pump hooks capture the test's locals by reference; a hook left set would run during
        // Disconnect after those locals are gone.
        SetPumpHook(nullptr);
        socket.Disconnect();
        if (started_ && checkServer_) {
            EXPECT_TRUE(server.Wait());
            EXPECT_THAT(server.Errors(), IsEmpty());
        }
    }

    // For tests that leave the dialogue on purpose.
    void IgnoreServer() { checkServer_ = false; }

    nettest::FakeServer server;
    TmsClientSocket socket;

private:
    bool started_ = false;
    bool checkServer_ = true;
};

// The server sends the segments one by one; lines lists what each ReadLine must return, in order.
struct LineCase {
    const char* name;
    std::vector<std::string> segments;
    std::vector<std::string> lines;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const LineCase& item, std::ostream* out) { *out << item.name; }

class MssocketReadLine : public Mssocket, public testing::WithParamInterface<LineCase> {};

// After the lines, the script ends and the server closes: one more read gives an empty line
// and no error.
TEST_P(MssocketReadLine, AssemblesTheLines)
{
    // Segments are only queued here; the script runs once Connect starts the server.
    for (const std::string& segment : GetParam().segments)
        server.Send(segment);
    Connect();
    for (const std::string& expected : GetParam().lines)
        EXPECT_EQ(socket.ReadLine(), expected);
    // The extra read checks that the server's close ends in an empty line rather than an
    // exception.
    EXPECT_EQ(socket.ReadLine(), "");
}

// The name generator gives each instance the case name as its suffix, for example
// Segments/MssocketReadLine.AssemblesTheLines/SplitOverSegments.
INSTANTIATE_TEST_SUITE_P(
    Segments, MssocketReadLine,
    testing::Values(LineCase{"SplitOverSegments", {"+OK hel", "lo wor", "ld\r\n"}, {"+OK hello world"}},
                    LineCase{"CrLfStripped", {"250 fine\r\n"}, {"250 fine"}},
                    LineCase{"EarlierCrLosesOnlyTheFirstCr", {"a\rb\r\n"}, {"ab\r"}},
                    LineCase{"BareLineFeed", {"plain\n"}, {"plain"}},
                    LineCase{"EmptyLine", {"\r\n"}, {""}},
                    LineCase{"TwoLinesInOneSegment", {"one\r\ntwo\r\n"}, {"one", "two"}},
                    LineCase{"CrAndLfInDifferentSegments", {"line\r", "\nnext\r\n"}, {"line", "next"}},
                    LineCase{"NulBytesKept", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}},
                    LineCase{"PartialLineThenClose", {"no line end"}, {"no line end"}},
                    LineCase{"HundredKilobyteLine", {std::string(100 * 1024, 'x') + "\r\n"},
                             {std::string(100 * 1024, 'x')}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// One answer given as raw segments, with the bytes ReceiveDotTerminated must store and the line
// that must still be readable after it.
struct DotCase {
    const char* name;
    std::vector<std::string> segments;
    std::string answer;   // what ReceiveDotTerminated stores
    std::string nextLine; // the line read after it; empty when the server closed
};

void PrintTo(const DotCase& item, std::ostream* out) { *out << item.name; }

class MssocketDotTerminated : public Mssocket, public testing::WithParamInterface<DotCase> {};

TEST_P(MssocketDotTerminated, EndsAtTheTerminatorLineAndKeepsWhatFollows)
{
    for (const std::string& segment : GetParam().segments)
        server.Send(segment);
    Connect();
    TmsMemoryStream answer;
    // An expected size of -1 means no size was announced.
    socket.ReceiveDotTerminated(answer, -1);
    EXPECT_EQ(answer.Bytes(), GetParam().answer);
    // This read checks that the bytes after the terminator stayed buffered for the next reply.
    EXPECT_EQ(socket.ReadLine(), GetParam().nextLine);
}

// The reply that follows each answer, so each case can see what was left over after the
// terminator.
const std::string kNext = "+OK next\r\n";

// Per these cases the answer is stored exactly as received, terminator and stuffed ".." lines
// included; in DotAfterAPartialLineIsNoTerminator the ".\r\n" follows "abc", not a line start, so
// reading goes on to the later "def\r\n.\r\n".
INSTANTIATE_TEST_SUITE_P(
    Segments, MssocketDotTerminated,
    testing::Values(
        DotCase{"TerminatorAsItsOwnSegment", {"line one\r\n", ".\r\n", kNext}, "line one\r\n.\r\n", "+OK next"},
        DotCase{"TerminatorAtTheEndOfASegment", {"a\r\nb\r\n.\r\n", kNext}, "a\r\nb\r\n.\r\n", "+OK next"},
        DotCase{"TerminatorSplitAfterTheDot", {"a\r\n.", "\r\n", kNext}, "a\r\n.\r\n", "+OK next"},
        DotCase{"TerminatorSplitInsideTheLineEndBeforeIt", {"a\r", "\n.\r\n", kNext}, "a\r\n.\r\n", "+OK next"},
        DotCase{"TerminatorSplitBeforeItsLineFeed", {"a\r\n.\r", "\n", kNext}, "a\r\n.\r\n", "+OK next"},
        DotCase{"EmptyAnswer", {".\r\n", kNext}, ".\r\n", "+OK next"},
        DotCase{"DotAfterAPartialLineIsNoTerminator", {"abc", ".\r\n", "def\r\n.\r\n", kNext},
                "abc.\r\ndef\r\n.\r\n", "+OK next"},
        DotCase{"StuffedDotLineIsNoTerminator", {"a\r\n..\r\n", ".\r\n", kNext}, "a\r\n..\r\n.\r\n", "+OK next"},
        DotCase{"StuffedDotSplitOverSegments", {"a\r\n.", ".\r\nb\r\n.\r\n", kNext}, "a\r\n..\r\nb\r\n.\r\n",
                "+OK next"},
        DotCase{"LineBeginningWithADotIsNoTerminator", {"a\r\n.x\r\n", ".\r\n", kNext}, "a\r\n.x\r\n.\r\n",
                "+OK next"},
        DotCase{"DotsInsideLinesBeforeTheTerminator", {"end.\r\n.a.\r\n\r\n. \r\n.\r\n" + kNext},
                "end.\r\n.a.\r\n\r\n. \r\n.\r\n", "+OK next"},
        DotCase{"NextReplyInTheSameSegment", {"a\r\n.\r\n+OK next\r\n"}, "a\r\n.\r\n", "+OK next"},
        DotCase{"ServerClosesBeforeTheTerminator", {"a\r\nb"}, "a\r\nb", ""}),
    [](const testing::TestParamInfo<DotCase>& info) { return info.param.name; });

// The reply line and the answer arrive together, so ReadLine must keep "Hello\r\n.\r\n" for
// ReceiveDotTerminated; 7 is the announced size.
TEST_F(Mssocket, TextBufferedWithTheReplyLineIsNotLost)
{
    server.Send("+OK 7 octets\r\nHello\r\n.\r\n");
    Connect();
    EXPECT_EQ(socket.ReadLine(), "+OK 7 octets");
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, 7);
    EXPECT_EQ(answer.Bytes(), "Hello\r\n.\r\n");
}

TEST_F(Mssocket, LargeAnswerWithTheTerminatorAnywhereInAReceive)
{
    std::string text;
    // The lines vary in length (i % 97 filler bytes) until the text reaches 300 KB, so the
    // terminator lands at an arbitrary offset within a receive.
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += "line " + std::to_string(i) + " " + std::string(i % 97, 'x') + "\r\n";
    server.Send(text + ".\r\n" + kNext);
    Connect();
    TmsMemoryStream answer;
    // The announced size is the text without the terminator line.
    socket.ReceiveDotTerminated(answer, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(answer.Bytes(), text + ".\r\n");
    EXPECT_EQ(socket.ReadLine(), "+OK next");
}

// While a message comes the socket wakes only for larger pieces of it; an answer shorter than
// its announced size must still end, in blocking mode too, where a wait has no time limit,
// and the reply line after it must not wait for more bytes than it has.
class MssocketShortAnswer : public Mssocket, public testing::WithParamInterface<bool> {};

TEST_P(MssocketShortAnswer, EndsAndTheNextReplyIsRead)
{
    // 99998 bytes plus CR LF make 100000 bytes, half of the 200000 announced below.
    const std::string text = std::string(99998, 'x') + "\r\n";
    // The 300 ms pause splits the text from the terminator; after replying to NOOP the server
    // stays silent for 8 s, so a read that waited for more bytes would only return at its close.
    server.Send(text).StaySilent(300).Send(".\r\n").Expect("NOOP").Send("+OK next\r\n").StaySilent(8000);
    Connect();
    // A parameter of true selects blocking mode.
    socket.SetBlocking(GetParam());
    auto start = std::chrono::steady_clock::now();
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, 200000);
    EXPECT_EQ(answer.Bytes(), text + ".\r\n");
    socket.SendLine("NOOP");
    EXPECT_EQ(socket.ReadLine(), "+OK next");
    // Waiting for the server to close would take 8 s.
    EXPECT_LT(SecondsSince(start), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, MssocketShortAnswer, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Blocking" : "NonBlocking"; });

// 1100 KB with no line end passes the 1 MB limit; the client stops reading part-way through the
// server's send, so the server's side is not checked.
TEST_F(Mssocket, LineOfMoreThanOneMegabyteIsRefused)
{
    IgnoreServer();
    server.Send(std::string(1100 * 1024, 'x'));
    Connect();
    EXPECT_THROW(socket.ReadLine(), EmsError);
}

// One multi-line reply: the code ReadMultiLineReply must return and the line LastReply must hold
// afterwards.
struct MultiLineCase {
    const char* name;
    std::vector<std::string> segments;
    int code;
    std::string lastReply;
};

void PrintTo(const MultiLineCase& item, std::ostream* out) { *out << item.name; }

class MssocketMultiLine : public Mssocket, public testing::WithParamInterface<MultiLineCase> {};

TEST_P(MssocketMultiLine, ReadAsOneReplyWithTheFirstLinesCode)
{
    for (const std::string& segment : GetParam().segments)
        server.Send(segment);
    // The SMTP client is used here because these cases also read LastReply after the reply.
    TmsSMTPClient smtp;
    Connect(smtp);
    EXPECT_EQ(smtp.ReadMultiLineReply(), GetParam().code);
    EXPECT_EQ(smtp.LastReply(), GetParam().lastReply);
}

// In FourDigitsDoNotEndIt, "2500 b" is not code 250 followed by a blank, so only "250 c" ends the
// reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, MssocketMultiLine,
    testing::Values(MultiLineCase{"ThreeLines", {"250-first\r\n250-second\r\n250 third\r\n"}, 250, "250 third"},
                    MultiLineCase{"SplitOverSegments", {"250-fi", "rst\r\n250", "-second\r\n250 th", "ird\r\n"}, 250,
                                  "250 third"},
                    MultiLineCase{"SingleLine", {"220 ready\r\n"}, 220, "220 ready"},
                    MultiLineCase{"LineOfAnotherCodeDoesNotEndIt", {"250-a\r\n251 b\r\n250 c\r\n"}, 250, "250 c"},
                    MultiLineCase{"DashElsewhereIsASingleLine", {"250 a-b\r\n"}, 250, "250 a-b"},
                    MultiLineCase{"FinalLineWithOnlyTheCode", {"250-first\r\n250\r\n"}, 250, "250"},
                    MultiLineCase{"FourDigitsDoNotEndIt", {"250-a\r\n2500 b\r\n250 c\r\n"}, 250, "250 c"}),
    [](const testing::TestParamInfo<MultiLineCase>& info) { return info.param.name; });

// The server closes after two continuation lines; the reply ends with the first line's code
// instead of failing.
TEST_F(Mssocket, ServerClosingInsideAMultiLineReplyEndsIt)
{
    server.Send("250-first\r\n250-second\r\n");
    TmsSMTPClient smtp;
    Connect(smtp);
    EXPECT_EQ(smtp.ReadMultiLineReply(), 250);
}

// A reply that never ends, sent in pieces that stop inside a line, is bounded as a whole.
TEST_F(Mssocket, EndlessMultiLineReplyIsRefused)
{
    IgnoreServer();
    // Each line takes 4 + 100 + 2 = 106 bytes, so 2000 lines make 212000; six rounds send 1272000
    // bytes, more than 1 MB (1048576).
    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += "250-" + std::string(100, 'x') + "\r\n";
    server.SetSendGap(0);
    for (int i = 0; i < 6; ++i)
        server.Send(lines.substr(0, lines.size() - 7)).Send(lines.substr(lines.size() - 7));
    TmsSMTPClient smtp;
    Connect(smtp);
    try {
        smtp.ReadMultiLineReply();
        FAIL() << "read";
    } catch (const EmsError& error) {
        EXPECT_STREQ(error.what(), "The server sent a reply of more than 1 MB");
    }
}

TEST_F(Mssocket, SilentServerTimesOut)
{
    // 8 s of silence far outlasts the 1 s time-out set below.
    server.StaySilent(8000);
    Connect();
    socket.SetTimeOut(1);
    auto start = std::chrono::steady_clock::now();
    try {
        socket.ReadLine();
        FAIL() << "ReadLine returned";
    } catch (const EmsTimedOutError& error) {
        EXPECT_STREQ(error.what(), "Operation timed out");
    }
    double elapsed = SecondsSince(start);
    // The lower bound of 0.9 s leaves room for clock granularity; the upper bound stays well below
    // the server's 8 s silence.
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, 5.0);
}

TEST_F(Mssocket, AnswerThatStopsHalfWayTimesOut)
{
    server.Send("+OK\r\npart of a message\r\n").StaySilent(8000);
    Connect();
    socket.SetTimeOut(1);
    EXPECT_EQ(socket.ReadLine(), "+OK");
    TmsMemoryStream answer;
    EXPECT_THROW(socket.ReceiveDotTerminated(answer, -1), EmsTimedOutError);
    // What arrived before the time-out stays in the stream.
    EXPECT_EQ(answer.Bytes(), "part of a message\r\n");
}

// A time-out belongs to one operation: the QUIT that a caller sends after it still goes out,
// and its reply is awaited for the whole TimeOut again.
TEST_F(Mssocket, OperationAfterATimeOutGetsItsOwnTimeOut)
{
    // The server is silent for 2.5 s, then expects QUIT; its reply comes about 1.5 s after the
    // time-out, longer than the old 1 s, so it is awaited only under the new 10 s.
    server.StaySilent(2500).Expect("QUIT").Send("+OK bye\r\n");
    Connect();
    socket.SetTimeOut(1);
    EXPECT_THROW(socket.ReadLine(), EmsTimedOutError);
    socket.SetTimeOut(10);
    EXPECT_NO_THROW(socket.SendLine("QUIT"));
    EXPECT_EQ(socket.ReadLine(), "+OK bye");
}

// Not a timing test: a wait that spins instead of sleeping in poll() burns a whole core.
TEST_F(Mssocket, WaitingOnASilentServerUsesLittleCpu)
{
    // 10 s of silence outlasts the 2 s time-out.
    server.StaySilent(10000);
    Connect();
    socket.SetTimeOut(2);
    double cpuBefore = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(socket.ReadLine(), EmsTimedOutError);
    double wall = SecondsSince(start);
    double cpu = ProcessCpuSeconds() - cpuBefore;
    EXPECT_GE(wall, 1.9);
    // Over a 2 s wait the process may use at most about 0.5 s of CPU.
    EXPECT_LT(cpu, 0.25 * wall) << "cpu " << cpu << " s over " << wall << " s";
}

// One operation to cancel; sends marks an operation that must be blocked while sending.
struct CancelCase {
    const char* name;
    bool sends; // needs a server that does not read, so the sending waits
    void (*operation)(TmsClientSocket& socket);
};

void PrintTo(const CancelCase& item, std::ostream* out) { *out << item.name; }

class MssocketCancel : public Mssocket, public testing::WithParamInterface<CancelCase> {};

// The Stop button runs inside the wait: the third time the wait lets the window run, it
// cancels.
TEST_P(MssocketCancel, EndsTheWaitWithCanceledAndClosesTheSocket)
{
    // The server sleeps 3 s without reading, so a 16 MB send fills the socket buffers and has to
    // wait; the client never finishes, so the server's side is not checked.
    if (GetParam().sends) {
        IgnoreServer();
        server.Sleep(3000);
    } else {
        // "+OK" is a whole line and "part" is not, so the second read waits on an unfinished line.
        server.Send("+OK\r\npart").StaySilent(8000);
    }
    Connect();
    int calls = 0;
    // The hook runs each time the wait lets the window run; on the third call it cancels the
    // socket from inside that wait.
    SetPumpHook([&] {
        if (++calls == 3)
            socket.Cancel();
    });
    try {
        GetParam().operation(socket);
        FAIL() << "the operation returned";
    } catch (const EmsCanceledError& error) {
        EXPECT_STREQ(error.what(), "Operation has been canceled");
    }
    EXPECT_GE(calls, 3);
    // A cancel also closes the socket.
    EXPECT_FALSE(socket.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MssocketCancel,
    testing::Values(CancelCase{"ReadLine",
                               false,
                               [](TmsClientSocket& socket) {
                                   // The first read returns "+OK"; the second is the one that
                                   // waits and is canceled.
                                   socket.ReadLine();
                                   socket.ReadLine();
                               }},
                    CancelCase{"ReadMultiLineReply",
                               false,
                               [](TmsClientSocket& socket) {
                                   socket.ReadMultiLineReply();
                                   socket.ReadMultiLineReply();
                               }},
                    CancelCase{"ReceiveDotTerminated",
                               false,
                               [](TmsClientSocket& socket) {
                                   socket.ReadLine();
                                   TmsMemoryStream answer;
                                   socket.ReceiveDotTerminated(answer, -1);
                               }},
                    CancelCase{"SendBuffer",
                               true,
                               [](TmsClientSocket& socket) {
                                   // 16 << 20 is 16 MiB, far more than the socket buffers hold.
                                   std::string flood(16 << 20, 'x');
                                   socket.SendBuffer(flood.data(), flood.size());
                               }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// The Stop button may be pressed just as the server's close arrives; the close must not turn
// the canceled read into an empty line.
TEST(MssocketCancelAsTheServerCloses, StillEndsWithCanceled)
{
    // The address is zeroed, so sin_port is 0 and the system picks a free port; getsockname below
    // reads it back.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    TmsClientSocket socket;
    socket.SetHost("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    socket.SetTimeOut(10);
    socket.Connect();
    // Connect has already returned because the listen backlog completes the connection; accept
    // only takes it over.
    int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    // The server's write side is shut down, so the client sees the stream end, and then it is
    // canceled within the same wait.
    SetPumpHook([&] {
        ::shutdown(server, SHUT_WR);
        // Loopback delivers the close at once; the pause only makes that certain.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        socket.Cancel();
    });
    EXPECT_THROW(socket.ReadLine(), EmsCanceledError);
    // The hook is cleared before the sockets it captures are closed.
    SetPumpHook(nullptr);
    EXPECT_FALSE(socket.Connected());
    ::close(server);
    ::close(listener);
}

// One recording mode with the transcript that it must leave.
struct TranscriptCase {
    const char* name;
    bool recording;
    std::vector<std::string> transcript;
};

void PrintTo(const TranscriptCase& item, std::ostream* out) { *out << item.name; }

class MssocketTranscript : public Mssocket, public testing::WithParamInterface<TranscriptCase> {};

TEST_P(MssocketTranscript, RecordsLinesWithPasswordsHidden)
{
    // The client's four lines test which of them count as password lines.
    server.Send("+OK ready\r\n")
        .Expect("USER tester")
        .Expect("PASS secret")
        .Expect("XPASSWORD other")
        .Expect("pass lower")
        .Send("+OK welcome\r\n");
    Connect();
    // The transcript file is set after Connect but before the greeting is read, so the greeting is
    // recorded.
    if (GetParam().recording)
        socket.SetTranscriptFile("session.log");
    std::vector<std::string> sentToHandler;
    // OnLineSent receives each line as it is recorded, with the hiding already applied.
    socket.OnLineSent = [&](TmsSocket&, const std::string& line) { sentToHandler.push_back(line); };
    socket.ReadLine();
    socket.SendLine("USER tester");
    socket.SendLine("PASS secret");
    socket.SendLine("XPASSWORD other");
    socket.SendLine("pass lower");
    socket.ReadLine();
    EXPECT_THAT(socket.Transcript(), ElementsAreArray(GetParam().transcript));
    // Per these expectations PASS and XPASSWORD lines both become "PASS *Hidden*", lowercase
    // "pass" is left alone, and the handler sees hidden lines even without a transcript file.
    EXPECT_THAT(sentToHandler, ElementsAre("USER tester", "PASS *Hidden*", "PASS *Hidden*", "pass lower"));
}

INSTANTIATE_TEST_SUITE_P(
    Recording, MssocketTranscript,
    testing::Values(TranscriptCase{"WhileTranscriptFileIsSet",
                                   true,
                                   {"+OK ready", "USER tester", "PASS *Hidden*", "PASS *Hidden*", "pass lower",
                                    "+OK welcome"}},
                    TranscriptCase{"NothingWithoutTranscriptFile", false, {}}),
    [](const testing::TestParamInfo<TranscriptCase>& info) { return info.param.name; });

// One host text with an optional earlier SetPort, and the host and port that must result.
struct HostCase {
    const char* name;
    int portBefore; // assigned before the host; 0 for none
    const char* host;
    const char* expectedHost;
    int expectedPort;
};

void PrintTo(const HostCase& item, std::ostream* out) { *out << item.name; }

class MssocketHostAndPort : public testing::TestWithParam<HostCase> {};

TEST_P(MssocketHostAndPort, OnAPop3Client)
{
    TmsPOPClient client;
    // A POP3 client starts with port 110.
    EXPECT_EQ(client.Port(), 110);
    if (GetParam().portBefore != 0)
        client.SetPort(GetParam().portBefore);
    client.SetHost(GetParam().host);
    EXPECT_EQ(client.Host(), GetParam().expectedHost);
    EXPECT_EQ(client.Port(), GetParam().expectedPort);
}

// Per these cases a bare IPv6 text such as "2001:db8::1:25" is taken whole as the host with the
// default port; only brackets allow a port after an IPv6 address, and 65536 is out of range.
INSTANTIATE_TEST_SUITE_P(
    Texts, MssocketHostAndPort,
    testing::Values(HostCase{"HostWithoutColonSetsTheDefaultPortAgain", 2110, "mail.example.com", "mail.example.com", 110},
                    HostCase{"NameColonPort", 0, "mail.example.com:2110", "mail.example.com", 2110},
                    HostCase{"PortThatIsNoNumberGivesTheDefault", 2110, "mail.example.com:abc", "mail.example.com",
                             110},
                    HostCase{"EmptyPortGivesTheDefault", 2110, "mail.example.com:", "mail.example.com", 110},
                    HostCase{"ColonAtTheStartIsPartOfTheHost", 2110, ":2110", ":2110", 110},
                    HostCase{"PortAbove32767", 0, "mail:40000", "mail", 40000},
                    HostCase{"HighestPort", 0, "mail:65535", "mail", 65535},
                    HostCase{"BeyondTheHighestPortGivesTheDefault", 0, "mail:65536", "mail", 110},
                    HostCase{"BracketedIPv6WithPort", 0, "[::1]:2110", "[::1]", 2110},
                    HostCase{"BracketedIPv6WithoutPort", 2110, "[::1]", "[::1]", 110},
                    HostCase{"BareIPv6", 2110, "::1", "::1", 110},
                    HostCase{"BareIPv6Full", 0, "2001:db8::1:25", "2001:db8::1:25", 110}),
    [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

// Unlike SetHost without a port, which sets the default again, a SetPort after SetHost keeps its
// value.
TEST(MssocketHostAndPort, PortAssignedAfterTheHostStays)
{
    TmsSMTPClient client;
    EXPECT_EQ(client.Port(), 25);
    client.SetHost("mail.example.com");
    client.SetPort(40025);
    EXPECT_EQ(client.Port(), 40025);
}

TEST_F(Mssocket, ConnectsToThePortGivenInTheHost)
{
    server.Send("hello\r\n");
    Connect();
    // The port comes from the host text that Connect in the fixture passes.
    EXPECT_EQ(socket.Port(), server.Port());
    EXPECT_EQ(socket.ReadLine(), "hello");
}

// The name is malformed, so the resolver refuses it without asking a name server.
TEST(MssocketConnect, HostThatCannotBeResolvedLeavesNoSocket)
{
    TmsClientSocket socket;
    socket.SetHost("no..such..host:110");
    // The resolver's failure must surface as EWinsockError, with its code in brackets before the
    // text.
    try {
        socket.Connect();
        FAIL() << "connected";
    } catch (const EWinsockError& error) {
        EXPECT_STREQ(error.what(), "[11001] Host not found");
    }
    EXPECT_FALSE(socket.Connected());
}

// One call of OnTransferProgress.
struct Progress {
    int perc;
    int byteCount;
    int lineCount;
};

class MssocketProgress : public Mssocket {
protected:
    void SetUp() override
    {
        // The handler's arguments are stored in order: percentage, bytes so far, and the last
        // argument.
        socket.OnTransferProgress = [this](TmsSocket&, int perc, int bytes, int lines) {
            events.push_back({perc, bytes, lines});
        };
    }
    std::vector<Progress> events;
};

// 11 + 11 + 3 bytes against an expected 20: the last chunks run past 100 %.
TEST_F(MssocketProgress, ReceiveBeyondTheExpectedSizeReportsZero)
{
    // 11 + 11 + 3 = 25 bytes are sent.
    server.Send("123456789\r\n").Send("abcdefghi\r\n").Send(".\r\n");
    Connect();
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, 20);
    ASSERT_FALSE(events.empty());
    int bytes = 0;
    for (const Progress& event : events) {
        EXPECT_GE(event.perc, 0);
        EXPECT_LE(event.perc, 100);
        // The last argument of each event must equal the bytes added since the previous event.
        EXPECT_EQ(event.lineCount, event.byteCount - bytes) << "the bytes of this chunk";
        bytes = event.byteCount;
    }
    EXPECT_EQ(events.back().byteCount, 25);
    EXPECT_EQ(events.back().perc, 0);
    // When each segment arrives as its own chunk, 11 of 20 gives 55 %, and 22 of 20 is past 100 %,
    // which is reported as 0.
    if (events.size() == 3) {
        EXPECT_EQ(events[0].perc, 55);
        EXPECT_EQ(events[1].perc, 0);
    }
}

TEST_F(MssocketProgress, ReceiveWithoutExpectedSizeReportsMinusOne)
{
    // 6 + 3 = 9 bytes.
    server.Send("line\r\n").Send(".\r\n");
    Connect();
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, -1);
    ASSERT_FALSE(events.empty());
    for (const Progress& event : events)
        EXPECT_EQ(event.perc, -1);
    EXPECT_EQ(events.back().byteCount, 9);
}

TEST_F(MssocketProgress, ReceiveOfTheExpectedSizeEndsAtAHundred)
{
    // 7 + 3 = 10 bytes, equal to the expected 10, so the last event reports 100.
    server.Send("12345\r\n.\r\n");
    Connect();
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, 10);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().perc, 100);
}

TEST_F(MssocketProgress, SendStreamReportsEveryChunkOf32Kilobytes)
{
    // 70000 bytes plus "END" make 70003; 32768 of them give 46.8 %, reported as 47, and 65536 give
    // 93.6 %, reported as 94, so the percentage is rounded.
    std::string text(70000, 'x');
    // The server reads until the last "x" followed by "END".
    server.ReceiveUntil(std::string(1, 'x') + "END");
    Connect();
    TmsMemoryStream stream(text + "END");
    socket.SendStream(stream, 0);
    std::vector<int> perc, bytes;
    for (const Progress& event : events) {
        perc.push_back(event.perc);
        bytes.push_back(event.byteCount);
        // Send events report -1 in the last argument.
        EXPECT_EQ(event.lineCount, -1);
    }
    EXPECT_THAT(perc, ElementsAre(47, 94, 100));
    EXPECT_THAT(bytes, ElementsAre(32768, 65536, 70003));
    // Disconnect comes before Wait so that the server's record of received text is complete when
    // it is read.
    socket.Disconnect();
    ASSERT_TRUE(server.Wait());
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0], text + "END");
}

// The expected list holds Connected twice and Disconnected twice, the second Disconnected after
// the explicit Disconnect.
TEST_F(Mssocket, EventsOfAConnectionInOrder)
{
    server.Send("+OK\r\nline\r\n.\r\n");
    std::vector<std::string> events;
    auto record = [&](const char* name) { return [&events, name](TmsSocket&) { events.push_back(name); }; };
    socket.OnConnecting = record("Connecting");
    socket.OnConnected = record("Connected");
    socket.OnDisconnected = record("Disconnected");
    // Consecutive progress events collapse into one entry, so the number of chunks does not
    // matter.
    socket.OnTransferProgress = [&](TmsSocket&, int, int, int) {
        if (events.empty() || events.back() != "Progress")
            events.push_back("Progress");
    };
    Connect();
    EXPECT_EQ(socket.ReadLine(), "+OK");
    TmsMemoryStream answer;
    socket.ReceiveDotTerminated(answer, -1);
    EXPECT_EQ(socket.ReadLine(), "") << "the server has closed";
    socket.Disconnect();
    EXPECT_THAT(events, ElementsAre("Connecting", "Connected", "Connected", "Progress", "Disconnected", "Disconnected"));
}

}  // namespace

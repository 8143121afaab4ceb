// The SMTP client: greeting, envelope, refusals and the clean-up of Send against a scripted
// server; the exact bytes on the wire; and whole messages of every shape through a real
// SMTP server that stores what it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../mime/MessageSamples.h"
#include "FakeServer.h"
#include "RealServers.h"
#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "mime/msmsg.h"
#include "net/msSmtp.h"
#include "net/msWinsock.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The port rides in the host text, which SetHost splits.
std::string HostOf(const nettest::FakeServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

// The transparency of the wire: every line that begins with "." gets one more in front.
std::string Stuffed(const std::string& text)
{
    // Only a '\n' starts a new line, so a lone CR does not; for example ".a\n.b" becomes
    // "..a\n..b".
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

// The client's temporary files go to a folder of the test's own, which must be empty again
// after every test, whatever happened.
class TempFolder {
public:
    TempFolder()
    {
        // The old TMPDIR is saved so the destructor can restore it, or remove it if there was
        // none.
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        // The process id keeps this folder apart from the folders of other test processes;
        // remove_all clears anything left from an earlier run.
        path_ = std::filesystem::path(testing::TempDir()) / ("smtp-tmp-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TempFolder()
    {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The folder is removed only after TMPDIR points away from it again.
        std::filesystem::remove_all(path_);
    }
    // A copy would restore TMPDIR and remove the folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The one file in the folder (the message text while it is being sent).
    std::string OnlyFileText() const
    {
        std::vector<std::string> names = Files();
        // Instead of throwing, it returns a count such as "(0 files)", so the comparison fails
        // with a readable reason.
        if (names.size() != 1)
            return "(" + std::to_string(names.size()) + " files)";
        return ReadFileBytes((path_ / names[0]).string());
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

// Dialogue pieces of the scripted server, for the message of SimpleMessage().
void GreetingSteps(nettest::FakeServer& server)
{
    // The client greets with the local host name from Winsock().
    server.Send("220 fake ready\r\n").Expect("HELO " + Winsock().LocalHostName()).Send("250 fake\r\n");
}
void EnvelopeSteps(nettest::FakeServer& server)
{
    // The sender and the single recipient of SimpleMessage.
    server.Expect("MAIL FROM:<sender@example.com>").Send("250 ok\r\n").Expect("RCPT TO:<to@example.org>").Send("250 ok\r\n");
}
void DataSteps(nettest::FakeServer& server)
{
    // The server reads the text up to the terminator line before accepting it.
    server.Expect("DATA").Send("354 go ahead\r\n").ReceiveUntil("\r\n.\r\n").Send("250 queued\r\n");
}
void QuitSteps(nettest::FakeServer& server) { server.Expect("QUIT").Send("221 bye\r\n"); }

class msSmtp : public testing::Test {
protected:
    // message is declared before smtp, so the message is destroyed after the client that points at
    // it.
    void SetUp() override { smtp.SetMailMessage(message.get()); }

    void StartServer()
    {
        server.Start();
        started_ = true;
        smtp.SetHost(HostOf(server));
        smtp.SetTimeOut(10);
    }

    void TearDown() override
    {
        smtp.Disconnect();
        if (started_ && checkServer_) {
            EXPECT_TRUE(server.Wait());
            EXPECT_THAT(server.Errors(), IsEmpty());
        }
        // Runs even when a test fails part-way, so any temporary file left behind is reported.
        EXPECT_THAT(temp.Files(), IsEmpty()) << "a temporary file was left behind";
    }

    void IgnoreServer() { checkServer_ = false; }

    // Records the client's events by name.
    void RecordEvents()
    {
        // Each name is a string literal, so storing the pointer in the lambda is enough.
        auto record = [this](const char* name) { return [this, name](TmsSocket&) { events.push_back(name); }; };
        smtp.OnConnecting = record("Connecting");
        smtp.OnConnected = record("Connected");
        smtp.OnDisconnected = record("Disconnected");
        smtp.OnPreparing = record("Preparing");
        smtp.OnSending = record("Sending");
        smtp.OnSent = record("Sent");
        smtp.OnTransferProgress = [this](TmsSocket&, int, int, int) {
            if (events.empty() || events.back() != "Progress")
                events.push_back("Progress");
        };
    }

    // A handler that lets every refused address pass and records it.
    void ProceedOnRejection()
    {
        // Besides recording, it adds an event so that the order tests see where the refusal fell.
        smtp.OnAddressRejected = [this](TmsSMTPClient&, const std::string& address, const std::string& reply,
                                        bool& proceed) {
            rejected.push_back(address + " | " + reply);
            events.push_back("AddressRejected");
            proceed = true;
        };
    }

    // temp is the first member, so TMPDIR points at the test folder before anything else is built
    // and is restored only after all the rest is gone.
    TempFolder temp;
    nettest::FakeServer server;
    std::unique_ptr<TmsMessage> message = samples::SimpleMessage({"Hello", "World"});
    TmsSMTPClient smtp;
    std::vector<std::string> events;
    std::vector<std::string> rejected;

private:
    bool started_ = false;
    bool checkServer_ = true;
};

// The reply to HELO with the name, the optional reply to a bare HELO, and the error Open must
// raise.
struct HeloCase {
    const char* name;
    const char* withName;
    const char* bare; // nullptr: no bare HELO expected
    const char* error; // nullptr: the connection opens
};

void PrintTo(const HeloCase& item, std::ostream* out) { *out << item.name; }

class msSmtpHelo : public msSmtp, public testing::WithParamInterface<HeloCase> {};

TEST_P(msSmtpHelo, BareHeloIsTheSecondChance)
{
    server.Send("220 fake ready\r\n")
        .Expect("HELO " + Winsock().LocalHostName())
        .Send(std::string(GetParam().withName) + "\r\n");
    // The bare HELO step is scripted only for cases that expect one.
    if (GetParam().bare)
        server.Expect("HELO").Send(std::string(GetParam().bare) + "\r\n");
    // In the error cases the script ends after the HELO replies, with no QUIT.
    if (!GetParam().error)
        QuitSteps(server);
    StartServer();
    if (GetParam().error) {
        try {
            smtp.Open();
            FAIL() << "opened";
        } catch (const EmsServerError& error) {
            EXPECT_STREQ(error.what(), GetParam().error);
        }
        return;
    }
    smtp.Open();
    smtp.Quit();
}

// In BareAnsweredAbove300 a 354 answer to the bare HELO is refused too, and the error text is that
// reply line.
INSTANTIATE_TEST_SUITE_P(
    Helo, msSmtpHelo,
    testing::Values(HeloCase{"NameAccepted", "250 fake", nullptr, nullptr},
                    HeloCase{"NameRefusedBareAccepted", "501 bad name", "250 fake", nullptr},
                    HeloCase{"BothRefused", "501 bad name", "502 not that either", "502 not that either"},
                    HeloCase{"BareAnsweredAbove300", "501 bad name", "354 what", "354 what"}),
    [](const testing::TestParamInfo<HeloCase>& info) { return info.param.name; });

TEST_F(msSmtp, GreetingOtherThan220IsAServerError)
{
    // The error text is the server's greeting line itself.
    server.Send("554 go away\r\n");
    StartServer();
    try {
        smtp.Open();
        FAIL() << "opened";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "554 go away");
    }
}

TEST_F(msSmtp, OneOfTwoRecipientsRefusedWithProceedIsSentOnce)
{
    // The added CC is refused while the To recipient is accepted.
    message->CC().AddAddress("refused@example.org", "Refused");
    GreetingSteps(server);
    EnvelopeSteps(server);
    server.Expect("RCPT TO:<refused@example.org>").Send("550 no such user\r\n");
    DataSteps(server);
    QuitSteps(server);
    ProceedOnRejection();
    RecordEvents();
    StartServer();
    smtp.Send();
    EXPECT_THAT(rejected, ElementsAre("refused@example.org | 550 no such user"));
    // With proceed set, the message goes to the accepted recipient only: one Sent event and one
    // received text.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Sent"), 1);
    ASSERT_TRUE(server.Wait());
    EXPECT_EQ(server.Received().size(), 1u);
}

struct RefusalCase {
    const char* name;
    bool handler; // a handler that leaves Proceed false
};

void PrintTo(const RefusalCase& item, std::ostream* out) { *out << item.name; }

class msSmtpRefusedRecipient : public msSmtp, public testing::WithParamInterface<RefusalCase> {};

TEST_P(msSmtpRefusedRecipient, WithoutProceedIsAServerErrorAndNothingIsTransferred)
{
    message->CC().AddAddress("refused@example.org", "Refused");
    GreetingSteps(server);
    EnvelopeSteps(server);
    server.Expect("RCPT TO:<refused@example.org>").Send("550 no such user\r\n");
    QuitSteps(server);
    int calls = 0;
    if (GetParam().handler)
        smtp.OnAddressRejected = [&](TmsSMTPClient&, const std::string&, const std::string&, bool&) { ++calls; };
    StartServer();
    smtp.Open();
    try {
        smtp.SendMessage();
        FAIL() << "sent";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "550 no such user");
    }
    EXPECT_EQ(calls, GetParam().handler ? 1 : 0);
    smtp.Quit();
}

INSTANTIATE_TEST_SUITE_P(Handlers, msSmtpRefusedRecipient,
                         testing::Values(RefusalCase{"NoHandler", false}, RefusalCase{"HandlerLeavesProceed", true}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// With both recipients refused, the script has no DATA step: SendMessage sends no text, raises no
// error and reports no Sent.
TEST_F(msSmtp, EveryRecipientRefusedWithProceedSendsNoData)
{
    message->BCC().AddAddress("hidden@example.org", "");
    GreetingSteps(server);
    server.Expect("MAIL FROM:<sender@example.com>")
        .Send("250 ok\r\n")
        .Expect("RCPT TO:<to@example.org>")
        .Send("550 no\r\n")
        .Expect("RCPT TO:<hidden@example.org>")
        .Send("551 not here\r\n");
    QuitSteps(server);
    ProceedOnRejection();
    RecordEvents();
    StartServer();
    smtp.Open();
    EXPECT_NO_THROW(smtp.SendMessage());
    EXPECT_THAT(rejected, ElementsAre("to@example.org | 550 no", "hidden@example.org | 551 not here"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "Sent"), 0);
    smtp.Quit();
}

// The sender's refusal reaches the handler too, as the recorded list shows, but setting proceed
// does not rescue it.
TEST_F(msSmtp, RefusedSenderIsAnErrorEvenWithProceed)
{
    GreetingSteps(server);
    server.Expect("MAIL FROM:<sender@example.com>").Send("553 not you\r\n");
    QuitSteps(server);
    ProceedOnRejection();
    StartServer();
    smtp.Open();
    EXPECT_THROW(smtp.SendMessage(), EmsServerError);
    EXPECT_THAT(rejected, ElementsAre("sender@example.com | 553 not you"));
    smtp.Quit();
}

TEST_F(msSmtp, RefusedQuitKeepsTheSocketOpen)
{
    GreetingSteps(server);
    server.Expect("QUIT").Send("500 not now\r\n");
    StartServer();
    smtp.Open();
    try {
        smtp.Quit();
        FAIL() << "quit";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "500 not now");
    }
    // A refused QUIT leaves the connection open; TearDown's Disconnect closes it.
    EXPECT_TRUE(smtp.Connected());
}

struct CleanupCase {
    const char* name;
    void (*script)(nettest::FakeServer& server);
    const char* error;
};

void PrintTo(const CleanupCase& item, std::ostream* out) { *out << item.name; }

class msSmtpSendCleanup : public msSmtp, public testing::WithParamInterface<CleanupCase> {};

// After a refusal Send still ends the session with QUIT and raises the refusal; a QUIT that
// fails then takes its place.
TEST_P(msSmtpSendCleanup, EndsTheSessionAndRaisesTheFirstRefusal)
{
    GreetingSteps(server);
    GetParam().script(server);
    StartServer();
    try {
        smtp.Send();
        FAIL() << "sent";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), GetParam().error);
    }
}

// In RecipientAndQuitRefused the QUIT's "421 closing" replaces the earlier "550" refusal.
INSTANTIATE_TEST_SUITE_P(
    Refusals, msSmtpSendCleanup,
    testing::Values(
        CleanupCase{"RecipientRefused",
                    [](nettest::FakeServer& server) {
                        server.Expect("MAIL FROM:<sender@example.com>")
                            .Send("250 ok\r\n")
                            .Expect("RCPT TO:<to@example.org>")
                            .Send("550 no such user\r\n");
                        QuitSteps(server);
                    },
                    "550 no such user"},
        CleanupCase{"RecipientAndQuitRefused",
                    [](nettest::FakeServer& server) {
                        server.Expect("MAIL FROM:<sender@example.com>")
                            .Send("250 ok\r\n")
                            .Expect("RCPT TO:<to@example.org>")
                            .Send("550 no such user\r\n")
                            .Expect("QUIT")
                            .Send("421 closing\r\n");
                    },
                    "421 closing"},
        CleanupCase{"DataRefused",
                    [](nettest::FakeServer& server) {
                        EnvelopeSteps(server);
                        server.Expect("DATA").Send("554 no data today\r\n");
                        QuitSteps(server);
                    },
                    "554 no data today"},
        CleanupCase{"TextRefused",
                    [](nettest::FakeServer& server) {
                        EnvelopeSteps(server);
                        server.Expect("DATA").Send("354 go ahead\r\n").ReceiveUntil("\r\n.\r\n").Send("552 too big\r\n");
                        QuitSteps(server);
                    },
                    "552 too big"}),
    [](const testing::TestParamInfo<CleanupCase>& info) { return info.param.name; });

struct AcceptedCase {
    const char* name;
    const char* accepted;
    void (*quit)(nettest::FakeServer& server);
};

void PrintTo(const AcceptedCase& item, std::ostream* out) { *out << item.name; }

class msSmtpAccepted : public msSmtp, public testing::WithParamInterface<AcceptedCase> {};

// Once the server answered the text with a 2xx reply the message is sent: whatever the QUIT
// gets, Send reports no failure (the user would send it twice) and sends no second QUIT.
TEST_P(msSmtpAccepted, TextAnsweredWithTwoHundredIsSentWhateverQuitGets)
{
    GreetingSteps(server);
    EnvelopeSteps(server);
    // Only the reply to the text varies; each quit step decides what the QUIT gets.
    server.Expect("DATA").Send("354 go ahead\r\n").ReceiveUntil("\r\n.\r\n").Send(std::string(GetParam().accepted) + "\r\n");
    GetParam().quit(server);
    int sent = 0;
    smtp.OnSent = [&](TmsSocket&) { ++sent; };
    StartServer();
    EXPECT_NO_THROW(smtp.Send());
    EXPECT_EQ(sent, 1);
    // Send closes the connection even when the QUIT fails.
    EXPECT_FALSE(smtp.Connected());
    ASSERT_TRUE(server.Wait());
    // Nothing the client sent after the scripted QUIT was left unread.
    EXPECT_EQ(server.Unread(), "") << "no second QUIT";
}

INSTANTIATE_TEST_SUITE_P(
    Quit, msSmtpAccepted,
    testing::Values(AcceptedCase{"QuitRefused", "250 queued", [](nettest::FakeServer& server) {
                                     server.Expect("QUIT").Send("500 try again\r\n");
                                 }},
                    AcceptedCase{"ServerClosesInsteadOfAnsweringQuit", "250 queued",
                                 [](nettest::FakeServer& server) { server.Expect("QUIT"); }},
                    AcceptedCase{"QuitAnsweredWithGarbage", "250 queued", [](nettest::FakeServer& server) {
                                     server.Expect("QUIT").Send("what?\r\n");
                                 }},
                    AcceptedCase{"AcceptedWithTwoHundredFiftyOne", "251 forwarded", [](nettest::FakeServer& server) {
                                     server.Expect("QUIT").Send("221 bye\r\n");
                                 }}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

struct ReplyCodeCase {
    const char* name;
    const char* line;
    int code;
};

void PrintTo(const ReplyCodeCase& item, std::ostream* out) { *out << item.name; }

class msSmtpReplyCode : public testing::TestWithParam<ReplyCodeCase> {};

// The code stands alone or before a blank or a dash: "2500" is no 250 reply.
TEST_P(msSmtpReplyCode, IsTheThreeDigitsBeforeABlankOrADash)
{
    TmsSMTPClient smtp;
    EXPECT_EQ(smtp.ReplyCode(GetParam().line), GetParam().code);
}

// "250x" has a letter after the code and "25" is too short, so both give -1.
INSTANTIATE_TEST_SUITE_P(
    Lines, msSmtpReplyCode,
    testing::Values(ReplyCodeCase{"WithText", "250 ok", 250}, ReplyCodeCase{"Continued", "250-size", 250},
                    ReplyCodeCase{"CodeAlone", "250", 250}, ReplyCodeCase{"FourDigits", "2500 ok", -1},
                    ReplyCodeCase{"LetterAfterTheCode", "250x", -1}, ReplyCodeCase{"TooShort", "25", -1},
                    ReplyCodeCase{"NoNumber", "abc def", -1}),
    [](const testing::TestParamInfo<ReplyCodeCase>& info) { return info.param.name; });

// A "2500" line is no reply to the text: the message is refused, not taken for sent.
TEST_F(msSmtp, FourDigitReplyToTheTextIsNoAcceptance)
{
    GreetingSteps(server);
    EnvelopeSteps(server);
    server.Expect("DATA").Send("354 go ahead\r\n").ReceiveUntil("\r\n.\r\n").Send("2500 queued\r\n");
    QuitSteps(server);
    StartServer();
    smtp.Open();
    EXPECT_THROW(smtp.SendMessage(), EmsServerError);
    smtp.Quit();
}

// A server that closes instead of answering leaves an error that says so, never an empty one.
TEST_F(msSmtp, ServerClosingInsteadOfAReplyIsAnErrorWithAText)
{
    // The server closes right after the HELO, without answering it.
    server.Send("220 fake ready\r\n").Expect("HELO " + Winsock().LocalHostName()).Close();
    StartServer();
    try {
        smtp.Send();
        FAIL() << "sent";
    } catch (const EmsServerError& error) {
        EXPECT_STREQ(error.what(), "The server closed the connection");
    }
}

TEST_F(msSmtp, TimeOutLeavesSendWithoutQuit)
{
    GreetingSteps(server);
    // After the RCPT the server stays silent for 8 s, well past the 1 s time-out.
    server.Expect("MAIL FROM:<sender@example.com>").Send("250 ok\r\n").Expect("RCPT TO:<to@example.org>").StaySilent(8000);
    StartServer();
    smtp.SetTimeOut(1);
    EXPECT_THROW(smtp.Send(), EmsTimedOutError);
    smtp.Disconnect();
    ASSERT_TRUE(server.Wait());
    // After the time-out the client sends nothing more, not even QUIT.
    EXPECT_EQ(server.Unread(), "") << "nothing after the RCPT";
}

TEST_F(msSmtp, TheTextIsWrittenToATemporaryFileThatIsRemoved)
{
    GreetingSteps(server);
    EnvelopeSteps(server);
    DataSteps(server);
    QuitSteps(server);
    std::string duringSend;
    // While sending, the message text exists only as the single file in the test folder; TearDown
    // then checks that the folder is empty again.
    smtp.OnSending = [&](TmsSocket&) { duringSend = temp.OnlyFileText(); };
    StartServer();
    smtp.Send();
    EXPECT_EQ(duringSend, samples::Write(*message));
}

// Server closes after "221": whether its close is seen before Disconnect's own is a matter
// of timing, so the last event comes once or twice.
TEST_F(msSmtp, EventsOfASendInOrder)
{
    message->CC().AddAddress("refused@example.org", "Refused");
    GreetingSteps(server);
    EnvelopeSteps(server);
    server.Expect("RCPT TO:<refused@example.org>").Send("550 no such user\r\n");
    DataSteps(server);
    QuitSteps(server);
    ProceedOnRejection();
    RecordEvents();
    StartServer();
    smtp.Send();
    // Preparing and Sending come before the envelope, so the rejection falls after Sending and
    // before the text's progress.
    std::vector<std::string> expected = {"Connecting", "Connected", "Connected", "Preparing", "Sending",
                                         "AddressRejected", "Progress", "Sent", "Disconnected"};
    // One extra Disconnected is allowed.
    if (events.size() == expected.size() + 1)
        expected.push_back("Disconnected");
    EXPECT_THAT(events, ElementsAreArray(expected));
}

TEST_F(msSmtp, TranscriptShowsTheDialogueButNotTheText)
{
    GreetingSteps(server);
    EnvelopeSteps(server);
    DataSteps(server);
    QuitSteps(server);
    smtp.SetTranscriptFile("smtp.log");
    StartServer();
    smtp.Send();
    // The text after DATA is not recorded; the terminator "." line is.
    EXPECT_THAT(smtp.Transcript(),
                ElementsAre("220 fake ready", "HELO " + Winsock().LocalHostName(), "250 fake",
                            "MAIL FROM:<sender@example.com>", "250 ok", "RCPT TO:<to@example.org>", "250 ok", "DATA",
                            "354 go ahead", ".", "250 queued", "QUIT", "221 bye"));
}

// A body whose "." line begins exactly where the second 32 KB chunk of the written text
// begins, and a line of dots that runs across the start of the third chunk. Filler lines
// bring the text near each border, a padding line (short enough to stay plain text) puts it
// on the byte.
std::unique_ptr<TmsMessage> MessageWithDotsAtTheChunkBorders()
{
    // kDotsAt is 65536 - 100 = 65436: the "x" line of 201 bytes starts there and runs past the
    // third chunk's start at 65536.
    constexpr std::size_t kChunk = 32768;
    constexpr std::size_t kDotsAt = 2 * kChunk - 100;
    std::size_t pad1 = 10, pad2 = 10, fill1 = 0, fill2 = 0;
    // build makes a fresh message from the current pad and fill sizes, so each measurement sees
    // the current layout.
    auto build = [&] {
        auto message = samples::SimpleMessage({std::string(pad1, 'p')});
        message->Body().insert(message->Body().end(), fill1, std::string(70, 'a'));
        message->Body().push_back(".first chunk border");
        message->Body().push_back(std::string(pad2, 'q'));
        message->Body().insert(message->Body().end(), fill2, std::string(70, 'b'));
        message->Body().push_back("x" + std::string(200, '.'));
        message->Body().push_back(".");
        message->Body().push_back("..");
        return message;
    };
    // The offset points past the CR LF that precedes the line; the whole message is written again
    // for each call.
    auto offsetOf = [&](const std::string& line) { return samples::Write(*build()).find("\r\n" + line) + 2; };
    // Each filler line takes 72 bytes with its line end.
    fill1 = (kChunk - 130 - offsetOf(".first")) / 72;
    // The first padding line grows by exactly that remainder, moving ".first" onto byte 32768.
    pad1 += kChunk - offsetOf(".first");
    // The second pair works the same way against kDotsAt; it comes after ".first", so it does not
    // move that line.
    fill2 = (kDotsAt - 150 - offsetOf("x.")) / 72;
    pad2 += kDotsAt - offsetOf("x.");
    return build();
}

// The text goes out of the file the message is written to, or out of the memory that holds
// the text prepared for it.
class msSmtpText : public msSmtp, public testing::WithParamInterface<bool> {};

TEST_P(msSmtpText, TextOnTheWireIsTheWrittenTextDotStuffed)
{
    message = MessageWithDotsAtTheChunkBorders();
    smtp.SetMailMessage(message.get());
    const std::string written = samples::Write(*message);
    // With true, the text is taken from memory prepared beforehand instead of from the written
    // file.
    if (GetParam())
        smtp.SetPreparedText(written);
    // These asserts check that the construction above landed on the borders before any network
    // step runs.
    ASSERT_EQ(written.substr(32768, 20), ".first chunk border\r");
    ASSERT_EQ(written.substr(65536 - 100, 2), "x.");
    ASSERT_TRUE(written.ends_with("\r\n..\r\n"));

    GreetingSteps(server);
    EnvelopeSteps(server);
    DataSteps(server);
    QuitSteps(server);
    StartServer();
    smtp.Send();
    ASSERT_TRUE(server.Wait());
    ASSERT_EQ(server.Received().size(), 1u);
    const std::string wire = server.Received()[0];
    // The full texts are over 64 KB, so EXPECT_TRUE keeps a mismatch from printing both of them.
    EXPECT_TRUE(wire == Stuffed(written) + ".\r\n") << "the bytes after DATA differ";
    EXPECT_THAT(wire, HasSubstr("\r\n..first chunk border\r\n"));
    // The "x" line holds dots only after its first byte, so it is sent unstuffed even across the
    // chunk border.
    EXPECT_THAT(wire, HasSubstr("\r\nx" + std::string(200, '.') + "\r\n"));
    // The body's last lines "." and ".." go out as ".." and "...", followed by the terminator.
    EXPECT_TRUE(wire.ends_with("\r\n..\r\n...\r\n.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Streams, msSmtpText, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Prepared" : "Written"; });

TEST_F(msSmtp, TextEndsWithTheWritersLineEndThenTheDotLine)
{
    GreetingSteps(server);
    EnvelopeSteps(server);
    DataSteps(server);
    QuitSteps(server);
    StartServer();
    smtp.Send();
    ASSERT_TRUE(server.Wait());
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0], samples::Write(*message) + ".\r\n");
    // SimpleMessage's body ends with "World", so the writer's own CR LF comes before the ".\r\n".
    EXPECT_TRUE(server.Received()[0].ends_with("\r\nWorld\r\n.\r\n"));
}

struct UnsafeAddressCase {
    const char* name;
    void (*spoil)(TmsMessage& message);
};

void PrintTo(const UnsafeAddressCase& item, std::ostream* out) { *out << item.name; }

class msSmtpUnsafeAddress : public msSmtp, public testing::WithParamInterface<UnsafeAddressCase> {};

TEST_P(msSmtpUnsafeAddress, IsRefusedBeforeTheEnvelope)
{
    // Each spoil puts a CR, LF or NUL into one address; the client must throw before MAIL FROM, so
    // the script holds only the greeting and QUIT.
    GetParam().spoil(*message);
    GreetingSteps(server);
    QuitSteps(server);
    StartServer();
    smtp.Open();
    EXPECT_THROW(smtp.SendMessage(), EmsError);
    smtp.Quit();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, msSmtpUnsafeAddress,
    testing::Values(
        UnsafeAddressCase{"SenderWithCrLf",
                          [](TmsMessage& m) { m.Sender().SetAddress("sender@example.com>\r\nRCPT TO:<x@example.org"); }},
        UnsafeAddressCase{"ToWithLf", [](TmsMessage& m) { m.Recipients().AddAddress("a@example.org\nDATA", ""); }},
        UnsafeAddressCase{"CcWithCr", [](TmsMessage& m) { m.CC().AddAddress("a@example.org\rQUIT", ""); }},
        UnsafeAddressCase{"BccWithNul",
                          [](TmsMessage& m) { m.BCC().AddAddress(std::string("a@example.org\0x", 15), ""); }}),
    [](const testing::TestParamInfo<UnsafeAddressCase>& info) { return info.param.name; });

TEST_F(msSmtp, MessageWithoutRecipientsIsRefusedNotSilentlyDropped)
{
    message->Recipients().Clear();
    message->CC().Clear();
    message->BCC().Clear();
    GreetingSteps(server);
    QuitSteps(server);
    StartServer();
    smtp.Open();
    bool sent = false;
    smtp.OnSent = [&](TmsSocket&) { sent = true; };
    // The error is an EMessageError, and no Sent event comes.
    EXPECT_THROW(smtp.SendMessage(), EMessageError);
    EXPECT_FALSE(sent);
    smtp.Quit();
}

TEST_F(msSmtp, EmptyHostFailsBeforeAnyNetworkActivity)
{
    RecordEvents();
    try {
        smtp.Send();
        FAIL() << "sent";
    } catch (const EmsError& error) {
        // No host was set, so the error comes before even the Connecting event.
        EXPECT_STREQ(error.what(), "Host property must be assigned");
    }
    EXPECT_THAT(events, IsEmpty());
    EXPECT_FALSE(smtp.Connected());
}

// Whole messages through a real SMTP server that stores each one as it arrived.
class msSmtpOnSink : public testing::Test {
protected:
    void SetUp() override
    {
        servers.ClearSink();
        // The sink's port is set on its own after the host, which SetPort after SetHost keeps.
        smtp.SetHost(servers.Smtp().host);
        smtp.SetPort(servers.Smtp().port);
        smtp.SetTimeOut(30);
        // The text is read from the client's temporary file while it exists, that is, during
        // OnSending.
        smtp.OnSending = [this](TmsSocket&) { writtenTexts.push_back(temp.OnlyFileText()); };
    }
    void TearDown() override { EXPECT_THAT(temp.Files(), IsEmpty()); }

    TempFolder temp;
    nettest::RealServers servers;
    TmsSMTPClient smtp;
    // What the writer produced for each message, read from the client's temporary file.
    std::vector<std::string> writtenTexts;
};

struct ShapeCase {
    const char* name;
    std::unique_ptr<TmsMessage> (*build)();
    bool deterministic; // no MIME boundaries: writing again gives the same bytes
};

void PrintTo(const ShapeCase& item, std::ostream* out) { *out << item.name; }

class msSmtpShapes : public msSmtpOnSink, public testing::WithParamInterface<ShapeCase> {};

TEST_P(msSmtpShapes, ServerStoresExactlyTheWrittenText)
{
    std::unique_ptr<TmsMessage> message = GetParam().build();
    smtp.SetMailMessage(message.get());
    smtp.Send();
    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(writtenTexts.size(), 1u);
    // The message prints both texts so a difference can be seen.
    EXPECT_TRUE(stored[0].text == writtenTexts[0]) << "stored:\n" << stored[0].text << "\nwritten:\n" << writtenTexts[0];
    if (GetParam().deterministic) {
        // Only texts without boundaries can be compared with a fresh write; the Attachments case
        // relies on the text captured from the file.
        EXPECT_TRUE(stored[0].text == samples::Write(*message));
    }
    EXPECT_EQ(stored[0].mailFrom, "sender@example.com");
    EXPECT_THAT(stored[0].rcptTo, ElementsAre("to@example.org"));
    // The client greets with the local host name from Winsock().
    EXPECT_EQ(stored[0].helo, Winsock().LocalHostName());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, msSmtpShapes,
    testing::Values(
        ShapeCase{"Plain", [] { return samples::SimpleMessage({"Hello", "", "Regards"}); }, true},
        ShapeCase{"EmptyBody", [] { return samples::SimpleMessage({}); }, true},
        ShapeCase{"EightBitUtf8",
                  [] {
                      auto m = samples::SimpleMessage({"Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln", "\xe2\x82\xac 5"});
                      m->SetSubject("Gr\xc3\xbc\xc3\x9f" "e");
                      m->SetBodyCharset("utf-8");
                      return m;
                  },
                  true},
        ShapeCase{"DotLine", [] { return samples::SimpleMessage({"before", ".", "after"}); }, true},
        ShapeCase{"LinesBeginningWithDots",
                  [] { return samples::SimpleMessage({".", "..", "...", ".hidden", ". x", "end", "."}); }, true},
        ShapeCase{"LongLineOfDots", [] { return samples::SimpleMessage({std::string(3000, '.'), "."}); }, true},
        ShapeCase{"Attachments",
                  [] {
                      auto m = samples::SimpleMessage({"See the files.", "."});
                      std::string binary;
                      // Since 7 and 256 share no factor, each run of 256 bytes holds every byte
                      // value once, 16 times over.
                      for (int i = 0; i < 4096; ++i)
                          binary += static_cast<char>(i * 7 % 256);
                      samples::AddAttachment(*m, "data.bin", "application/octet-stream", 1, binary);
                      // The text attachment holds dot lines of its own, inside the MIME part.
                      samples::AddAttachment(*m, "notes.txt", "text/plain", 2, ".dot first\r\n.\r\nlast\r\n");
                      return m;
                  },
                  false}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST_F(msSmtpOnSink, CcAndBccAreInTheEnvelopeAndBccNotInTheText)
{
    auto message = samples::SimpleMessage({"Hello"});
    message->CC().AddAddress("copy@example.org", "Copy");
    message->CC().AddAddress("second.copy@example.org", "");
    message->BCC().AddAddress("blind@example.net", "Blind Reader");
    smtp.SetMailMessage(message.get());
    smtp.Send();
    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(stored[0].rcptTo,
                ElementsAre("to@example.org", "copy@example.org", "second.copy@example.org", "blind@example.net"));
    // The CC addresses appear in the text, while the BCC address and its name must not.
    EXPECT_THAT(stored[0].text, HasSubstr("copy@example.org"));
    EXPECT_THAT(stored[0].text, Not(HasSubstr("blind@example.net")));
    EXPECT_THAT(stored[0].text, Not(HasSubstr("Blind Reader")));
}

TEST_F(msSmtpOnSink, RefusedRecipientWithProceedIsLeftOut)
{
    auto message = samples::SimpleMessage({"Hello"});
    message->CC().AddAddress("refuse.me@example.org", "");
    smtp.SetMailMessage(message.get());
    std::vector<std::string> rejected;
    smtp.OnAddressRejected = [&](TmsSMTPClient&, const std::string& address, const std::string& reply, bool& proceed) {
        // Only the code is kept, since the server's text after it can vary.
        rejected.push_back(address + " | " + reply.substr(0, 3));
        proceed = true;
    };
    smtp.Send();
    EXPECT_THAT(rejected, ElementsAre("refuse.me@example.org | 550"));
    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(stored[0].rcptTo, ElementsAre("to@example.org"));
}

TEST_F(msSmtpOnSink, SeveralMessagesInOneSession)
{
    // The vector keeps each message alive, because the client holds only a pointer to it.
    std::vector<std::unique_ptr<TmsMessage>> messages;
    // One Open and one Quit around three SendMessage calls: all three messages go over a single
    // session.
    smtp.Open();
    for (const char* body : {"first", ".", "third"}) {
        messages.push_back(samples::SimpleMessage({body}));
        smtp.SetMailMessage(messages.back().get());
        smtp.SendMessage();
    }
    smtp.Quit();
    std::vector<nettest::SinkMessage> stored = servers.SinkMessages();
    ASSERT_EQ(stored.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored[i].text, samples::Write(*messages[i]));
}

}  // namespace

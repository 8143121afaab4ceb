// POP3 commands and replies. Answers to TOP and RETR arrive dot-stuffed and terminated by a
// "." line; both are undone here, so the reader and the Postoffice see the sender's bytes.
#include "net/Mspop.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

#include "mime/msExceptions.h"
#include "net/msWinsock.h"

namespace {
// The lines of an answer's text; a line without its CR LF at the end is a line too.
std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A RETR text may exceed its announced size by the stuffing dots and by line ends a server
// counted as one byte; twice the size and a margin leave room for both.
constexpr std::int64_t kRetrMargin = 1 << 20;
// A RETR reply without a size still has an end: larger messages are not sent that way.
constexpr std::int64_t kUnsizedRetrLimit = 100 << 20;
// A header of TOP: no real header comes near this.
constexpr std::int64_t kTopLimit = 4 << 20;
// CAPA, and any listing of the whole mailbox: room for a line per message.
constexpr std::int64_t kListingBase = 64 << 10;
constexpr std::int64_t kListingPerMessage = 80;
// A RETR text shorter than this part of its announced size was cut off (by an unstuffed "."
// line, for example), whatever the server says.
constexpr std::int64_t kShortfallDivisor = 8;

// The conversion error of the number parser, for a STAT field that is no number.
long ParseStatField(std::string_view field)
{
    bool numeric = !field.empty() && field.size() <= 18 &&
                   field.find_first_not_of("0123456789") == std::string_view::npos;
    if (!numeric)
        throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
    return std::stol(std::string(field));
}
}  // namespace

std::string UnstuffDotTerminated(std::string text)
{
    if (text.ends_with("\r\n.\r\n"))
        text.resize(text.size() - 3);
    else if (text == ".\r\n")
        text.clear();
    // The text is compacted in place, and only behind the first stuffed line. Dots are looked
    // for rather than line starts: encoded data, most of a large message, holds none.
    char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t read = 0;
    std::size_t write = 0;
    std::size_t dot = 0;
    while (const void* found = std::memchr(data + dot, '.', size - dot)) {
        dot = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        const bool stuffed = dot + 1 < size && data[dot + 1] == '.' && (dot == 0 || data[dot - 1] == '\n');
        if (!stuffed) {
            ++dot;
            continue;
        }
        std::memmove(data + write, data + read, dot - read);
        write += dot - read;
        read = dot + 1;
        // The second dot is text.
        dot += 2;
    }
    std::memmove(data + write, data + read, size - read);
    text.resize(write + size - read);
    return text;
}

void TmsPOPClient::SetCurrentMessage(long index)
{
    if (messageCount_ <= 0)
        currentMessage_ = -1;
    else if (index >= messageCount_)
        currentMessage_ = messageCount_ - 1;
    else if (index < 0)
        currentMessage_ = 0;
    else
        currentMessage_ = index;
}

int TmsPOPClient::ReplyCode(std::string_view line) const
{
    if (line.starts_with('+'))
        return 1;
    if (line.starts_with('-'))
        return -1;
    return 0;
}

std::string TmsPOPClient::Command(const std::string& command, bool multiLine)
{
    if (desynchronised_)
        throw EmsServerError(kDesynchronisedText);
    std::size_t own = 0;
    while (own < answers_.size() && answers_[own].Command != command)
        ++own;
    if (own == answers_.size())
        Send(command, multiLine);
    try {
        Flush();
        for (std::size_t i = 0; i <= own; ++i)
            if (!answers_[i].Read)
                ReadAnswer(answers_[i]);
    } catch (...) {
        // A read that ended inside an answer leaves its rest (or a late reply) to be taken for
        // the reply to the next command.
        Desynchronise();
        throw;
    }
    TAnswer answer = std::move(answers_[own]);
    answers_.erase(answers_.begin() + static_cast<std::ptrdiff_t>(own));
    // With no other command on its way, bytes after the answer are the rest of an answer that
    // ended early or a reply nobody asked for. After STLS they are plain text slipped in before
    // the handshake, which the upgrade drops unread.
    if (answers_.empty() && HasUnreadInput() && command != "STLS")
        FailDesynchronised("The server sent more than its answer to " + command);
    lastReply_ = std::move(answer.Reply);
    if (ReplyCode(lastReply_) != 1)
        throw EmsServerError(lastReply_);
    return std::move(answer.Text);
}

void TmsPOPClient::Desynchronise()
{
    desynchronised_ = true;
    answers_.clear();
    unsent_.clear();
    Disconnect();
}

void TmsPOPClient::FailDesynchronised(const std::string& text)
{
    Desynchronise();
    throw EmsServerError(text + ". " + kDesynchronisedText);
}

std::int64_t TmsPOPClient::AnswerLimit(const TAnswer& answer) const
{
    if (answer.Command.starts_with("RETR")) {
        const std::int64_t announced = GetIntWord(answer.Reply, 1);
        return announced > 0 && announced < kUnsizedRetrLimit * 1024 ? 2 * announced + kRetrMargin
                                                                       : kUnsizedRetrLimit;
    }
    if (answer.Command.starts_with("TOP"))
        return kTopLimit;
    return kListingBase + kListingPerMessage * std::max<std::int64_t>(messageCount_, 0);
}

void TmsPOPClient::ReadAnswer(TAnswer& answer)
{
    const int code = ReadReply();
    answer.Reply = lastReply_;
    answer.Read = true;
    if (code == 0)
        FailDesynchronised(lastReply_.empty() ? "The server sent an empty reply to " + answer.Command
                                              : "The server's reply to " + answer.Command + " was \"" + lastReply_ + "\"");
    if (code != 1 || !answer.MultiLine)
        return;
    const bool retr = answer.Command.starts_with("RETR");
    const std::int64_t expectedSize = retr ? GetIntWord(lastReply_, 1) : -1;
    TmsMemoryStream received;
    // Room for the announced size saves the copies of a growing buffer; a server's figure is
    // only a hint, so it is bounded.
    if (expectedSize > 0)
        received.Buffer().reserve(static_cast<std::size_t>(std::min<std::int64_t>(expectedSize + 5, 64 << 20)));
    ReceiveDotTerminated(received, expectedSize, AnswerLimit(answer));
    // A server that closes inside a message leaves a part of it; taken for the whole, it would
    // be filed, and the message deleted at the server, for good.
    const std::string& bytes = received.Bytes();
    const bool complete =
        bytes == ".\r\n" || (bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "\r\n.\r\n") == 0);
    if (!complete)
        FailDesynchronised("The server closed the connection inside its answer to " + answer.Command);
    const std::int64_t size = static_cast<std::int64_t>(bytes.size()) - 3;
    if (expectedSize > 0 && size < expectedSize - expectedSize / kShortfallDivisor)
        FailDesynchronised("The server announced " + std::to_string(expectedSize) + " bytes for " + answer.Command +
                           " and sent " + std::to_string(size));
    answer.Text = std::move(received.Buffer());
}

void TmsPOPClient::SendAhead(const std::string& command, bool multiLine)
{
    if (!Pipelining())
        return;
    for (const TAnswer& answer : answers_)
        if (answer.Command == command)
            return;
    Send(command, multiLine);
}

void TmsPOPClient::Send(const std::string& command, bool multiLine)
{
    if (answers_.empty())
        CheckNothingUnasked();
    unsent_.push_back(command);
    TAnswer& answer = answers_.emplace_back();
    answer.Command = command;
    answer.MultiLine = multiLine;
}

void TmsPOPClient::Flush()
{
    if (unsent_.empty())
        return;
    std::string batch;
    for (const std::string& line : unsent_) {
        batch += line;
        batch += "\r\n";
    }
    std::vector<std::string> lines;
    lines.swap(unsent_);
    SendBuffer(batch.data(), batch.size());
    for (const std::string& line : lines)
        RecordSent(line);
}

void TmsPOPClient::CheckNothingUnasked()
{
    // With no command on its way the server has nothing to say; whatever it sent is the
    // rest of an earlier answer or a reply of its own, and would be read as the next one.
    if (handle_ < 0)
        return;
    pollfd entry{handle_, POLLIN, 0};
    if (!HasUnreadInput() && (SessionHoldsInput() || ::poll(&entry, 1, 0) > 0)) {
        try {
            ReceiveSome();
        } catch (...) {
            Desynchronise();
            throw;
        }
    }
    if (HasUnreadInput()) {
        std::string shown = input_.substr(inputStart_, 80);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < ' ')
                c = ' ';
        FailDesynchronised("The server sent \"" + shown + "\" before it was asked");
    }
    if (peerClosed_) {
        answers_.clear();
        unsent_.clear();
        Disconnect();
        throw EmsServerError("The server closed the connection");
    }
}

bool TmsPOPClient::Pipelining()
{
    if (!Connected())
        return false;
    if (pipelining_ < 0) {
        pipelining_ = 0;
        capabilities_.clear();
        std::string capabilities;
        try {
            capabilities = UnstuffDotTerminated(Command("CAPA", true));
            capabilities_ = CrLfLines(capabilities);
        } catch (const EmsServerError&) {
            // A server without CAPA has no extensions at all; one that lost its way has
            // ended the session.
            if (desynchronised_ || !Connected())
                throw;
            return false;
        }
        for (const std::string& capability : CrLfLines(capabilities)) {
            const std::string_view line = TrimView(capability);
            if (EqualsNoCase(line.substr(0, line.find(' ')), "PIPELINING"))
                pipelining_ = 1;
        }
    }
    return pipelining_ == 1;
}

void TmsPOPClient::RequestHeaders(long index)
{
    if (Waits(index))
        SendAhead("TOP " + Number(index) + " 1", true);
}

void TmsPOPClient::RequestSize(long index)
{
    if (Waits(index))
        SendAhead("LIST " + Number(index), false);
}

void TmsPOPClient::RequestMessage(long index)
{
    if (Waits(index))
        SendAhead("RETR " + Number(index), true);
}

void TmsPOPClient::Login()
{
    CheckCommandText("The user name", userName_);
    CheckCommandText("The password", password_);
    answers_.clear();
    unsent_.clear();
    pipelining_ = -1;
    desynchronised_ = false;
    Connect();
    if (ReadMultiLineReply() != 1)
        throw EmsServerError(lastReply_);
    UpgradeToTls();
    Command("USER " + userName_);
    Command("PASS " + password_);
    currentMessage_ = -1;
    ReadStatus();
    if (messageCount_ > 0)
        currentMessage_ = 0;
}

void TmsPOPClient::ReadStatus()
{
    Command("STAT");
    // Without both numbers the reply is not the answer to STAT: a shifted reply would have
    // the session act on a count of its own making.
    std::string rest = lastReply_.size() > 4 ? lastReply_.substr(4) : "";
    std::size_t blank = rest.find(' ');
    if (blank == std::string::npos)
        FailDesynchronised("The server's reply to STAT, \"" + lastReply_ + "\", names no message count and size");
    std::string_view after = std::string_view(rest).substr(blank + 1);
    long count = 0;
    long size = 0;
    try {
        count = ParseStatField(std::string_view(rest).substr(0, blank));
        size = ParseStatField(after.substr(0, after.find(' ')));
    } catch (const EConvertError&) {
        Desynchronise();
        throw;
    }
    serverMessageCount_ = count;
    messageCount_ = std::min(count, kMaxMessages);
    mailboxSize_ = size;
}

void TmsPOPClient::RetrieveHeaders()
{
    if (mailMessage_)
        mailMessage_->Clear();
    const TmsHeaders lines = CrLfLines(UnstuffDotTerminated(Command("TOP " + Number() + " 1", true)));
    if (mailMessage_)
        mailMessage_->ParseHeaders(lines);
}

long TmsPOPClient::GetSize()
{
    Command("LIST " + Number());
    return GetIntWord(lastReply_, 2);
}

void TmsPOPClient::Retrieve()
{
    if (mailMessage_)
        mailMessage_->Clear();
    if (OnRetrievingMessage)
        OnRetrievingMessage(*this);
    messageText_ = UnstuffDotTerminated(Command("RETR " + Number(), true));
    if (mailMessage_)
        mailMessage_->LoadFromBytes(messageText_);
    if (OnMessageRetrieved)
        OnMessageRetrieved(*this);
}

void TmsPOPClient::CheckRetrievedSize(long long listedSize)
{
    const long long size = static_cast<long long>(messageText_.size());
    if (listedSize > 0 && size < listedSize - listedSize / kShortfallDivisor)
        FailDesynchronised("The server listed " + std::to_string(listedSize) + " bytes for message " + Number() +
                           " and sent " + std::to_string(size));
}

void TmsPOPClient::Delete() { Command("DELE " + Number()); }

void TmsPOPClient::Quit()
{
    // A QUIT sent now would be read as the answer to the running command.
    if (Waiting()) {
        desynchronised_ = true;
        Cancel();
        return;
    }
    if (desynchronised_) {
        Disconnect();
        throw EmsServerError(kDesynchronisedText);
    }
    Command("QUIT");
    answers_.clear();
    Disconnect();
}

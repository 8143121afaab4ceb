// POP3 commands and replies. Answers to TOP and RETR arrive dot-stuffed and terminated by a
// "." line; both are undone here, so the reader and the Postoffice see the sender's bytes.
#include "net/Mspop.h"

#include <algorithm>
#include <cstring>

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
    std::size_t own = 0;
    while (own < answers_.size() && answers_[own].Command != command)
        ++own;
    if (own == answers_.size())
        Send(command, multiLine);
    for (std::size_t i = 0; i <= own; ++i)
        if (!answers_[i].Read)
            ReadAnswer(answers_[i]);
    TAnswer answer = std::move(answers_[own]);
    answers_.erase(answers_.begin() + static_cast<std::ptrdiff_t>(own));
    lastReply_ = std::move(answer.Reply);
    if (ReplyCode(lastReply_) != 1)
        throw EmsServerError(lastReply_);
    return std::move(answer.Text);
}

void TmsPOPClient::ReadAnswer(TAnswer& answer)
{
    const int code = ReadReply();
    answer.Reply = lastReply_;
    answer.Read = true;
    if (code != 1 || !answer.MultiLine)
        return;
    const std::int64_t expectedSize = answer.Command.starts_with("RETR") ? GetIntWord(lastReply_, 1) : -1;
    TmsMemoryStream received;
    // Room for the announced size saves the copies of a growing buffer; a server's figure is
    // only a hint, so it is bounded.
    if (expectedSize > 0)
        received.Buffer().reserve(static_cast<std::size_t>(std::min<std::int64_t>(expectedSize + 5, 64 << 20)));
    ReceiveDotTerminated(received, expectedSize);
    // A server that closes inside a message leaves a part of it; taken for the whole, it would
    // be filed, and the message deleted at the server, for good.
    const std::string& bytes = received.Bytes();
    const bool complete =
        bytes == ".\r\n" || (bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "\r\n.\r\n") == 0);
    if (!complete)
        TmsWinsock::RaiseSocketError(10054);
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
    SendLine(command);
    TAnswer& answer = answers_.emplace_back();
    answer.Command = command;
    answer.MultiLine = multiLine;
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
            // A server without CAPA has no extensions at all.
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
    pipelining_ = -1;
    Connect();
    if (ReadMultiLineReply() != 1)
        throw EmsServerError(lastReply_);
    UpgradeToTls();
    Command("USER " + userName_);
    Command("PASS " + password_);
    currentMessage_ = -1;
    Command("STAT");
    std::string rest = lastReply_.size() > 4 ? lastReply_.substr(4) : "";
    std::size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
        std::string_view after = std::string_view(rest).substr(blank + 1);
        long count = ParseStatField(std::string_view(rest).substr(0, blank));
        long size = ParseStatField(after.substr(0, after.find(' ')));
        messageCount_ = count;
        mailboxSize_ = size;
    }
    if (messageCount_ > 0)
        currentMessage_ = 0;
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

void TmsPOPClient::Delete() { Command("DELE " + Number()); }

void TmsPOPClient::Quit()
{
    Command("QUIT");
    answers_.clear();
    Disconnect();
}

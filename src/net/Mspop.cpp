// POP3 commands and replies. Answers to TOP and RETR arrive dot-stuffed and terminated by a
// "." line; both are undone here, so the reader and the Postoffice see the sender's bytes.
#include "net/Mspop.h"

#include "mime/msExceptions.h"
#include "net/msWinsock.h"

namespace {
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

std::string UnstuffDotTerminated(std::string_view received)
{
    if (received.ends_with("\r\n.\r\n"))
        received.remove_suffix(3);
    else if (received == ".\r\n")
        received = {};
    std::string text;
    text.reserve(received.size());
    // The text between stuffed lines is copied in one piece: a byte-by-byte copy took a
    // quarter of a whole download's CPU time.
    std::size_t from = received.starts_with("..") ? 1 : 0;
    for (;;) {
        std::size_t stuffed = received.find("\n..", from);
        if (stuffed == std::string_view::npos)
            break;
        text.append(received.substr(from, stuffed + 1 - from));
        from = stuffed + 2;
    }
    text.append(received.substr(from));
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

void TmsPOPClient::Command(std::string_view command)
{
    SendLine(command);
    if (ReadReply() != 1)
        throw EmsServerError(lastReply_);
}

void TmsPOPClient::Login()
{
    CheckCommandText("The user name", userName_);
    CheckCommandText("The password", password_);
    Connect();
    if (ReadMultiLineReply() != 1)
        throw EmsServerError(lastReply_);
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

std::string TmsPOPClient::ReceiveText(std::int64_t expectedSize)
{
    TmsMemoryStream received;
    ReceiveDotTerminated(received, expectedSize);
    // A server that closes inside a message leaves a part of it; taken for the whole, it would
    // be filed, and the message deleted at the server, for good.
    const std::string& bytes = received.Bytes();
    const bool complete =
        bytes == ".\r\n" || (bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "\r\n.\r\n") == 0);
    if (!complete)
        TmsWinsock::RaiseSocketError(10054);
    return UnstuffDotTerminated(bytes);
}

void TmsPOPClient::RetrieveHeaders()
{
    if (mailMessage_)
        mailMessage_->Clear();
    Command("TOP " + Number() + " 1");
    std::string text = ReceiveText(-1);
    TmsHeaders lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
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
    Command("RETR " + Number());
    messageText_ = ReceiveText(GetIntWord(lastReply_, 1));
    if (mailMessage_)
        mailMessage_->LoadFromBytes(messageText_);
    if (OnMessageRetrieved)
        OnMessageRetrieved(*this);
}

void TmsPOPClient::Delete() { Command("DELE " + Number()); }

void TmsPOPClient::Quit()
{
    Command("QUIT");
    Disconnect();
}

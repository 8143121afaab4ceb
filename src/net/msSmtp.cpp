// SMTP commands and replies. The message text goes through a temporary file that is removed
// whatever happens, and is dot-stuffed on the wire so that the server stores exactly the
// writer's bytes.
#include "net/msSmtp.h"

#include <memory>

#include "mime/msExceptions.h"
#include "net/msWinsock.h"

int TmsSMTPClient::ReplyCode(std::string_view line) const
{
    // "2500 ..." is no 250 reply: the code stands alone or before a blank or a dash.
    if (line.size() < 3 || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        return -1;
    int code = 0;
    for (char c : line.substr(0, 3)) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

void TmsSMTPClient::Connect()
{
    if (Host().empty())
        throw EmsError("Host property must be assigned");
    TmsClientSocket::Connect();
}

int TmsSMTPClient::Command(std::string_view command)
{
    SendLine(command);
    return ReadMultiLineReply();
}

void TmsSMTPClient::Open()
{
    Connect();
    if (ReadMultiLineReply() != 220)
        throw EmsServerError(lastReply_);
    if (OpenExtended())
        return;
    if (Command("HELO " + Winsock().LocalHostName()) == 250)
        return;
    int reply = Command("HELO");
    if (reply < 200 || reply > 300)
        throw EmsServerError(lastReply_);
}

bool TmsSMTPClient::Envelope(std::string_view command, const std::string& address, bool isSender)
{
    int reply = Command(std::string(command) + "<" + address + ">");
    if (reply == 250 || (!isSender && reply == 251))
        return true;
    ++rejected_;
    bool proceed = false;
    if (OnAddressRejected)
        OnAddressRejected(*this, address, lastReply_, proceed);
    if (isSender || !proceed)
        throw EmsServerError(lastReply_);
    return false;
}

void TmsSMTPClient::SendMessage()
{
    if (!mailMessage_)
        throw EmsError("No message to send");
    const TmsAddressList* lists[] = {&mailMessage_->Recipients(), &mailMessage_->CC(), &mailMessage_->BCC()};
    // An address is written into a command line: a line break in it would start a command
    // of the sender's choosing, so such a message is refused before anything is sent.
    CheckCommandText("The sender address", mailMessage_->Sender().Address());
    // Without any recipient nothing would be transferred and nothing raised: the caller
    // would take a message that went nowhere for sent.
    if (mailMessage_->Recipients().Count() + mailMessage_->CC().Count() + mailMessage_->BCC().Count() == 0)
        throw EMessageError("At least one Recipient, CC or BCC must be entered");
    for (const TmsAddressList* list : lists)
        for (std::size_t i = 0; i < list->Count(); ++i)
            CheckCommandText("The recipient address " + list->Items(i).Address(), list->Items(i).Address());

    std::unique_ptr<TmsStream> written;
    // The prepared text is lent to the stream, not copied, and given back however this ends.
    struct TLoan {
        std::string& owner;
        TmsMemoryStream* stream = nullptr;
        ~TLoan()
        {
            if (stream)
                owner.swap(stream->Buffer());
        }
    } loan{preparedText_};
    if (preparedText_.empty()) {
        written = std::make_unique<TmsTempFileStream>();
    } else {
        auto memory = std::make_unique<TmsMemoryStream>();
        memory->Buffer().swap(preparedText_);
        loan.stream = memory.get();
        written = std::move(memory);
    }
    TmsStream& text = *written;
    if (OnPreparing)
        OnPreparing(*this);
    if (!loan.stream)
        mailMessage_->SaveToStream(text);
    if (OnSending)
        OnSending(*this);
    rejected_ = 0;
    Envelope("MAIL FROM:", mailMessage_->Sender().Address(), true);
    long recipients = 0;
    for (const TmsAddressList* list : lists) {
        for (std::size_t i = 0; i < list->Count(); ++i) {
            Envelope("RCPT TO:", list->Items(i).Address(), false);
            ++recipients;
        }
    }
    if (rejected_ >= recipients)
        return;
    if (Command("DATA") != 354)
        throw EmsServerError(lastReply_);
    SendStream(text, 0, true);
    // The written text ends with its own line end; another empty line would add a line to
    // the message the recipient gets.
    bool endsWithLineEnd = false;
    if (text.Size() >= 2) {
        char last[2] = {};
        text.Seek(-2, TSeekOrigin::soEnd);
        endsWithLineEnd = text.Read(last, 2) == 2 && last[0] == '\r' && last[1] == '\n';
    }
    if (!endsWithLineEnd)
        SendBuffer("\r\n", 2);
    const int accepted = Command(".");
    if (accepted < 200 || accepted > 299)
        throw EmsServerError(lastReply_);
    if (OnSent)
        OnSent(*this);
}

void TmsSMTPClient::Reset()
{
    if (Command("RSET") != 250)
        throw EmsServerError(lastReply_);
}

void TmsSMTPClient::Quit()
{
    // A QUIT sent now would be read as the answer to the running command.
    if (Waiting()) {
        Cancel();
        return;
    }
    if (Command("QUIT") != 221)
        throw EmsServerError(lastReply_);
    Disconnect();
}

void TmsSMTPClient::Send()
{
    Open();
    try {
        SendMessage();
    } catch (const EmsServerError&) {
        // The refusal is what the caller must see; a failing QUIT takes its place.
        Quit();
        throw;
    }
    // The server took the message with its reply to the text: it is sent, and a QUIT that
    // fails now (its reply stays in the transcript) must not have the user send it again.
    try {
        Quit();
    } catch (const Exception&) {
        Disconnect();
    }
}

// The POP3 client: log in, learn the mailbox status, and per message fetch the headers, the
// size or the whole text, or delete it at the server. Messages are addressed by number.
#pragma once

#include <string>

#include "mime/msmsg.h"
#include "net/Mssocket.h"

class TmsPOPClient : public TmsClientSocket {
public:
    TmsPOPClient() : TmsClientSocket(110) {}

    TmsMessage* MailMessage() const { return mailMessage_; }
    void SetMailMessage(TmsMessage* message) { mailMessage_ = message; }
    const std::string& UserName() const { return userName_; }
    void SetUserName(std::string_view name) { userName_ = ShortText(name); }
    const std::string& Password() const { return password_; }
    void SetPassword(std::string_view password) { password_ = ShortText(password); }

    TmsNotifyEvent OnRetrievingMessage;
    TmsNotifyEvent OnMessageRetrieved;

    long MessageCount() const { return messageCount_; }
    long MailboxSize() const { return mailboxSize_; }
    // Zero-based; -1 for none. Assigning clamps to the messages that wait.
    long CurrentMessage() const { return currentMessage_; }
    void SetCurrentMessage(long index);

    void Login();
    void Quit();
    // The header of the current message into MailMessage.
    void RetrieveHeaders();
    // The size of the current message as the server lists it, -1 when it names none.
    long GetSize();
    // Fetches the current message and reads it into MailMessage.
    void Retrieve();
    void Delete();

    // The last retrieved message exactly as its sender wrote it: the server's dot-stuffing
    // undone and the terminating "." line gone. This is what the Postoffice files.
    const std::string& MessageText() const { return messageText_; }

    int ReplyCode(std::string_view line) const override;

private:
    // Sends the command and raises EmsServerError with the reply unless it is positive.
    void Command(std::string_view command);
    // Receives a dot-terminated answer and undoes its transparency.
    std::string ReceiveText(std::int64_t expectedSize);
    std::string Number() const { return std::to_string(currentMessage_ + 1); }

    TmsMessage* mailMessage_ = nullptr;
    std::string userName_;
    std::string password_;
    long messageCount_ = 0;
    long mailboxSize_ = 0;
    long currentMessage_ = -1;
    std::string messageText_;
};

// The text of a dot-terminated answer as its sender wrote it: the final "." line removed and
// one "." taken from every line that begins with "..".
std::string UnstuffDotTerminated(std::string_view received);

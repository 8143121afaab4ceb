// The POP3 client: log in, learn the mailbox status, and per message fetch the headers, the
// size or the whole text, or delete it at the server. Messages are addressed by number.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "mime/msmsg.h"
#include "net/Mssocket.h"

// The text of the error that ends a desynchronised session.
inline constexpr const char* kDesynchronisedText =
    "The server's replies no longer match the commands: the session was closed without QUIT, "
    "so the server deletes nothing";

// What a server may use as a unique id (UIDL): 1 to 70 printable characters without blanks.
bool ValidUniqueId(std::string_view id);

class TmsPOPClient : public TmsClientSocket {
public:
    TmsPOPClient() : TmsClientSocket(110) {}

    // The most messages one session works on; a mailbox of more keeps the rest for later.
    static constexpr long kMaxMessages = 1000000;

    TmsMessage* MailMessage() const { return mailMessage_; }
    void SetMailMessage(TmsMessage* message) { mailMessage_ = message; }
    const std::string& UserName() const { return userName_; }
    void SetUserName(std::string_view name) { userName_ = ShortText(name); }
    const std::string& Password() const { return password_; }
    void SetPassword(std::string_view password) { password_ = ShortText(password); }

    TmsNotifyEvent OnRetrievingMessage;
    TmsNotifyEvent OnMessageRetrieved;

    // At most kMaxMessages; ServerMessageCount is what the server named.
    long MessageCount() const { return messageCount_; }
    long ServerMessageCount() const { return serverMessageCount_; }
    long MailboxSize() const { return mailboxSize_; }
    // True once a reply did not belong to its command: one that is neither positive nor
    // negative, one that came before its command was sent, a STAT reply without its numbers,
    // a cut or endless answer, or a wait that ended inside an answer. From then on every
    // later reply could be read as another command's, so the client closes the socket
    // without QUIT (the server then commits no DELE of the session) and refuses every
    // command until the next Login.
    bool Desynchronised() const { return desynchronised_; }

    // Zero-based; -1 for none. Assigning clamps to the messages that wait.
    long CurrentMessage() const { return currentMessage_; }
    void SetCurrentMessage(long index);

    void Login();
    // Ends the session with QUIT, which commits the deletions. A desynchronised session, or
    // one the server closed, is closed without QUIT and raises EmsServerError. Given from
    // inside a running command (Hang-up or End while it waits), it cancels that command.
    void Quit();
    // The header of the current message into MailMessage.
    void RetrieveHeaders();
    // The size of the current message as the server lists it, -1 when it names none.
    long GetSize();
    // Fetches the current message and reads it into MailMessage.
    void Retrieve();
    void Delete();

    // Whether the server takes commands before it answered the earlier ones (PIPELINING in
    // its CAPA answer); asked once per session, false without a connection.
    bool Pipelining();
    // Send the command for message `index` ahead of its turn when the server pipelines, and
    // do nothing otherwise. The call that needs the answer (RetrieveHeaders, GetSize,
    // Retrieve) reads it then; answers come in the order of their commands, so every later
    // command first reads and keeps the answers still on their way. A listing that asks
    // ahead waits for the server once instead of once per message.
    void RequestHeaders(long index);
    void RequestSize(long index);
    void RequestMessage(long index);

    // The last retrieved message exactly as its sender wrote it: the server's dot-stuffing
    // undone and the terminating "." line gone. This is what the Postoffice files.
    const std::string& MessageText() const { return messageText_; }
    // Raises, and ends the session as desynchronised, when MessageText is much shorter than
    // the size the server listed for the message: a text cut off early (by a "." line the
    // server did not stuff, for example) is not filed as the whole message.
    void CheckRetrievedSize(long long listedSize);

    int ReplyCode(std::string_view line) const override;

    // With STARTTLS security, upgrades the session by STLS after the greeting; ends it with
    // an error when the server does not offer or refuses the upgrade.
    void UpgradeToTls();

    // The server's unique id of every waiting message, by index; an empty id where the server
    // gave none that is valid. Empty when the server does not know UIDL.
    std::vector<std::string> UniqueIds();

private:
    // Whether the server's CAPA answer names the capability.
    bool OffersCapability(std::string_view name);
    // A command sent, with its answer once read.
    struct TAnswer {
        std::string Command;
        bool MultiLine = false;
        bool Read = false;
        std::string Reply;
        // The dot-terminated text of a positive multi-line answer, as received.
        std::string Text;
    };

    // Sends the command unless it was sent ahead, reads the answers up to its own, sets
    // LastReply to its reply and raises EmsServerError unless that is positive. Returns the
    // received text of a multi-line answer.
    std::string Command(const std::string& command, bool multiLine = false);
    void ReadAnswer(TAnswer& answer);
    void SendAhead(const std::string& command, bool multiLine);
    // Queues the command and notes that its answer is on the way; Flush sends the queued
    // commands in one write, so a server that holds back small packets answers a whole batch
    // at once.
    void Send(const std::string& command, bool multiLine);
    void Flush();
    // Raises when the server spoke before it was asked or has closed the connection.
    void CheckNothingUnasked();
    // The most bytes the answer to `answer` may have.
    std::int64_t AnswerLimit(const TAnswer& answer) const;
    void ReadStatus();
    // Closes the socket without QUIT and forgets the commands on their way.
    void Desynchronise();
    [[noreturn]] void FailDesynchronised(const std::string& text);
    std::string Number() const { return std::to_string(currentMessage_ + 1); }
    static std::string Number(long index) { return std::to_string(index + 1); }
    bool Waits(long index) const { return index >= 0 && index < messageCount_; }

    TmsMessage* mailMessage_ = nullptr;
    std::string userName_;
    std::string password_;
    long messageCount_ = 0;
    long serverMessageCount_ = 0;
    long mailboxSize_ = 0;
    bool desynchronised_ = false;
    std::vector<std::string> unsent_;
    long currentMessage_ = -1;
    std::string messageText_;
    std::deque<TAnswer> answers_;
    // -1 until the server was asked.
    int pipelining_ = -1;
    // The lines of the server's CAPA answer, once Pipelining asked for it.
    std::vector<std::string> capabilities_;
};

// The text of a dot-terminated answer as its sender wrote it: the final "." line removed and
// one "." taken from every line that begins with "..".
std::string UnstuffDotTerminated(std::string received);

// The SMTP client: greets the server, hands over the envelope (sender and every To, CC and
// BCC address) and transfers the text the message writer produces. Plain SMTP: HELO, MAIL
// FROM, RCPT TO, DATA, QUIT.
#pragma once

#include <functional>
#include <string>

#include "mime/msmsg.h"
#include "net/Mssocket.h"

class TmsSMTPClient;

using TmsAddressRejectEvent = std::function<void(TmsSMTPClient& sender, const std::string& TheAddress,
                                                 const std::string& ServerReply, bool& Proceed)>;

class TmsSMTPClient : public TmsClientSocket {
public:
    TmsSMTPClient() : TmsClientSocket(25) {}

    TmsMessage* MailMessage() const { return mailMessage_; }
    void SetMailMessage(TmsMessage* message) { mailMessage_ = message; }

    TmsNotifyEvent OnPreparing;
    TmsNotifyEvent OnSending;
    TmsNotifyEvent OnSent;
    TmsAddressRejectEvent OnAddressRejected;

    // Raises EmsError "Host property must be assigned" when there is no host.
    void Connect() override;
    void Open();
    void SendMessage();
    // Given from inside a running command (Hang-up or End while it waits), it cancels that
    // command instead of sending QUIT into it.
    void Quit();
    // Open, SendMessage and Quit; after a server refusal the session is still ended with QUIT.
    // Once the server accepted the text the message is sent, whatever the QUIT gets.
    void Send();

    int ReplyCode(std::string_view line) const override;

private:
    int Command(std::string_view command);
    // True when the server accepted the address or a handler let it pass.
    bool Envelope(std::string_view command, const std::string& address, bool isSender);

    TmsMessage* mailMessage_ = nullptr;
    long rejected_ = 0;
};

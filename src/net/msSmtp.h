// The SMTP client: greets the server, hands over the envelope (sender and every To, CC and
// BCC address) and transfers the text the message writer produces. Plain SMTP: HELO, MAIL
// FROM, RCPT TO, DATA, QUIT.
#pragma once

#include <functional>
#include <string>
#include <utility>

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
    // Ends a mail transaction that a refusal left open (RSET), so the next message can go
    // over the same session; EmsServerError when the server refuses that too.
    void Reset();
    // The text to transfer in place of the message's own rendering (the envelope still comes
    // from MailMessage), so that the caller can keep exactly the bytes that went out. Empty:
    // the message is written as usual.
    const std::string& PreparedText() const { return preparedText_; }
    void SetPreparedText(std::string text) { preparedText_ = std::move(text); }
    std::string TakePreparedText() { return std::exchange(preparedText_, {}); }
    // Given from inside a running command (Hang-up or End while it waits), it cancels that
    // command instead of sending QUIT into it.
    void Quit();
    // Open, SendMessage and Quit; after a server refusal the session is still ended with QUIT.
    // Once the server accepted the text the message is sent, whatever the QUIT gets.
    void Send();

    int ReplyCode(std::string_view line) const override;

    // Authentication: with a user name the session greets with EHLO and logs in by AUTH
    // PLAIN or AUTH LOGIN, over TLS only unless plain text is allowed explicitly.
    const std::string& UserName() const { return userName_; }
    void SetUserName(std::string_view name) { userName_ = ShortText(name); }
    const std::string& Password() const { return password_; }
    void SetPassword(std::string_view password) { password_ = ShortText(password); }
    bool AuthWithoutTls() const { return authWithoutTls_; }
    void SetAuthWithoutTls(bool allowed) { authWithoutTls_ = allowed; }
    // The keywords of the last EHLO answer (STARTTLS, AUTH, SIZE, ...), upper case, each
    // with its parameters.
    const TStringList& Extensions() const { return extensions_; }

private:
    // The extended session: EHLO, the STARTTLS upgrade and AUTH, when the security or a user
    // name asks for them; false when plain HELO will do.
    bool OpenExtended();
    void Ehlo();
    void UpgradeToTls();
    void Authenticate();
    // The parameters of an EHLO keyword ("AUTH" -> "PLAIN LOGIN"); false when not offered.
    bool Offers(std::string_view keyword, std::string* parameters = nullptr) const;
    // Sends a line whose content the logs must not show; they get `shown` instead.
    int HiddenCommand(std::string_view command, std::string_view shown);
    int Command(std::string_view command);
    // True when the server accepted the address or a handler let it pass.
    bool Envelope(std::string_view command, const std::string& address, bool isSender);

    TmsMessage* mailMessage_ = nullptr;
    std::string preparedText_;
    long rejected_ = 0;
    std::string userName_;
    std::string password_;
    bool authWithoutTls_ = false;
    TStringList extensions_;
};

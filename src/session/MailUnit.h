// The session module: owns the POP3 and SMTP clients, the two message objects that pass
// between the views, the counters of the current transfer and the local tables. Its client
// event handlers turn what the clients report into status texts, progress and log blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mime/msmsg.h"
#include "net/Mspop.h"
#include "net/msSmtp.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MailTables.h"
#include "session/MainWindowPort.h"
#include "session/ProtocolTranscript.h"

class TResources;

class TMailModule {
public:
    // Switches the transcripts on and opens the tables (OpenTables); questions go to
    // `dialogs`. Errors that opening the tables passed on go to the window's message panel.
    TMailModule(TAppState& state, TMainWindowPort& window, TDialogs& dialogs);
    ~TMailModule();
    TMailModule(const TMailModule&) = delete;
    TMailModule& operator=(const TMailModule&) = delete;

    // The connection controller is created after this module; the event handlers reach
    // ShowStatus, GoOnline and the estimator through it once it is attached.
    void AttachResources(TResources* resources) { resources_ = resources; }

    TmsPOPClient POPClient;
    TmsSMTPClient SMTPClient;
    TmsMessage MessageMail;
    TmsMessage MessageTrans;

    std::int32_t TotalBytes = 0;
    std::int32_t BytesDone = 0;
    bool ListingHeaders = false;
    bool LastMessageHandled = false;

    TMailTables& Tables() { return *tables_; }

    // Asks for the POP3 password when none is set; whether one is set now.
    bool EnsurePOPPassword();
    // Opens the sending connection (true) or ends the mail sessions and closes it (false).
    void SendConnection(bool open);
    // Through the connection controller when one is attached, else into the log only.
    void ShowStatus(const std::string& text);

private:
    void ConnectClientEvents();
    void DisconnectClientEvents();

    void POPClientConnecting();
    void SMTPClientConnecting();
    void POPClientConnected();
    void SMTPClientConnected();
    void ClientConnected(TmsSocket& client, const std::string& protocol, const std::string& host);
    void POPClientDisconnected();
    void SMTPClientDisconnected();
    void LanSessionEnded();
    void POPClientRetrievingMessage();
    void POPClientMessageRetrieved();
    void POPClientTransferProgress(int perc, int lineCount);
    void SMTPClientTransferProgress(int perc);
    void SMTPClientPreparing();
    void SMTPClientSending();
    void SMTPClientSent();
    void SMTPClientAddressRejected(const std::string& address, const std::string& serverReply);

    void SetEstTimer(bool enabled);
    bool Online() const;
    bool ExternalConnection() const;
    // Saves the session log in the program folder; a failure is reported, not raised, since
    // it happens inside a client's disconnect.
    void SaveSessionLog(const std::string& name);

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TResources* resources_ = nullptr;
    std::unique_ptr<TMailTables> tables_;
    // A client reports its close more than once (the server's and its own); one block each.
    bool popSession_ = false;
    bool smtpSession_ = false;
    // The POP3 session's lines for its log block, each reply under its command.
    TProtocolTranscript popProtocol_;
    // The number of the message being sent in this SMTP session, for the progress text.
    long smtpMessage_ = 1;
};

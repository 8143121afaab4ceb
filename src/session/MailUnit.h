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
#include "session/MainWindowPort.h"
#include "session/MailTables.h"

class TResources;

class TMailModule {
public:
    // Switches the transcripts on and opens the tables (OpenTables); questions go to `dialogs`.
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

private:
    void ConnectClientEvents();

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TResources* resources_ = nullptr;
    std::unique_ptr<TMailTables> tables_;
};

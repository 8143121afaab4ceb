// The session module's handlers of the POP3 and SMTP client events: status texts, progress,
// the estimator and the log blocks of each closed session.
#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/SessionBlocks.h"

namespace {

// The status panel whose caption is "Rate:"; the rate itself is in spRate.
constexpr int spRateCaption = 4;
// What the rate label shows between transfers, as at start.
constexpr const char* idleRate = "0,00";

}  // namespace

void TMailModule::ConnectClientEvents()
{
    POPClient.OnConnecting = [this](TmsSocket&) { POPClientConnecting(); };
    POPClient.OnConnected = [this](TmsSocket&) { POPClientConnected(); };
    POPClient.OnDisconnected = [this](TmsSocket&) { POPClientDisconnected(); };
    POPClient.OnRetrievingMessage = [this](TmsSocket&) { POPClientRetrievingMessage(); };
    POPClient.OnMessageRetrieved = [this](TmsSocket&) { POPClientMessageRetrieved(); };
    POPClient.OnTransferProgress = [this](TmsSocket&, int perc, int, int lineCount) {
        POPClientTransferProgress(perc, lineCount);
    };
    // The log block is written from popProtocol_, which keeps every reply under its command;
    // the client's own transcript would hold each line of a listing a second time for the
    // whole session.
    POPClient.OnLineSent = [this](TmsSocket& client, const std::string& line) {
        popProtocol_.Sent(line);
        client.Transcript().clear();
    };
    POPClient.OnLineReceived = [this](TmsSocket& client, const std::string& line) {
        popProtocol_.Received(line);
        client.Transcript().clear();
    };
    SMTPClient.OnConnecting = [this](TmsSocket&) { SMTPClientConnecting(); };
    SMTPClient.OnConnected = [this](TmsSocket&) { SMTPClientConnected(); };
    SMTPClient.OnDisconnected = [this](TmsSocket&) { SMTPClientDisconnected(); };
    SMTPClient.OnTransferProgress = [this](TmsSocket&, int perc, int, int) { SMTPClientTransferProgress(perc); };
    SMTPClient.OnPreparing = [this](TmsSocket&) { SMTPClientPreparing(); };
    SMTPClient.OnSending = [this](TmsSocket&) { SMTPClientSending(); };
    SMTPClient.OnSent = [this](TmsSocket&) { SMTPClientSent(); };
    // Proceed stays false: the send ends with the server's refusal.
    SMTPClient.OnAddressRejected = [this](TmsSMTPClient&, const std::string& address, const std::string& reply,
                                          bool&) { SMTPClientAddressRejected(address, reply); };
}

void TMailModule::DisconnectClientEvents()
{
    for (TmsClientSocket* client : {static_cast<TmsClientSocket*>(&POPClient), static_cast<TmsClientSocket*>(&SMTPClient)}) {
        client->OnConnecting = nullptr;
        client->OnConnected = nullptr;
        client->OnDisconnected = nullptr;
        client->OnTransferProgress = nullptr;
    }
    POPClient.OnRetrievingMessage = nullptr;
    POPClient.OnMessageRetrieved = nullptr;
    POPClient.OnLineSent = nullptr;
    POPClient.OnLineReceived = nullptr;
    SMTPClient.OnPreparing = nullptr;
    SMTPClient.OnSending = nullptr;
    SMTPClient.OnSent = nullptr;
    SMTPClient.OnAddressRejected = nullptr;
}

void TMailModule::ShowStatus(const std::string& text)
{
    if (resources_)
        resources_->ShowStatus(text);
    else
        state_.SessionLog.Add(text);
}

void TMailModule::SetEstTimer(bool enabled)
{
    if (resources_)
        resources_->msEstTimer().SetEnabled(enabled);
}

bool TMailModule::Online() const
{
    return resources_ && resources_->Online;
}

bool TMailModule::ExternalConnection() const
{
    return resources_ && resources_->ExternalConnection;
}

void TMailModule::SaveSessionLog(const std::string& name)
{
    try {
        state_.SessionLog.SaveToFile(DataRootFile(name));
    } catch (const Exception& error) {
        ShowStatus(error.Message());
    }
}

void TMailModule::POPClientConnecting()
{
    popSession_ = true;
    ShowStatus("Connect to " + POPClient.Host());
}

void TMailModule::SMTPClientConnecting()
{
    smtpSession_ = true;
    smtpMessage_ = 1;
    SetEstTimer(true);
    ShowStatus("Connect to " + SMTPClient.Host());
}

void TMailModule::POPClientConnected()
{
    ClientConnected(POPClient, "POP3", POPClient.Host());
}

void TMailModule::SMTPClientConnected()
{
    window_.TimerWaitSingle().SetEnabled(false);
    SetEstTimer(true);
    ClientConnected(SMTPClient, "SMTP", SMTPClient.Host());
}

void TMailModule::ClientConnected(TmsSocket& client, const std::string& protocol, const std::string& host)
{
    if (Online())
        return;
    client.Transcript().clear();
    if (&client == &POPClient)
        popProtocol_.Clear();
    ShowStatus(protocol + " connection opened");
    state_.SessionLog.Add(SessionDateTimeLine());
    SetEstTimer(true);
    if (!ExternalConnection()) {
        if (resources_)
            resources_->GoOnline();
        ShowStatus(host + " is online");
    }
}

void TMailModule::POPClientDisconnected()
{
    if (!popSession_)
        return;
    popSession_ = false;
    std::vector<std::string> block =
        POP3SessionBlock(popProtocol_.Lines(), window_.StatusPanel(spRateCaption), window_.StatusPanel(spRate));
    POPClient.Transcript().clear();
    popProtocol_.Clear();
    for (std::string& line : block)
        state_.SessionLog.Add(std::move(line));
    SaveSessionLog("POP3-Log.TXT");
    // The log block has the session's rate; the label would show it until the next transfer.
    window_.SetStatusPanel(spRate, idleRate);
    LanSessionEnded();
}

void TMailModule::SMTPClientDisconnected()
{
    if (!smtpSession_)
        return;
    smtpSession_ = false;
    for (std::string& line : SMTPSessionBlock(SMTPClient.Transcript(), window_.StatusPanel(spRate)))
        state_.SessionLog.Add(std::move(line));
    ShowStatus("SMTP connection terminated");
    SMTPClient.Transcript().clear();
    window_.SetStatusPanel(spRate, idleRate);
    SetEstTimer(false);
    SaveSessionLog("SMTP-Log.TXT");
    LanSessionEnded();
}

void TMailModule::LanSessionEnded()
{
    // Nothing watches a LAN connection, so without this the program would count as online
    // for good after its first session, and "Other entry" would never be offered again.
    if (resources_ && state_.Client.LANClient && !popSession_ && !smtpSession_ && resources_->Online) {
        resources_->Online = false;
        window_.SetConnectionDisplay(cdOfflineKeepProgress);
    }
}

void TMailModule::POPClientRetrievingMessage()
{
    SetEstTimer(true);
    const long number = POPClient.CurrentMessage() + 1;
    const long count = POPClient.MessageCount();
    ShowStatus("eMail received " + std::to_string(number) + " from " + std::to_string(count));
    // After the status text, which writes the same panel, so the panel names the message.
    window_.SetStatusPanel(spMessage, TransferOfText(number, count));
}

void TMailModule::POPClientMessageRetrieved()
{
    const long number = POPClient.CurrentMessage() + 1;
    const long count = POPClient.MessageCount();
    ShowStatus(std::to_string(number) + " eMail from " + std::to_string(count) + " handled");
    LastMessageHandled = number == count;
}

void TMailModule::POPClientTransferProgress(int perc, int lineCount)
{
    if (ListingHeaders)
        return;
    BytesDone = AddBytes(BytesDone, lineCount);
    const int percent = TransferPercent(BytesDone, TotalBytes);
    // A message of unknown size has no share of its own to show.
    window_.SetStatusPanel(spMessage, TransferSoFarText(POPClient.CurrentMessage() + 1, perc < 0 ? percent : perc));
    window_.SetProgress(percent);
}

void TMailModule::SMTPClientTransferProgress(int perc)
{
    BytesDone = BytesOfPercent(perc, TotalBytes);
    const int percent = TransferPercent(BytesDone, TotalBytes);
    window_.SetStatusPanel(spMessage, TransferSoFarText(smtpMessage_, percent));
    window_.SetProgress(percent);
}

void TMailModule::SMTPClientPreparing()
{
    SetEstTimer(true);
    ShowStatus("eMail preparatinon, please wait");
}

void TMailModule::SMTPClientSending()
{
    ShowStatus("Send eMail\r" + MessageMail.Subject());
}

void TMailModule::SMTPClientSent()
{
    dialogs_.Beep();
    state_.MessageSent = true;
    SetEstTimer(false);
    window_.SetStatusPanel(spRemaining, "00:00:00");
    window_.SetProgress(0);
    ++smtpMessage_;
}

void TMailModule::SMTPClientAddressRejected(const std::string& address, const std::string& serverReply)
{
    window_.TimerWaitSingle().SetEnabled(false);
    state_.SessionLog.Add(serverReply + " - " + address);
}

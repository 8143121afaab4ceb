// The server side of the receive view: opening and closing the receiving connection, listing
// the mailbox into rows and acting on each row by the decision procedure.
#include "postoffice/ReceiveWorkflow.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QLocale>

#include "mime/msExceptions.h"
#include "postoffice/HeaderScan.h"
#include "session/CertificateTrust.h"

namespace {

// How many messages the listing asks for ahead of the one it shows, when the server pipelines.
constexpr long kListAhead = 32;
// How far the transfer looks ahead for the next message to fetch.
constexpr std::size_t kTransferLookAhead = 16;

// The hourglass for as long as a step runs, also when it raises.
class TBusyCursor {
public:
    explicit TBusyCursor(TMainWindowPort& window) : window_(window) { window_.SetBusyCursor(true); }
    ~TBusyCursor() { window_.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TMainWindowPort& window_;
};

// The POP3 client reads retrieved messages into no message while the transfer runs: it files
// the server's text and makes the rows of the filed files from their headers, so decoding
// every attachment would be wasted.
class TDetachedMessage {
public:
    explicit TDetachedMessage(TmsPOPClient& client) : client_(client), message_(client.MailMessage())
    {
        client_.SetMailMessage(nullptr);
    }
    ~TDetachedMessage() { client_.SetMailMessage(message_); }
    TDetachedMessage(const TDetachedMessage&) = delete;
    TDetachedMessage& operator=(const TDetachedMessage&) = delete;

private:
    TmsPOPClient& client_;
    TmsMessage* message_;
};

}  // namespace

TReceiveWorkflow::TReceiveWorkflow(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                                   TResources& resources, TMailStore& store)
    : GroupSeparator(QLocale::system().groupSeparator().toStdString()),
      DecimalPoint(QLocale::system().decimalPoint().toStdString()),
      state_(state),
      window_(window),
      dialogs_(dialogs),
      mail_(mail),
      resources_(resources),
      store_(store)
{
}

void TReceiveWorkflow::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TReceiveWorkflow::RowChanged(int row)
{
    if (OnRowChanged)
        OnRowChanged(row);
}

void TReceiveWorkflow::ReportStyle()
{
    if (OnReportStyle)
        OnReportStyle();
}

void TReceiveWorkflow::SetServerListWaiting(bool waiting)
{
    serverListWaiting_ = waiting;
    Changed();
}

void TReceiveWorkflow::SetModes(const std::vector<int>& rows, int mode)
{
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < Rows.size() && Rows[row].Mode != NoStatePicture) {
            Rows[row].Mode = mode;
            RowChanged(row);
        }
}

void TReceiveWorkflow::Login()
{
    loggedIn_ = false;
    try {
        mail_.POPClient.Login();
    } catch (const EmsError& error) {
        if (!AskToTrustCertificate(dialogs_, state_, mail_.POPClient, TTrustedServer::Pop3, error.Message()))
            throw;
        mail_.POPClient.Login();
    }
    loggedIn_ = true;
}

void TReceiveWorkflow::QuitSession()
{
    loggedIn_ = false;
    mail_.POPClient.Quit();
}

bool TReceiveWorkflow::SwitchReceiveConnection(bool open)
{
    if (open && !mail_.EnsurePOPPassword()) {
        resources_.ShowStatus("POP3 password not inserted!");
        return false;
    }
    if (mail_.POPClient.Connected())
        QuitSession();
    loggedIn_ = false;
    const bool lan = state_.Client.LANClient;
    if (open) {
        if (resources_.UseDialUp && !lan) {
            resources_.DialAndLogin();
            // The dial logs in once the line is up.
            loggedIn_ = mail_.POPClient.Connected();
        }
        // Over a socket the list or transfer step logs in, which opens the connection and
        // puts the program online; connecting here first would only cost a second connection.
    } else if (!lan) {
        if (resources_.UseDialUp)
            resources_.HangUpNow();
        else
            resources_.ActionSockDisConnect();
    }
    return true;
}

bool TReceiveWorkflow::CollectAll()
{
    if (!SwitchReceiveConnection(true))
        return false;
    ListServerMail(true);
    bool done = !listFailed_;
    if (serverCount_ > 0)
        done = TransferServerMail() && done;
    SwitchReceiveConnection(false);
    SetServerListWaiting(false);
    window_.SetMsgLabel(serverCount_ > 0 ? std::to_string(serverCount_) + " eMail processed" : "No new eMail");
    return done;
}

void TReceiveWorkflow::GetList()
{
    if (!resources_.OnLineDetect().Online() && !SwitchReceiveConnection(true))
        return;
    ListServerMail(true);
    resources_.PlaySound(5);
    if (serverCount_ >= 1)
        SetServerListWaiting(true);
    else
        SwitchReceiveConnection(false);
    window_.SetMsgLabel(serverCount_ >= 1 ? std::to_string(serverCount_) + " eMail waiting" : "No new eMail");
}

bool TReceiveWorkflow::ListTransfer()
{
    SetServerListWaiting(false);
    // Opening ends the session the list left open, so the transfer logs in again.
    if (!resources_.Online && !SwitchReceiveConnection(true))
        return false;
    const bool done = TransferServerMail();
    SwitchReceiveConnection(false);
    SetServerListWaiting(false);
    return done;
}

void TReceiveWorkflow::ListServerMail(bool keepOpen)
{
    TmsPOPClient& pop = mail_.POPClient;
    StatePictures = true;
    listFailed_ = false;
    mail_.ListingHeaders = true;
    Rows.clear();
    mail_.TotalBytes = 0;
    serverCount_ = 0;
    ReportStyle();
    Changed();
    {
        TBusyCursor busy(window_);
        bool listed = true;
        try {
            if (!SessionOpen())
                Login();
            resources_.ShowStatus(std::to_string(pop.MessageCount()) + "  eMail at: \"" + pop.Host() + "\"");
            resources_.msEstTimer().SetEnabled(false);
            window_.SetStatusPanel(spRemaining, "00:00:00");
        } catch (const Exception& error) {
            listed = false;
            listFailed_ = true;
            resources_.ShowStatus("Error when calling list\rSee protocol");
            // The protocol holds the server's side; the log keeps our reason beside it.
            state_.SessionLog.Add(error.Message());
            if (pop.Connected()) {
                try {
                    QuitSession();
                } catch (const Exception&) {
                    pop.Disconnect();
                }
            }
            resources_.ActionStop();
        }
        if (listed) {
            serverCount_ = pop.MessageCount();
            ReadFiledIds();
            if (serverCount_ == 0) {
                resources_.ShowStatus("Postoffice is empty");
                keepOpen = false;
            }
            long requested = 0;
            for (long i = 0; i < serverCount_; ++i) {
                for (; requested < serverCount_ && requested < i + kListAhead; ++requested) {
                    pop.RequestHeaders(requested);
                    pop.RequestSize(requested);
                }
                pop.SetCurrentMessage(i);
                pop.RetrieveHeaders();
                const long size = pop.GetSize();
                mail_.TotalBytes += static_cast<std::int32_t>(size);
                int mode = InitialMode(state_.Prog.RtrvMode, mail_.MessageMail.Sender().Address(), state_.BlockURL);
                // Filed before: only the user's own pick copies it again.
                if (FiledBefore(i) && mode == rmCopyLeave)
                    mode = rmNeutral;
                Rows.push_back(ServerRow(mail_.MessageMail, SizeText(size), mode));
                Rows.back().InPostoffice = FiledBefore(i);
                RowChanged(static_cast<int>(Rows.size()) - 1);
            }
        }
        if (!keepOpen && SessionOpen())
            QuitSession();
    }
    if (Rows.empty())
        ShowMailFiles(true, store_.IncomingList);
    else
        SetServerListWaiting(true);
}

bool TReceiveWorkflow::RetrievesUnasked(const TReceiveRow& row) const
{
    bool asked = false;
    const TReceiveDecision decision =
        DecideReceive(row.Mode, row.Subject, RowSize(row), Requirements, state_.MailMaxSize, [&] {
            asked = true;
            return false;
        });
    return !asked && decision.Complies &&
           (decision.Action == raRetrieveDelete || decision.Action == raRetrieveLeave);
}

void TReceiveWorkflow::RequestAhead(long from)
{
    TmsPOPClient& pop = mail_.POPClient;
    const std::size_t first = static_cast<std::size_t>(from);
    const std::size_t end = std::min(Rows.size(), first + kTransferLookAhead);
    // The message at hand and the next one to fetch: the server sends the next one while
    // this one is filed.
    int wanted = 2;
    for (std::size_t i = first; i < end && wanted > 0; ++i)
        if (RetrievesUnasked(Rows[i])) {
            pop.RequestMessage(static_cast<long>(i));
            --wanted;
        }
}

void TReceiveWorkflow::AddFiledRow(const std::string& path, const std::string& text)
{
    TmsMessage message;
    std::optional<TReceiveRow> row =
        MailFileRow(path, static_cast<long long>(text.size()), ListingText(text), message);
    // A file the reader refuses has no row, as when the Postoffice is shown.
    if (row)
        filedRows_.push_back(std::move(*row));
}

void TReceiveWorkflow::ShowFiledRows()
{
    if (filedRows_.empty())
        return;
    StatePictures = false;
    ReportStyle();
    Rows = std::move(filedRows_);
    filedRows_.clear();
    Changed();
}

bool TReceiveWorkflow::MailboxMatchesList()
{
    TmsPOPClient& pop = mail_.POPClient;
    if (pop.MessageCount() != serverCount_ || static_cast<std::size_t>(serverCount_) != Rows.size())
        return false;
    long requested = 0;
    for (long i = 0; i < serverCount_; ++i) {
        for (; requested < serverCount_ && requested < i + kListAhead; ++requested)
            pop.RequestSize(requested);
        pop.SetCurrentMessage(i);
        if (pop.GetSize() != RowSize(Rows[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}

bool TReceiveWorkflow::TransferServerMail()
{
    if (Rows.empty())
        return true;
    TmsPOPClient& pop = mail_.POPClient;
    retrieved_ = 0;
    mail_.LastMessageHandled = false;
    mail_.BytesDone = 0;
    mail_.ListingHeaders = false;
    TBusyCursor busy(window_);
    if (!SessionOpen()) {
        Login();
        // Rows stand for message numbers of the session that listed them; a mailbox that
        // changed meanwhile would have us delete or file the wrong messages.
        if (!MailboxMatchesList()) {
            QuitSession();
            Rows.clear();
            StatePictures = false;
            SetServerListWaiting(false);
            resources_.ShowStatus(kMailboxChangedText);
            return false;
        }
        if (filedIds_)
            uniqueIds_ = pop.UniqueIds();
    }
    const long count = pop.MessageCount();
    if (count > 0)
        store_.IncomingList.clear();
    filedRows_.clear();
    std::exception_ptr failure;
    store_.BeginTransfer();
    TDetachedMessage detached(pop);
    try {
        for (long i = 0; i < count && static_cast<std::size_t>(i) < Rows.size(); ++i) {
            RequestAhead(i);
            pop.SetCurrentMessage(i);
            TReceiveRow& row = Rows[i];
            const long long size = RowSize(row);
            const TReceiveDecision decision = DecideReceive(
                row.Mode, row.Subject, size, Requirements, state_.MailMaxSize, [&] {
                    const std::string sizeText = FormatGrouped(size, 2, GroupSeparator, DecimalPoint);
                    return dialogs_.MessageDlg(SizeQuestionText(row.Subject, sizeText), mtConfirmation, mbYesNo)
                           != mrNo;
                });
            if (!decision.LogLine.empty())
                state_.SessionLog.Add(decision.LogLine);
            if (!decision.CountsBytes)
                mail_.TotalBytes -= static_cast<std::int32_t>(size);
            if (!decision.Complies)
                continue;
            row.Mode = decision.Mode;
            if (decision.Action == raRetrieveDelete || decision.Action == raRetrieveLeave) {
                pop.Retrieve();
                // Filed before the server hears DELE, and flushed before QUIT commits it.
                const std::string path = store_.FileIncomingMessage(pop.MessageText(), static_cast<int>(i));
                AddFiledRow(path, pop.MessageText());
                NoteFiled(i);
                // Counted once filed, so a failing retrieval is not reported as downloaded.
                ++retrieved_;
            }
            if (decision.Action == raRetrieveDelete || decision.Action == raDelete)
                pop.Delete();
            row.Mode = NoStatePicture;
            RowChanged(static_cast<int>(i));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    FinishTransfer(failure);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void TReceiveWorkflow::FinishTransfer(std::exception_ptr& failure)
{
    bool flushed = true;
    try {
        store_.FlushTransfer();
    } catch (...) {
        flushed = false;
        if (!failure)
            failure = std::current_exception();
    }
    // QUIT commits the deletions; every message marked was filed and is on the disk. When the
    // files could not be flushed the session ends without QUIT, so the server deletes nothing.
    if (!flushed)
        mail_.POPClient.Disconnect();
    if (mail_.POPClient.Connected()) {
        try {
            QuitSession();
        } catch (...) {
            mail_.POPClient.Disconnect();
            if (!failure)
                failure = std::current_exception();
        }
    }
    loggedIn_ = false;
    SaveFiledIds();
    Rows.clear();
    StatePictures = false;
    resources_.ShowStatus(std::to_string(retrieved_) + " eMail downloaded");
    Changed();
    ShowFiledRows();
    dialogs_.Beep();
    window_.SetProgress(0);
    resources_.msEstTimer().SetEnabled(false);
    window_.SetStatusPanel(spRemaining, "00:00:00");
    SetServerListWaiting(false);
}

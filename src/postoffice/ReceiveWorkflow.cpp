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
// It asks again once half of them are shown, so the commands go out in batches.
constexpr long kListAhead = 32;
// How far the transfer looks ahead for the next message to fetch.
constexpr std::size_t kTransferLookAhead = 64;
// How many bytes of messages asked for ahead may be on their way at once: enough for the
// server to go on sending while a few large ones are filed (over TLS its work passes through
// two processes); what is on its way waits in the socket's buffer, not in ours.
constexpr long long kTransferAheadBytes = 4 << 20;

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

std::string TooManyMessagesText(long named, long listed)
{
    return "The server names " + std::to_string(named) + " eMail: only the first " + std::to_string(listed) +
           " are listed";
}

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
    OpenAskingTrust(dialogs_, state_, mail_.POPClient, TTrustedServer::Pop3, [this] { mail_.POPClient.Login(); });
    loggedIn_ = true;
}

bool TReceiveWorkflow::SessionOpen()
{
    DropClosedSession();
    return loggedIn_ && mail_.POPClient.Connected();
}

void TReceiveWorkflow::DropClosedSession()
{
    TmsPOPClient& pop = mail_.POPClient;
    if (pop.Connected() && pop.PeerHasClosed()) {
        // Nothing of an idle session is lost: deletions are only sent in a transfer, which
        // ends its session itself.
        pop.Disconnect();
        loggedIn_ = false;
    }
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
    DropClosedSession();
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

namespace {

// The message line after a list that could not log in: the reason stays in view until the
// next command, where the Postoffice shown after it would otherwise leave only "No new eMail".
std::string ListFailureText(const std::string& reason)
{
    return "Error when calling list: " + (reason.empty() ? std::string("See protocol") : reason);
}

const char* const kCancelledText = "Cancelled";

// What broke a transfer off, kept in view after its error box is closed; empty for a Stop,
// which says "Cancelled" itself.
std::string TransferFailureText(const std::exception_ptr& failure)
{
    std::string reason;
    try {
        std::rethrow_exception(failure);
    } catch (const EmsCanceledError&) {
        return {};
    } catch (const Exception& error) {
        reason = ErrorText(error);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    return "Error when transferring: " + (reason.empty() ? std::string("See protocol") : reason);
}

}  // namespace

// Marks a list or transfer as running for as long as it runs: the window shows Stop, and the
// view locks what could touch the session or the rows.
class TReceiveWorkflow::TSessionStep {
public:
    explicit TSessionStep(TReceiveWorkflow& flow) : flow_(flow)
    {
        if (flow_.stepDepth_++ > 0)
            return;
        flow_.stopped_ = false;
        flow_.resources_.StopRequested = false;
        flow_.resources_.Busy = true;
        flow_.window_.SetConnectionDisplay(cdSessionRunning);
        if (flow_.OnStepChanged)
            flow_.OnStepChanged();
    }
    ~TSessionStep()
    {
        if (--flow_.stepDepth_ > 0)
            return;
        flow_.resources_.Busy = false;
        flow_.resources_.StopRequested = false;
        // The listed total stays for the transfer that follows a list.
        const std::int32_t total = flow_.mail_.TotalBytes;
        flow_.window_.SetConnectionDisplay(cdSessionEnded);
        flow_.mail_.TotalBytes = total;
        if (flow_.OnStepChanged)
            flow_.OnStepChanged();
    }
    TSessionStep(const TSessionStep&) = delete;
    TSessionStep& operator=(const TSessionStep&) = delete;

private:
    TReceiveWorkflow& flow_;
};

void TReceiveWorkflow::CheckStop()
{
    if (resources_.StopRequested)
        throw EmsCanceledError();
}

void TReceiveWorkflow::AfterStop()
{
    stopped_ = true;
    loggedIn_ = false;
    // Stopped inside an answer, the session is out of step: it ends without QUIT, so the
    // server deletes nothing.
    if (mail_.POPClient.Connected())
        mail_.POPClient.Disconnect();
    if (StatePictures) {
        // Server rows of a session that is gone stand for nothing any more.
        Rows.clear();
        StatePictures = false;
        SetServerListWaiting(false);
        ShowMailFiles(true, store_.IncomingList);
    }
    window_.SetMsgLabel(kCancelledText);
}

void TReceiveWorkflow::ShowListFailure()
{
    const std::string text = ListFailureText(listError_);
    window_.SetMsgLabel(text);
    window_.SetStatusPanel(spMessage, text);
}

bool TReceiveWorkflow::CollectAll()
{
    bool done = false;
    {
        TSessionStep step(*this);
        // A dial runs inside the step, so Stop can end it as well.
        if (!SwitchReceiveConnection(true))
            return false;
        try {
            ListServerMail(true);
            done = !listFailed_ && !stopped_;
            if (serverCount_ > 0)
                done = TransferServerMail() && done;
        } catch (const EmsCanceledError&) {
            AfterStop();
            done = false;
        }
    }
    SwitchReceiveConnection(false);
    SetServerListWaiting(false);
    if (stopped_)
        window_.SetMsgLabel(kCancelledText);
    else if (listFailed_)
        ShowListFailure();
    else
        window_.SetMsgLabel(serverCount_ > 0 ? std::to_string(serverCount_) + " eMail processed" : "No new eMail");
    return done;
}

void TReceiveWorkflow::GetList()
{
    {
        TSessionStep step(*this);
        if (!resources_.OnLineDetect().Online() && !SwitchReceiveConnection(true))
            return;
        try {
            ListServerMail(true);
        } catch (const EmsCanceledError&) {
            AfterStop();
        }
    }
    resources_.PlaySound(5);
    if (serverCount_ >= 1 && !stopped_)
        SetServerListWaiting(true);
    else
        SwitchReceiveConnection(false);
    if (stopped_)
        window_.SetMsgLabel(kCancelledText);
    else if (listFailed_)
        ShowListFailure();
    else
        window_.SetMsgLabel(serverCount_ >= 1 ? std::to_string(serverCount_) + " eMail waiting" : "No new eMail");
}

bool TReceiveWorkflow::ListTransfer()
{
    SetServerListWaiting(false);
    bool done = false;
    {
        TSessionStep step(*this);
        // Opening ends the session the list left open, so the transfer logs in again.
        if (!resources_.Online && !SwitchReceiveConnection(true))
            return false;
        try {
            done = TransferServerMail();
        } catch (const EmsCanceledError&) {
            AfterStop();
        }
    }
    SwitchReceiveConnection(false);
    SetServerListWaiting(false);
    if (stopped_)
        window_.SetMsgLabel(kCancelledText);
    return done;
}

// A part of a list, of a session that is gone, stands for nothing: the session ends without
// QUIT and the rows listed so far go with it.
void TReceiveWorkflow::DropPartialList()
{
    loggedIn_ = false;
    if (mail_.POPClient.Connected())
        mail_.POPClient.Disconnect();
    Rows.clear();
    serverCount_ = 0;
    mail_.TotalBytes = 0;
    Changed();
}

void TReceiveWorkflow::ListServerMail(bool keepOpen)
{
    TmsPOPClient& pop = mail_.POPClient;
    StatePictures = true;
    listFailed_ = false;
    listError_.clear();
    mail_.ListingHeaders = true;
    Rows.clear();
    mail_.TotalBytes = 0;
    serverCount_ = 0;
    ReportStyle();
    Changed();
    TSessionStep step(*this);
    {
        TBusyCursor busy(window_);
        bool listed = true;
        // A list that fails keeps its reason for the message line; a session that failed
        // stands for nothing, and the next list logs in again.
        auto listFailed = [&](const Exception& error) {
            listFailed_ = true;
            listError_ = ErrorText(error);
            resources_.ShowStatus("Error when calling list\rSee protocol");
            // The protocol holds the server's side; the log keeps our reason beside it.
            state_.SessionLog.Add(listError_);
        };
        try {
            if (!SessionOpen())
                Login();
            resources_.ShowStatus(std::to_string(pop.MessageCount()) + "  eMail at: \"" + pop.Host() + "\"");
            if (pop.ServerMessageCount() > pop.MessageCount())
                resources_.ShowStatus(TooManyMessagesText(pop.ServerMessageCount(), pop.MessageCount()));
            resources_.msEstTimer().SetEnabled(false);
            window_.SetStatusPanel(spRemaining, "00:00:00");
        } catch (const EmsCanceledError&) {
            // Stop during the login: nothing was listed, and nothing failed.
            listed = false;
            stopped_ = true;
            loggedIn_ = false;
            if (pop.Connected())
                pop.Disconnect();
        } catch (const Exception& error) {
            listed = false;
            listFailed(error);
            if (pop.Connected()) {
                try {
                    QuitSession();
                } catch (const Exception&) {
                    pop.Disconnect();
                }
            }
            // A LAN set has no line to stop; its session has just ended.
            if (!state_.Client.LANClient)
                resources_.ActionStop();
            resources_.StopRequested = false;
        }
        if (listed) {
            serverCount_ = pop.MessageCount();
            ReadFiledIds();
            if (serverCount_ == 0) {
                resources_.ShowStatus("Postoffice is empty");
                keepOpen = false;
            }
            try {
                long requested = 0;
                for (long i = 0; i < serverCount_; ++i) {
                    CheckStop();
                    if (requested - i <= kListAhead / 2)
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
            } catch (const EmsCanceledError&) {
                stopped_ = true;
                DropPartialList();
            } catch (const Exception& error) {
                // Broken off by the server or the line (or by a Stop between two waits, which
                // closed the socket): no QUIT on a session out of step (nothing was deleted in it).
                if (resources_.StopRequested)
                    stopped_ = true;
                else
                    listFailed(error);
                DropPartialList();
            }
        }
        if (!keepOpen && SessionOpen())
            QuitSession();
    }
    if (Rows.empty()) {
        StatePictures = false;
        ShowMailFiles(true, store_.IncomingList);
    } else {
        SetServerListWaiting(true);
    }
    if (listFailed_)
        ShowListFailure();
    else if (stopped_)
        window_.SetMsgLabel(kCancelledText);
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
    // The server sends the next messages while this one is filed. They are asked for in
    // batches, each in one write, once half of the last batch is taken; the texts kept on
    // their way stay within a bound.
    if (requestedTo_ > first + kTransferLookAhead / 2)
        return;
    long long ahead = 0;
    std::size_t next = std::max(first, requestedTo_);
    for (std::size_t i = first; i < next; ++i)
        if (RetrievesUnasked(Rows[i]))
            ahead += RowSize(Rows[i]);
    const std::size_t end = std::min(Rows.size(), first + kTransferLookAhead);
    for (; next < end && ahead < kTransferAheadBytes; ++next)
        if (RetrievesUnasked(Rows[next])) {
            pop.RequestMessage(static_cast<long>(next));
            ahead += RowSize(Rows[next]);
        }
    requestedTo_ = next;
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
        if (requested - i <= kListAhead / 2)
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
    requestedTo_ = 0;
    mail_.LastMessageHandled = false;
    mail_.BytesDone = 0;
    mail_.ListingHeaders = false;
    TSessionStep step(*this);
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
            CheckStop();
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
                pop.CheckRetrievedSize(size);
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
        // A Stop between two waits closes the socket, and the next command fails on it: that
        // is the Stop, not a fault of the server.
        failure = resources_.StopRequested ? std::make_exception_ptr(EmsCanceledError()) : std::current_exception();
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
    if (const std::string text = failure ? TransferFailureText(failure) : std::string(); !text.empty()) {
        window_.SetMsgLabel(text);
        window_.SetStatusPanel(spMessage, text);
    }
}

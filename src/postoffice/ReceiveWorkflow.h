// The receive view's work without widgets: listing the mailbox into server rows, deciding
// and acting on each row, showing message files as local rows, and the local file commands.
// The view shows Rows and calls these; brisko-cli runs "Collect all eMail" through them.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "postoffice/MailStore.h"
#include "postoffice/ReceiveRows.h"
#include "postoffice/ReceiveRules.h"
#include "postoffice/UidlStore.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MailUnit.h"
#include "session/MainWindowPort.h"
#include "session/ResourceUnit.h"

// The status text when a new session finds a mailbox that no longer matches its list.
inline constexpr const char* kMailboxChangedText =
    "The mailbox has changed since the list was fetched: nothing transferred, get the eMail list again";
// The status text when the server names more messages than a session works on.
std::string TooManyMessagesText(long named, long listed);

class TReceiveWorkflow {
public:
    TReceiveWorkflow(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                     TResources& resources, TMailStore& store);

    TMailModule& Mail() { return mail_; }

    std::vector<TReceiveRow> Rows;
    // Whether the rows carry state pictures (a server list) or not (local rows).
    bool StatePictures = false;
    TReceiveRequirements Requirements;
    // The separators of the size texts; the system's unless a test sets others.
    std::string GroupSeparator;
    std::string DecimalPoint;
    // Called after every change of the rows or of ServerListWaiting.
    std::function<void()> OnChanged;
    // Called when one row was added at the end or changed in place, instead of OnChanged, so
    // a long list is not rebuilt for every row.
    std::function<void(int row)> OnRowChanged;
    // Called when the list goes back to report style (a server list or a new set of files).
    std::function<void()> OnReportStyle;
    // Called when a session step starts or ends, so the view can lock its commands.
    std::function<void()> OnStepChanged;
    // A listed server list waits for "List transfer" (which the mode buttons go with).
    bool ServerListWaiting() const { return serverListWaiting_; }
    // A list or transfer step runs: only Stop and commands that touch neither the session
    // nor the rows may run meanwhile.
    bool StepRunning() const { return stepDepth_ > 0; }

    // "Collect all eMail". Whether the run completed: false when no password was given, the
    // list step failed or the transfer was refused; raises what the transfer raised.
    bool CollectAll();
    // "Get eMail list".
    void GetList();
    // "List transfer"; false when nothing could be transferred.
    bool ListTransfer();
    // Gives the listed rows among `rows` the mode.
    void SetModes(const std::vector<int>& rows, int mode);

    // Opens (password, then dial-up or socket) or closes the receiving connection; false when
    // no POP3 password was given.
    bool SwitchReceiveConnection(bool open);
    void ListServerMail(bool keepOpen);
    // False when the mailbox no longer matched the list and nothing was done.
    bool TransferServerMail();

    // The message count the last list step found at the server.
    long ServerCount() const { return serverCount_; }
    // Whether the last list step could not log in.
    bool ListFailed() const { return listFailed_; }
    // Whether Stop or Hang-up ended the last command.
    bool Stopped() const { return stopped_; }
    // Retrieved messages of the last transfer.
    int RetrievedCount() const { return retrieved_; }

    std::string SizeText(long long size) const { return SizeColumnText(size, GroupSeparator); }
    long long RowSize(const TReceiveRow& row) const { return ReadSizeColumn(row.Size, DecimalPoint); }

    // Local rows. ShowMailFiles replaces the rows with the message files of `files` (or, with
    // `relist`, of the freshly listed Postoffice); AddMailFileRow adds one if it can be read.
    void ShowMailFiles(bool relist, const std::vector<std::string>& files);
    bool AddMailFileRow(const std::string& path, TmsMessage& message);
    // The local row of the message file at `path` from its listing text (HeaderScan), read
    // into `message`; none when the reader refuses the text.
    std::optional<TReceiveRow> MailFileRow(const std::string& path, long long size, std::string listingText,
                                           TmsMessage& message) const;
    void ClearList();
    void ReloadPostoffice();
    // Runs what the open mode asks when the view has been shown.
    void PerformOpenMode(bool visible);
    void LoadLocal();
    // The files of the rows; empty names for server rows.
    std::vector<std::string> RowFiles(const std::vector<int>& rows) const;
    // Whether `rows` is not empty and every row stands for a message file: opening, deleting
    // and moving act on files, never on the messages of a server list.
    bool FileRows(const std::vector<int>& rows) const;
    void OpenRow(int row);
    // "eMail Header" of row `row` (the header of the message object when it is no row).
    void ShowHeader(int row);
    void DeleteRows(std::vector<int> rows);
    void MoveRows(std::vector<int> rows);

private:
    class TSessionStep;

    // Whether a session of ours is open; one the server closed meanwhile is let go, so the
    // next step logs in anew instead of failing on a dead connection.
    bool SessionOpen();
    void DropClosedSession();
    void DropPartialList();
    void Login();
    void QuitSession();
    // Whether the freshly opened session still numbers the listed messages as the list did.
    bool MailboxMatchesList();
    // Whether the row's message is fetched by the decision alone, without the size question.
    bool RetrievesUnasked(const TReceiveRow& row) const;
    // Asks the server ahead, in batches, for the messages of the next rows that are fetched
    // unasked.
    void RequestAhead(long from);
    // The local row of a message just filed at `path` from `text`, kept for ShowFiledRows.
    void AddFiledRow(const std::string& path, const std::string& text);
    // Shows the rows of the files filed by the transfer, as ShowMailFiles would show them.
    void ShowFiledRows();
    // Ends the session a waiting server list kept open (with QUIT) when the list goes.
    void EndWaitingList();
    // Raises EmsCanceledError once Stop or Hang-up asked the running step to end.
    void CheckStop();
    // After Stop or Hang-up ended a command: the session ends without QUIT, server rows give
    // way to the Postoffice, and the message line says so.
    void AfterStop();
    // The message line and status panel after a failed list, which showing the Postoffice
    // would otherwise overwrite.
    void ShowListFailure();
    // The closing work of a transfer, also after `failure`; a failing QUIT becomes the failure
    // when there was none.
    void FinishTransfer(std::exception_ptr& failure);
    void SetServerListWaiting(bool waiting);
    // The ids of filed messages (ReceiveFiledIds.cpp): the session's UIDL answer and the
    // active set's store, whether message `index` was filed before, noting one just filed,
    // and writing the store after a transfer.
    void ReadFiledIds();
    bool FiledBefore(long index) const;
    void NoteFiled(long index);
    void SaveFiledIds();
    void Changed();
    void RowChanged(int row);
    void ReportStyle();
    void RemoveRows(std::vector<int> rows);

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailModule& mail_;
    TResources& resources_;
    TMailStore& store_;
    bool serverListWaiting_ = false;
    bool loggedIn_ = false;
    bool listFailed_ = false;
    std::string listError_;
    bool stopped_ = false;
    int stepDepth_ = 0;
    long serverCount_ = 0;
    int retrieved_ = 0;
    // The row after the last one the transfer asked for ahead.
    std::size_t requestedTo_ = 0;
    std::vector<TReceiveRow> filedRows_;
    std::vector<std::string> uniqueIds_;
    std::optional<TUidlStore> filedIds_;
};

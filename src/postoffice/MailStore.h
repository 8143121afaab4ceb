// The Postoffice store: the file lists the views share, listing a folder into them, filing
// received and outgoing messages under fresh names, and the folder choices the views keep.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "postoffice/MailFileWriter.h"
#include "session/AppState.h"
#include "session/MainWindowPort.h"

class TmsMessage;

// The kinds of ListMailFiles.
enum TMailListKind { mlIncoming = 1, mlOutgoing = 2, mlScratch = 3 };

// What the main window shows of the incoming list after it was listed: the message counter
// and the browse spinner (range 0 to SpinMaximum, value 0).
struct TIncomingCounter {
    std::string Text;
    int SpinMaximum = 0;
    bool SpinEnabled = false;
};

class TMailStore {
public:
    TMailStore(TAppState& state, TMainWindowPort& window);

    // Full paths, in listing order.
    std::vector<std::string> IncomingList;
    std::vector<std::string> OutgoingList;
    std::vector<std::string> ScratchList;

    // Called after every listing of the incoming list, found or not.
    std::function<void(const TIncomingCounter&)> OnIncomingCounted;
    // The clock that names new files.
    std::function<std::time_t()> Clock = [] { return std::time(nullptr); };

    std::vector<std::string>& List(int kind);

    // Refills the list of `kind` with folder + name of every file in `folder` matching `mask`
    // (hidden and read-only files too; not folders), numbered names in filing order. Whether
    // anything was found; a folder that cannot be read gives an empty list.
    bool ListMailFiles(int kind, const std::string& folder, const std::string& mask);
    // Removes what filings in the Postoffice and the sent folder left half done when the
    // program ended during them, noting each in the session log. At start only, before
    // anything is filed.
    void RemoveUnfinishedFilings();
    // The incoming list of the Postoffice ("E*.eml").
    bool ListPostoffice();
    // The outgoing queue of the Postoffice ("S*.eml").
    bool ListOutgoing();

    // Files the text of a received message exactly as the server sent it as a new "E" file
    // of the Postoffice, appends it to the incoming list and reports "eMail %d filed as %s"
    // (index + 1) in the status panel and the session log. Outside a transfer the file is on
    // disk when this returns. Raises EFCreateError.
    std::string FileIncomingMessage(const std::string& messageText, int index);
    // During a POP3 transfer the filed messages are flushed to disk together, before the
    // session ends and commits its deletions: one flush per message would cost more than
    // the transfer. Between BeginTransfer and FlushTransfer FileIncomingMessage flushes nothing.
    void BeginTransfer();
    // Flushes what was filed since BeginTransfer; raises EFCreateError when that fails, and
    // the caller must then end the session without committing its deletions.
    void FlushTransfer();
    // Writes `message` through the message writer as a new file of `folder` named `prefix` +
    // number ("S" for the queue and the sent messages); returns its path. Raises the
    // writer's errors and EFCreateError.
    std::string FileMessage(TmsMessage& message, const std::string& folder, const std::string& prefix);

    // The folder last chosen as target of a move, without a trailing "/"; at first eMails.
    const std::string& LastMoveFolder() const { return lastMoveFolder_; }
    void SetLastMoveFolder(const std::string& folder);

private:
    TAppState& state_;
    TMainWindowPort& window_;
    std::string lastMoveFolder_;
    bool transfer_ = false;
    std::vector<std::string> unflushed_;
    TTakenNames transferNames_;
};

// The message counter text: "3 eMail at Postoffice".
std::string IncomingCounterText(std::size_t count);

// A working folder chosen by the user, or the default eMails folder (without trailing "/")
// when the choice does not exist or its path does not contain "eMails".
std::string CheckedWorkingFolder(const std::string& chosen);
// The last path component of a folder, as captions show it ("Working folder: " + this).
std::string FolderCaptionName(const std::string& folder);

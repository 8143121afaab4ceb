// The outgoing view's rules without widgets: which commands are enabled for what the lists
// hold, what showing and hiding the view do in each open mode, and where a link clicked in
// the body goes.
#pragma once

#include <string>
#include <string_view>

// What the enabling of the view's commands depends on.
struct TSendViewCounts {
    int QueueRows = 0;
    int SelectedQueueRows = 0;
    int AttachmentRows = 0;
    int ToEntries = 0;
    int CcEntries = 0;
    int BccEntries = 0;
};

struct TSendViewEnabling {
    // The bottom panel with the attachment list and the queue.
    bool BottomPanel = false;
    bool SendAll = false;
    bool DeleteQueued = false;
    bool SendSelected = false;
    bool Reload = false;
    bool RemoveAttachment = false;
    // Change and remove of each address list, indexed by TAddressListKind.
    bool ChangeAddress[3] = {};
    bool RemoveAddress[3] = {};
};
TSendViewEnabling SendViewEnabling(const TSendViewCounts& counts);

// The attachment list shows large icons for up to two rows and a plain list beyond.
bool AttachmentsAsList(int rows);

// What showing the view does after the body control is set up.
enum TShowWork {
    swPost,              // 0, 2 and 4: the work follows once the view is visible
    swTakeFromEditor,    // 5: the text comes back from the compose editor
    swResetOpenMode,     // anything else: the open mode becomes 0
};
TShowWork ShowWork(int openMode);

// The work that follows once the view is visible.
enum TPostedWork {
    pwNothing,       // the program is still starting, or nothing was asked for
    pwClear,         // 0: an empty form
    pwLoadFile,      // 2: CurrentMailFile into the form (reply, forward, command line)
    pwNewToAddress,  // 4: a new message to the mail link in CurrentMailFile
};
TPostedWork PostedWork(int openMode, bool firstShow);

// What hiding the view does.
enum THideWork {
    hwClearMessage,    // 0: the message object is cleared and CurrentMailFile emptied
    hwHandToEditor,    // 5: the text goes to the compose editor
    hwNothing,
};
THideWork HideWork(int openMode);

// A link clicked in the body: a mail link starts a message in this view, anything else
// opens with the desktop.
struct TBodyLink {
    bool MailTo = false;
    // The mailto: URL, or the URL for the desktop.
    std::string Url;
};
TBodyLink BodyLinkTarget(std::string_view linkText);

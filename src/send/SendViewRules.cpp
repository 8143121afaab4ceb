/*
 * Turns the outgoing view's list counts and open mode into plain decisions the view carries out:
 * command enabling, the work done on show, after show and on hide, and a clicked link's target.
 * ShowWork, PostedWork and HideWork each read the same open mode at their own moment. PostedWork
 * gives pwNothing on the first show whatever the mode.
 */
#include "send/SendViewRules.h"

#include "mime/msText.h"
#include "postoffice/ViewerRules.h"
#include "session/AppState.h"

TSendViewEnabling SendViewEnabling(const TSendViewCounts& counts)
{
    TSendViewEnabling enabling;
    const bool queued = counts.QueueRows > 0;
    // Attachments added to a form with an empty queue would otherwise be out of sight.
    enabling.BottomPanel = queued || counts.AttachmentRows > 0;
    enabling.SendAll = queued;
    enabling.DeleteQueued = queued;
    // Sending and reloading act on a single queue row, so both an empty and a multiple selection
    // disable them.
    enabling.SendSelected = counts.SelectedQueueRows == 1;
    enabling.Reload = counts.SelectedQueueRows == 1;
    enabling.RemoveAttachment = counts.AttachmentRows > 0;
    // The order To, Cc, Bcc gives the index into ChangeAddress and RemoveAddress, and both flags
    // of a kind follow the same count.
    const int entries[3] = {counts.ToEntries, counts.CcEntries, counts.BccEntries};
    for (int kind = 0; kind < 3; ++kind) {
        enabling.ChangeAddress[kind] = entries[kind] > 0;
        enabling.RemoveAddress[kind] = entries[kind] > 0;
    }
    return enabling;
}

bool AttachmentsAsList(int rows)
{
    // Two rows keep large icons and three switch to the list; zero or a negative count gives
    // false.
    return rows > 2;
}

TShowWork ShowWork(int openMode)
{
    // Modes 1, 3 and 7, and any unknown value, fall to the default.
    switch (openMode) {
    case omNone:
    case omLoadToSend:
    case omNewToAddress:
        return swPost;
    case omHandOverText:
        return swTakeFromEditor;
    default:
        return swResetOpenMode;
    }
}

TPostedWork PostedWork(int openMode, bool firstShow)
{
    if (firstShow)
        return pwNothing;
    // Mode 5 and every mode not listed here give nothing to post.
    switch (openMode) {
    case omNone:
        return pwClear;
    case omLoadToSend:
        return pwLoadFile;
    case omNewToAddress:
        return pwNewToAddress;
    default:
        return pwNothing;
    }
}

THideWork HideWork(int openMode)
{
    switch (openMode) {
    case omNone:
        return hwClearMessage;
    case omHandOverText:
        return hwHandToEditor;
    default:
        return hwNothing;
    }
}

TBodyLink BodyLinkTarget(std::string_view linkText)
{
    TBodyLink link;
    link.Url = LinkUrl(linkText);
    // The scheme is compared without case, so "MAILTO:" counts too; the URL from LinkUrl is kept
    // either way.
    link.MailTo = StartsWithNoCase(link.Url, "mailto:");
    return link;
}

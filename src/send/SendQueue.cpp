/*
 * Keeps the rows of the outgoing queue and runs the send commands over them. ReloadQueue builds
 * each row from the header block of its file; StoreForm, SendSelected, ReloadForEditing and
 * DeleteRow change files and rows, then call RowsChanged so the form re-shows the list.
 * SendSelected loads a row into the form and goes through SendCurrent. SendAll opens one SMTP
 * session and, for each row, SendQueued reads the file in two parts and hands the text to Transfer
 * in batch mode, while TSentBatches gathers the "Sent" copies. formFile_ names the queue file
 * behind the form's message and is cleared once that message is stored, sent or dropped.
 */
#include "send/SendQueue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "mime/msExceptions.h"
#include "mime/msStreams.h"
#include "platform/Folders.h"
#include "postoffice/MailFileWriter.h"
#include "send/OutgoingMessage.h"
#include "send/SentBatches.h"
#include "send/StoredText.h"
#include "session/CertificateTrust.h"
#include "session/ResourceUnit.h"

namespace fs = std::filesystem;

namespace {

// True when any field holds something; attachments or a subject alone are enough.
bool HasContent(const TOutgoingFields& fields)
{
    return fields.BodyHasText() || !fields.To.empty() || !fields.Cc.empty() || !fields.Bcc.empty() ||
           !fields.Attachments.empty() || !fields.Subject.empty();
}

// The rows need the header block only: the rest of a large queue file is never read.
std::string HeaderBlock(const std::string& path)
{
    // The file is read in 16 KiB pieces. If no blank line appears in the first 1 MiB, those bytes
    // are returned without one.
    constexpr std::size_t kPiece = 16 * 1024;
    constexpr std::size_t kMaxHeader = 1024 * 1024;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EFOpenError("Cannot open file \"" + path + "\"");
    std::string text;
    while (text.size() < kMaxHeader) {
        const std::size_t before = text.size();
        text.resize(before + kPiece);
        file.read(text.data() + before, kPiece);
        text.resize(before + static_cast<std::size_t>(file.gcount()));
        // The search starts three bytes before the new piece so a terminator split across pieces
        // is found: if a piece ends in "\r\n\r" and the next starts with "\n", a search from 16381
        // finds it at 16381.
        const std::size_t from = before < 3 ? 0 : before - 3;
        const std::size_t end = text.find("\r\n\r\n", from);
        if (end != std::string::npos) {
            // Body bytes read in the same piece are cut off after the blank line.
            text.resize(end + 4);
            break;
        }
        // A read of zero bytes is the end of the file, so a file with no blank line is returned
        // whole.
        if (file.gcount() == 0)
            break;
    }
    return text;
}

// The start of a queue file, read until its header block is complete or the file ends: the
// large rest is read straight behind the header that is sent in its place, instead of being
// read and then copied there.
std::string ReadStart(TmsFileStream& file)
{
    constexpr std::size_t kPiece = 64 * 1024;
    // Most queue files are smaller than a piece: they are read without zeroing a whole piece.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0));
    std::string text;
    for (;;) {
        const std::size_t before = text.size();
        // Up to the expected size, each read asks only for what remains. A 100000-byte file is
        // read as 65536 and then 34464 bytes; after that, full pieces are asked for until a read
        // returns nothing.
        const std::size_t piece = before < size ? std::min(kPiece, size - before) : kPiece;
        text.resize(before + piece);
        const std::size_t got = file.Read(text.data() + before, piece);
        text.resize(before + got);
        // Unlike HeaderBlock, everything read past the blank line is kept, and ReadRest goes on
        // from the stream's position.
        if (got == 0 || text.find("\r\n\r\n", before < 3 ? 0 : before - 3) != std::string::npos)
            return text;
    }
}

// Appends the rest of the file to `text`, also what it grew by meanwhile.
void ReadRest(TmsFileStream& file, std::string& text)
{
    std::size_t done = text.size();
    // The string is sized to what the file says is left, filled, and trimmed to what actually
    // arrived. The loop after it reads in 64 KiB pieces until Read returns zero, which picks up
    // bytes written since Size was taken.
    text.resize(done + static_cast<std::size_t>(std::max<std::int64_t>(file.Size() - file.Position(), 0)));
    while (done < text.size()) {
        const std::size_t got = file.Read(text.data() + done, text.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    text.resize(done);
    char piece[64 * 1024];
    while (const std::size_t got = file.Read(piece, sizeof piece))
        text.append(piece, got);
}

// The error_code overload keeps a missing or locked file from throwing; the failure is ignored.
void RemoveFile(const std::string& path)
{
    std::error_code error;
    fs::remove(path, error);
}

}  // namespace

TSendQueue::TSendQueue(TAppState& state, TMailModule& mail, TMailStore& store, TMainWindowPort& window,
                       TDialogs& dialogs, TSendFormPort& form)
    : state_(state), mail_(mail), store_(store), window_(window), dialogs_(dialogs), form_(form)
{
}

void TSendQueue::RowsChanged()
{
    // Without a handler, changes are not announced.
    if (OnRowsChanged)
        OnRowsChanged();
}

void TSendQueue::ReloadQueue()
{
    // The rows are rebuilt from the store's list, so every picture goes back to qpNone.
    rows_.clear();
    store_.ListOutgoing();
    TmsMessage message;
    for (const std::string& path : store_.OutgoingList) {
        TQueueRow row;
        row.Path = path;
        // One message object serves every file; clearing it keeps one file's recipients out of the
        // next row.
        message.Clear();
        try {
            message.LoadFromBytes(HeaderBlock(path));
            // The caption stays empty when the file names no recipient.
            if (message.Recipients().Count() > 0)
                row.Caption = message.Recipients().Items(0).Name();
            row.Subject = message.Subject();
        } catch (const Exception& error) {
            // The row stays, so the file can still be deleted from the list.
            row.Subject = error.Message();
        }
        rows_.push_back(std::move(row));
    }
    RowsChanged();
}

std::string TSendQueue::StoreForm()
{
    // Composing can throw before anything is written, which leaves the form and formFile_ as they
    // were.
    ComposeMessage(form_.Fields(), state_.Client, mail_.MessageMail, mail_.TotalBytes);
    const std::string path = WriteNewMailFile(PostofficeFolder(), "S", QueueFileText(mail_.MessageMail), Clock());
    // The message now has a file of its own: the one it was reopened from has done its part.
    if (!formFile_.empty() && formFile_ != path)
        RemoveFile(formFile_);
    // The form is emptied next, so it no longer stands for any file.
    formFile_.clear();
    form_.ClearForm();
    ReloadQueue();
    return path;
}

void TSendQueue::OfferToStoreForm()
{
    // A form loaded from a queue file has that file; only a message of its own could be lost.
    if (!HasContent(form_.Fields()) || !formFile_.empty())
        return;
    // A No stores nothing, and the caller goes on regardless.
    if (dialogs_.MessageDlg(SaveOpenQuestion, mtConfirmation, mbYesNo) == mrYes)
        StoreForm();
}

TMultiMailChoice TSendQueue::SendFromForm(const std::function<TMultiMailChoice()>& askMethod)
{
    // Without an SMTP host, nothing is composed or sent.
    if (mail_.SMTPClient.Host().empty())
        return mmNone;
    // Zero or one To entries send at once and report mmMemo. The result of SendCurrent is not
    // passed on.
    if (form_.Fields().To.size() < 2) {
        SendCurrent(false);
        return mmMemo;
    }
    // Without an askMethod the result is mmNone and nothing is sent.
    const TMultiMailChoice choice = askMethod ? askMethod() : mmNone;
    if (choice == mmMemo)
        SendCurrent(false);
    return choice;
}


void TSendQueue::SendSelected(std::size_t index)
{
    if (index >= rows_.size())
        return;
    // The path is copied because storing the form reloads rows_; the row is found again by its
    // path and the command ends if it is gone.
    const std::string path = rows_[index].Path;
    OfferToStoreForm();
    // Storing the form reloads the rows.
    index = static_cast<std::size_t>(std::find_if(rows_.begin(), rows_.end(), [&](const TQueueRow& row) {
                                         return row.Path == path;
                                     }) - rows_.begin());
    if (index >= rows_.size())
        return;
    // With false, this step leaves the send command alone; the step in Transfer turns it off. The
    // nested depth keeps Stop shown throughout.
    TSendStep step(*this, false);
    state_.MessageSent = false;
    std::error_code error;
    if (fs::exists(path, error) && form_.LoadMessageFile(path)) {
        // Set before sending, so that a successful Transfer deletes this file, and a failed one
        // keeps it without ParkUnsentForm writing a second copy.
        formFile_ = path;
        // Several recipients: nothing is sent and the message stays in the form with formFile_
        // still set.
        if (mail_.MessageMail.Recipients().Count() > 1) {
            dialogs_.ShowMessage(SelectedMultipleText);
            ReloadQueue();
            return;
        }
        const bool sent = SendCurrent(false);
        rows_[index].StatePicture = sent ? qpSent : qpFailed;
        RowsChanged();
        if (!sent) {
            dialogs_.MessageDlg(MalfunctionText, mtError, mbOK);
            state_.MessageSent = false;
        }
    }
    // A sent row's file is removed again (already gone after Transfer, which is ignored). Then the
    // form and formFile_ are cleared, so a failed message's file simply stays queued.
    store_.ListOutgoing();
    if (index < rows_.size() && rows_[index].StatePicture == qpSent) {
        RemoveFile(rows_[index].Path);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    form_.ClearForm();
    formFile_.clear();
    ReloadQueue();
}

void TSendQueue::SendAll()
{
    // An empty queue opens no connection.
    if (rows_.empty())
        return;
    // A failure is held here so that the session is closed and the sent rows leave the queue
    // before it is rethrown.
    std::exception_ptr failure;
    bool listCheck = false;
    {
        TSendStep step(*this, false);
        // Copies left from an earlier run must not be credited to this run's first message.
        unflushed_.clear();
        TSentBatches batches([this](const std::string& error) { mail_.ShowStatus(error); });
        mail_.SendConnection(true);
        if (state_.Client.SMTPIdent && !mail_.POPClient.Connected())
            mail_.POPClient.Login();
        // The sending connection is the SMTP client's bare socket (LAN and socket sets alike)
        // or none at all: either way the session is greeted here.
        OpenSmtpSession();
        TWaitTimer& wait = window_.TimerWaitMulti();
        wait.SetEnabled(true);
        bool severalShown = false;
        try {
            // The index only moves on when the row stays; a vanished file is erased in place.
            for (std::size_t i = 0; i < rows_.size();) {
                TQueueRow& row = rows_[i];
                std::error_code error;
                if (!fs::exists(row.Path, error)) {
                    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
                    RowsChanged();
                    continue;
                }
                switch (SendQueued(row.Path)) {
                case TQueuedResult::Sent:
                    row.StatePicture = qpSent;
                    // std::exchange hands this message's "Sent" copies to the batches with its
                    // queue path and leaves unflushed_ empty for the next row.
                    batches.Add(std::exchange(unflushed_, {}), row.Path);
                    mail_.ShowStatus("Send: \"" + row.Caption + "\"");
                    break;
                case TQueuedResult::Several:
                    // It needs the choice of the send command; the others still go.
                    if (!severalShown)
                        dialogs_.ShowMessage(AllMultipleText);
                    severalShown = true;
                    row.StatePicture = qpFailed;
                    break;
                case TQueuedResult::Failed:
                    row.StatePicture = qpFailed;
                    mail_.ShowStatus("Not sent: \"" + row.Caption + "\"");
                    state_.MessageSent = false;
                    break;
                }
                RowsChanged();
                batches.Poll();
                ++i;
                // The wait timer is switched off after the last row.
                wait.SetEnabled(i < rows_.size());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Without an error, events are pumped until something else switches the wait timer off.
        while (!failure && wait.Enabled())
            PumpEventsFor(20);
        wait.SetEnabled(false);
        // If Quit fails, the session is simply disconnected so that cleanup goes on.
        if (mail_.SMTPClient.Connected()) {
            try {
                mail_.SMTPClient.Quit();
            } catch (const Exception&) {
                mail_.SMTPClient.Disconnect();
            }
        }
        // The list-check question is asked only after a run that did not break off.
        if (!failure) {
            if (state_.Prog.CheckPostIn)
                listCheck = dialogs_.MessageDlg(ListCheckQuestion, mtConfirmation, mbYesNo) == mrYes;
            if (!listCheck && state_.Client.SMTPIdent && mail_.POPClient.Connected())
                mail_.POPClient.Quit();
        }
        // Copies not yet handed over go to the batches' last flush before the files are removed.
        batches.Finish(std::exchange(unflushed_, {}));
        // The messages that went leave the queue even when the run broke off later: left in
        // it they would be sent a second time.
        const std::size_t before = rows_.size();
        std::size_t count = 0;
        // Walking backwards keeps erasures from shifting rows not yet visited: with rows 1 and 3
        // sent, 3 is erased, then 1.
        for (std::size_t i = rows_.size(); i-- > 0;) {
            if (rows_[i].StatePicture != qpSent)
                continue;
            ++count;
            std::error_code error;
            // Only a path the batches have not already removed is deleted here. The row leaves the
            // list even if the deletion fails.
            if (!batches.Removed(rows_[i].Path) && (fs::remove(rows_[i].Path, error), error))
                mail_.ShowStatus("Cannot delete \"" + rows_[i].Path + "\": " + error.message());
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // before counts rows after vanished files were dropped: 5 rows with 3 sent gives "3 eMail
        // from 5 submitted".
        mail_.ShowStatus(std::to_string(count) + " eMail from " + std::to_string(before) + " submitted");
        store_.ListOutgoing();
        RowsChanged();
    }
    // The step has ended by now, so the window shows the session as over before the error passes
    // on.
    if (failure)
        std::rethrow_exception(failure);
    if (listCheck) {
        state_.OpenMode = omGetList;
        window_.SwitchView(vmReceive);
    } else {
        mail_.SendConnection(false);
    }
}

TSendQueue::TQueuedResult TSendQueue::SendQueued(const std::string& path)
{
    std::optional<std::string> text;
    try {
        TmsFileStream file(path, TFileMode::fmOpenRead);
        std::string stored = ReadStart(file);
        state_.MessageSent = false;
        mail_.BytesDone = 0;
        // Files beyond the int32 range report INT32_MAX.
        mail_.TotalBytes = static_cast<std::int32_t>(std::min<std::int64_t>(file.Size(), INT32_MAX));
        text = StoredTextToSend(stored, state_.Client, Clock(), mail_.MessageMail);
        // The rest goes into whichever string is used next: the prepared text, or the stored bytes
        // still to be parsed.
        ReadRest(file, text ? *text : stored);
        if (!text) {
            TmsMessage loaded;
            loaded.LoadFromBytes(std::move(stored));
            mail_.MessageMail.Clear();
            // The recipients are copied before composing, so the check for several recipients also
            // sees the ones of a message that is not composed.
            mail_.MessageMail.Recipients() = loaded.Recipients();
            if (loaded.Recipients().Count() <= 1) {
                mail_.TotalBytes = 1000;
                ComposeQueuedMessage(loaded, state_.Client, mail_.MessageMail, mail_.TotalBytes);
            }
        }
        if (mail_.MessageMail.Recipients().Count() > 1)
            return TQueuedResult::Several;
        // An error thrown here is caught below and fails this row only.
        mail_.MessageMail.Validate();
    } catch (const Exception& error) {
        // A queue file that cannot be read or names nobody is this message's fault, not the run's.
        mail_.ShowStatus(error.Message());
        return TQueuedResult::Failed;
    }
    // An empty string makes Transfer stamp the message and write its text from MessageMail.
    return Transfer(true, text ? std::move(*text) : std::string()) ? TQueuedResult::Sent : TQueuedResult::Failed;
}

void TSendQueue::ReloadForEditing(const std::vector<std::size_t>& selected)
{
    // Here only text in the body triggers the offer, even when the form came from a queue file.
    if (form_.Fields().BodyHasText() &&
        dialogs_.MessageDlg(SaveOpenQuestion, mtConfirmation, mbYesNo) == mrYes)
        StoreForm();
    // Exactly one valid row must be selected; otherwise nothing is loaded after the offer.
    if (selected.size() != 1 || selected.front() >= rows_.size())
        return;
    const std::string path = rows_[selected.front()].Path;
    std::error_code error;
    // The file stays queued until the reopened message is sent or stored again.
    if (fs::exists(path, error) && form_.LoadMessageFile(path))
        formFile_ = path;
}

void TSendQueue::DeleteRow(std::optional<std::size_t> index)
{
    if (!index || *index >= rows_.size()) {
        dialogs_.ShowMessage(NoEmailSelectedText);
        return;
    }
    const std::string path = rows_[*index].Path;
    std::error_code error;
    // A failed removal throws and leaves the row. A file that is already gone reports no error, so
    // its row is removed.
    if (fs::remove(path, error); error)
        throw EFCreateError("Cannot delete \"" + path + "\": " + error.message());
    // The form's message no longer has a file that keeps it queued.
    if (path == formFile_)
        formFile_.clear();
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*index));
    store_.ListOutgoing();
    RowsChanged();
}

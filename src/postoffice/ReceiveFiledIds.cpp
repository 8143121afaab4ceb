// The receive workflow's memory of filed messages: with "Copy + leave" the messages stay at
// the server, and without it every collect would file them again. A server's unique ids
// (UIDL) tell them apart; a server without UIDL is collected as before.
#include "mime/msExceptions.h"
#include "postoffice/ReceiveWorkflow.h"

void TReceiveWorkflow::ReadFiledIds()
{
    uniqueIds_.clear();
    filedIds_.reset();
    // Only messages left at the server come back: with another default mode the ids are not
    // asked for, and the list step costs no more than before.
    if (state_.Prog.RtrvMode != rmCopyLeave)
        return;
    uniqueIds_ = mail_.POPClient.UniqueIds();
    if (uniqueIds_.empty())
        return;
    try {
        filedIds_.emplace(UidlStorePath(state_.Prog.DFUIniName));
    } catch (const Exception& error) {
        // Without the store every message counts as new, and the unreadable file is not
        // replaced.
        state_.SessionLog.Add(error.Message());
        return;
    }
    filedIds_->KeepOnly(uniqueIds_);
}

bool TReceiveWorkflow::FiledBefore(long index) const
{
    return filedIds_ && index >= 0 && static_cast<std::size_t>(index) < uniqueIds_.size() &&
           filedIds_->Contains(uniqueIds_[static_cast<std::size_t>(index)]);
}

void TReceiveWorkflow::NoteFiled(long index)
{
    if (filedIds_ && index >= 0 && static_cast<std::size_t>(index) < uniqueIds_.size())
        filedIds_->Add(uniqueIds_[static_cast<std::size_t>(index)]);
}

void TReceiveWorkflow::SaveFiledIds()
{
    if (!filedIds_ || !filedIds_->Modified())
        return;
    try {
        filedIds_->Save();
    } catch (const Exception& error) {
        // The messages are filed; without the ids the next collect files them once more.
        state_.SessionLog.Add(error.Message());
        resources_.ShowStatus(error.Message());
    }
}

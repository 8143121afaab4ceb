#include "app/Program.h"

#include <filesystem>

#include "platform/Folders.h"
#include "session/ApplyConnectionSet.h"

TProgram::TProgram(TAppState& state, TDialogs& dialogs, std::unique_ptr<TDialUp> dialUp,
                   std::unique_ptr<TSoundPlayer> sounds)
    : state_(state), dialogs_(dialogs)
{
    formMain_ = std::make_unique<TFormMain>(state_, dialogs_);
    mailStore_ = std::make_unique<TMailStore>(state_, *formMain_);
    mailStore_->OnIncomingCounted = [this](const TIncomingCounter& counter) {
        formMain_->SetMailCount(counter.Text, counter.SpinMaximum, counter.SpinEnabled);
    };
    mailStore_->ListPostoffice();
    mailModule_ = std::make_unique<TMailModule>(state_, *formMain_, dialogs_);
    resources_ = std::make_unique<TResources>(state_, *formMain_, dialogs_, *mailModule_, std::move(dialUp),
                                              std::move(sounds));
    mailModule_->AttachResources(resources_.get());
    // The working folder is only shown and offered; one that is gone falls back to eMails.
    std::error_code error;
    if (!std::filesystem::is_directory(state_.Prog.MailPath, error))
        state_.Prog.MailPath = DataRoot() + "eMails";
    WireMainWindow();
}

TProgram::~TProgram()
{
    // The window goes last, but its hooks must not reach the modules once they are gone.
    formMain_->AttachModules(nullptr, nullptr);
    formMain_->ApplyConnectionSet = nullptr;
    formMain_->CountOutgoing = nullptr;
    resources_.reset();
    mailModule_.reset();
}

void TProgram::WireMainWindow()
{
    TFormMain& form = *formMain_;
    form.AttachModules(mailModule_.get(), resources_.get());
    form.ApplyConnectionSet = [this] {
        ApplyConnectionSet(state_.Client, *mailModule_, resources_->DialUp(), *formMain_);
        resources_->ApplySettings();
    };
    form.CountOutgoing = [this] {
        mailStore_->ListOutgoing();
        return mailStore_->OutgoingList.size();
    };
}

/*
 * Holds the outgoing fields without widgets: ClearForm resets the fields, the text type and the
 * message, and LoadMessageFile fills Current from a message file through LoadOutgoingFields.
 */
#include "send/PlainSendForm.h"

#include "platform/Folders.h"
#include "send/OutgoingLoad.h"

TPlainSendForm::TPlainSendForm(TAppState& state, TmsMessage& message, TDialogs& dialogs)
    : state_(state), message_(message), dialogs_(dialogs)
{
}

void TPlainSendForm::ClearForm()
{
    Current = TOutgoingFields{};
    state_.Texts.CurrentTextType = ttPlainText;
    message_.Clear();
}

bool TPlainSendForm::LoadMessageFile(const std::string& path)
{
    const bool reply = state_.ReplyFlag;
    // The reply flag is used up before loading, so a refused or throwing load leaves it false as
    // well.
    state_.ReplyFlag = false;
    std::optional<TOutgoingFields> fields = LoadOutgoingFields(message_, path, reply, AttachmentsFolder(), dialogs_);
    if (!fields)
        return false;
    Current = std::move(*fields);
    state_.Texts.CurrentTextType = Current.TextType;
    return true;
}

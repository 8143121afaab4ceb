// An outgoing form without widgets: it holds the fields and loads message files into them as
// the outgoing view does. brisko-cli sends the queue through it; tests drive the queue with it.
#pragma once

#include <string>

#include "send/SendFormPort.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

class TPlainSendForm : public TSendFormPort {
public:
    TPlainSendForm(TAppState& state, TmsMessage& message, TDialogs& dialogs);

    TOutgoingFields Current;
    bool SendEnabled = true;

    TOutgoingFields Fields() const override { return Current; }
    void ClearForm() override;
    bool LoadMessageFile(const std::string& path) override;
    void SetSendEnabled(bool enabled) override { SendEnabled = enabled; }

private:
    TAppState& state_;
    TmsMessage& message_;
    TDialogs& dialogs_;
};

// What the send queue needs of the outgoing form: its fields, clearing it, loading a file
// into it and the state of its send command. The outgoing view implements it with its
// widgets; TPlainSendForm implements it without any, for brisko-cli and the tests.
// The form implements this interface; it calls nothing here.
#pragma once

#include <string>

#include "send/OutgoingMessage.h"

class TSendFormPort {
public:
    virtual ~TSendFormPort() = default;

    // The fields as the user left them (the body in the form of the current text type).
    virtual TOutgoingFields Fields() const = 0;
    // ClearForm: empty fields, plain text, normal priority, no receipt.
    virtual void ClearForm() = 0;
    // LoadMessageFile: loads the file (LoadOutgoingFields) and shows it; clears the reply
    // flag in every case. Whether it could be loaded.
    virtual bool LoadMessageFile(const std::string& path) = 0;
    // "&Send\r\neMail" is disabled while a send runs.
    virtual void SetSendEnabled(bool enabled) = 0;
};

// What brisko-cli's workflow commands put in place of the user: nobody is there to answer, so
// every question and message goes to standard error and passwords come from the environment
// or the terminal.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "CliOptions.h"
#include "session/ScriptedDialogs.h"

class TCliDialogs : public TScriptedDialogs {
public:
    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons, int helpContext,
                   const std::string& caption) override
    {
        TScriptedDialogs::MessageDlg(text, type, buttons, helpContext, caption);
        return Answer(text, buttons);
    }
    void ShowMessage(const std::string& text) override
    {
        TScriptedDialogs::ShowMessage(text);
        std::cerr << text << '\n';
    }
    std::optional<std::string> PasswordDialog() override
    {
        try {
            return ReadPassword("POP3 password: ");
        } catch (const UsageError&) {
            return std::nullopt;
        }
    }

protected:
    // Shows the question and cancels it; a command that knows a better answer says so.
    virtual int Answer(const std::string& text, unsigned /*buttons*/)
    {
        std::cerr << text << '\n';
        return mrCancel;
    }
};

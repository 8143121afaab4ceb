// The dialogs service for tests and brisko-cli: records every question and answers from a
// queue, in order. When the queue is empty a message box takes its default answer and every
// other dialog counts as cancelled.
#pragma once

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "session/Dialogs.h"

class TScriptedDialogs : public TDialogs {
public:
    // One recorded call: which dialog ("MessageDlg", "ShowMessage", "InputBox", ...), its
    // text (the message, the prompt or the caption) and, for message boxes, type and buttons.
    struct TCall {
        std::string Kind;
        std::string Text;
        TMsgDlgType Type = mtCustom;
        unsigned Buttons = 0;
        std::string Caption;
    };
    // An answer is a message-box result, a text (input, password, file or folder), a font or
    // a colour; std::monostate cancels a non-message dialog.
    using TAnswer = std::variant<std::monostate, int, std::string, TFontChoice, unsigned>;

    void Answer(TAnswer answer) { answers_.push_back(std::move(answer)); }
    // The answer of a message box when the queue is empty.
    void SetDefaultResult(int result) { defaultResult_ = result; }

    const std::vector<TCall>& Calls() const { return calls_; }
    // The texts of all calls of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const;
    bool Asked(const std::string& text) const;
    void Clear() { calls_.clear(); }
    std::size_t PendingAnswers() const { return answers_.size(); }

    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons, int helpContext,
                   const std::string& caption) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& value) override;
    std::optional<std::string> PasswordDialog() override;
    std::optional<std::string> OpenFileName(const std::string& caption, const std::string& folder,
                                            const std::string& filter) override;
    std::optional<std::string> SaveFileName(const std::string& caption, const std::string& path,
                                            const std::string& filter) override;
    std::optional<std::string> BrowseFolder(const std::string& caption, const std::string& folder) override;
    std::optional<TFontChoice> ChooseFont(const TFontChoice& current) override;
    std::optional<unsigned> ChooseColour(unsigned current) override;
    void ShowText(const std::string& caption, const std::string& text) override;
    int RasDoneDialog(bool terminateEnabled) override;
    void Beep() override;

private:
    TAnswer Next();
    std::optional<std::string> NextText(const std::string& kind, const std::string& text);

    std::deque<TAnswer> answers_;
    std::vector<TCall> calls_;
    int defaultResult_ = mrCancel;
};

/*
 * Each dialog method first appends a TCall describing the question to calls_. The ones that expect
 * an answer then take the front of answers_ through Next. An answer of the wrong alternative is
 * still used up, and the dialog falls back to cancel, or for MessageDlg to defaultResult_.
 * ShowMessage, ShowText and Beep only record, so they never use up an answer. Clear empties the
 * record but leaves queued answers in place.
 */
#include "session/ScriptedDialogs.h"

#include <algorithm>

// Matches Kind exactly, whereas Asked matches the text against calls of every kind.
std::vector<std::string> TScriptedDialogs::Texts(const std::string& kind) const
{
    std::vector<std::string> texts;
    for (const TCall& call : calls_)
        if (call.Kind == kind)
            texts.push_back(call.Text);
    return texts;
}

bool TScriptedDialogs::Asked(const std::string& text) const
{
    return std::any_of(calls_.begin(), calls_.end(), [&](const TCall& call) { return call.Text == text; });
}

TScriptedDialogs::TAnswer TScriptedDialogs::Next()
{
    // An empty queue yields monostate, which every caller treats like an answer of the wrong type.
    if (answers_.empty())
        return std::monostate{};
    TAnswer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::string> TScriptedDialogs::NextText(const std::string& kind, const std::string& text)
{
    // All text-returning dialogs share this path, so a queued int or font is used up here and the
    // dialog reads as cancelled.
    calls_.push_back({kind, text, mtCustom, 0, {}});
    TAnswer answer = Next();
    if (const auto* value = std::get_if<std::string>(&answer))
        return *value;
    return std::nullopt;
}

int TScriptedDialogs::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons, int,
                                 const std::string& caption)
{
    calls_.push_back({"MessageDlg", text, type, buttons, caption});
    TAnswer answer = Next();
    if (const auto* result = std::get_if<int>(&answer))
        return *result;
    // Reached both when the queue is empty and when the front answer was not an int.
    return defaultResult_;
}

void TScriptedDialogs::ShowMessage(const std::string& text)
{
    calls_.push_back({"ShowMessage", text, mtInformation, mbOK, {}});
}

std::optional<std::string> TScriptedDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                                      const std::string&)
{
    // The prompt, not the caption, is what Texts and Asked see; the preset value is not recorded.
    calls_.push_back({"InputBox", prompt, mtCustom, 0, caption});
    TAnswer answer = Next();
    if (const auto* value = std::get_if<std::string>(&answer))
        return *value;
    return std::nullopt;
}

std::optional<std::string> TScriptedDialogs::PasswordDialog()
{
    return NextText("PasswordDialog", "Insert password");
}

std::optional<std::string> TScriptedDialogs::OpenFileName(const std::string& caption, const std::string&,
                                                          const std::string&)
{
    return NextText("OpenFileName", caption);
}

std::optional<std::string> TScriptedDialogs::SaveFileName(const std::string& caption, const std::string&,
                                                          const std::string&)
{
    return NextText("SaveFileName", caption);
}

std::optional<std::string> TScriptedDialogs::BrowseFolder(const std::string& caption, const std::string&)
{
    return NextText("BrowseFolder", caption);
}

std::optional<TFontChoice> TScriptedDialogs::ChooseFont(const TFontChoice& current)
{
    calls_.push_back({"ChooseFont", current.Name, mtCustom, 0, {}});
    TAnswer answer = Next();
    if (const auto* font = std::get_if<TFontChoice>(&answer))
        return *font;
    return std::nullopt;
}

std::optional<unsigned> TScriptedDialogs::ChooseColour(unsigned)
{
    // This needs an unsigned answer: Answer(255) stores an int and gives nullopt, while
    // Answer(255u) returns 255.
    calls_.push_back({"ChooseColour", {}, mtCustom, 0, {}});
    TAnswer answer = Next();
    if (const auto* colour = std::get_if<unsigned>(&answer))
        return *colour;
    return std::nullopt;
}

void TScriptedDialogs::ShowText(const std::string& caption, const std::string& text)
{
    calls_.push_back({"ShowText", text, mtCustom, 0, caption});
}

int TScriptedDialogs::RasDoneDialog(bool terminateEnabled)
{
    // The flag is recorded as text so that a test can check it with Asked.
    const char* text = terminateEnabled ? "terminate enabled" : "terminate disabled";
    calls_.push_back({"RasDoneDialog", text, mtCustom, 0, {}});
    TAnswer answer = Next();
    if (const auto* result = std::get_if<int>(&answer))
        return *result;
    // Falls back to mrCancel, not to defaultResult_.
    return mrCancel;
}

void TScriptedDialogs::Beep()
{
    calls_.push_back({"Beep", {}, mtCustom, 0, {}});
}

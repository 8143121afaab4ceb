// Every question, message box and file or folder choice of the program goes through this
// service. The window answers with Qt dialogs; tests and brisko-cli answer from a script, so
// no workflow ever blocks on a modal window it cannot see.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box; combine with |.
enum TMsgDlgButton : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
    mbHelp = 128,
};
constexpr unsigned mbYesNo = mbYes | mbNo;
constexpr unsigned mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr unsigned mbOKCancel = mbOK | mbCancel;

// The answers, with the numbers the workflows compare against.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

class QLineEdit;

struct TFontChoice {
    std::string Name;
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A message box; returns the answer (mrOk, mrYes, ...). An empty caption takes the
    // type's usual title.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons,
                           int helpContext = 0, const std::string& caption = {}) = 0;
    // A plain box with the text and OK.
    virtual void ShowMessage(const std::string& text) = 0;
    // A line of text; nothing when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& value) = 0;
    // InputBox whose edit `prepare` fits out before it is shown (with a completer, say);
    // where no edit is shown, plain InputBox.
    virtual std::optional<std::string> InputBoxPrepared(const std::string& caption, const std::string& prompt,
                                                        const std::string& value,
                                                        const std::function<void(QLineEdit&)>& /*prepare*/)
    {
        return InputBox(caption, prompt, value);
    }
    // The "Insert password" dialog with its masked edit; nothing when cancelled.
    virtual std::optional<std::string> PasswordDialog() = 0;
    // File and folder choices; nothing when cancelled. A filter reads "Text (*.txt);;All (*)".
    virtual std::optional<std::string> OpenFileName(const std::string& caption, const std::string& folder,
                                                    const std::string& filter) = 0;
    // Several files at once; the default asks for one. Empty when cancelled.
    virtual std::vector<std::string> OpenFileNames(const std::string& caption, const std::string& folder,
                                                   const std::string& filter)
    {
        std::optional<std::string> file = OpenFileName(caption, folder, filter);
        return file ? std::vector<std::string>{*file} : std::vector<std::string>{};
    }
    virtual std::optional<std::string> SaveFileName(const std::string& caption, const std::string& path,
                                                    const std::string& filter) = 0;
    virtual std::optional<std::string> BrowseFolder(const std::string& caption, const std::string& folder) = 0;
    virtual std::optional<TFontChoice> ChooseFont(const TFontChoice& current) = 0;
    // Colours as 0xRRGGBB.
    virtual std::optional<unsigned> ChooseColour(unsigned current) = 0;
    // The text window: shows a text modally until the user closes it.
    virtual void ShowText(const std::string& caption, const std::string& text) = 0;
    // The "RAS online" question when the program closes while online: mrYes terminate,
    // mrNo stay connected, mrCancel stay in the program.
    virtual int RasDoneDialog(bool terminateEnabled) = 0;
    virtual void Beep() = 0;
};

class Exception;

// The text to show for an error: its own, or, for the empty reply of a server that went
// away, what happened; an error box is never empty.
std::string ErrorText(const Exception& error);

// Runs a command of a form; an error it raises is shown in an error box. Whether it ran
// without one.
bool RunShowingError(TDialogs& dialogs, const std::function<void()>& command);

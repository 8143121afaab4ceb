// The dialogs service of the desktop program: message boxes, input boxes and the file, font
// and colour choices as Qt dialogs over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "session/Dialogs.h"

// Each dialog opens modally over parent_; with a null parent it opens as a top-level window.
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    // Lets the main window become the parent after the service exists; dialogs opened before that
    // have no parent.
    void SetParent(QWidget* parent) { parent_ = parent; }

    // helpContext is part of the interface and ignored here; an empty caption is replaced by one
    // taken from the message type.
    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons, int helpContext = 0,
                   const std::string& caption = {}) override;
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& value) override;
    std::optional<std::string> InputBoxPrepared(const std::string& caption, const std::string& prompt,
                                                const std::string& value,
                                                const std::function<void(QLineEdit&)>& prepare) override;
    std::optional<std::string> PasswordDialog() override;
    std::optional<std::string> OpenFileName(const std::string& caption, const std::string& folder,
                                            const std::string& filter) override;
    std::vector<std::string> OpenFileNames(const std::string& caption, const std::string& folder,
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
    // QPointer turns null when the widget is destroyed, so later dialogs get no parent instead of
    // a dangling one.
    QPointer<QWidget> parent_;
};

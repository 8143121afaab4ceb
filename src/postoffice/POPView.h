// The "eMail display" view: shows the message file CurrentMailFile with its header fields,
// its body as plain text, rich text or HTML, and its attachments; answers, forwards, moves
// and deletes it, and follows the links in it without ever starting a program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QTextBrowser>
#include <QWidget>

#include "mime/msText.h"
#include "platform/SafeHtmlDocument.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MainWindowPort.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QToolButton;
class TMailModule;
class TMailStore;
class TmsMessage;

// What the view needs from the program around it; an unset entry turns its command off.
struct TMsgViewHost {
    // Opens a file or link with the desktop, with the warnings of a failure; the result as
    // ShellExecuteOpen gives it.
    std::function<int(const std::string& path, const std::string& folder)> ShellOpen;
    // The main window's browse spinner: its value, and its range 0 to `maximum`.
    std::function<int()> SpinValue;
    std::function<void(int maximum, bool enabled)> SetSpinner;
    // The quarantine dialog for a file; whether it ended with "destroy".
    std::function<bool(const std::string& file)> OpenQuarantine;
    // The mail search.
    std::function<void()> SearchEML;
    // The add-to-address-book dialog: the sender's and the first To recipient's address and
    // name.
    std::function<void(const std::string& senderAddress, const std::string& toAddress,
                       const std::string& senderName, const std::string& toName)>
        AddToAddressBook;
    std::function<void(int helpContext)> ShowHelp;
    // Plays a sound file without waiting.
    std::function<void(const std::string& file)> PlaySound;
};

// The text view and the HTML viewer: they show what the message carries and nothing else.
// Their document is the safe one: pictures come only from the message's own parts (cid:)
// and from small data: URLs; remote and local addresses give nothing, so a message can
// neither tell its sender when or where it was read nor make the viewer read local files.
class THtmlMailView : public QTextBrowser {
public:
    THtmlMailView(const TmsMessage& message, QWidget* parent);
    // The message's current HTML body, its cid: pictures taken from its current parts.
    void ShowMessageHtml(const QString& html);
    // A QTextBrowser's own loader reads local files; this one asks the safe document.
    QVariant loadResource(int type, const QUrl& name) override;
    // How many resources were asked for and refused.
    int Refused() const { return document_->Refused(); }

private:
    const TmsMessage& message_;
    TSafeHtmlDocument* document_;
};

class TMsgViewDlg : public QWidget {
public:
    TMsgViewDlg(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                TMailStore& store, TMsgViewHost host, QWidget* parent = nullptr);

    // Empties every field and list and the message object; the text type becomes plain.
    void ClearDisplay();
    // Shows CurrentMailFile.
    void ShowCurrentMessage();
    // The posted show: a short wait, then the message, and the program has started.
    void PerformShowMode();
    // The text type of the shown body: 0 plain, 1 rich text, 2 HTML.
    int CurrentTextType() const { return currentTextType_; }

    // Commands, by the names of their actions.
    void ActShowMailOpenOneExecute();
    void ActOpenBySpinExecute();
    void ActShowMailMoveExecute();
    void ActShowMailDelExecute();
    void ActShowMailHeaderExecute();
    void ActMoveToQuarExecute();
    // Reply (0), reply to all (1), forward (2).
    void ReplyExecute(int tag);
    // Print preview (0), print (5), unformatted printout (6).
    void PrintExecute(int tag);
    void EBInsertPhoneBookClick();
    void OpenAttachment();
    void SaveAttachment();
    void DeleteAttachment();
    // A link clicked in the text view or the HTML viewer.
    void RichEditLinkClicked(const std::string& linkText);
    void HtmlHotSpotClicked(const std::string& link);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction, POPView.cpp
    QWidget* CreateToolBar();
    QWidget* CreateHeaderArea();
    QWidget* CreateBodyArea();
    void CreateMenus();
    QAction* AddAction(const char* name, const char* caption, std::function<void()> command);
    void UpdateActions();

    // Showing, POPView.cpp
    void ShowBody();
    void ShowHeaderFields();
    // Whether the display goes on (false once the message went to the quarantine).
    bool ShowAttachments();

    // Commands, POPViewCommands.cpp
    TStringList QuotedText() const;
    std::string SelectedAttachment() const;
    void OpenLocalHotSpot(const std::string& target, const std::string& extension);
    void ShowLink(const std::string& text);

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailModule& mail_;
    TMailStore& store_;
    TMsgViewHost host_;
    int currentTextType_ = 0;
    // The attachment files that showing the current message wrote, removed with it when the
    // quarantine destroys it.
    std::vector<std::string> writtenAttachments_;

    QLabel* caption_ = nullptr;
    QComboBox* editTo_ = nullptr;
    QLabel* labelTimesTo_ = nullptr;
    QLineEdit* editFrom_ = nullptr;
    QLineEdit* editSubject_ = nullptr;
    QLineEdit* editDate_ = nullptr;
    QComboBox* comboBoxCC_ = nullptr;
    QLabel* labelTimesCC_ = nullptr;
    QListWidget* lbTextFormat_ = nullptr;
    QListWidget* lbPriority_ = nullptr;
    QStackedWidget* bodyStack_ = nullptr;
    THtmlMailView* richEditMailView_ = nullptr;
    THtmlMailView* htmlViewer_ = nullptr;
    QListWidget* listViewAttach_ = nullptr;
    QAction* actReplayAll_ = nullptr;
    QAction* actWordwrap_ = nullptr;
    QAction* attachmentActions_[3] = {};
    QAction* printActions_[3] = {};
};

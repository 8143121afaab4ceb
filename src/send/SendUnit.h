// The "Postoutput" view: the outgoing form with its three address lists, subject, body in
// the control of its text type, attachments, priority and return receipt, and the queue of
// the Postoffice below it. The send queue runs the commands; the view shows and asks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "addressbook/AdrBookRules.h"
#include "send/SendAddressRules.h"
#include "send/SendFormPort.h"
#include "send/SendQueue.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MainWindowPort.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QWidget;
class TMailModule;
class TMailStore;

// What the view needs from the program around it; an unset entry turns its command off.
struct TSendHost {
    // Opens a link with the desktop; the result as ShellExecuteOpen gives it.
    std::function<int(const std::string& url)> ShellOpen;
    std::function<void(int helpContext)> ShowHelp;
    // The "Multi-Mail method" question; unset, the dialog TFormAsk asks.
    std::function<TMultiMailChoice()> AskMethod;
    // Runs the mailing of the composed message (MessageMail) to each To entry and shows its
    // protocol.
    std::function<void(const std::vector<std::string>& toEntries)> RunMailing;
    // The text snippet window: the rich text of the snippet taken, nothing after Cancel.
    std::function<std::optional<std::string>()> OpenTextSnippet;
    // The address book for the list with the tag (10 To, 11 Cc, 12 Bcc, 0 the menu item);
    // what it handed over.
    std::function<TAdrBookResult(int tag)> OpenAddressBook;
};

class TFormSend : public QWidget, public TSendFormPort {
public:
    TFormSend(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail, TMailStore& store,
              TSendHost host, QWidget* parent = nullptr);
    ~TFormSend() override;

    TSendQueue& Queue() { return queue_; }

    // TSendFormPort
    TOutgoingFields Fields() const override;
    void ClearForm() override;
    bool LoadMessageFile(const std::string& path) override;
    void SetSendEnabled(bool enabled) override;

    // The number of lines of the body, as the close request counts them.
    int BodyLineCount() const;
    // The close request's "Yes": the form into the queue. Whether it was stored; a refusal
    // (no recipient, a line break) is shown.
    bool StoreForClose();

    // Adds a row for the file with the icon of its type.
    void AddAttachmentItem(const std::string& path);
    // Shows the body control of CurrentTextType and focuses it.
    void ShowTextFormat();

    // Commands, by the names of their actions (SendCommands.cpp).
    void ActOutMailSendExecute();
    void ActOutMailStoreExecute();
    void ActOutMailDeleteExecute();
    void ActOutMailSendSelectedExecute();
    void ActOutMailSendAllExecute();
    void ActOutMailReloadExecute();
    void ActOutMailOpenExecute();
    void ActAttachAddExecute();
    void ActAttachRemoveExecute();
    void ActTextSnippetExecute();
    void ActRemoveTextExecute();
    void ActRemoveAllExecute();
    void SetWordWrap(bool wrap);
    void SetPriority(TmsPriority priority);
    void SetReturnReceipt(bool receipt);
    void SetTextType(int textType);
    void AddressAdd(TAddressListKind kind);
    void AddressChange(TAddressListKind kind);
    void AddressRemove(TAddressListKind kind);
    void AddressAddList(TAddressListKind kind);
    void AddressBookExecute(int tag);
    // Prints the message of the form: kind 0 preview, 5 print, 6 the unformatted printout
    // (SendOtherWindows.cpp).
    void PrintMessage(int kind);
    // A link clicked in the body.
    void BodyLinkClicked(const std::string& linkText);
    // The work posted when the view was shown.
    void PerformShowMode();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction, SendUnit.cpp
    QWidget* CreateToolBar();
    QWidget* CreateAddressArea();
    QWidget* CreateBodyArea();
    QWidget* CreateBottomPanel();
    QAction* AddAction(const char* name, const char* caption, std::function<void()> command);
    QMenu* CreateAddressMenu(TAddressListKind kind);
    QMenu* CreateBodyMenu();

    // Showing, SendUnit.cpp
    void ShowAddressList(TAddressListKind kind);
    void ShowQueue();
    void UpdateActions();
    void ShowFields(const TOutgoingFields& fields);
    void ShowBodyLines(const TOutgoingFields& fields);
    void ClearControls();
    void ApplyMailFont();

    // Commands, SendCommands.cpp
    // Runs a command; an error it raises goes to the status panel as the program's error
    // handling shows it.
    void Run(const std::function<void()>& command);
    // Asks before a message that exists only in the form is cleared: Yes stores it in the
    // queue. False when storing was refused and the form stays.
    bool KeepUnsavedMessage();
    std::vector<std::size_t> SelectedQueueRows() const;
    // Asks for an entry of the list, starting with `start`; the typed entry, after its warning.
    std::optional<std::string> AskAddressEntry(TAddressListKind kind, const std::string& start);
    void NewMessageToLink(const std::string& link);
    void TakeBackFromEditor();
    void HandToEditor();
    void UpdateLinkStatus(const QString& anchor);
    void AskMoveToEditor();
    // The mailing of the form's message to every To entry; the form is cleared afterwards
    // (SendOtherWindows.cpp).
    void RunMailing();
    // Kind 5 unless an HTML body cannot be converted, which only the unformatted printout
    // (6) can print.
    int DirectPrintKind() const;

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailModule& mail_;
    TSendHost host_;
    TSendQueue queue_;
    TAddressList lists_[3];
    // The book the address inputs complete from.
    std::unique_ptr<TAddressTable> addressTable_;
    TmsPriority priority_ = ptNormal;
    bool returnReceipt_ = false;
    // The HTML text of the body while the text type is HTML; the rich-text edit holds its
    // rich-text rendering.
    std::string htmlBody_;
    bool linksPending_ = false;

    QComboBox* addressBoxes_[3] = {};
    QAction* changeActions_[3] = {};
    QAction* removeActions_[3] = {};
    QLineEdit* editMailSubject_ = nullptr;
    QToolButton* btnTextFormat_ = nullptr;
    QAction* textTypeActions_[3] = {};
    QStackedWidget* bodyStack_ = nullptr;
    QTextEdit* richEditMailOut_ = nullptr;
    QTextBrowser* htmlViewer_ = nullptr;
    QWidget* panelAttach_ = nullptr;
    QListWidget* listViewAttach_ = nullptr;
    QTreeWidget* listViewPO_ = nullptr;
    QAction* actSend_ = nullptr;
    QAction* actSendSelected_ = nullptr;
    QAction* actSendAll_ = nullptr;
    QAction* actDelete_ = nullptr;
    QAction* actReload_ = nullptr;
    QAction* actRemoveAttachment_ = nullptr;
    QAction* actWordwrap_ = nullptr;
    QAction* actConfirm_ = nullptr;
    QAction* priorityActions_[3] = {};
    QAction* printActions_[2] = {};
};

/*
 * Builds the program: the main window first, then the mail store, which lists the Postoffice at
 * once, then the session module and the connection resources, which get to know each other.
 * WireMainWindow then sets the window's hooks and puts the real views in place of the placeholders
 * in the order receive, display, outgoing, admin, editor. The set editor and the start settings
 * are opened on demand through hooks. On destruction the window's hooks and module pointers are
 * cleared before the modules go.
 */
#include "app/Program.h"

#include <filesystem>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSpinBox>

#include "addressbook/AdAdUnit.h"
#include "addressbook/AdreUnit.h"
#include "admin/AdminUnit.h"
#include "admin/EMLSearch.h"
#include "app/DFUSets.h"
#include "app/Reorganization.h"
#include "app/DialUpManager.h"
#include "app/ShellOpen.h"
#include "app/StartUnit.h"
#include "app/ToolWinSets.h"
#include "editor/EditorUnit.h"
#include "editor/TextMemo.h"
#include "platform/Folders.h"
#include "postoffice/POPView.h"
#include "postoffice/QuarUnit.h"
#include "postoffice/ReceiveUnit.h"
#include "send/MailingUnit.h"
#include "send/SendUnit.h"
#include "session/ApplyConnectionSet.h"

TProgram::TProgram(TAppState& state, TDialogs& dialogs, std::unique_ptr<TDialUp> dialUp,
                   std::unique_ptr<TSoundPlayer> sounds)
    : state_(state), dialogs_(dialogs)
{
    // Created first because the store, the session module and the resources all take the window by
    // reference.
    formMain_ = std::make_unique<TFormMain>(state_, dialogs_);
    // Loaded before the first listing of the Postoffice below.
    LoadSafetyLists(state_);
    mailStore_ = std::make_unique<TMailStore>(state_, *formMain_);
    mailStore_->OnIncomingCounted = [this](const TIncomingCounter& counter) {
        formMain_->SetMailCount(counter.Text, counter.SpinMaximum, counter.SpinEnabled);
    };
    // Single instance and nothing filed yet: a temporary file in the mail folders is a
    // leftover of a run that ended during filing.
    mailStore_->RemoveUnfinishedFilings();
    mailStore_->ListPostoffice();
    // The session module comes before the resources, which take it by reference; AttachResources
    // then points it back at them.
    mailModule_ = std::make_unique<TMailModule>(state_, *formMain_, dialogs_);
    resources_ = std::make_unique<TResources>(state_, *formMain_, dialogs_, *mailModule_, std::move(dialUp),
                                              std::move(sounds));
    mailModule_->AttachResources(resources_.get());
    // The working folder is only shown and offered; one that is gone falls back to eMails.
    std::error_code error;
    // With the error_code overload, a path that cannot be checked counts as not being a directory
    // and does not throw.
    if (!std::filesystem::is_directory(state_.Prog.MailPath, error))
        state_.Prog.MailPath = DataRoot() + "eMails";
    WireMainWindow();
}

TProgram::~TProgram()
{
    // The window goes last, but its hooks must not reach the modules once they are gone.
    formMain_->AttachModules(nullptr, nullptr);
    formMain_->ApplyConnectionSet = nullptr;
    formMain_->CountOutgoing = nullptr;
    formMain_->ListPostoffice = nullptr;
    formMain_->OutgoingTextLines = nullptr;
    formMain_->StoreOutgoing = nullptr;
    // The resources are dropped before the session module they were given.
    resources_.reset();
    mailModule_.reset();
}

// Views are created after the hooks, so each view's host can reach the modules; each SetView
// deletes the placeholder it replaces.
void TProgram::WireMainWindow()
{
    TFormMain& form = *formMain_;
    form.AttachModules(mailModule_.get(), resources_.get());
    form.ApplyConnectionSet = [this] {
        ApplyConnectionSet(state_.Client, *mailModule_, resources_->DialUp(), *formMain_);
        resources_->ApplySettings();
    };
    form.CountOutgoing = [this] {
        mailStore_->ListOutgoing();
        return mailStore_->OutgoingList.size();
    };
    form.ListPostoffice = [this] { mailStore_->ListPostoffice(); };
    form.OpenSetEditor = [this] { OpenSetEditor(); };
    form.OpenStartSettings = [this] { return OpenStartSettings(); };
    // Reports false when no editor is open or it is already hidden. The hidden mark lets
    // ShowSetEditorAgain show only an editor that was hidden this way.
    form.HideSetEditor = [this] {
        if (!setEditor_ || !setEditor_->isVisible())
            return false;
        setEditor_->hide();
        setEditorHidden_ = true;
        return true;
    };
    form.ShowSetEditorAgain = [this] {
        if (setEditor_ && setEditorHidden_) {
            setEditorHidden_ = false;
            setEditor_->show();
        }
    };

    auto* receive = new TFormReceive(state_, form, dialogs_, *mailModule_, *resources_, *mailStore_);
    // findChild gives null for a name that no longer matches the one given in CreateOutlookBar.
    receive->AttachMainButtons(form.findChild<QAbstractButton*>("BtnCollectAll"),
                               form.findChild<QAbstractButton*>("BtnGetList"),
                               form.findChild<QAbstractButton*>("BtnListTransfer"));
    form.SetView(vmReceive, receive);
    searchRules_ = std::make_unique<TEMLSearchRules>(state_, form, dialogs_);
    searchRules_->ShowLocalFiles = [receive](const std::vector<std::string>& files) {
        receive->Workflow().ShowMailFiles(false, files);
    };
    receive->SetSearchEML([this] { OpenSearchEML(); });

    TMsgViewHost viewHost;
    viewHost.ShellOpen = [this](const std::string& path, const std::string& folder) {
        return ShellOpen(dialogs_, path, {}, folder);
    };
    // Looked up on every call; without the spinner the value is 0.
    viewHost.SpinValue = [&form] {
        const auto* spin = form.findChild<QSpinBox*>("SpinEdit");
        return spin ? spin->value() : 0;
    };
    viewHost.SetSpinner = [&form](int maximum, bool enabled) {
        form.SetMailCount(IncomingCounterText(static_cast<std::size_t>(maximum)), maximum, enabled);
    };
    viewHost.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    viewHost.OpenQuarantine = [this, &form](const std::string& file) {
        // True only when the quarantine dialog ends with qrDestroy.
        return ExecQuarantine(&form, state_, dialogs_, mailModule_->POPClient, file) == qrDestroy;
    };
    viewHost.SearchEML = [this] { OpenSearchEML(); };
    viewHost.AddToAddressBook = [this, &form](const std::string& senderAddress, const std::string& toAddress,
                                              const std::string& senderName, const std::string& toName) {
        TAddressTable table(mailModule_->Tables());
        TAdAdrRules rules(table, dialogs_, state_, {senderAddress, toAddress, senderName, toName});
        std::string body;
        // The current message's body joined with CRLF line ends.
        for (const std::string& line : mailModule_->MessageMail.Body())
            body += line + "\r\n";
        TFormAdAdr dialog(rules, body, &form);
        dialog.exec();
    };
    // The address book from the main window: it hands nothing over.
    if (auto* addressBook = form.findChild<QAbstractButton*>("BtnAdressBuchAdmin")) {
        addressBook->setEnabled(true);
        QObject::connect(addressBook, &QAbstractButton::clicked, &form, [this, &form] {
            TAddressTable table(mailModule_->Tables());
            TFormAdrBook book(table, dialogs_, abMainWindow, &form);
            book.OnHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
            book.exec();
        });
    }
    form.SetView(vmShow, new TMsgViewDlg(state_, form, dialogs_, *mailModule_, *mailStore_, std::move(viewHost)));

    TSendHost sendHost;
    sendHost.ShellOpen = [this](const std::string& url) { return ShellOpen(dialogs_, url, {}, {}); };
    sendHost.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    sendHost.OpenAddressBook = [this, &form](int tag) {
        TAddressTable table(mailModule_->Tables());
        return ExecAddressBook(table, dialogs_, tag, &form);
    };
    sendHost.OpenTextSnippet = [this, &form] {
        TMailTextHost host;
        host.Reorganize = [this] { ReorganizeTable(mailModule_->Tables(), mtTextSnip, dialogs_); };
        return ExecMailText(mailModule_->Tables(), dialogs_, std::move(host), &form);
    };
    // The Stop connection lives only as long as the mailing, which it captures by reference;
    // disconnecting afterwards keeps later Stop clicks away from the ended mailing.
    sendHost.RunMailing = [this, &form](const std::vector<std::string>& toEntries) {
        TSessionMailing mailing(*mailModule_, *resources_, state_);
        // The main window's Stop ends the mailing at the address being sent.
        QMetaObject::Connection stop;
        if (auto* button = form.findChild<QAbstractButton*>("BtnStopp"))
            stop = QObject::connect(button, &QAbstractButton::clicked, &form, [&mailing] { mailing.Mailing.Stop(); });
        RunMailingWithProtocol(mailing.Mailing, toEntries, dialogs_);
        QObject::disconnect(stop);
    };
    auto* send = new TFormSend(state_, form, dialogs_, *mailModule_, *mailStore_, std::move(sendHost));
    form.SetView(vmSend, send);
    // The close query of the main window asks the outgoing view through these two hooks.
    form.OutgoingTextLines = [send] { return send->BodyLineCount(); };
    form.StoreOutgoing = [send] { return send->StoreForClose(); };

    TAdminHost adminHost;
    adminHost.ShellOpen = [this](const std::string& path, const std::string& folder) {
        return ShellOpen(dialogs_, path, {}, folder);
    };
    adminHost.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    adminHost.SearchEML = [this] { OpenSearchEML(); };
    adminHost.TextSnippets = [this, &form] {
        TMailTextHost host;
        host.Reorganize = [this] { ReorganizeTable(mailModule_->Tables(), mtTextSnip, dialogs_); };
        ExecMailText(mailModule_->Tables(), dialogs_, std::move(host), &form);
    };
    form.SetView(vmAdmin, new TFormAdmin(state_, form, dialogs_, mailModule_->Tables(), std::move(adminHost)));

    TEditorHost editorHost;
    editorHost.ShowStatus = [this](const std::string& text) { resources_->ShowStatus(text); };
    editorHost.OpenUrl = [this](const std::string& url) { ShellOpen(dialogs_, url, {}, {}); };
    editorHost.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    editorHost.ReorganizeSnippets = [this] { ReorganizeTable(mailModule_->Tables(), mtTextSnip, dialogs_); };
    form.SetView(vmEdit, new TEditForm(state_, form, dialogs_, mailModule_->Tables(), std::move(editorHost)));
}

void TProgram::OpenSearchEML()
{
    // Modal, with the main window as parent.
    TFormSearchEML dialog(*searchRules_, dialogs_, formMain_.get());
    dialog.exec();
}

// Returns at once while an editor is open, even a hidden one. setEditor_ points to the stack
// object only while the local loop runs and is cleared when the dialog finishes.
void TProgram::OpenSetEditor()
{
    if (setEditor_)
        return;
    TFormMain& form = *formMain_;
    TSetEditorHost host;
    host.AddSetRow = [&form](const std::string& name, const std::string& designation) {
        return form.SetSelection().AddRow(name, designation);
    };
    host.RemoveSetRow = [&form](const std::string& name) { form.SetSelection().RemoveRow(name); };
    host.ActivateFirstSet = [this, &form] { form.SetSelection().ActivateFirst(DataRoot(), state_.Prog.DFUIniName); };
    // Copies the form's hook as it stands when the editor opens.
    host.ApplyConnectionSet = form.ApplyConnectionSet;
    host.OtherEntry = [&form] { form.OtherEntryCommand(); };
    host.StartDialUpManager = [this] { StartDialUpManager(dialogs_, SharedDataFolder()); };
    host.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    TFormDFUSet editor(dialogs_, resources_->DialUp(), state_.Prog, state_.Client, state_.MailMaxSize, host, &form);
    // Shown rather than executed: hiding an executed dialog would end it, and the set
    // selection window hides the editor while the user picks a set.
    editor.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&editor, &QDialog::finished, &loop, &QEventLoop::quit);
    setEditor_ = &editor;
    setEditorHidden_ = false;
    editor.show();
    loop.exec();
    setEditor_ = nullptr;
    setEditorHidden_ = false;
}

// Modal; the font hooks read and write the program settings directly, and the result is the state
// of the dialog's maximized box.
bool TProgram::OpenStartSettings()
{
    TFormMain& form = *formMain_;
    TStartHost host;
    host.MailFont = [this] { return TFontChoice{state_.Prog.FontName, state_.Prog.FontSize}; };
    host.SetMailFont = [this](const TFontChoice& font) {
        state_.Prog.FontName = font.Name;
        state_.Prog.FontSize = font.Size;
    };
    host.ApplySettings = [this] { resources_->ApplySettings(); };
    host.ReloadSafetyLists = [this] { LoadSafetyLists(state_); };
    host.ShowHelp = [&form](int helpContext) { form.ShowHelp(helpContext); };
    host.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    TFormStart settings(dialogs_, state_.Prog, state_.Components, host, &form);
    settings.exec();
    return settings.MaximizedChecked();
}

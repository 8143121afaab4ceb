// The outgoing view driven offscreen through its named controls: address commands answered
// through the dialogs service, the body in each text type, attachments, replies and forwards
// handed over by the display view, mail links, the open modes, the close request's hooks,
// the queue list, the hooks of the address book, the text snippets, the mailing and the
// printouts, and the "Multi-Mail method" dialog. Screenshots are kept for a look.
#include "send/SendUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "../app/WindowTestSupport.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "addressbook/AddressTable.h"
#include "platform/Folders.h"
#include "postoffice/MailStore.h"
#include "postoffice/POPView.h"
#include "send/SendAsk.h"
#include "session/MailUnit.h"
#include "session/ScriptedDialogs.h"
#include "session/TextHandOver.h"

namespace fs = std::filesystem;

namespace {

// Keeps the event loop running for at least the given time, so posted work and timers get to run;
// do-while gives at least one pass even for 0.
void Pump(int milliseconds = 50)
{
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (clock.elapsed() < milliseconds);
}

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the text's line ends exactly as given.
    std::ofstream(path, std::ios::binary) << text;
}

// A received message with one attachment, as the display view shows it.
const std::string Received = "From: \"Carol Sender\" <carol@example.org>\r\n"
                             "To: \"Alice\" <alice@example.org>\r\n"
                             "Subject: Plan\r\n"
                             "Date: Mon, 5 Feb 2001 10:12:00 +0100\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nThe plan is ready.\r\n"
                             "--b\r\nContent-Type: text/plain; name=\"plan.txt\"\r\n"
                             "Content-Disposition: attachment; filename=\"plan.txt\"\r\n\r\nstep one\r\n"
                             "--b--\r\n";

// The scripted dialogs, which also fit out an edit of their own the way the input box fits
// out its edit, and keep the last one.
class TPreparingDialogs : public TScriptedDialogs {
public:
    // Gives the caller's prepare function an edit of its own and keeps it in LastEdit, so a test
    // can reach what prepare installed, such as a completer. It then answers as the plain scripted
    // InputBox would.
    std::optional<std::string> InputBoxPrepared(const std::string& caption, const std::string& prompt,
                                                const std::string& value,
                                                const std::function<void(QLineEdit&)>& prepare) override
    {
        LastEdit = std::make_unique<QLineEdit>();
        prepare(*LastEdit);
        return InputBox(caption, prompt, value);
    }

    // Replaced on each call, so only the last prepared edit is kept.
    std::unique_ptr<QLineEdit> LastEdit;
};

class FormSendTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The mail folders exist before the modules are built. The sender address lets storing and
        // sending get a sender. A present converter keeps the HTML print commands on until a test
        // turns it off.
        CreateMailFolders();
        state_.FirstShow = false;
        state_.Texts.ConverterAvailable = true;
        state_.Client.MailAddress = "alice@example.org";
        state_.Client.MailName = "Alice";
        mail_ = std::make_unique<TMailModule>(state_, window_, dialogs_);
        store_ = std::make_unique<TMailStore>(state_, window_);
        Create();
    }

    void TearDown() override
    {
        view_.reset();
        viewer_.reset();
    }

    // `more` sets the hooks of the other windows a test scripts.
    void Create(const std::function<void(TSendHost&)>& more = {})
    {
        // Default hooks: opened links are recorded, and every method question is counted and
        // answered with mmNone. A send with several To entries therefore stops after asking.
        TSendHost host;
        host.ShellOpen = [this](const std::string& url) {
            opened_.push_back(url);
            return 42;
        };
        host.AskMethod = [this] {
            ++asked_;
            return mmNone;
        };
        // A test's own hooks are set after the defaults and can replace them.
        if (more)
            more(host);
        // The old view is destroyed before the new one is built on the same state, dialogs and
        // modules.
        view_.reset();
        view_ = std::make_unique<TFormSend>(state_, window_, dialogs_, *mail_, *store_, std::move(host));
        view_->resize(900, 650);
    }

    // Shows the view the way the main window does, and lets the posted work run.
    void Show(int openMode)
    {
        // Hiding before showing makes the view's show handling run even when it is already
        // visible. That handling reads the open mode set just above.
        state_.OpenMode = openMode;
        view_->hide();
        view_->show();
        Pump();
    }

    template <class T>
    T* Find(const char* name) const
    {
        // A missing control fails the test with its name, but null is still returned to the
        // caller.
        T* found = view_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Fires the named action the way a menu item, button or shortcut would.
    void Trigger(const char* action) { Find<QAction>(action)->trigger(); }

    std::vector<std::string> Entries(const char* box) const
    {
        std::vector<std::string> entries;
        auto* combo = Find<QComboBox>(box);
        for (int i = 0; i < combo->count(); ++i)
            entries.push_back(combo->itemText(i).toStdString());
        return entries;
    }

    std::vector<std::string> AttachmentRows() const
    {
        std::vector<std::string> rows;
        auto* list = Find<QListWidget>("ListViewAttach");
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }

    // The To entry goes through the add command and the scripted input box, so it is checked like
    // a typed address. The subject and the body are set straight into their controls.
    void Type(const std::string& to, const std::string& subject, const std::string& body)
    {
        dialogs_.Answer(to);
        Trigger("ActToAdd");
        Find<QLineEdit>("EditMailSubject")->setText(QString::fromStdString(subject));
        Find<QTextEdit>("RichEditMailOut")->setPlainText(QString::fromStdString(body));
    }

    TestHome home_{"formsend"};
    TAppState state_;
    TFakeMainWindow window_;
    TPreparingDialogs dialogs_;
    std::unique_ptr<TMailModule> mail_;
    std::unique_ptr<TMailStore> store_;
    std::unique_ptr<TMsgViewDlg> viewer_;
    std::unique_ptr<TFormSend> view_;
    std::vector<std::string> opened_;
    // Counts the calls of the AskMethod hook.
    int asked_ = 0;
};

TEST_F(FormSendTest, ControlsCommandsAndShortcuts)
{
    Show(omNone);
    // The three address lists are not editable, so entries change only through the commands.
    for (const char* name : {"CBMailTo", "CBSendCC", "CBSendBCC"})
        EXPECT_FALSE(Find<QComboBox>(name)->isEditable()) << name;
    EXPECT_EQ(Find<QToolButton>("BtnTextFormat")->text().toStdString(), "TXT-Text");
    EXPECT_EQ(Find<QAction>("ActOutMailSend")->text().toStdString(), "&Send\neMail");
    EXPECT_EQ(Find<QAction>("ActTextSnippet")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Find<QAction>("ActAddressBook")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    auto* queue = Find<QTreeWidget>("ListViewPO");
    EXPECT_EQ(queue->headerItem()->text(0).toStdString(), "Receiver");
    EXPECT_EQ(queue->headerItem()->text(1).toStdString(), "Subject");
    EXPECT_EQ(queue->headerItem()->text(2).toStdString(), "File name");
    // Without the hooks of the address book and the snippet window their commands are off;
    // printing needs none.
    for (const char* name : {"ActAddressBook", "ActTextSnippet"})
        EXPECT_FALSE(Find<QAction>(name)->isEnabled()) << name;
    for (const char* name : {"BtnBookTo", "BtnBookCc", "BtnBookBcc"})
        EXPECT_FALSE(Find<QToolButton>(name)->isEnabled()) << name;
    for (const char* name : {"ActPrintDirect", "MIPrintPreview", "MIPrintMail", "MIPrintDraft"})
        EXPECT_TRUE(Find<QAction>(name)->isEnabled()) << name;
    // An empty queue and no attachment: the bottom panel is out of the way.
    EXPECT_FALSE(Find<QWidget>("PanelAttach")->isVisible());
    // Send all has nothing to send while the queue is empty.
    EXPECT_FALSE(Find<QAction>("ActOutMailSendAll")->isEnabled());
}

TEST_F(FormSendTest, AddressBookHandsOverOneAddressOrItsCollectedList)
{
    // Each call of the hook takes the front result and removes it; tags records the tag each call
    // passed, in order.
    std::vector<TAdrBookResult> results;
    std::vector<int> tags;
    Create([&](TSendHost& host) {
        host.OpenAddressBook = [&](int tag) {
            tags.push_back(tag);
            TAdrBookResult result = results.front();
            results.erase(results.begin());
            return result;
        };
    });
    Show(omNone);
    // Builds a result as if one address had been picked with OK, with the text type the book keeps
    // for it.
    auto picked = [](const char* address, const char* name, const char* textType) {
        TAdrBookResult result;
        result.ModalResult = mrOk;
        result.Address = address;
        result.Name = name;
        result.TextType = textType;
        return result;
    };
    // A list transfer aimed at Bcc. cancelled keeps TAdrBookResult's defaults, and the last click
    // gets it, so that click adds nothing.
    TAdrBookResult list;
    list.ModalResult = mrListTransfer;
    list.Target = ttBcc;
    list.TransferList = {"zed@example.org,Zed", "amy@example.org,Amy"};
    TAdrBookResult cancelled;
    results = {picked("ann@example.org", "Ann", "HTM-Text"), picked("bob@example.org", "Bob", "TXT-Text"),
               picked("ann@example.org", "Ann", "HTM-Text"), picked("menu@example.org", "Menu", "TXT-Text"), list,
               cancelled};

    Find<QToolButton>("BtnBookTo")->click();
    Find<QToolButton>("BtnBookCc")->click();
    Find<QToolButton>("BtnBookTo")->click();
    Trigger("ActAddressBook");
    Find<QToolButton>("BtnBookBcc")->click();
    Find<QToolButton>("BtnBookCc")->click();
    // The tag follows the button: 10 for To, 11 for Cc, 12 for Bcc, and 0 for the menu command.
    EXPECT_EQ(tags, (std::vector<int>{10, 11, 10, 0, 12, 11}));
    // The same address from the book is not taken twice; the menu item takes nothing over.
    EXPECT_EQ(Entries("CBMailTo"), (std::vector<std::string>{"ann@example.org, Ann"}));
    EXPECT_EQ(Entries("CBSendCC"), (std::vector<std::string>{"bob@example.org,Bob"}));
    // The transferred list goes in in the given order, not sorted, and its first entry becomes
    // current.
    EXPECT_EQ(Entries("CBSendBCC"), (std::vector<std::string>{"zed@example.org,Zed", "amy@example.org,Amy"}));
    EXPECT_EQ(Find<QComboBox>("CBSendBCC")->currentIndex(), 0);
    // The To address brings its text type along.
    EXPECT_EQ(state_.Texts.CurrentTextType, ttHtml);
    Find<QLineEdit>("EditMailSubject")->setText("Plan");
    SaveScreenshot(*view_, "FormSend_FromAddressBook");
}

TEST_F(FormSendTest, TheAddressInputCompletesFromTheBook)
{
    // The book holds one entry. The Cc input box must offer it through a completer on the edit
    // that the prepare hook fitted out.
    TAddressTable book(mail_->Tables());
    book.InsertType("Friend");
    book.Insert({"ann@example.org", "Ann Smith", "", "Friend", "TXT-Text"});
    Show(omNone);
    dialogs_.Answer(std::string("ann@example.org, Ann Smith"));
    Trigger("ActCcAdd");
    ASSERT_TRUE(dialogs_.LastEdit);
    QLineEdit& edit = *dialogs_.LastEdit;
    auto* completer = edit.findChild<QCompleter*>();
    ASSERT_NE(completer, nullptr);
    edit.show();
    edit.setText("ann");
    // setText does not emit textEdited, so the signal is emitted by hand to make the completer
    // filter on "ann".
    edit.textEdited("ann");
    EXPECT_EQ(completer->completionModel()->rowCount(), 1);
    // Activating the completion puts the whole entry, address and name, into the edit.
    completer->activated("ann@example.org, Ann Smith");
    EXPECT_EQ(edit.text().toStdString(), "ann@example.org, Ann Smith");
}

TEST_F(FormSendTest, TextSnippetGoesIntoTheBodyAsRichText)
{
    // opened counts the snippet calls; only the first returns RTF text, and later calls act as
    // cancelled.
    int opened = 0;
    Create([&](TSendHost& host) {
        host.OpenTextSnippet = [&]() -> std::optional<std::string> {
            if (++opened == 1)
                return std::string("{\\rtf1\\ansi Kind regards, {\\b Alice}\\par}");
            return std::nullopt;
        };
    });
    Show(omNone);
    // In rich text the snippet's RTF is kept with its formatting.
    view_->SetTextType(ttRichText);
    Trigger("ActTextSnippet");
    auto* body = Find<QTextEdit>("RichEditMailOut");
    EXPECT_TRUE(body->toPlainText().contains("Kind regards, Alice"));
    // The bold group of the RTF arrives in the editor as font weight 700.
    EXPECT_TRUE(body->toHtml().contains("font-weight:700"));
    // Cancelled: only the empty line that every use appends.
    const int blocks = body->document()->blockCount();
    Trigger("ActTextSnippet");
    EXPECT_EQ(body->document()->blockCount(), blocks + 1);
    EXPECT_EQ(opened, 2);
}

TEST_F(FormSendTest, PrintingNeedsASubjectAndAnAddress)
{
    Show(omNone);
    Trigger("MIPrintPreview");
    // With no subject and no address, print preview stops with this message.
    EXPECT_TRUE(dialogs_.Asked("No \"Subject\", \"Address\",or \"Cc\" specified"));
    // An HTML body without the converter has only the unformatted printout.
    state_.Texts.ConverterAvailable = false;
    view_->SetTextType(ttHtml);
    // ShowTextFormat re-evaluates the print commands for the new text type and the converter flag.
    view_->ShowTextFormat();
    EXPECT_FALSE(Find<QAction>("MIPrintPreview")->isEnabled());
    EXPECT_FALSE(Find<QAction>("MIPrintMail")->isEnabled());
    EXPECT_TRUE(Find<QAction>("MIPrintDraft")->isEnabled());
}

TEST_F(FormSendTest, TheMailingChoiceRunsTheMailingAndClearsTheForm)
{
    // What the mailing hook saw: the To entries, and the subject of the composed message at the
    // moment it ran.
    std::vector<std::string> mailedTo;
    std::string composedSubject;
    Create([&](TSendHost& host) {
        host.AskMethod = [] { return mmMailing; };
        host.RunMailing = [&](const std::vector<std::string>& toEntries) {
            mailedTo = toEntries;
            composedSubject = mail_->MessageMail.Subject();
        };
    });
    Show(omNone);
    // Without an SMTP host the send command does nothing, as the last FormSendTest below shows.
    mail_->SMTPClient.SetHost("127.0.0.1");
    // Set beforehand, so the test can see the send put it back to 0.
    window_.SetProgress(40);
    Type("ann@example.org,Ann", "News", "Dear reader");
    dialogs_.Answer(std::string("bob@example.org,Bob"));
    Trigger("ActToAdd");
    Trigger("ActOutMailSend");
    // The mailing gets every To entry as typed, after the message was composed with the form's
    // subject. Afterwards the form is cleared.
    EXPECT_EQ(mailedTo, (std::vector<std::string>{"ann@example.org,Ann", "bob@example.org,Bob"}));
    EXPECT_EQ(composedSubject, "News");
    EXPECT_TRUE(Entries("CBMailTo").empty());
    EXPECT_EQ(window_.Progress(), 0);
}

TEST_F(FormSendTest, AddressCommandsOfTheThreeLists)
{
    Show(omNone);
    // Change stays off until the To list has an entry.
    EXPECT_FALSE(Find<QAction>("ActToChange")->isEnabled());

    dialogs_.Answer(std::string("localuser"));
    Trigger("ActToAdd");
    // An entry with neither @ nor dot still gets added after the warning, with an empty name.
    EXPECT_TRUE(dialogs_.Asked("Is eMail URL [ localuser ] correcr so?"));
    dialogs_.Answer(std::string("ann@example.org, Ann"));
    Trigger("ActToAdd");
    EXPECT_EQ(Entries("CBMailTo"), (std::vector<std::string>{"localuser,", "ann@example.org,Ann"}));
    // The entry just added becomes the current one.
    EXPECT_EQ(Find<QComboBox>("CBMailTo")->currentIndex(), 1);
    EXPECT_TRUE(Find<QAction>("ActToChange")->isEnabled());
    // The first recorded call is the input box of the To add command.
    EXPECT_EQ(dialogs_.Calls().front().Caption, "Edit \"To\" address list");

    dialogs_.Answer(std::string("ann@example.org, Ann Smith"));
    Trigger("ActToChange");
    // Change replaces the current entry and trims it the same way add does.
    EXPECT_EQ(Entries("CBMailTo").back(), "ann@example.org,Ann Smith");

    dialogs_.Answer(std::string("eve@example.org\nBcc: mallory@example.org"));
    Trigger("ActCcAdd");
    // A line break in the typed address shows this message, and Cc stays empty.
    EXPECT_TRUE(dialogs_.Asked("The address must not contain a line break."));
    EXPECT_TRUE(Entries("CBSendCC").empty());

    dialogs_.Answer(std::string("bob@example.org,Bob"));
    Trigger("ActBccAdd");
    // Yes confirms deleting the Bcc entry. Then No keeps Ann's To entry, so To still holds two.
    dialogs_.Answer(mrYes);
    Trigger("ActBccRemove");
    EXPECT_TRUE(dialogs_.Asked("Delete address [bob@example.org,Bob]?"));
    EXPECT_TRUE(Entries("CBSendBCC").empty());
    dialogs_.Answer(mrNo);
    Trigger("ActToRemove");
    EXPECT_TRUE(dialogs_.Asked("Delete address [ann@example.org,Ann Smith]"));
    EXPECT_EQ(Entries("CBMailTo").size(), 2u);

    // The list file repeats an entry. Duplicates are merged, the entries come out sorted, and the
    // first becomes current.
    const fs::path list = fs::path(SharedDataFolder()) / "team.lst";
    WriteText(list, "zed@example.org,Zed\r\nann@example.org,Ann\r\nzed@example.org,Zed\r\n");
    dialogs_.Answer(list.string());
    Trigger("ActCcAddList");
    EXPECT_EQ(Entries("CBSendCC"), (std::vector<std::string>{"ann@example.org,Ann", "zed@example.org,Zed"}));
    EXPECT_EQ(Find<QComboBox>("CBSendCC")->currentIndex(), 0);

    // Fields() reads the lists back exactly as the boxes show them.
    const TOutgoingFields fields = view_->Fields();
    EXPECT_EQ(fields.To, Entries("CBMailTo"));
    EXPECT_EQ(fields.Cc, Entries("CBSendCC"));
}

TEST_F(FormSendTest, BodyInEachTextTypeWithScreenshots)
{
    Show(omNone);
    Type("ann@example.org,Ann", "Plans", "Hello Ann,\nsee https://www.example.org/plan\nBye");
    // The body sits in a stack that switches between the rich editor and the HTML viewer.
    auto* stack = view_->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    const auto attachment = fs::path(AttachmentsFolder()) / "notes.pdf";
    WriteText(attachment, "%PDF-1.4\n");
    // One attachment is added, so every text type's Fields must keep it.
    view_->AddAttachmentItem(attachment.string());

    // Each row holds the menu action, the expected type and button text, how the first body line
    // of Fields must begin, and the screenshot name.
    const struct {
        const char* action;
        int type;
        const char* name;
        const char* bodyStart;
        const char* screenshot;
    } types[] = {{"MIFormatTXT", ttPlainText, "TXT-Text", "Hello Ann,", "FormSend_TXT"},
                 {"MIFormatRTF", ttRichText, "RTF-Text", "{\\rtf", "FormSend_RTF"},
                 {"MIFormatHTM", ttHtml, "HTM-Text", "<!DOCTYPE", "FormSend_HTM"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.action);
        Trigger(t.action);
        EXPECT_EQ(state_.Texts.CurrentTextType, t.type);
        EXPECT_EQ(Find<QToolButton>("BtnTextFormat")->text().toStdString(), t.name);
        EXPECT_EQ(stack->currentWidget()->objectName().toStdString(),
                  t.type == ttHtml ? "HTMLViewer" : "RichEditMailOut");
        const TOutgoingFields fields = view_->Fields();
        EXPECT_EQ(fields.TextType, t.type);
        ASSERT_FALSE(fields.Body.empty());
        // rfind with position 0 only finds bodyStart at the very start, so 0 means the line begins
        // with it.
        EXPECT_EQ(fields.Body.front().rfind(t.bodyStart, 0), 0u) << fields.Body.front();
        EXPECT_EQ(fields.Attachments, std::vector<std::string>{attachment.string()});
        SaveScreenshot(*view_, t.screenshot);
    }
    // The HTML viewer shows the text, links included, and a key asks to go to the editor.
    EXPECT_NE(Find<QTextBrowser>("HTMLViewer")->toPlainText().toStdString().find("www.example.org/plan"),
              std::string::npos);
    // Yes answers the question that any typed key in the HTML viewer raises. It sets the hand-over
    // mode, and the main window switches to the editor view.
    dialogs_.Answer(mrYes);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(Find<QTextBrowser>("HTMLViewer"), &press);
    EXPECT_TRUE(dialogs_.Asked("Move for editing to eMail-Editor?"));
    EXPECT_EQ(state_.OpenMode, omHandOverText);
    EXPECT_EQ(window_.SwitchedViews, std::vector<int>{vmEdit});
}

TEST_F(FormSendTest, AttachmentsShowAsIconsThenAsAList)
{
    Show(omNone);
    auto* list = Find<QListWidget>("ListViewAttach");
    for (const char* name : {"a.txt", "b.png", "c.zip"}) {
        const auto path = fs::path(AttachmentsFolder()) / name;
        WriteText(path, "x");
        view_->AddAttachmentItem(path.string());
        // Each added row must get an icon.
        EXPECT_FALSE(list->item(list->count() - 1)->icon().isNull()) << name;
    }
    EXPECT_EQ(AttachmentRows(), (std::vector<std::string>{"a.txt", "b.png", "c.zip"}));
    // With three rows the list shows in list mode; after one is removed, two rows show as icons.
    EXPECT_EQ(list->viewMode(), QListView::ListMode);
    EXPECT_TRUE(Find<QWidget>("PanelAttach")->isVisible());

    list->clearSelection();
    Trigger("ActAttachRemove");
    // Remove with nothing selected only shows this message.
    EXPECT_TRUE(dialogs_.Asked("No attachment selected"));
    list->item(1)->setSelected(true);
    Trigger("ActAttachRemove");
    EXPECT_EQ(AttachmentRows(), (std::vector<std::string>{"a.txt", "c.zip"}));
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
}

// The display view writes Reply.EML and switches here in open mode 2.
class ReplyArrival : public FormSendTest, public testing::WithParamInterface<int> {};

TEST_P(ReplyArrival, FromTheDisplayView)
{
    // 0 makes a reply and 2 a forward, passed straight to ReplyExecute.
    const int kind = GetParam();
    const std::string received = PostofficeFolder() + "E100.EML";
    WriteText(received, Received);
    // The display view is built on the same state and modules and reads the file named in
    // CurrentMailFile. ReplyExecute then leaves its work for the send view and switches the main
    // window there.
    viewer_ = std::make_unique<TMsgViewDlg>(state_, window_, dialogs_, *mail_, *store_, TMsgViewHost{});
    state_.CurrentMailFile = received;
    viewer_->show();
    // Gives the viewer time to load and show the received file before the reply is made.
    Pump(400);
    viewer_->ReplyExecute(kind);
    ASSERT_EQ(window_.SwitchedViews, std::vector<int>{vmSend});
    viewer_->hide();
    // The attachment written while viewing is removed. A forward must then extract it again, and a
    // reply must not.
    fs::remove(fs::path(AttachmentsFolder()) / "plan.txt");

    // Shows the view with the open mode the viewer left, as the main window would.
    Show(state_.OpenMode);

    // Once the handed-over message is taken, the reply flag and the open mode are reset.
    EXPECT_FALSE(state_.ReplyFlag);
    EXPECT_EQ(state_.OpenMode, omNone);
    auto* body = Find<QTextEdit>("RichEditMailOut");
    if (kind == 2) {
        // Forward: the subject names the sender's address and name, and To stays empty. The
        // attachment is carried over and the caret sits at the start of the body.
        EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(),
                  " Plan (Weiterleitung von: carol@example.org, Carol Sender)");
        EXPECT_TRUE(Entries("CBMailTo").empty());
        EXPECT_EQ(AttachmentRows(), std::vector<std::string>{"plan.txt"});
        EXPECT_TRUE(fs::exists(fs::path(AttachmentsFolder()) / "plan.txt"));
        EXPECT_NE(body->toPlainText().toStdString().find("The plan is ready."), std::string::npos);
        EXPECT_EQ(body->textCursor().position(), 0);
    } else {
        // Reply: "Re:" is put before the subject, the sender becomes the one To entry, and nothing
        // is attached.
        EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), " Re: Plan");
        EXPECT_EQ(Entries("CBMailTo"), std::vector<std::string>{"carol@example.org, Carol Sender"});
        EXPECT_TRUE(AttachmentRows().empty());
        EXPECT_FALSE(fs::exists(fs::path(AttachmentsFolder()) / "plan.txt"));
        // The caret waits behind the greeting.
        const QTextCursor caret = body->textCursor();
        EXPECT_EQ(caret.block().text().left(6).toStdString(), "Hello ");
        EXPECT_EQ(caret.positionInBlock(), 6);
        SaveScreenshot(*view_, "FormSend_Reply");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplyArrival, testing::Values(0, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("Forward") : std::string("Reply");
                         });

// Load-to-send mode reads the file named in CurrentMailFile into the form: the subject, the To
// header as an entry, and the attachments.
TEST_F(FormSendTest, CommandLineFileSendLoadsTheFileAndATextFileFailsQuietly)
{
    const std::string file = (fs::path(SentFolder()) / "S1.eml").string();
    WriteText(file, Received);
    state_.CurrentMailFile = file;
    Show(omLoadToSend);
    EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), " Plan");
    EXPECT_EQ(Entries("CBMailTo"), std::vector<std::string>{"alice@example.org, Alice"});
    EXPECT_EQ(AttachmentRows(), std::vector<std::string>{"plan.txt"});
    // The subject box shows a leading blank, but Fields trims it.
    EXPECT_EQ(view_->Fields().Subject, "Plan");

    // A file that is not a message makes LoadMessageFile return false and clear the reply flag,
    // and the form keeps what it had.
    state_.ReplyFlag = true;
    const std::string text = (fs::path(SentFolder()) / "notes.txt").string();
    WriteText(text, "not a message");
    EXPECT_FALSE(view_->LoadMessageFile(text));
    EXPECT_FALSE(state_.ReplyFlag);
    EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), " Plan");
}

// One link handed over by open mode 4, with the form contents expected after it.
struct MailLinkCase {
    const char* name;
    std::string link;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    std::string body;
};

void PrintTo(const MailLinkCase& c, std::ostream* os) { *os << c.name; }

class MailLinkArrival : public FormSendTest, public testing::WithParamInterface<MailLinkCase> {};

TEST_P(MailLinkArrival, OpenMode4StartsANewMessage)
{
    const MailLinkCase& c = GetParam();
    // The link arrives through CurrentMailFile, which the show consumes and clears.
    state_.CurrentMailFile = c.link;
    Show(omNewToAddress);
    EXPECT_EQ(Entries("CBMailTo"), c.to);
    EXPECT_EQ(Entries("CBSendCC"), c.cc);
    EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), c.subject);
    EXPECT_EQ(Find<QTextEdit>("RichEditMailOut")->toPlainText().toStdString(), c.body);
    EXPECT_EQ(state_.CurrentMailFile, "");
    EXPECT_EQ(state_.OpenMode, omNone);
    // A refused link leaves the form empty and reports in the main window's message panel.
    if (c.to.empty()) {
        EXPECT_EQ(window_.Panels[spMessage], "The mailto: link cannot be used.");
    }
}

// The CR LF of a body arrives in the editor as a single newline.
INSTANTIATE_TEST_SUITE_P(
    Links, MailLinkArrival,
    testing::Values(
        // The display view hands over the text after "mailto:"; the desktop the whole link.
        MailLinkCase{"FromTheDisplayView", "ann@example.org", {"ann@example.org,"}, {}, "", ""},
        MailLinkCase{"WholeLinkWithFields", "mailto:ann@example.org?cc=bob@example.org&subject=Hi%20there&body=Line%201%0D%0ALine%202",
                     {"ann@example.org,"}, {"bob@example.org,"}, "Hi there", "Line 1\nLine 2"},
        MailLinkCase{"HeaderInjectionRefused", "mailto:ann@example.org?subject=Hi%0D%0ABcc:%20eve@example.org", {}, {},
                     "", ""}),
    [](const testing::TestParamInfo<MailLinkCase>& info) { return std::string(info.param.name); });

TEST_F(FormSendTest, MailLinkInTheBodyAsksBeforeTheTextGoes)
{
    Show(omNone);
    Type("ann@example.org,Ann", "Draft", "Write to bob@example.org please");
    dialogs_.Answer(mrNo);
    // A mail link in the body first offers to save the open text. After No, the form starts anew
    // with only the clicked address in To.
    view_->BodyLinkClicked("bob@example.org");
    EXPECT_TRUE(dialogs_.Asked("Save open eMail into Postoffice/Postoutput?"));
    EXPECT_EQ(Entries("CBMailTo"), std::vector<std::string>{"bob@example.org,"});

    // Any other link is handed to the ShellOpen hook.
    view_->BodyLinkClicked("https://www.example.org/x");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://www.example.org/x"});
}

TEST_F(FormSendTest, ShowingInOpenMode0AsksBeforeClearingUnsavedText)
{
    Show(omNone);
    Type("ann@example.org,Ann", "Draft", "Some text");
    // Yes stores the open text in the queue before the form is cleared, so the queue gains one row
    // with its subject.
    dialogs_.Answer(mrYes);
    Show(omNone);
    EXPECT_TRUE(dialogs_.Asked("Save open eMail into Postoffice/Postoutput?"));
    EXPECT_TRUE(Entries("CBMailTo").empty());
    ASSERT_EQ(view_->Queue().Rows().size(), 1u);
    EXPECT_EQ(view_->Queue().Rows().front().Subject, "Draft");
    EXPECT_EQ(Find<QTreeWidget>("ListViewPO")->topLevelItemCount(), 1);

    // Nothing typed: nothing to ask.
    dialogs_.Clear();
    // With an empty form, showing again asks nothing.
    Show(omNone);
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(FormSendTest, TextGoesToTheEditorAndComesBack)
{
    Show(omNone);
    Type("ann@example.org,Ann", "Draft", "Line one\nLine two");
    // Hand-over mode: hiding the view writes the body to the temporary HTML file.
    state_.OpenMode = omHandOverText;
    view_->hide();
    EXPECT_TRUE(fs::exists(TempHtmlFile()));
    // The editor is cleared so that the text seen after showing can only come from the file.
    Find<QTextEdit>("RichEditMailOut")->clear();

    view_->show();
    Pump();
    // Showing again reads the file back, deletes it and resets the mode; the To list was never
    // touched.
    EXPECT_EQ(Find<QTextEdit>("RichEditMailOut")->toPlainText().toStdString(), "Line one\nLine two");
    EXPECT_FALSE(fs::exists(TempHtmlFile()));
    EXPECT_EQ(state_.OpenMode, omNone);
    EXPECT_EQ(Entries("CBMailTo"), std::vector<std::string>{"ann@example.org,Ann"});
}

TEST_F(FormSendTest, CloseRequestHooks)
{
    Show(omNone);
    // BodyLineCount is 0 for an empty body and 2 for two lines.
    EXPECT_EQ(view_->BodyLineCount(), 0);
    Find<QTextEdit>("RichEditMailOut")->setPlainText("one\ntwo");
    EXPECT_EQ(view_->BodyLineCount(), 2);
    // Without a recipient the form cannot be stored: the refusal is shown, the text stays.
    EXPECT_FALSE(view_->StoreForClose());
    EXPECT_EQ(dialogs_.Calls().back().Type, mtError);
    EXPECT_EQ(view_->BodyLineCount(), 2);

    dialogs_.Answer(std::string("ann@example.org,Ann"));
    Trigger("ActToAdd");
    // With a To entry, the form is stored into the outgoing list and the body is emptied.
    EXPECT_TRUE(view_->StoreForClose());
    EXPECT_EQ(view_->BodyLineCount(), 0);
    EXPECT_EQ(store_->OutgoingList.size(), 1u);
}

TEST_F(FormSendTest, QueueRowsEnableTheirCommands)
{
    Show(omNone);
    // Each round types a message and stores it, so the queue gets two rows.
    for (const char* subject : {"First", "Second"}) {
        Type("ann@example.org,Ann", subject, "Text");
        Trigger("ActOutMailStore");
    }
    auto* queue = Find<QTreeWidget>("ListViewPO");
    ASSERT_EQ(queue->topLevelItemCount(), 2);
    // Column 0 shows the recipient's name, column 1 the subject and column 2 the file name.
    EXPECT_EQ(queue->topLevelItem(0)->text(0).toStdString(), "Ann");
    EXPECT_EQ(queue->topLevelItem(1)->text(1).toStdString(), "Second");
    // A queue that is not empty shows the bottom panel even without attachments.
    EXPECT_TRUE(Find<QWidget>("PanelAttach")->isVisible());
    EXPECT_TRUE(Find<QAction>("ActOutMailSendAll")->isEnabled());
    // Send selected needs at least one selected row; reload needs exactly one.
    EXPECT_FALSE(Find<QAction>("ActOutMailSendSelected")->isEnabled());
    queue->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(Find<QAction>("ActOutMailSendSelected")->isEnabled());
    EXPECT_TRUE(Find<QAction>("ActOutMailReload")->isEnabled());
    queue->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(Find<QAction>("ActOutMailReload")->isEnabled());
    SaveScreenshot(*view_, "FormSend_Queue");

    queue->clearSelection();
    queue->topLevelItem(0)->setSelected(true);
    Trigger("ActOutMailReload");
    EXPECT_EQ(Find<QLineEdit>("EditMailSubject")->text().toStdString(), " First");
    // The reopened message keeps its queue file until it is sent or stored again.
    EXPECT_EQ(queue->topLevelItemCount(), 2);
    // The reloaded row's file becomes the form's file.
    EXPECT_EQ(view_->Queue().FormFile(), queue->topLevelItem(0)->text(2).toStdString());

    queue->clearSelection();
    Trigger("ActOutMailDelete");
    // Delete with nothing selected only shows this message.
    EXPECT_TRUE(dialogs_.Asked("No eMail selected"));
    // The top row is deleted each round, so the count goes 2, 1, 0, and then the panel hides.
    for (int left : {1, 0}) {
        queue->clearSelection();
        queue->topLevelItem(0)->setSelected(true);
        Trigger("ActOutMailDelete");
        EXPECT_EQ(queue->topLevelItemCount(), left);
    }
    EXPECT_FALSE(Find<QWidget>("PanelAttach")->isVisible());
}

TEST_F(FormSendTest, SendWithSeveralToEntriesAsksTheMethod)
{
    Show(omNone);
    Type("ann@example.org,Ann", "Hi", "Text");
    // No SMTP server in the set: nothing happens.
    Trigger("ActOutMailSend");
    EXPECT_EQ(asked_, 0);
    // The only dialog so far is the input box of the To command.
    EXPECT_TRUE(dialogs_.Calls().size() == 1);

    mail_->SMTPClient.SetHost("127.0.0.1");
    dialogs_.Answer(std::string("bob@example.org,Bob"));
    Trigger("ActToAdd");
    // With two To entries the method is asked. The default hook answers mmNone, so the form keeps
    // both entries.
    Trigger("ActOutMailSend");
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Entries("CBMailTo").size(), 2u);
}

TEST(FormAsk, FirstChoiceWaitsForTheMailingAndOKForAChoice)
{
    // false keeps the mailing choice disabled, and OK waits until a choice is clicked.
    TFormAsk ask(false, {});
    ask.show();
    auto* mailing = ask.findChild<QRadioButton*>("RBMailing");
    auto* memo = ask.findChild<QRadioButton*>("RBMemo");
    auto* ok = ask.findChild<QPushButton*>("BtnOK");
    ASSERT_TRUE(mailing && memo && ok);
    EXPECT_EQ(ask.windowTitle().toStdString(), "Multi-Mail method");
    EXPECT_EQ(mailing->text().toStdString(), "Send \"Multi-Mail\" as MAILING to all addressee individual");
    EXPECT_EQ(memo->text().toStdString(), "Send \"Multi-Mail\" as MEMO to all addressee simultanously");
    EXPECT_FALSE(mailing->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    memo->click();
    EXPECT_TRUE(ok->isEnabled());
    SaveScreenshot(ask, "FormAsk");
    ok->click();
    // The choice clicked before OK is what Choice returns.
    EXPECT_EQ(ask.Choice(), mmMemo);

    // true enables the mailing choice; closing with reject leaves the choice at mmNone.
    TFormAsk withMailing(true, {});
    EXPECT_TRUE(withMailing.findChild<QRadioButton*>("RBMailing")->isEnabled());
    withMailing.reject();
    EXPECT_EQ(withMailing.Choice(), mmNone);
}

}  // namespace

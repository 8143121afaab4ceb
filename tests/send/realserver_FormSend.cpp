// The outgoing view against the SMTP sink of the network tests, driven through its controls
// as a user would: a message with an attachment in each text type written and sent, and a
// queue stored and sent with "Send all", and a mailing to two To addresses. What arrives is
// what "Sent" keeps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include "../net/RealServers.h"
#include "SendQueueFixture.h"
#include "send/MailingUnit.h"
#include "send/SendUnit.h"

namespace fs = std::filesystem;

namespace {

// The fixture base is constructed before SetUp runs, so the mail folders, the pump hook, the
// session module, the store and the queue already exist when SetUp builds the view on top of them.
class FormOnRealServer : public testing::Test, public SendQueueFixture {
protected:
    FormOnRealServer() : SendQueueFixture("form-real") {}

    void SetUp() override
    {
        // The sink is shared by every test of the network suite, so it is emptied first and each
        // test counts only what its own sends delivered.
        servers.ClearSink();
        UseServer(servers.Smtp().host, servers.Smtp().port);
        state.FirstShow = false;
        state.Texts.ConverterAvailable = true;
        // The list check after sending is not wanted here.
        state.Prog.CheckPostIn = false;
        // A default TSendHost is used here; the mailing test builds its own view with a host that
        // answers the method question and runs the mailing.
        view = std::make_unique<TFormSend>(state, window, dialogs, *mail, *store, TSendHost{});
        view->resize(900, 650);
        view->show();
        // Shown widgets get their pending events handled before a test triggers anything.
        Pump();
    }

    void TearDown() override { view.reset(); }

    // Keeps the event loop running for at least 50 ms in slices of at most 20 ms, so work the view
    // posts is handled even if no event is waiting at the first call.
    static void Pump()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 50)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Looks the action up by its object name among the view's children and fires it as a menu
    // click would; the command runs inside this call, with the waits pumping the loop.
    void Trigger(const char* action) { view->findChild<QAction*>(action)->trigger(); }

    // Types a message into the form with one attachment.
    void Write(const std::string& to, const std::string& subject, int textType)
    {
        // The scripted answer must be queued before "ActToAdd" fires, because that command asks
        // the dialogs for the entry to add.
        dialogs.Answer(to);
        Trigger("ActToAdd");
        view->findChild<QLineEdit*>("EditMailSubject")->setText(QString::fromStdString(subject));
        view->findChild<QTextEdit*>("RichEditMailOut")->setPlainText("Hello,\nthe notes are attached.\nAlice");
        // The index is the text type: 0 plain, 1 rich, 2 HTML, matching TextTypeNames below.
        const char* const formats[3] = {"MIFormatTXT", "MIFormatRTF", "MIFormatHTM"};
        Trigger(formats[textType]);
        // Every call writes the same file name in the attachments folder, so a second Write
        // overwrites the first attachment's content.
        const fs::path attachment = fs::path(AttachmentsFolder()) / "notes.txt";
        std::ofstream(attachment, std::ios::binary) << "step one\r\nstep two\r\n";
        view->AddAttachmentItem(attachment.string());
    }

    nettest::RealServers servers;
    std::unique_ptr<TFormSend> view;
};

class SendFromForm : public FormOnRealServer, public testing::WithParamInterface<int> {};

TEST_P(SendFromForm, WithAnAttachmentArrivesAsFiledInSent)
{
    const int textType = GetParam();
    // The entry is "address, name"; only the address part is expected as the RCPT recipient.
    Write("bob@example.org, Bob", "Notes " + std::to_string(textType), textType);

    Trigger("ActOutMailSend");

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].rcptTo, std::vector<std::string>{"bob@example.org"});
    const std::vector<fs::path> sent = Files(SentFolder());
    ASSERT_EQ(sent.size(), 1u);
    // Byte-for-byte equality shows the file filed in "Sent" is the exact text the server received,
    // Date and Message-ID included.
    EXPECT_EQ(arrived[0].text, ReadFile(sent[0]));
    EXPECT_NE(arrived[0].text.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(arrived[0].text.find("\r\nMessage-ID: <"), std::string::npos);
    EXPECT_NE(arrived[0].text.find("notes.txt"), std::string::npos);
    EXPECT_TRUE(Logged("eMail sent successful"));
    // The form is empty again, and the send command back.
    EXPECT_TRUE(view->Fields().To.empty());
    EXPECT_TRUE(view->findChild<QAction*>("ActOutMailSend")->isEnabled());
}

const char* const TextTypeNames[3] = {"Plain", "Rich", "Html"};

// Each text type runs once, named through TextTypeNames, e.g. 1 gives "Rich".
INSTANTIATE_TEST_SUITE_P(TextTypes, SendFromForm, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return std::string(TextTypeNames[info.param]); });

// A LAN set and a socket set: each opens the SMTP socket before the queue run greets it.
class SendAllOverSet : public FormOnRealServer, public testing::WithParamInterface<bool> {};

TEST_P(SendAllOverSet, StoredMessagesGo)
{
    state.Client.LANClient = GetParam();
    // SetUp already applied a LAN set, so the set is applied again after LANClient changes; true
    // is named "Lan", false "Socket".
    ApplyConnectionSet(state.Client, *mail, resources->DialUp(), window);
    Write("bob@example.org, Bob", "First", 0);
    // Storing puts the message in the queue without sending, as the empty sink checks; the two
    // messages use text types 0 and 2.
    Trigger("ActOutMailStore");
    Write("carol@example.org, Carol", "Second", 2);
    Trigger("ActOutMailStore");
    // This local shadows the fixture's queue member; the tree widget is the visible list of queued
    // rows.
    auto* queue = view->findChild<QTreeWidget*>("ListViewPO");
    ASSERT_EQ(queue->topLevelItemCount(), 2);
    EXPECT_TRUE(servers.SinkMessages().empty());

    Trigger("ActOutMailSendAll");

    EXPECT_EQ(servers.SinkMessages().size(), 2u);
    EXPECT_EQ(queue->topLevelItemCount(), 0);
    EXPECT_TRUE(Files(PostofficeFolder()).empty());
    EXPECT_EQ(Files(SentFolder()).size(), 2u);
    // The queue run logs "sent from total"; 2 of 2 means neither row was left behind.
    EXPECT_TRUE(Logged("2 eMail from 2 submitted"));
}

INSTANTIATE_TEST_SUITE_P(Sets, SendAllOverSet, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Lan" : "Socket"; });

TEST_F(FormOnRealServer, TheMailingChoiceSendsToEachToAddressAndShowsTheProtocol)
{
    TSendHost host;
    // Answering mmMailing makes the send command take the mailing path instead of a single memo.
    host.AskMethod = [] { return mmMailing; };
    host.RunMailing = [this](const std::vector<std::string>& toEntries) {
        TSessionMailing mailing(*mail, *resources, state);
        RunMailingWithProtocol(mailing.Mailing, toEntries, dialogs);
    };
    // Assigning the new view destroys the one SetUp built and shown.
    view = std::make_unique<TFormSend>(state, window, dialogs, *mail, *store, std::move(host));
    view->show();
    Pump();
    Write("bob@example.org, Bob", "Newsletter", 0);
    // A second To entry is added, so the mailing has two addresses to send to.
    dialogs.Answer(std::string("carol@example.org, Carol"));
    Trigger("ActToAdd");

    Trigger("ActOutMailSend");

    const std::vector<nettest::SinkMessage> arrived = servers.SinkMessages();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].rcptTo, std::vector<std::string>{"bob@example.org"});
    EXPECT_EQ(arrived[1].rcptTo, std::vector<std::string>{"carol@example.org"});
    // Each send is stamped afresh.
    auto messageId = [](const std::string& text) {
        const std::size_t at = text.find("\r\nMessage-ID: <");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at);
    };
    // Without this check two missing Message-IDs would compare equal and the inequality below
    // would fail for the wrong reason.
    EXPECT_FALSE(messageId(arrived[0].text).empty());
    EXPECT_NE(messageId(arrived[0].text), messageId(arrived[1].text));
    // The whole mailing is filed once, not once per address.
    EXPECT_EQ(Files(SentFolder()).size(), 1u);
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().Caption, MailingProtocolCaption);
    EXPECT_NE(dialogs.Calls().back().Text.find("2 eMail from 2 sent as MAILING"), std::string::npos);
    EXPECT_TRUE(view->Fields().To.empty());
}

}  // namespace

// The whole program receiving and reading against the private Dovecot of the network tests:
// a LAN set collects three messages into the Postoffice, the receive list shows them, the
// display view lists an attachment, a message carrying a locked extension goes to the
// quarantine dialog, and a reply is written for the outgoing view.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "ProgramOnDovecot.h"
#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "LanSet.h"
#include "app/Program.h"
#include "mime/msPump.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "postoffice/QuarRules.h"
#include "postoffice/ReceiveUnit.h"
#include "session/ScriptedDialogs.h"

namespace {

const char* const kPlainMail = "From: Ann Example <ann@example.org>\r\n"
                               "To: alice@example.org\r\n"
                               "Subject: Lunch on Friday\r\n"
                               "Date: Mon, 7 Dec 2026 10:15:00 +0100\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n"
                               "\r\n"
                               "Shall we meet at noon?\r\n"
                               "Ann\r\n";

// A text part and one attachment named `file` holding `content` (base64 of it in `encoded`).
std::string MailWithAttachment(const std::string& from, const std::string& subject, const std::string& file,
                               const std::string& type, const std::string& encoded)
{
    return "From: " + from + "\r\n"
           "To: alice@example.org\r\n"
           "Subject: " + subject + "\r\n"
           "Date: Tue, 8 Dec 2026 09:00:00 +0100\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"=_part_1\"\r\n"
           "\r\n"
           "This is a multi-part message in MIME format.\r\n"
           "\r\n"
           "--=_part_1\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "Content-Transfer-Encoding: 7bit\r\n"
           "\r\n"
           "Please find the file attached.\r\n"
           "\r\n"
           "--=_part_1\r\n"
           "Content-Type: " + type + "; name=\"" + file + "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" + file + "\"\r\n"
           "\r\n"
           + encoded + "\r\n"
           "\r\n"
           "--=_part_1--\r\n";
}

class ReadAndReplyOnDovecot : public TProgramOnDovecot {
protected:
    ReadAndReplyOnDovecot() : TProgramOnDovecot("readandreply") {}

    void BeforeStart() override
    {
        // Read by the program at its start, as the start settings leave it.
        WriteRegistryList(BriskoRegistryKey, "LockExt", {".exe", ".scr"});
    }

    TFormReceive& Receive() { return *Form().findChild<TFormReceive*>("FormReceive"); }
    QWidget& Display() { return *Form().findChild<QWidget*>("MsgViewDlg"); }

    // The set editor itself is the end-to-end test's business; here the set is on disk.
    void ActivateLanSet()
    {
        TClientRec client;
        client.IniDescript = "Office network";
        client.MailAddress = "alice@example.org";
        client.MailName = "Alice";
        ::ActivateLanSet(Form(), servers.Pop(), "Office", client);
        ASSERT_TRUE(state.Client.LANClient);
    }

    static std::string Cell(const QAbstractItemModel& model, int row, int column)
    {
        return model.index(row, column).data().toString().toStdString();
    }

    int RowOf(const std::string& subject)
    {
        auto* model = Form().findChild<QTreeView*>("ListViewReceive")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (Cell(*model, row, 0) == subject)
                return row;
        ADD_FAILURE() << "no row " << subject;
        return -1;
    }

    // As a user does it: the row selected, "&Open eMail", then the display view reads the
    // message a moment after it is shown.
    void OpenRow(const std::string& subject)
    {
        auto* list = Form().findChild<QTreeView*>("ListViewReceive");
        Form().SwitchView(vmReceive);
        list->setCurrentIndex(list->model()->index(RowOf(subject), 0));
        Receive().findChild<QAction*>("ActShowMailOpenIt")->trigger();
        PumpEventsFor(600);
        EXPECT_EQ(Form().CurrentView(), vmShow);
    }

    // Opens the row of a message carrying a locked extension, answers the question with Yes
    // and ends the quarantine dialog with `button` once it is up, without blocking on it.
    // Whether the dialog was shown.
    bool OpenIntoQuarantine(const std::string& subject, const char* button, const std::string& screenshot)
    {
        dialogs.Answer(mrYes);
        bool shown = false;
        QTimer watcher;
        watcher.setInterval(50);
        QObject::connect(&watcher, &QTimer::timeout, &Form(), [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || modal->objectName() != "FormQuar" || !modal->isVisible())
                return;
            watcher.stop();
            shown = true;
            heldSender = modal->findChild<QLineEdit*>("EditFromAdres")->text().toStdString();
            if (!screenshot.empty())
                SaveScreenshot(*modal, screenshot);
            modal->findChild<QPushButton*>(button)->click();
        });
        watcher.start();
        OpenRow(subject);
        for (int i = 0; i < 40 && !shown; ++i)
            PumpEventsFor(50);
        watcher.stop();
        EXPECT_TRUE(dialogs.Asked("eMail identified as suspicious!\rMove into quarantine?"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return shown;
    }

    std::string heldSender;
};

TEST_F(ReadAndReplyOnDovecot, CollectedMailIsListedOpenedQuarantinedAndAnswered)
{
    // "Notes for the meeting\r\n" and "MZ fake program" in base64.
    const std::vector<std::string> texts = {
        kPlainMail,
        MailWithAttachment("Bob Builder <bob@example.org>", "Meeting notes", "notes.txt", "text/plain",
                           "Tm90ZXMgZm9yIHRoZSBtZWV0aW5nDQo="),
        MailWithAttachment("Mallory <mallory@example.net>", "Your invoice", "invoice.exe", "application/octet-stream",
                           "TVogZmFrZSBwcm9ncmFt"),
    };
    servers.LoadMessages(texts);
    ActivateLanSet();
    state.Prog.RtrvMode = rmCollectDelete;
    Form().SwitchView(vmReceive);

    auto* collect = Form().findChild<QAbstractButton*>("BtnCollectAll");
    ASSERT_NE(collect, nullptr);
    ASSERT_TRUE(collect->isEnabled());
    collect->click();

    for (const std::string& error : dialogs.Texts("MessageDlg"))
        ADD_FAILURE() << "asked: " << error;
    EXPECT_EQ(Form().MsgLabel(), "3 eMail processed");
    EXPECT_EQ(servers.MailboxCount(), 0);

    // The Postoffice holds the bytes the server sent, one file a message.
    std::vector<std::string> filed;
    for (const std::string& path : program->MailStore().IncomingList)
        filed.push_back(ReadFile(path));
    std::vector<std::string> expected = texts;
    std::sort(filed.begin(), filed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filed, expected);

    // The list shows the Postoffice rows.
    auto* model = Form().findChild<QTreeView*>("ListViewReceive")->model();
    ASSERT_EQ(model->rowCount(), 3);
    const struct {
        const char* subject;
        const char* sender;
        std::size_t text;
        const char* attachments;
    } rows[] = {
        {"Lunch on Friday", "Ann Example", 0, "None"},
        {"Meeting notes", "Bob Builder", 1, "notes.txt"},
        {"Your invoice", "Mallory", 2, "invoice.exe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subject);
        const int index = RowOf(row.subject);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Cell(*model, index, 1), row.sender);
        EXPECT_EQ(Cell(*model, index, 3),
                  Receive().Workflow().SizeText(static_cast<long long>(texts[row.text].size())));
        EXPECT_EQ(Cell(*model, index, 5), row.attachments);
        EXPECT_EQ(ReadFile(Cell(*model, index, 6)), texts[row.text]);
    }
    SaveScreenshot(Form(), "ReadAndReply-Collected");

    // The display view lists the text attachment and puts it in the attachments folder.
    OpenRow("Meeting notes");
    auto* attachments = Display().findChild<QListWidget*>("ListViewAttach");
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->count(), 1);
    EXPECT_EQ(attachments->item(0)->text().toStdString(), "notes.txt");
    EXPECT_TRUE(attachments->isVisible());
    EXPECT_EQ(ReadFile(AttachmentsFolder() + "notes.txt"), "Notes for the meeting\r\n");
    SaveScreenshot(Form(), "ReadAndReply-Attachment");

    // A locked extension: asked, answered Yes, and the quarantine dialog holds the message
    // until it is kept.
    const std::string invoiceFile = Cell(*model, RowOf("Your invoice"), 6);
    dialogs.Clear();
    EXPECT_TRUE(OpenIntoQuarantine("Your invoice", "BtnKeekEnd", "ReadAndReply-FormQuar"));
    EXPECT_EQ(heldSender, "mallory@example.net");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Kept: the file stays, and no attachment of it was written.
    EXPECT_EQ(ReadFile(invoiceFile), texts[2]);
    EXPECT_FALSE(std::filesystem::exists(AttachmentsFolder() + "invoice.exe"));
    EXPECT_EQ(Display().findChild<QListWidget*>("ListViewAttach")->count(), 0);

    // A reply to the first message goes to the outgoing view as Reply.EML.
    OpenRow("Lunch on Friday");
    dialogs.Clear();
    Display().findChild<QAction*>("ActShowMailReplay")->trigger();
    QCoreApplication::processEvents();
    const std::string reply = ReadFile(DataRootFile("Reply.EML"));
    EXPECT_NE(reply.find("\r\nSubject: Re: Lunch on Friday\r\n"), std::string::npos) << reply;
    const std::size_t to = reply.find("\r\nTo:");
    ASSERT_NE(to, std::string::npos) << reply;
    EXPECT_NE(reply.substr(to, reply.find("\r\n", to + 2) - to).find("<ann@example.org>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Reply to sender, Subject: \"Lunch on Friday\", begin"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Shall we meet at noon?"), std::string::npos) << reply;
    EXPECT_EQ(state.CurrentMailFile, DataRootFile("Reply.EML"));
    EXPECT_EQ(Form().CurrentView(), vmSend);
    // The outgoing view has taken the reply in: the flag and the open mode are used up.
    EXPECT_FALSE(state.ReplyFlag);
    EXPECT_EQ(state.OpenMode, omNone);
    const auto* replyTo = Form().findChild<QComboBox*>("CBMailTo");
    ASSERT_NE(replyTo, nullptr);
    ASSERT_EQ(replyTo->count(), 1);
    EXPECT_NE(replyTo->itemText(0).toStdString().find("ann@example.org, "), std::string::npos);
    EXPECT_EQ(Form().findChild<QLineEdit*>("EditMailSubject")->text().toStdString(), " Re: Lunch on Friday");
    EXPECT_TRUE(dialogs.Calls().empty());
    SaveScreenshot(Form(), "ReadAndReply-Reply");
}

TEST_F(ReadAndReplyOnDovecot, ADestroyedSuspiciousMessageLeavesThePostoffice)
{
    const std::string text = MailWithAttachment("Mallory <mallory@example.net>", "Your invoice", "invoice.exe",
                                                "application/octet-stream", "TVogZmFrZSBwcm9ncmFt");
    servers.LoadMessages({text});
    ActivateLanSet();
    state.Prog.RtrvMode = rmCollectDelete;
    Form().SwitchView(vmReceive);
    Form().findChild<QAbstractButton*>("BtnCollectAll")->click();
    ASSERT_EQ(program->MailStore().IncomingList.size(), 1u);
    const std::string file = program->MailStore().IncomingList.front();
    ASSERT_EQ(ReadFile(file), text);

    dialogs.Clear();
    dialogs.Answer(mrYes);  // with the helper's: Yes to the question and to the confirmation of "destroy"
    EXPECT_TRUE(OpenIntoQuarantine("Your invoice", "BtnClearClose", {}));
    EXPECT_TRUE(dialogs.Asked("Delete unrecoverable from memory and hard disk?"));
    EXPECT_EQ(heldSender, "mallory@example.net");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(AttachmentsFolder() + "invoice.exe"));
    EXPECT_TRUE(program->MailStore().IncomingList.empty());
}

}  // namespace

// The whole program in control of a real receive against the private Dovecot of the network
// tests: a list that fails says why and keeps saying it; a running transfer locks what could
// act under it, shows Stop on a LAN set, and Stop ends it without QUIT, so the server keeps
// every message and the Postoffice holds only whole ones; "Empty list" ends the session a
// list left open.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ProgramOnDovecot.h"
#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "app/Program.h"
#include "mime/msPump.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/ReceiveUnit.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

std::string Numbered(int number)
{
    std::string text = "From: Sender " + std::to_string(number) + " <s" + std::to_string(number)
                       + "@example.org>\r\nTo: alice@example.org\r\nSubject: Message " + std::to_string(number)
                       + "\r\nDate: Mon, 7 Dec 2026 10:15:00 +0100\r\n\r\n";
    // Big enough that the transfer takes a while on loopback.
    for (int line = 0; line < 400; ++line)
        text += "Line " + std::to_string(line) + " of message " + std::to_string(number) + " " + std::string(40, 'x') + "\r\n";
    return text;
}

class ReceiveControlOnDovecot : public TProgramOnDovecot {
protected:
    ReceiveControlOnDovecot() : TProgramOnDovecot("receivecontrol") {}

    template <typename T>
    T* Find(const char* name)
    {
        T* child = Form().findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    bool ActionEnabled(const char* name) { return Find<QAction>(name)->isEnabled(); }

    void ActivateLanSet(const std::string& password)
    {
        TClientRec client;
        client.IniDescript = "Office network";
        client.MailAddress = "alice@example.org";
        client.LANClient = true;
        client.POPServer = servers.Pop().host;
        client.POPPort = servers.Pop().port;
        client.UserName = servers.Pop().user;
        client.Password = password;
        client.Timeout = 20;
        WriteConnectionSet(ConnectionSetPath("Office"), client, DefaultMailMaxSize);
        Form().ActivateSet("Office");
        ASSERT_TRUE(state.Client.LANClient);
    }
};

TEST_F(ReceiveControlOnDovecot, AWrongPasswordStaysVisibleUntilTheNextCommand)
{
    servers.LoadMessages({Numbered(1)});
    ActivateLanSet("not the password");

    Find<QToolButton>("BtnCollectAll")->click();
    // The idle work of the window runs meanwhile and must not overwrite it.
    PumpEventsFor(1200);

    const std::string shown = "Error when calling list: -ERR [AUTH] Authentication failed.";
    EXPECT_EQ(Form().MsgLabel(), shown);
    EXPECT_EQ(Find<QLabel>("MsgLabel")->text().toStdString(), shown);
    EXPECT_EQ(Form().StatusPanel(spMessage), shown);
    EXPECT_FALSE(program->Resources().Online);
    EXPECT_TRUE(Find<QPushButton>("BtnOtherCon")->isEnabled());
    SaveScreenshot(Form(), "FormMain-ListFailed");
    EXPECT_EQ(servers.MailboxCount(), 1);
}

TEST_F(ReceiveControlOnDovecot, StopEndsARunningTransferWithoutDeletingAndUnlocksTheWindow)
{
    constexpr int kMessages = 150;
    std::vector<std::string> messages;
    for (int i = 1; i <= kMessages; ++i)
        messages.push_back(Numbered(i));
    servers.LoadMessages(messages);
    ActivateLanSet(servers.Pop().password);
    // Collected messages would be deleted at the server, if the session ended with QUIT.
    state.Prog.RtrvMode = 0;

    struct {
        bool stopShown = false;
        bool stopEnabled = false;
        bool collectLocked = false;
        bool emptyLocked = false;
        bool outlookLocked = false;
        bool viewMenuLocked = false;
        bool otherEntryLocked = false;
    } during;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, &Form(), [&] {
        const auto& lines = state.SessionLog.Lines();
        if (std::find(lines.begin(), lines.end(), "eMail received 3 from " + std::to_string(kMessages)) == lines.end())
            return;
        watcher.stop();
        auto* stop = Find<QPushButton>("BtnStopp");
        during.stopShown = stop->isVisible();
        during.stopEnabled = stop->isEnabled();
        during.collectLocked = !ActionEnabled("ActInMailGetAll") && !Find<QToolButton>("BtnCollectAll")->isEnabled();
        during.emptyLocked = !ActionEnabled("ActInListClear");
        during.outlookLocked = !Find<QToolBox>("OutlookBar")->isEnabled();
        during.viewMenuLocked = !Find<QMenu>("MMView")->menuAction()->isEnabled();
        during.otherEntryLocked = !Find<QPushButton>("BtnOtherCon")->isEnabled();
        SaveScreenshot(Form(), "FormMain-TransferRunning");
        // A second "Collect all eMail" now must do nothing.
        Find<QAction>("ActInMailGetAll")->trigger();
        stop->click();
    });
    watcher.start();

    Find<QToolButton>("BtnCollectAll")->click();
    watcher.stop();

    EXPECT_TRUE(during.stopShown);
    EXPECT_TRUE(during.stopEnabled);
    EXPECT_TRUE(during.collectLocked);
    EXPECT_TRUE(during.emptyLocked);
    EXPECT_TRUE(during.outlookLocked);
    EXPECT_TRUE(during.viewMenuLocked);
    EXPECT_TRUE(during.otherEntryLocked);

    EXPECT_EQ(Form().MsgLabel(), "Cancelled");
    EXPECT_FALSE(program->MailModule().POPClient.Connected());
    EXPECT_FALSE(program->Resources().Busy);
    EXPECT_FALSE(Find<QPushButton>("BtnStopp")->isVisible());
    EXPECT_TRUE(ActionEnabled("ActInMailGetAll"));
    EXPECT_TRUE(Find<QToolBox>("OutlookBar")->isEnabled());
    PumpEventsFor(600);
    EXPECT_TRUE(Find<QPushButton>("BtnOtherCon")->isEnabled());

    // Every filed message is whole, and the server deleted nothing: no QUIT ended the session.
    int filed = 0;
    for (const auto& entry : fs::directory_iterator(PostofficeFolder())) {
        if (!entry.is_regular_file())
            continue;
        ++filed;
        const std::string text = ReadFile(entry.path().string());
        EXPECT_NE(std::find(messages.begin(), messages.end(), text), messages.end()) << entry.path();
    }
    EXPECT_GE(filed, 2);
    EXPECT_LT(filed, kMessages);
    EXPECT_EQ(servers.MailboxCount(), kMessages);
    SaveScreenshot(Form(), "FormMain-TransferStopped");

    // The list that follows finds them all; emptying it ends its session, and another set
    // may be chosen again.
    Find<QToolButton>("BtnGetList")->click();
    EXPECT_EQ(Form().MsgLabel(), std::to_string(kMessages) + " eMail waiting");
    EXPECT_TRUE(program->MailModule().POPClient.Connected());
    Find<QAction>("ActInListClear")->trigger();
    EXPECT_FALSE(program->MailModule().POPClient.Connected());
    PumpEventsFor(600);
    EXPECT_TRUE(Find<QPushButton>("BtnOtherCon")->isEnabled());
    EXPECT_EQ(servers.MailboxCount(), kMessages);
}

}  // namespace

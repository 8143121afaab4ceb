// The whole program against the private Dovecot server of the network tests: the window
// starts on an empty data root, a LAN set is typed into the set editor as a user would, the
// session module logs in and out, and the message line, the connection display and the
// POP3 log show the session without ever showing the password.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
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
#include "session/ScriptedDialogs.h"

namespace {

// Keys as the keyboard sends them, so the edits see user input (ASCII only).
void SendKey(QWidget* widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

void Type(QWidget& form, const char* edit, const std::string& text)
{
    auto* field = form.findChild<QLineEdit*>(edit);
    ASSERT_NE(field, nullptr) << edit;
    field->selectAll();
    SendKey(field, Qt::Key_Delete, {});
    for (QChar c : QString::fromStdString(text))
        SendKey(field, 0, QString(c));
    EXPECT_EQ(field->text().toStdString(), text) << edit;
}

class ProgramOnDovecot : public TProgramOnDovecot {
protected:
    ProgramOnDovecot() : TProgramOnDovecot("endtoend") {}


    bool Logged(const std::string& line) const
    {
        const std::vector<std::string>& lines = state.SessionLog.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // F12 opens the set editor, modal in a loop of its own; `fill` runs inside it.
    void EditSets(const std::function<void(QDialog&)>& fill)
    {
        bool filled = false;
        QTimer::singleShot(0, &Form(), [&] {
            auto* editor = Form().findChild<QDialog*>("FormDFUSet");
            ASSERT_NE(editor, nullptr);
            fill(*editor);
            filled = true;
            if (editor->isVisible())
                editor->done(QDialog::Rejected);
        });
        Form().findChild<QAction*>("MIEditEntry")->trigger();
        EXPECT_TRUE(filled);
    }
};

TEST_F(ProgramOnDovecot, ALanSetTypedIntoTheEditorLogsInAndTheLogHidesThePassword)
{
    servers.LoadMessages({"Subject: one\r\n\r\nfirst\r\n"});
    const nettest::PopServer& pop = servers.Pop();
    EXPECT_EQ(Form().windowTitle().toStdString(), "Brisko for: Empty");

    EditSets([&](QDialog& editor) {
        // Asked after the editor's own warning about the empty phone book.
        dialogs.Answer(std::string("My Set 2"));
        editor.findChild<QAction*>("MINewEntry")->trigger();
        EXPECT_EQ(editor.windowTitle().toStdString(), "New RAS entry setting: MySet2");
        Type(editor, "EditIniDescript", "Office network");
        Type(editor, "EditLMailAddress", "alice@example.org");
        Type(editor, "EditPOPServer", pop.host);
        Type(editor, "EditPOPPort", std::to_string(pop.port));
        Type(editor, "EditPOPUser", pop.user);
        Type(editor, "EditPOPPassword", pop.password);
        // Without a dial-up entry a new set is a LAN set from the start.
        EXPECT_TRUE(editor.findChild<QCheckBox*>("CBLANAccess")->isChecked());
        editor.findChild<QSpinBox*>("SpinEditTimeOut")->setValue(20);
        SaveScreenshot(editor, "EndToEnd-FormDFUSet");
        editor.findChild<QPushButton*>("BtnSave")->click();
        editor.findChild<QPushButton*>("BtnOKApply")->click();
        EXPECT_FALSE(editor.isVisible());
    });

    EXPECT_EQ(state.Prog.DFUIniName, "MySet2");
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, ProgramSettingsSection, "DFUIniName", ""), "MySet2");
    EXPECT_TRUE(state.Client.LANClient);
    EXPECT_EQ(Form().windowTitle().toStdString(), "Brisko for: Office network");
    EXPECT_EQ(ReadFile(ConnectionSetPath("MySet2")).find(pop.password), std::string::npos);
    EXPECT_FALSE(Form().findChild<QPushButton*>("BtnDial")->isEnabled());

    // Dialling is not how a LAN set goes online: the session module logs in at once.
    TmsPOPClient& client = program->MailModule().POPClient;
    EXPECT_EQ(client.Host(), pop.host);
    EXPECT_EQ(client.Port(), pop.port);
    client.Login();
    EXPECT_TRUE(Logged("POP3 connection opened"));
    EXPECT_EQ(Form().MsgLabel(), pop.host + " is online");
    EXPECT_EQ(Form().StatusPanel(spMessage), pop.host + " is online");
    EXPECT_TRUE(program->Resources().Online);
    auto* dial = Form().findChild<QPushButton*>("BtnDial");
    EXPECT_EQ(dial->text().toStdString(), "Hang-up");
    EXPECT_EQ(Form().DialGlyph(), 1);
    EXPECT_EQ(client.MessageCount(), 1);
    SaveScreenshot(Form(), "EndToEnd-Online");

    client.Quit();
    EXPECT_FALSE(program->Resources().Online);
    const std::string popLog = ReadFile(DataRootFile("POP3-Log.TXT"));
    EXPECT_NE(popLog.find("POP3 connection opened\r\n"), std::string::npos);
    EXPECT_NE(popLog.find("------- POP3-Transfer protocol, begin -------\r\n+OK"), std::string::npos);
    EXPECT_NE(popLog.find("USER " + pop.user + "\r\n"), std::string::npos);
    EXPECT_NE(popLog.find("PASS *Hidden*\r\n"), std::string::npos);
    EXPECT_NE(popLog.find("QUIT\r\n"), std::string::npos);
    EXPECT_NE(popLog.find("------- POP3-Transfer protocol, end -------\r\n"), std::string::npos);
    EXPECT_EQ(popLog.find(pop.password), std::string::npos);
    for (const std::string& line : state.SessionLog.Lines())
        EXPECT_EQ(line.find(pop.password), std::string::npos) << line;

    // Offline again, another set may be chosen and the next session opens as the first did.
    PumpEventsFor(700);
    EXPECT_TRUE(Form().findChild<QAction*>("MIOtherEntry")->isEnabled());
    const std::size_t logged = state.SessionLog.Count();
    client.Login();
    EXPECT_TRUE(program->Resources().Online);
    const std::vector<std::string>& lines = state.SessionLog.Lines();
    EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(), "POP3 connection opened"),
              lines.end());
    client.Quit();
    EXPECT_FALSE(program->Resources().Online);

    // A LAN session over, the window closes without a question about the connection.
    dialogs.Clear();
    EXPECT_TRUE(Form().close());
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(ProgramOnDovecot, TheSocketConnectActionOpensALanSetChosenInTheSetSelection)
{
    servers.LoadMessages({"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nsecond\r\n"});
    TClientRec client;
    client.IniDescript = "Office network";
    ActivateLanSet(Form(), servers.Pop(), "Office", client);
    ASSERT_TRUE(state.Client.LANClient);

    program->Resources().ActionSockConnect();
    EXPECT_TRUE(Logged("POP3 connection opened"));
    EXPECT_TRUE(program->Resources().Online);
    EXPECT_EQ(Form().findChild<QPushButton*>("BtnDial")->text().toStdString(), "Hang-up");

    TmsPOPClient& popClient = program->MailModule().POPClient;
    popClient.Login();
    EXPECT_EQ(popClient.MessageCount(), 2);
    EXPECT_TRUE(program->Resources().Online);
    popClient.Quit();
    EXPECT_FALSE(program->Resources().Online);
    const std::string popLog = ReadFile(DataRootFile("POP3-Log.TXT"));
    EXPECT_NE(popLog.find("PASS *Hidden*\r\n"), std::string::npos);
    EXPECT_EQ(popLog.find(servers.Pop().password), std::string::npos);
}

}  // namespace

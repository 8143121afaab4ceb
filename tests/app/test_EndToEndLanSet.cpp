// The whole program window over a scripted dial-up service: with a LAN set active and no
// session open, the dial and stop controls of the task bar and the connection menu change
// nothing; the same window
// with a dial-up set dials, which shows that the controls are wired at all.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "../platform/TestHome.h"
#include "app/Program.h"
#include "platform/ConnectionSets.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "session/ScriptedDialogs.h"

namespace {

class LanSetInTheWindow : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { CreateMailFolders(); }

    // The set "Office" is active and auto-dial is on, so only the LAN flag keeps the window
    // from dialling the entry "Provider".
    void Start(bool lan)
    {
        TProgRec prog;
        prog.DFUIniName = "Office";
        prog.AutoDial = true;
        WriteProgramSettings(prog, TProgComponents{});
        TClientRec client;
        client.IniDescript = "Office network";
        client.LANClient = lan;
        client.POPServer = "127.0.0.1";
        client.POPPort = 110;
        client.SMTPPort = 25;
        client.Timeout = 30;
        WriteConnectionSet(ConnectionSetPath("Office"), client, DefaultMailMaxSize);

        auto dialUp = std::make_unique<TFakeDialUp>();
        dialUp->scriptEntries = {"Provider"};
        dialUp->dialSteps = {{rasOpenPort, 0, ""}, {rasConnected, 0, ""}};
        dialUp_ = dialUp.get();
        program_ = std::make_unique<TProgram>(state_, dialogs_, std::move(dialUp), std::make_unique<TSilentSounds>());
        Form().show();
        QCoreApplication::processEvents();
    }

    TFormMain& Form() { return program_->FormMain(); }
    template <typename T>
    T* Find(const char* name)
    {
        T* child = Form().findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TestHome home_{"lanset-window"};
    TAppState state_;
    TScriptedDialogs dialogs_;
    TFakeDialUp* dialUp_ = nullptr;
    std::unique_ptr<TProgram> program_;
};

TEST_P(LanSetInTheWindow, DialAndStopControlsAreInertOnlyForALanSet)
{
    const bool lan = GetParam();
    Start(lan);
    auto* dial = Find<QPushButton>("BtnDial");
    auto* stop = Find<QPushButton>("BtnStopp");
    auto* autoDial = Find<QCheckBox>("CBAutoDial");
    ASSERT_TRUE(state_.Client.LANClient == lan);
    EXPECT_EQ(dial->isEnabled(), !lan);
    // Stop is shown only while something runs, and a LAN session can be stopped too.
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(autoDial->isEnabled(), !lan);
    EXPECT_EQ(autoDial->isChecked(), !lan);

    // Disabled controls cannot be clicked; enabled by force, the commands behind them must
    // still see the LAN set and do nothing.
    dial->setEnabled(true);
    stop->setEnabled(true);
    dialogs_.Clear();
    const std::size_t logged = state_.SessionLog.Count();
    const std::string messageLine = Form().MsgLabel();
    const std::string dialText = dial->text().toStdString();
    const int glyph = Form().DialGlyph();

    dial->click();
    if (!lan) {
        EXPECT_TRUE(dialUp_->Dialling());
        const std::vector<std::string>& lines = state_.SessionLog.Lines();
        EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(), "Start RAS entry \rProvider"),
                  lines.end());
        return;
    }
    // Stop would switch a running wait off.
    Form().TimerWaitSingle().SetInterval(60000);
    Form().TimerWaitSingle().SetEnabled(true);
    Find<QAction>("MIDial")->trigger();
    Find<QAction>("MIHangUp")->trigger();
    stop->click();

    EXPECT_FALSE(dialUp_->Dialling());
    EXPECT_EQ(dialUp_->HangUpCount(), 0);
    EXPECT_FALSE(program_->Resources().Online);
    EXPECT_EQ(state_.SessionLog.Count(), logged);
    EXPECT_EQ(Form().MsgLabel(), messageLine);
    EXPECT_EQ(Form().StatusPanel(spMessage), messageLine);
    EXPECT_EQ(dial->text().toStdString(), dialText);
    EXPECT_EQ(Form().DialGlyph(), glyph);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(dialogs_.Calls().empty());
    EXPECT_TRUE(Form().TimerWaitSingle().Enabled());
}

INSTANTIATE_TEST_SUITE_P(Sets, LanSetInTheWindow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Lan" : "DialUp"; });

}  // namespace

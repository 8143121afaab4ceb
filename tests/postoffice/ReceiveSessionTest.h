// The session pieces the receive view and its workflow stand on, built as the program builds
// them (a LAN set, no dial-up, no sounds) in a temporary data root, for the tests of both.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "platform/Sound.h"
#include "postoffice/MailStore.h"
#include "session/AppState.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"
#include "session/ScriptedDialogs.h"

class ReceiveSessionTest : public testing::Test {
protected:
    explicit ReceiveSessionTest(const std::string& homeTag) : home(homeTag) {}

    void SetUp() override
    {
        CreateMailFolders();
        mail = std::make_unique<TMailModule>(state, window, dialogs);
        resources = std::make_unique<TResources>(state, window, dialogs, *mail, std::make_unique<TFakeDialUp>(),
                                                 std::make_unique<TSilentSounds>());
        mail->AttachResources(resources.get());
        state.Client.LANClient = true;
        resources->ApplySettings();
        store = std::make_unique<TMailStore>(state, window);
    }

    // A test that made a view or a workflow over these pieces ends it first.
    void TearDown() override
    {
        mail->AttachResources(nullptr);
        resources.reset();
        mail.reset();
    }

    TestHome home;
    TAppState state;
    TFakeMainWindow window;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMailModule> mail;
    std::unique_ptr<TResources> resources;
    std::unique_ptr<TMailStore> store;

private:
    class TSilentSounds : public TSoundPlayer {
    public:
        void PlayWave(int) override {}
        void PlayStandard(int) override {}
    };
};

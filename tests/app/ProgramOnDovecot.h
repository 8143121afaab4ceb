// The whole program on screen against the tests' private Dovecot: each test starts with an
// empty mailbox, fresh mail folders in a home of its own, and the engine's waits letting the
// window work, as they do when Brisko runs.
#pragma once

#include <memory>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "../net/RealServers.h"
#include "../platform/TestHome.h"
#include "app/Program.h"
#include "mime/msPump.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "session/ScriptedDialogs.h"

class TProgramOnDovecot : public testing::Test {
protected:
    explicit TProgramOnDovecot(const std::string& homeTag) : home(homeTag) {}

    void SetUp() override
    {
        servers.ClearMailbox();
        CreateMailFolders();
        BeforeStart();
        SetPumpHook([] { QCoreApplication::processEvents(); });
        program = std::make_unique<TProgram>(state, dialogs, std::make_unique<TFakeDialUp>(),
                                             std::make_unique<TSilentSounds>());
        Form().show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        program.reset();
        SetPumpHook(nullptr);
    }

    // What the program must find on the disk when it starts.
    virtual void BeforeStart() {}

    TFormMain& Form() { return program->FormMain(); }

    nettest::RealServers servers;
    TestHome home;
    TAppState state;
    TScriptedDialogs dialogs;
    std::unique_ptr<TProgram> program;
};

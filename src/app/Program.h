// The program's windows and modules, created in their order: the main window, the Postoffice
// lists, the session module, the connection controller, then the views. main() runs it with
// the desktop's dial-up and sounds; tests run it with fakes.
#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>

#include "admin/EMLSearchRules.h"
#include "app/MainUnit.h"
#include "platform/DialUp.h"
#include "platform/Sound.h"
#include "postoffice/MailStore.h"
#include "session/AppState.h"
#include "session/Dialogs.h"
#include "session/MailUnit.h"
#include "session/ResourceUnit.h"

class TProgram {
public:
    TProgram(TAppState& state, TDialogs& dialogs, std::unique_ptr<TDialUp> dialUp,
             std::unique_ptr<TSoundPlayer> sounds);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    TFormMain& FormMain() { return *formMain_; }
    TMailStore& MailStore() { return *mailStore_; }
    TMailModule& MailModule() { return *mailModule_; }
    TResources& Resources() { return *resources_; }

    // F12: the connection set editor, modal until it closes; the set selection window may
    // hide it meanwhile and show it again.
    void OpenSetEditor();
    // "&Start settings", modal; whether its "Show &maximized" box was checked.
    bool OpenStartSettings();

private:
    void WireMainWindow();
    // "Search for eMail", modal, from the receive and the display view.
    void OpenSearchEML();

    TAppState& state_;
    TDialogs& dialogs_;
    std::unique_ptr<TFormMain> formMain_;
    std::unique_ptr<TMailStore> mailStore_;
    std::unique_ptr<TMailModule> mailModule_;
    std::unique_ptr<TResources> resources_;
    std::unique_ptr<TEMLSearchRules> searchRules_;
    QPointer<QDialog> setEditor_;
    bool setEditorHidden_ = false;
};

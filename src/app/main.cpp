// The program entry: one instance per user, the command line and the mail folders, then the
// windows and modules of TProgram and the event loop.
#include <memory>

#include <QMessageBox>

#include "app/BriskoApplication.h"
#include "app/Program.h"
#include "app/QuitOnSignal.h"
#include "app/QtDialogs.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "mime/msText.h"
#include "platform/DialUp.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"
#include "platform/Sound.h"
#include "session/AppState.h"

namespace {

const char* const ProgramTitle = "Tarnwel Brisko";

int Run(TBriskoApplication& application, TAppState& state)
{
    // Before the socket is made: a signal may come as soon as the socket is seen.
    TQuitOnSignal quitOnSignal;
    TSingleInstance instance(ProgramTitle);
    // A mailto: link goes to the running instance, which starts a message to it.
    if (!instance.Claim(state.OpenMode == omNewToAddress ? state.CurrentMailFile : ProgramTitle))
        return 0;
    CreateMailFolders();
    SetPumpHook([] { QCoreApplication::processEvents(); });

    TQtDialogs dialogs;
    TProgram program(state, dialogs, CreateDialUp(), std::make_unique<TDesktopSoundPlayer>());
    TFormMain& formMain = program.FormMain();
    dialogs.SetParent(&formMain);
    application.OnException = [&formMain](const std::string& message) {
        formMain.SetStatusPanel(spMessage, message);
    };
    instance.OnMessage = [&formMain](const std::string& message) {
        if (StartsWithNoCase(message, "mailto:"))
            formMain.OpenMailLink(message);
        else
            formMain.SecondStartRequest();
    };

    formMain.show();
    const int result = quitOnSignal.Requested() ? 0 : application.exec();
    instance.OnMessage = nullptr;
    application.OnException = nullptr;
    SetPumpHook(nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    TAppState state;
    EvaluateCommandLine(state, argc - 1, argv + 1);
    TBriskoApplication application(argc, argv);
    TBriskoApplication::setApplicationName(ProgramTitle);
    try {
        return Run(application, state);
    } catch (const Exception& error) {
        QMessageBox::critical(nullptr, ProgramTitle, QString::fromStdString(error.Message()));
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, ProgramTitle, QString::fromStdString(error.what()));
    }
    return 1;
}

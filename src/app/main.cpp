// The program entry: one instance per user, the command line, the mail folders, then the
// main window, the session module, the connection controller and the views.
#include <QMessageBox>

#include "app/BriskoApplication.h"
#include "app/MainUnit.h"
#include "app/QtDialogs.h"
#include "mime/msExceptions.h"
#include "mime/msPump.h"
#include "platform/Folders.h"
#include "platform/SingleInstance.h"
#include "session/AppState.h"

namespace {

const char* const ProgramTitle = "Tarnwel Brisko";

int Run(TBriskoApplication& application, TAppState& state)
{
    TSingleInstance instance(ProgramTitle);
    if (!instance.Claim(ProgramTitle))
        return 0;
    CreateMailFolders();
    SetPumpHook([] { QCoreApplication::processEvents(); });

    TQtDialogs dialogs;
    TFormMain formMain(state, dialogs);
    dialogs.SetParent(&formMain);
    application.OnException = [&formMain](const std::string& message) {
        formMain.SetStatusPanel(spMessage, message);
    };
    instance.OnMessage = [&formMain](const std::string&) { formMain.SecondStartRequest(); };


    formMain.show();
    const int result = application.exec();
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

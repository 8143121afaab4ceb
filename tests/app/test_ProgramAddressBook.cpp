// The address book in the whole program: the display view's address-book button opens the
// add-to-address-book dialog for the shown message, and the main window's button opens the
// book, which lists what was added.
#include <fstream>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "../platform/TestHome.h"
#include "addressbook/AdAdUnit.h"
#include "addressbook/AdreUnit.h"
#include "app/Program.h"
#include "platform/FakeDialUp.h"
#include "platform/Folders.h"
#include "postoffice/POPView.h"
#include "session/ScriptedDialogs.h"

namespace {

// Spins the Qt event loop until `ms` milliseconds of wall time have passed, so that queued view
// switches, loads and paints run before the test looks at the window. Each processEvents call may
// take up to 20 ms, so the wait can run that much past `ms`.
void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs `act` on the next modal dialog of type T once it is shown.
template <class T, class F>
void OnNextModal(F act)
{
    // The timer has no parent and deletes itself through deleteLater once it finds the dialog. It
    // polls every 20 ms because the code under test opens the dialog with a modal exec that blocks
    // the caller, while that dialog's own event loop keeps this timer firing. Until a matching
    // dialog shows, the timer keeps polling.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* typed = dynamic_cast<T*>(dialog)) {
                // Stopping before `act` keeps a nested modal loop started by `act` (a click or a
                // reject) from running this lambda a second time.
                timer->stop();
                timer->deleteLater();
                act(*typed);
            }
        }
    });
    timer->start(20);
}

TEST(ProgramAddressBook, TheSenderOfTheShownMessageGoesIntoTheBook)
{
    TestHome home("program-addressbook");
    CreateMailFolders();
    const std::string file = PostofficeFolder() + "E1.EML";
    std::ofstream(file, std::ios::binary) << "From: \"Anna Berg\" <anna@example.com>\r\nTo: me@example.org\r\n"
                                             "Subject: Hello\r\n\r\nHi there\r\n";
    TAppState state;
    TScriptedDialogs dialogs;
    TProgram program(state, dialogs, std::make_unique<TFakeDialUp>(), std::make_unique<TSilentSounds>());
    TFormMain& form = program.FormMain();
    form.show();
    state.CurrentMailFile = file;
    form.SwitchView(vmShow);
    // Gives the display view time to load E1.EML before its button is pressed.
    Pump(400);

    auto* view = dynamic_cast<TMsgViewDlg*>(form.View(vmShow));
    ASSERT_NE(nullptr, view);
    OnNextModal<TFormAdAdr>([](TFormAdAdr& dialog) { dialog.findChild<QPushButton*>("BtnFrom")->click(); });
    view->EBInsertPhoneBookClick();

    // Starting at -1 makes EXPECT_EQ(1, rows) fail if the book never opens as a modal dialog.
    int rows = -1;
    OnNextModal<TFormAdrBook>([&rows](TFormAdrBook& book) {
        rows = book.findChild<QTableView*>("DBGridAdr")->model()->rowCount();
        EXPECT_EQ("anna@example.com", book.Rules().CurrentRecord()->Address);
        EXPECT_EQ("Anna Berg", book.Rules().CurrentRecord()->Name);
        book.reject();
    });
    auto* button = form.findChild<QToolButton*>("BtnAdressBuchAdmin");
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(1, rows);
}

}  // namespace

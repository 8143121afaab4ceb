// The certificate question as the user sees it: the real message box for a POP3 server with a
// self-signed certificate, saved as a picture, answered with Yes without blocking the test.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../net/TestCertificates.h"
#include "../net/TlsServer.h"
#include "../platform/TestHome.h"
#include "app/QtDialogs.h"
#include "mime/msExceptions.h"
#include "net/Mspop.h"
#include "platform/ConnectionSets.h"
#include "session/CertificateTrust.h"

using testing::HasSubstr;

namespace {

void SaveScreenshot(QWidget& widget, const char* name)
{
    QDir().mkpath(BRISKO_SCREENSHOT_DIR);
    EXPECT_TRUE(widget.grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
}

TEST(CertificateQuestion, TheMessageBoxShowsTheSelfSignedCertificateAndYesTrustsIt)
{
    TestHome home{"certificate-question"};
    std::filesystem::create_directories(home.Folder() / "home");
    nettest::TestCertificates certs;
    // Only the test authority is trusted, so the server's self-signed certificate must be refused
    // at login.
    certs.TrustOnlyTheTestAuthority();
    TAppState state;
    state.Prog.DFUIniName = "Office";
    state.Client.IniDescript = "Office";
    // The set named in `DFUIniName` is on disk before the question is asked.
    WriteConnectionSet(ConnectionSetPath("Office"), state.Client, state.MailMaxSize);

    nettest::TlsServer server;
    // The server presents the self-signed certificate and expects the client to close the
    // connection.
    server.StartTls(certs.Pem("selfsigned"), certs.Key("selfsigned")).ExpectClosed();
    server.Start();
    TmsPOPClient pop;
    pop.SetHost("127.0.0.1:" + std::to_string(server.Port()));
    pop.SetSecurity(TmsSecurity::Implicit);
    pop.SetUserName("tester");
    pop.SetPassword("secret");
    pop.SetTimeOut(10);
    std::string failure;
    // The login fails on the refused certificate, and its message becomes the text the question is
    // built from.
    try {
        pop.Login();
    } catch (const EmsError& error) {
        failure = error.Message();
    }
    // This makes sure the login failed on the certificate and not on some other error.
    ASSERT_TRUE(pop.CertificateRefused());

    QString shownText;
    // The message box runs its own modal loop inside `AskToTrustCertificate`, so this 50 ms timer
    // fires within that loop to answer the box without blocking the test.
    QTimer watcher;
    watcher.setInterval(50);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The watcher stops before the click, so the box is answered only once.
        watcher.stop();
        shownText = box->text();
        SaveScreenshot(*box, "CertificateQuestion");
        box->button(QMessageBox::Yes)->click();
    });
    watcher.start();
    TQtDialogs dialogs;
    // With Yes clicked, the call returns true and the fingerprint is stored in
    // `state.Client.POPTrustedCert`, which is checked below.
    EXPECT_TRUE(AskToTrustCertificate(dialogs, state, pop, TTrustedServer::Pop3, failure));
    watcher.stop();

    EXPECT_THAT(shownText.toStdString(), HasSubstr("(self-signed)"));
    EXPECT_THAT(shownText.toStdString(), HasSubstr("Issuer: O=Self-signed,CN=localhost"));
    EXPECT_THAT(shownText.toStdString(), HasSubstr("SHA-256 fingerprint: " + certs.Fingerprint("selfsigned")));
    // No modal window is left open after the answer.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(state.Client.POPTrustedCert, certs.Fingerprint("selfsigned"));
}

}  // namespace

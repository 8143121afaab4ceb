// The text window with text taken from a received message (the quarantine prints its header
// and body through it): HTML is shown, but its pictures and style sheets never load.
#include "app/FormHelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTextEdit>

#include "../platform/TestHome.h"
#include "platform/SafeHtmlDocument.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

// Writes a red picture and a red style sheet into the test home and links both, together with a
// device file as a picture, from a received HTML text; nothing red may be drawn and the document
// must refuse each load.
TEST(FormHelp, ReceivedHtmlLoadsNothing)
{
    TestHome home("formhelp");
    fs::create_directories(home.Folder());
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const fs::path picture = home.Folder() / "red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    std::ofstream(home.Folder() / "red.css") << "p { background-color: #ff0000 }\n";
    const std::string text = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                             (home.Folder() / "red.css").string() + "\"></head><body><p>Body of the held message</p>"
                             "<img src=\"" + picture.string() + "\"><img src=\"file:///dev/zero\"></body></html>";
    TScriptedDialogs dialogs;
    TFormHelp form("Header", text, dialogs);
    form.resize(400, 300);
    auto* edit = form.findChild<QTextEdit*>("RichEditHelp");
    ASSERT_NE(edit, nullptr);
    // The edit must use TSafeHtmlDocument, whose Refused count records the resources it declined.
    auto* document = dynamic_cast<TSafeHtmlDocument*>(edit->document());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(form.Text().contains("Body of the held message"));
    const QImage shown = form.grab().toImage();
    int redPixels = 0;
    // Counts exactly red pixels in a grab of the form; a loaded picture or an applied style would
    // add some.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(redPixels, 0);
    // The text holds three references: the style sheet and two pictures.
    EXPECT_GE(document->Refused(), 3);
    QDir().mkpath(BRISKO_SCREENSHOT_DIR);
    EXPECT_TRUE(form.grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/FormHelp-received-html.png"));
}

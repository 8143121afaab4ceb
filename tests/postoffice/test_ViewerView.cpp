// The display view driven offscreen through its named controls: a corpus message with its
// attachments, the locked-extension question, hostile attachment names, an HTML message that
// asks for remote pictures, replies through the hand-over file and hot spots that must not
// start anything; header bytes and dates shown as the receive list and the dump show them.
// A screenshot is kept for a look.
#include "postoffice/POPView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpServer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QAction>

#include <sys/resource.h>

#include "../TimeZone.h"
#include "../platform/TestHome.h"
#include "../session/FakeMainWindow.h"
#include "JsonWriter.h"
#include "MessageJson.h"
#include "PostofficeFiles.h"
#include "mime/msSafeName.h"
#include "platform/Folders.h"
#include "postoffice/MailStore.h"
#include "postoffice/ReceiveRows.h"
#include "session/MailUnit.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::string Part(const std::string& name, const std::string& text)
{
    // The name goes into both the Content-Type name and the Content-Disposition filename, so
    // whichever one the parser reads gives the same name.
    return "--b\r\nContent-Type: text/plain; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + text + "\r\n";
}

std::string MailWithParts(const std::vector<std::string>& names)
{
    // Three To entries, with the own address second and in a different case from
    // state_.Client.MailAddress. There is one Cc, a Date at +0100, and a text part with a web
    // link, followed by one part per name under boundary "b".
    std::string mail = "From: \"Carol Sender\" <carol@example.org>\r\n"
                       "To: a@x.org, \"Alice\" <alice@example.com>, c@x.org\r\n"
                       "Cc: dave@example.net\r\n"
                       "Subject: [Team] Plan\r\n"
                       "Date: Mon, 5 Feb 2001 10:12:00 +0100\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\nHello, see http://www.example.com/plan\r\n";
    for (const std::string& name : names)
        mail += Part(name, "content of " + name);
    return mail + "--b--\r\n";
}

class ViewerView : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs after the member initializers have set HOME and the XDG variables, which the trash
        // path checked later relies on.
        CreateMailFolders();
        // Set in mixed case, so the header test's selection of the lower-case To entry shows that
        // the comparison ignores case.
        state_.Client.MailAddress = "Alice@Example.com";
        state_.Client.MailName = "Alice";
        // The host's callbacks only record what they are given: paths to open, files for the
        // quarantine dialog, and the spin value. So no test starts an outside program.
        host_.ShellOpen = [this](const std::string& path, const std::string&) {
            opened_.push_back(path);
            return 42;
        };
        host_.SpinValue = [this] { return spin_; };
        host_.OpenQuarantine = [this](const std::string& file) {
            quarantined_.push_back(file);
            return destroyQuarantined_;
        };
        // The module and store are created before the view, which is given both. view_ is declared
        // last, so it is destroyed first.
        mail_ = std::make_unique<TMailModule>(state_, window_, dialogs_);
        store_ = std::make_unique<TMailStore>(state_, window_);
        view_ = std::make_unique<TMsgViewDlg>(state_, window_, dialogs_, *mail_, *store_, host_);
        view_->resize(900, 650);
    }

    std::string File(const std::string& name, const std::string& text) const
    {
        const std::string path = PostofficeFolder() + name;
        WriteFile(path, text);
        return path;
    }

    // Shows the file the way the program does: the view is shown, and the message follows
    // a moment later.
    void Show(const std::string& path)
    {
        state_.CurrentMailFile = path;
        // Hiding first makes every Show a new show event, so a second call loads the new file too.
        // Events then run for 400 ms to let the delayed load finish.
        view_->hide();
        view_->show();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    template <class T>
    T* Find(const char* name) const
    {
        T* found = view_->findChild<T*>(name);
        // A missing control fails the test with its object name but still returns the null
        // pointer.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        auto* list = Find<QListWidget>("ListViewAttach");
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }

    void SaveScreenshot(const char* name) const
    {
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        // The grab must save successfully, otherwise the test fails.
        EXPECT_TRUE(view_->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    // The messages are written at +0100 and +0200, which Berlin's clock shows as written.
    TTimeZoneGuard zone_{"Europe/Berlin"};
    TestHome home_{"viewerview"};
    // These are declared after home_ because they read home_.Folder(), and members are built in
    // declaration order.
    ScopedEnv homeEnv_{"HOME", (home_.Folder() / "user").string()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", (home_.Folder() / "user/data").string()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", (home_.Folder() / "user/config").string()};
    TAppState state_;
    TFakeMainWindow window_;
    TScriptedDialogs dialogs_;
    TMsgViewHost host_;
    std::vector<std::string> opened_;
    int spin_ = 0;
    std::vector<std::string> quarantined_;
    // What the quarantine dialog ends with: destroy (true) or not.
    bool destroyQuarantined_ = false;
    std::unique_ptr<TMailModule> mail_;
    std::unique_ptr<TMailStore> store_;
    std::unique_ptr<TMsgViewDlg> view_;
};

}  // namespace

TEST_F(ViewerView, CorpusMessageWithItsAttachments)
{
    const std::string source = std::string(BRISKO_TEST_DATA) + "/corpus/enmime__malformed-multiple-address-header-values.eml";
    Show(File("E1.EML", ReadFile(source)));
    EXPECT_THAT(Find<QLabel>("ViewCaption")->text().toStdString(), HasSubstr(" / File: E1.EML"));
    EXPECT_TRUE(Find<QListWidget>("ListViewAttach")->isVisibleTo(view_.get()));
    const std::vector<std::string> rows = Rows();
    // One row per attachment of the loaded message.
    ASSERT_EQ(rows.size(), mail_->MessageMail.Attachments().Count());
    EXPECT_THAT(rows, testing::Contains("test.pdf"));
    for (const std::string& row : rows)
        EXPECT_TRUE(fs::exists(AttachmentsFolder() + SafeFileName(row))) << row;
    EXPECT_TRUE(dialogs_.Calls().empty());
    // A first show also clears the FirstShow flag and raises no dialog.
    EXPECT_FALSE(state_.FirstShow);
    SaveScreenshot("MsgViewDlg-corpus");
}

// The layout of most desktop and phone mail programs, with a file beside it: the plain text
// is the body, its HTML version and the picture the HTML shows are listed with the file.
TEST_F(ViewerView, NestedMessageShowsItsBodyAndListsEveryPart)
{
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    const std::string mail =
        "From: \"Carol Sender\" <carol@example.org>\r\nTo: alice@example.com\r\nSubject: Nested\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
        "--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain text of the nested message\r\n"
        "--a\r\nContent-Type: multipart/related; boundary=\"r\"; type=\"text/html\"\r\n\r\n"
        "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML text</p><img src=\"cid:pic@example.org\">\r\n"
        "--r\r\nContent-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <pic@example.org>\r\nContent-Disposition: inline; filename=\"pic.png\"\r\n\r\n" +
        png + "\r\n--r--\r\n\r\n--a--\r\n\r\n"
              "--m\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              "JVBERi0xLjQK\r\n--m--\r\n";
    Show(File("E30.EML", mail));
    // Type 0: the plain alternative is the body, and the boundary lines do not appear in it.
    EXPECT_EQ(view_->CurrentTextType(), 0);
    const std::string shown = Find<QTextBrowser>("RichEditMailView")->toPlainText().toStdString();
    EXPECT_THAT(shown, HasSubstr("Plain text of the nested message"));
    EXPECT_THAT(shown, testing::Not(HasSubstr("--a")));
    // The HTML alternative is listed as "_alt.0", followed by the picture and the PDF in message
    // order.
    EXPECT_THAT(Rows(), ElementsAre("_alt.0", "pic.png", "report.pdf"));
    EXPECT_EQ(mail_->MessageMail.Attachments().Items(1).ContentID(), "pic@example.org");
    // The base64 part is written decoded, and the expected bytes are the decoded file.
    EXPECT_EQ(ReadFile(AttachmentsFolder() + "report.pdf"), "%PDF-1.4\n");
    EXPECT_TRUE(dialogs_.Calls().empty());
    SaveScreenshot("MsgViewDlg-nested");
}

TEST_F(ViewerView, HeaderAreaSelectsTheOwnAddressAndCounts)
{
    Show(File("E2.EML", MailWithParts({"plan.txt"})));
    auto* to = Find<QComboBox>("EditTo");
    ASSERT_EQ(to->count(), 3);
    // The own address is selected, at index 1 of the three To entries.
    EXPECT_EQ(to->currentIndex(), 1);
    EXPECT_EQ(to->currentText().toStdString(), " alice@example.com, Alice");
    EXPECT_EQ(Find<QLabel>("LabelTimesTo")->text(), "3 x");
    // The To count is styled red, while the Cc count is only checked for its text.
    EXPECT_THAT(Find<QLabel>("LabelTimesTo")->styleSheet().toStdString(), HasSubstr("red"));
    EXPECT_EQ(Find<QLabel>("LabelTimesCC")->text(), "1 x");
    EXPECT_EQ(Find<QLineEdit>("EditFrom")->text(), " carol@example.org - [ Carol Sender ]");
    EXPECT_EQ(Find<QLineEdit>("EditSubject")->text(), " [Team] Plan");
    EXPECT_THAT(Find<QLineEdit>("EditDate")->text().toStdString(), testing::MatchesRegex(" .* 5 .* 2001 10:12"));
    EXPECT_EQ(Find<QListWidget>("LBTextFormat")->currentRow(), 0);
    EXPECT_EQ(Find<QListWidget>("LBPriority")->item(0)->text(), "  Normal");
    SaveScreenshot("MsgViewDlg");
}

TEST_F(ViewerView, LockedAttachmentAskedBeforeItIsWritten)
{
    // The third part's extension is locked. The cases show that parts are written in order and the
    // question comes when the locked part is reached.
    state_.LockExt = {".EXE"};
    const std::vector<std::string> parts{"readme.txt", "setup.exe", "after.txt"};
    struct Case {
        const char* Name;
        int Answer;
        std::vector<std::string> Rows;
        std::vector<std::string> Written;
        std::size_t Quarantined;
    } cases[] = {
        {"No writes and lists it", mrNo, parts, parts, 0},
        {"Yes quarantines and lists nothing more", mrYes, {}, {"readme.txt"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptied between cases, so the second case's file list is not mixed with the first's.
        fs::remove_all(AttachmentsFolder());
        fs::create_directories(AttachmentsFolder());
        quarantined_.clear();
        dialogs_.Clear();
        dialogs_.Answer(c.Answer);
        Show(File("E3.EML", MailWithParts(parts)));
        EXPECT_THAT(dialogs_.Texts("MessageDlg"), ElementsAre("eMail identified as suspicious!\rMove into quarantine?"));
        EXPECT_EQ(Rows(), c.Rows);
        // The expected names are sorted into a copy, so the cases can list them in part order.
        EXPECT_EQ(FolderNames(AttachmentsFolder()), [&c] {
            auto sorted = c.Written;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
        EXPECT_EQ(quarantined_.size(), c.Quarantined);
    }
}

TEST_F(ViewerView, HostileAttachmentNamesStayInTheAttachmentsFolder)
{
    // Parent references, backslashes, an absolute path and a bare "..". All four must still be
    // listed.
    Show(File("E4.EML", MailWithParts({"../../evil.txt", "..\\..\\evil2.txt", "/etc/evil3.txt", ".."})));
    ASSERT_EQ(Rows().size(), 4u);
    // Walks the whole test home. Every file named with "evil", and any file named "attachment",
    // must lie directly in the attachments folder.
    for (const auto& entry : fs::recursive_directory_iterator(home_.Folder())) {
        const std::string name = entry.path().filename().string();
        if (name.find("evil") != std::string::npos || name == "attachment") {
            EXPECT_EQ(entry.path().parent_path().string() + "/", AttachmentsFolder()) << entry.path();
        }
    }
    auto* list = Find<QListWidget>("ListViewAttach");
    list->setCurrentRow(0);
    view_->OpenAttachment();
    // Opening the first row passes the reduced name inside the attachments folder, not the "../"
    // path from the message.
    EXPECT_THAT(opened_, ElementsAre(AttachmentsFolder() + "evil.txt"));
}

TEST_F(ViewerView, HtmlWithRemoteContentFetchesNothing)
{
    // A listening local server. Any fetch of the stylesheet or the picture would leave a pending
    // connection on it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.serverPort());
    const std::string mail = "From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Pixel\r\n"
                             "Content-Type: text/html\r\n\r\n<html><head><link rel=\"stylesheet\" href=\"" +
                             base + "/s.css\"></head><body><p>Hi</p><img src=\"" + base +
                             "/pixel.gif\"><img src=\"file:///etc/hostname\"><img src=\"/etc/hostname\">"
                             "<img src=\"file:///dev/zero\"><img src=\"/dev/zero\"></body></html>\r\n";
    Show(File("E5.EML", mail));
    auto* html = Find<THtmlMailView>("HTMLViewer");
    EXPECT_EQ(view_->CurrentTextType(), 2);
    EXPECT_TRUE(html->isVisibleTo(view_.get()));
    EXPECT_THAT(html->toPlainText().toStdString(), HasSubstr("Hi"));
    // grab paints the view, so any loading that painting sets off starts before the 300 ms wait.
    view_->grab();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_GE(html->Refused(), 5);
    SaveScreenshot("MsgViewDlg-html");
}

// The usual layout of HTML mail with a picture: the HTML names the picture by its part's
// Content-ID, and the viewer shows it from the message, with nothing written for it.
TEST_F(ViewerView, HtmlWithAnInlinePictureShowsItFromTheMessage)
{
    // A 120x80 red PNG is built in memory. At least 120*80 = 9600 red pixels on the viewport show
    // the picture was drawn at full size from its cid: reference.
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const std::string mail =
        "From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Inline picture\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"r\"; type=\"text/html\"\r\n\r\n"
        "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><body><p>Our new logo:</p><img src=\"cid:logo.png@01D2.example\" alt=\"logo\"><p>Regards</p></body></html>\r\n"
        "--r\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <logo.png@01D2.example>\r\nContent-Disposition: inline; filename=\"logo.png\"\r\n\r\n" +
        png.toBase64().toStdString() + "\r\n--r--\r\n";
    Show(File("E14.EML", mail));
    auto* html = Find<THtmlMailView>("HTMLViewer");
    ASSERT_EQ(view_->CurrentTextType(), 2);
    ASSERT_TRUE(html->isVisibleTo(view_.get()));
    EXPECT_THAT(html->toPlainText().toStdString(), HasSubstr("Our new logo:"));
    const QImage shown = html->viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GE(redPixels, 120 * 80);
    // Loading from the message through cid: is not counted as refused.
    EXPECT_EQ(html->Refused(), 0);
    SaveScreenshot("MsgViewDlg-html-inline-picture");
}

// Phone and desktop mail programs send their UTF-8 HTML in base64: the HTML of the related
// part is still the text shown, with its picture, and only the picture and the file are listed.
TEST_F(ViewerView, HtmlInBase64WithAPictureAndAFileShowsTheHtml)
{
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // UTF-8 HTML, sent base64-encoded in the message below.
    const QByteArray html = QStringLiteral("<html><body><p>Gr\u00FC\u00DFe aus K\u00F6ln</p>"
                                           "<img src=\"cid:pic@phone.example\"></body></html>")
                                .toUtf8();
    const std::string mail =
        "From: carol@example.org\r\nTo: alice@example.com\r\nSubject: From my phone\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: multipart/related; boundary=\"r\"; type=\"text/html\"\r\n\r\n"
        "--r\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        html.toBase64().toStdString() +
        "\r\n--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <pic@phone.example>\r\nContent-Disposition: inline\r\n\r\n" +
        png.toBase64().toStdString() +
        "\r\n--r--\r\n--m\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--m--\r\n";
    Show(File("E31.EML", mail));
    auto* viewer = Find<THtmlMailView>("HTMLViewer");
    ASSERT_EQ(view_->CurrentTextType(), 2);
    ASSERT_TRUE(viewer->isVisibleTo(view_.get()));
    // The expected text is the greeting in UTF-8 bytes. The literal is split after "\x9F",
    // otherwise the following "e" would be read as part of the hex escape.
    EXPECT_THAT(viewer->toPlainText().toStdString(), HasSubstr("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"));
    const QImage shown = viewer->viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GE(redPixels, 120 * 80);
    EXPECT_EQ(viewer->Refused(), 0);
    // The picture part has no name, so it is listed as "att0.txt". Its content type shows that
    // item 0 is the picture.
    EXPECT_THAT(Rows(), ElementsAre("att0.txt", "report.pdf"));
    EXPECT_EQ(mail_->MessageMail.Attachments().Items(0).ContentType(), "image/png");
    EXPECT_TRUE(dialogs_.Calls().empty());
    SaveScreenshot("MsgViewDlg-html-base64-nested");
}

TEST_F(ViewerView, ReplyToAllGoesThroughTheHandOverFile)
{
    Show(File("E6.EML", MailWithParts({})));
    // Argument 1 is reply to all. The reply is written to Reply.EML under the data root and handed
    // to the send view through CurrentMailFile, omLoadToSend and ReplyFlag.
    view_->ReplyExecute(1);
    EXPECT_EQ(state_.CurrentMailFile, DataRootFile("Reply.EML"));
    EXPECT_EQ(state_.OpenMode, omLoadToSend);
    EXPECT_TRUE(state_.ReplyFlag);
    EXPECT_THAT(window_.SwitchedViews, ElementsAre(vmSend));
    // The module's message is emptied after the hand-over.
    EXPECT_EQ(mail_->MessageMail.Subject(), "");
    TmsMessage reply;
    reply.LoadFromFile(DataRootFile("Reply.EML"));
    EXPECT_EQ(reply.Subject(), "Re: Team Plan");
    // Four recipients: the three To entries, the own address included, plus the sender appended,
    // because there was more than one To.
    EXPECT_EQ(reply.Recipients().Count(), 4u);
    EXPECT_EQ(reply.CC().Count(), 1u);
    EXPECT_EQ(reply.Body().at(0), "Reply from:");
    EXPECT_THAT(reply.Body(), testing::Contains("Hello, see http://www.example.com/plan"));
}

TEST_F(ViewerView, HotSpotsNeverStartAProgram)
{
    Show(File("E7.EML", "From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Links\r\n"
                        "Content-Type: text/html\r\n\r\n<html><body>x</body></html>\r\n"));
    // A program with parameters, a shell by file URL, and a local path. None of them reaches
    // ShellOpen.
    view_->HtmlHotSpotClicked("C:\\Windows\\calc.exe /s");
    view_->HtmlHotSpotClicked("file:///bin/sh");
    view_->HtmlHotSpotClicked("/etc/passwd");
    EXPECT_TRUE(opened_.empty());
    view_->HtmlHotSpotClicked("http://www.example.com/");
    EXPECT_THAT(opened_, ElementsAre("http://www.example.com/"));
    view_->HtmlHotSpotClicked("mailto:bob@example.com");
    // mailto opens the send view, addressed through CurrentMailFile in omNewToAddress mode.
    EXPECT_EQ(state_.OpenMode, omNewToAddress);
    EXPECT_EQ(state_.CurrentMailFile, "bob@example.com");
    EXPECT_THAT(window_.SwitchedViews, ElementsAre(vmSend));
}

TEST_F(ViewerView, TextLinksOpenWithTheirScheme)
{
    Show(File("E8.EML", MailWithParts({})));
    view_->RichEditLinkClicked("www.example.com/plan");
    view_->RichEditLinkClicked("bob@example.com");
    EXPECT_THAT(opened_, ElementsAre("http://www.example.com/plan"));
    EXPECT_EQ(state_.OpenMode, omNewToAddress);
    EXPECT_EQ(state_.CurrentMailFile, "bob@example.com");
    EXPECT_THAT(window_.SwitchedViews, ElementsAre(vmSend));
}

TEST_F(ViewerView, MissingFileOnlyTheCaption)
{
    // A missing file shows only its not-found caption, and the header fields stay empty.
    Show(PostofficeFolder() + "E404.EML");
    EXPECT_EQ(Find<QLabel>("ViewCaption")->text().toStdString(),
              "eMail file: " + PostofficeFolder() + "E404.EML not found");
    EXPECT_TRUE(Find<QLineEdit>("EditFrom")->text().isEmpty());
}

TEST_F(ViewerView, AddressBookButtonWithoutAddresses)
{
    Show(PostofficeFolder() + "E404.EML");
    // With no message there are no addresses, so the button only reports that through ShowMessage.
    view_->EBInsertPhoneBookClick();
    EXPECT_THAT(dialogs_.Texts("ShowMessage"), ElementsAre("Non address available for inserting"));
}

// The main window may be as small as 640 x 480; its display area then leaves the view
// about 480 x 380 pixels.
TEST_F(ViewerView, FitsTheDisplayAreaOfASmallWindow)
{
    Show(File("E9.EML", MailWithParts({"plan.txt"})));
    // Both limits come from the small-window area given in the comment above.
    EXPECT_LE(view_->minimumSizeHint().width(), 480);
    EXPECT_LE(view_->minimumSizeHint().height(), 380);
}

TEST_F(ViewerView, BrowseByNumberShowsThatFileOfTheIncomingList)
{
    File("E10.EML", MailWithParts({}));
    File("E11.EML", "From: x@y.org\r\nTo: alice@example.com\r\nSubject: Second\r\n\r\nx\r\n");
    // Fills the incoming list; Show("") then loads no message.
    store_->ListPostoffice();
    Show("");
    // The spin value 2 opens E11.EML, the second file; 0 opens none and clears the header.
    spin_ = 2;
    view_->ActOpenBySpinExecute();
    EXPECT_EQ(state_.CurrentMailFile, PostofficeFolder() + "E11.EML");
    EXPECT_EQ(Find<QLineEdit>("EditSubject")->text(), " Second");
    spin_ = 0;
    view_->ActOpenBySpinExecute();
    EXPECT_TRUE(Find<QLineEdit>("EditSubject")->text().isEmpty());
}

TEST_F(ViewerView, MoveRefusesATakenNameAndDeleteGoesToTheTrash)
{
    const std::string path = File("E12.EML", MailWithParts({}));
    const fs::path target = home_.Folder() / "target";
    fs::create_directories(target);
    WriteFile(target / "E12.EML", "taken");
    Show(path);
    // The scripted folder dialog answers with the target folder, which already holds a file of the
    // same name.
    dialogs_.Answer(target.string());
    view_->ActShowMailMoveExecute();
    // The move is refused: the source stays, the other file keeps its text, and the current file
    // is unchanged.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(ReadFile(target / "E12.EML"), "taken");
    EXPECT_EQ(state_.CurrentMailFile, path);

    view_->ActShowMailDelExecute();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(state_.CurrentMailFile.empty());
    // The deleted file is in the trash under the fixture's XDG_DATA_HOME, in the Trash/files
    // layout.
    EXPECT_TRUE(fs::exists(home_.Folder() / "user/data/Trash/files/E12.EML"));
}

TEST_F(ViewerView, DeletedAttachmentLeavesTheMessageFile)
{
    const std::string path = File("E13.EML", MailWithParts({"one.txt", "two.txt"}));
    Show(path);
    auto* list = Find<QListWidget>("ListViewAttach");
    list->setCurrentRow(0);
    dialogs_.Answer(mrYes);
    view_->DeleteAttachment();
    // The question names the selected attachment.
    EXPECT_THAT(dialogs_.Texts("MessageDlg"), ElementsAre("Delete attachment [one.txt]?"));
    EXPECT_EQ(Rows(), std::vector<std::string>{"two.txt"});
    TmsMessage stored;
    stored.LoadFromFile(path);
    ASSERT_EQ(stored.Attachments().Count(), 1u);
    EXPECT_EQ(stored.Attachments().Items(0).FileName(), "two.txt");
    // The message file is rewritten without the part, but the already written attachment file
    // stays.
    EXPECT_TRUE(fs::exists(AttachmentsFolder() + "one.txt"));

    list->clearSelection();
    view_->DeleteAttachment();
    // Without a selection, only the notice is shown.
    EXPECT_EQ(dialogs_.Texts("MessageDlg").back(), "No attachment was selected");
    list->setCurrentRow(0);
    // The save target is the attachment's own file, so source and target are the same and the save
    // is refused.
    dialogs_.Answer(AttachmentsFolder() + "two.txt");
    view_->SaveAttachment();
    EXPECT_THAT(dialogs_.Texts("ShowMessage"), ElementsAre("Source and target file are identical!"));
}

// Each text type in its view, and a reply quotes what the user saw, without markup.
TEST_F(ViewerView, BodyByTextTypeAndTheReplyQuotesTheShownText)
{
    struct Case {
        const char* Name;
        const char* Body;
        int Type;
        const char* View;
        const char* Forbidden;
    } cases[] = {
        {"plain", "Content-Type: text/plain\r\n\r\nPlain words here\r\n", 0, "RichEditMailView", "Content-Type"},
        {"rich text", "Content-Type: text/rtf\r\n\r\n{\\rtf1\\ansi {\\b Plain} words here\\par}\r\n", 1,
         "RichEditMailView", "\\rtf"},
        {"html", "Content-Type: text/html\r\n\r\n<html><body><p><b>Plain</b> words here</p></body></html>\r\n", 2,
         "HTMLViewer", "<b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, so every reply's view switch is checked alone.
        window_.SwitchedViews.clear();
        Show(File("E20.EML", std::string("From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Types\r\n") +
                                 c.Body));
        EXPECT_EQ(view_->CurrentTextType(), c.Type);
        EXPECT_EQ(Find<QListWidget>("LBTextFormat")->currentRow(), c.Type);
        EXPECT_TRUE(Find<QWidget>(c.View)->isVisibleTo(view_.get()));
        // The reply quotes the words without markup, such as the RTF control word or the <b> tag,
        // and resets the text type to 0.
        view_->ReplyExecute(0);
        TmsMessage reply;
        reply.LoadFromFile(DataRootFile("Reply.EML"));
        std::string body;
        for (const std::string& line : reply.Body())
            body += line + "\n";
        EXPECT_THAT(body, HasSubstr("Plain words here"));
        EXPECT_THAT(body, testing::Not(HasSubstr(c.Forbidden)));
        EXPECT_EQ(view_->CurrentTextType(), 0);
        EXPECT_THAT(window_.SwitchedViews, ElementsAre(vmSend));
    }
}

// Header bytes as senders write them: the same text in the list's row, the display's header
// area and attachment rows, the attachment file on disk and brisko-cli's dump.
TEST_F(ViewerView, HeaderBytesReadTheSameInTheListTheDisplayAndTheDump)
{
    const struct Case {
        const char* Name;
        std::string Raw;       // as the sender wrote it in the Subject, the From name and the file name
        // The 0x84 and 0x93 bytes are windows-1252 quotation marks. They must become the UTF-8 low
        // and high double quotes, not control characters.
        std::string Expected;  // UTF-8
    } cases[] = {
        {"raw UTF-8", "Fr\xC3\xB6sche", "Fr\xC3\xB6sche"},
        {"raw Latin-1", "Fr\xF6sche", "Fr\xC3\xB6sche"},
        {"raw windows-1252 quotes", "\x84" "Fr\xF6sche\x93", "\xE2\x80\x9E" "Fr\xC3\xB6sche\xE2\x80\x9C"},
        {"RFC 2047 in Latin-1", "=?iso-8859-1?Q?Fr=F6sche?=", "Fr\xC3\xB6sche"},
        {"RFC 2047 in UTF-8", "=?utf-8?B?RnLDtnNjaGU=?=", "Fr\xC3\xB6sche"},
        {"raw Latin-1 beside an RFC 2047 word", "Fr\xF6sche =?utf-8?Q?und_Kr=C3=B6ten?=",
         "Fr\xC3\xB6sche und Kr\xC3\xB6ten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The raw text is the From name, the Subject and the attachment's name. E30.EML is
        // overwritten in each case.
        const std::string path = File("E30.EML", "From: " + c.Raw + " <frog@example.org>\r\n"
                                                 "To: alice@example.com\r\nSubject: " + c.Raw + "\r\n"
                                                 "Date: Mon, 7 Sep 2026 10:11:00 +0200\r\nMIME-Version: 1.0\r\n"
                                                 "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                                 "--b\r\nContent-Type: text/plain\r\n\r\nQuak\r\n" +
                                                     Part(c.Raw + ".txt", "quak") + "--b--\r\n");
        const std::string file = c.Expected + ".txt";

        TmsMessage listed;
        listed.LoadFromFile(path);
        // The receive list row is built from the same loaded message the dump uses below.
        const TReceiveRow row = LocalRow(listed, path, "1", {});
        EXPECT_EQ(row.Subject, c.Expected);
        EXPECT_EQ(row.Sender, c.Expected);
        EXPECT_EQ(row.Attachments, file);

        Show(path);
        EXPECT_EQ(Find<QLineEdit>("EditSubject")->text().toStdString(), " " + c.Expected);
        EXPECT_EQ(Find<QLineEdit>("EditFrom")->text().toStdString(), " frog@example.org - [ " + c.Expected + " ]");
        EXPECT_THAT(Find<QLabel>("ViewCaption")->text().toStdString(), HasSubstr(":" + c.Expected + " / File:"));
        EXPECT_THAT(Rows(), ElementsAre(file));
        // The attachment is written to disk under the UTF-8 name.
        EXPECT_TRUE(fs::exists(AttachmentsFolder() + file));

        JsonWriter json;
        json.BeginObject();
        WriteMessageFields(json, listed);
        json.EndObject();
        EXPECT_THAT(json.Text(), HasSubstr("\"subject\":\"" + c.Expected + "\""));
        // One "name" field carries the sender's name, and another carries the attachment's file
        // name.
        EXPECT_THAT(json.Text(), HasSubstr("\"name\":\"" + c.Expected + "\""));
        EXPECT_THAT(json.Text(), HasSubstr("\"name\":\"" + file + "\""));
    }
}

// The list and the display show the moment a "Date" header names on the user's clock.
TEST_F(ViewerView, TheListAndTheDisplayShowTheSameMomentOnTheLocalClock)
{
    const struct Case {
        const char* Zone;
        const char* Date;
        const char* Shown;  // the day and time on that zone's clock
    } cases[] = {
        {"Europe/Berlin", "Mon, 7 Sep 2026 10:11:00 +0200", "7 September 2026 10:11"},
        {"UTC", "Mon, 7 Sep 2026 10:11:00 +0200", "7 September 2026 08:11"},
        {"America/New_York", "Mon, 7 Sep 2026 10:11:00 +0200", "7 September 2026 04:11"},
        {"Europe/Berlin", "Mon, 7 Sep 2026 01:30:00 -0700", "7 September 2026 10:30"},
        {"Asia/Tokyo", "Sun, 31 Dec 2000 20:00:00 GMT", "1 January 2001 05:00"},
        {"Europe/Berlin", "Mon, 7 Sep 2026 10:11:00 MESZ", "7 September 2026 10:11"},
        {"UTC", "Fri, 1 Jan 49 12:00:00 +0200", "1 January 2049 10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.Date);
        // This guard covers one iteration only, in place of the fixture's Berlin zone.
        TTimeZoneGuard zone(c.Zone);
        const std::string path = File("E31.EML", std::string("From: carol@example.org\r\nSubject: When\r\nDate: ") +
                                                     c.Date + "\r\n\r\nSoon\r\n");
        const std::string shown = c.Shown;
        // The last five characters of Shown, for example "10:11". The list row shows that time
        // followed by ":00" seconds.
        const std::string time = shown.substr(shown.size() - 5);

        TmsMessage listed;
        listed.LoadFromFile(path);
        const TReceiveRow row = LocalRow(listed, path, "1", {});
        EXPECT_THAT(row.Date, HasSubstr(" " + time + ":00"));
        Show(path);
        EXPECT_THAT(Find<QLineEdit>("EditDate")->text().toStdString(), testing::EndsWith(" " + shown));
    }
}

// A Latin-1 and a UTF-8 subject, sent at +0200, both shown at 10:11 on a Berlin clock.
TEST_F(ViewerView, EightBitSubjectsAndAZonedDateForALook)
{
    for (const auto& [name, subject] : {std::pair{"latin1", std::string("Fr\xF6sche im Teich (Latin-1)")},
                                        std::pair{"utf8", std::string("Fr\xC3\xB6sche im Teich (UTF-8)")}}) {
        // E41.EML for the Latin-1 subject and E42.EML for the UTF-8 one, chosen by the name's
        // first letter.
        Show(File(std::string("E4") + (name[0] == 'l' ? "1" : "2") + ".EML",
                  "From: J\xFCrgen Teich <juergen@example.org>\r\nTo: alice@example.com\r\nSubject: " + subject +
                      "\r\nDate: Mon, 7 Sep 2026 10:11:00 +0200\r\n\r\nQuak!\r\n"));
        // Both subjects show as the same UTF-8 text. The From name is raw Latin-1 as well.
        EXPECT_THAT(Find<QLineEdit>("EditSubject")->text().toStdString(), HasSubstr("Fr\xC3\xB6sche im Teich"));
        EXPECT_THAT(Find<QLineEdit>("EditDate")->text().toStdString(), testing::EndsWith(" 7 September 2026 10:11"));
        SaveScreenshot((std::string("MsgViewDlg-8bit-") + name).c_str());
    }
}

// One message after the other in the same view: a plain body shows in the mail font, not in
// the font the HTML message before it left behind.
TEST_F(ViewerView, APlainMessageAfterAnHtmlOneShowsInTheMailFont)
{
    // The mail font is set before either message is shown.
    state_.Prog.FontName = "DejaVu Sans";
    state_.Prog.FontSize = 10;
    Show(File("E30.EML", "From: carol@example.org\r\nSubject: Styled\r\nContent-Type: text/html\r\n\r\n"
                         "<html><body><p style=\"font-family:'Courier New'; font-size:24pt\"><b>Big</b> "
                         "words</p></body></html>\r\n"));
    ASSERT_EQ(view_->CurrentTextType(), 2);
    Show(File("E31.EML", "From: carol@example.org\r\nSubject: Plain\r\n\r\nPlain words here\r\n"));
    ASSERT_EQ(view_->CurrentTextType(), 0);

    auto* text = Find<QTextEdit>("RichEditMailView");
    QTextCursor cursor = text->document()->find("words");
    ASSERT_FALSE(cursor.isNull());
    const QTextCharFormat format = cursor.charFormat();
    // The found words must carry no family or size of their own and no bold weight, and the
    // widget's font is the mail font.
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontFamilies));
    EXPECT_FALSE(format.hasProperty(QTextFormat::FontPointSize));
    EXPECT_LT(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(text->font().family().toStdString(), "DejaVu Sans");
    SaveScreenshot("MsgViewDlg-PlainAfterHtml");
}

// A destroyed suspicious message takes the attachments that showing it wrote along.
TEST_F(ViewerView, DestroyingAQuarantinedMessageRemovesWhatShowingItWrote)
{
    state_.LockExt = {".EXE"};
    fs::remove_all(AttachmentsFolder());
    fs::create_directories(AttachmentsFolder());
    // A file of another message, which must survive the destruction.
    WriteFile(AttachmentsFolder() + "other.txt", "of another message");
    // The quarantine callback reports destruction, and the scripted Yes answers the suspicion
    // question.
    destroyQuarantined_ = true;
    dialogs_.Answer(mrYes);
    // The locked part comes last, so the two text parts are already written when the question is
    // asked.
    const std::string path = File("E30.EML", MailWithParts({"readme.txt", "notes.txt", "setup.exe"}));
    Show(path);
    ASSERT_EQ(quarantined_, std::vector<std::string>{path});
    EXPECT_FALSE(fs::exists(path));
    // Those two parts are removed along with the message, and only the other message's file
    // remains.
    EXPECT_EQ(FolderNames(AttachmentsFolder()), std::vector<std::string>{"other.txt"});
}

// Deleting an attachment writes the new file beside the old one and puts it in its place:
// another name of the old file keeps the old bytes, and a write that fails leaves the file
// whole.
TEST_F(ViewerView, DeletingAnAttachmentReplacesTheFileInOneStep)
{
    const std::string original = MailWithParts({"one.txt", "two.txt"});
    const std::string path = File("E31.EML", original);
    const std::string second = PostofficeFolder() + "second-name";
    // A second name for the same file. If the file were rewritten in place, this name would see
    // the new bytes. Unchanged bytes show that a new file took over the old name.
    fs::create_hard_link(path, second);
    Show(path);
    auto* list = Find<QListWidget>("ListViewAttach");
    list->setCurrentRow(0);
    dialogs_.Answer(mrYes);
    view_->DeleteAttachment();
    EXPECT_EQ(ReadFile(second), original);
    TmsMessage stored;
    stored.LoadFromFile(path);
    ASSERT_EQ(stored.Attachments().Count(), 1u);
    const std::string afterFirst = ReadFile(path);

    // A file size limit makes every write of more than a few bytes fail.
    list->setCurrentRow(0);
    dialogs_.Answer(mrYes);
    // A 64-byte file size limit makes the rewrite fail. SIGXFSZ is ignored so that exceeding the
    // limit returns a write error instead of ending the test process.
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    view_->DeleteAttachment();
    // The limit and the handler are restored straight after the call, before any check writes
    // output.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The failed rewrite leaves the message file as it was after the first deletion and puts a
    // text in the status panel.
    EXPECT_EQ(ReadFile(path), afterFirst);
    EXPECT_FALSE(window_.StatusPanel(spMessage).empty());
    // Only the two names remain in the folder, so no half-written file is left behind.
    for (const auto& entry : fs::directory_iterator(PostofficeFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "E31.EML" || name == "second-name") << name;
    }
}

// A reply is UTF-8 and labelled so, whatever charset the message it quotes was written in.
TEST_F(ViewerView, ReplyIsLabelledAsWhatItHolds)
{
    struct Case {
        const char* Name;
        std::string Body;
    } const cases[] = {
        {"plain latin-1", "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nGr\xFC\xDF aus M\xFCnchen\r\n"},
        {"rich text latin-1",
         "Content-Type: text/rtf; charset=iso-8859-1\r\n\r\n{\\rtf1\\ansi Gr\\'fc\\'df aus M\\'fcnchen\\par}\r\n"},
        {"html latin-1",
         "Content-Type: text/html; charset=iso-8859-1\r\n\r\n<html><body><p>Gr\xFC\xDF aus M\xFCnchen</p></body></html>\r\n"},
        {"plain utf-8", "Content-Type: text/plain; charset=utf-8\r\n\r\nGr\xC3\xBC\xC3\x9F aus M\xC3\xBCnchen\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(File("E32.EML", "From: carol@example.org\r\nTo: alice@example.com\r\nSubject: Gr\xFC\xDF\r\n"
                             "MIME-Version: 1.0\r\n" + c.Body));
        view_->ReplyExecute(0);
        TmsMessage reply;
        reply.LoadFromFile(DataRootFile("Reply.EML"));
        EXPECT_EQ(reply.BodyCharset(), "utf-8");
        std::string body;
        for (const std::string& line : reply.Body())
            body += line + "\n";
        EXPECT_TRUE(IsValidUtf8(body));
        EXPECT_THAT(body, HasSubstr("Gr\xC3\xBC\xC3\x9F aus M\xC3\xBCnchen"));
        // The begin line quotes the subject, whose raw Latin-1 bytes come out as UTF-8.
        EXPECT_THAT(body, HasSubstr("Subject: \"Gr\xC3\xBC\xC3\x9F\", begin"));
    }
}

// Back on the display after a reply, the draft handed to the outgoing view is not shown as a
// received message, and the display's commands leave it alone.
TEST_F(ViewerView, TheReplyDraftIsNeverShown)
{
    Show(File("E33.EML", MailWithParts({"one.txt"})));
    view_->ReplyExecute(0);
    ASSERT_EQ(state_.CurrentMailFile, DataRootFile("Reply.EML"));
    // Shows the draft path, which is the current file after the reply.
    Show(state_.CurrentMailFile);
    EXPECT_EQ(Find<QLineEdit>("EditSubject")->text().toStdString(), "");
    EXPECT_EQ(Find<QLineEdit>("EditFrom")->text().toStdString(), "");
    EXPECT_TRUE(Rows().empty());
    // Nothing of the draft is loaded, neither its header, its rows nor its subject.
    EXPECT_EQ(mail_->MessageMail.Subject(), "");
    view_->ActShowMailDelExecute();
    // The move dialog is answered with the postoffice folder, but the draft must stay where it is.
    dialogs_.Answer(PostofficeFolder());
    view_->ActShowMailMoveExecute();
    // Neither delete nor move touched the draft.
    EXPECT_TRUE(fs::exists(DataRootFile("Reply.EML")));
    SaveScreenshot("MsgViewDlg-AfterReply");
}


// "eMail print &preview" of an HTML message: the preview window shows the formatted printout,
// the hand-over file is gone afterwards, and nothing was fetched for it.
TEST_F(ViewerView, PrintPreviewOfAnHtmlMessageFetchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A local listening server. Any fetch of the picture while the preview is built would leave a
    // pending connection.
    const std::string base = "http://127.0.0.1:" + std::to_string(server.serverPort());
    Show(File("E6.EML", "From: Carol <carol@example.org>\r\nTo: alice@example.com\r\nSubject: Report\r\n"
                        "Content-Type: text/html\r\n\r\n<html><body><p>Quarterly <b>report</b></p><img src=\"" +
                            base + "/pixel.gif\"><img src=\"file:///etc/hostname\"></body></html>\r\n"));
    QString pageText;
    // trigger() runs the preview modally and returns only after it is closed. This timer fires
    // inside that modal loop, reads the page label, saves a grab and closes the window. Without
    // it, the test would wait for good.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "TabuloPreview")
            return;
        pageText = modal->findChild<QLabel*>("LabelPage")->text();
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        modal->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/MsgViewDlg-printpreview.png");
        modal->close();
    });
    closer.start();
    Find<QAction>("MITextPrintPreview")->trigger();
    closer.stop();
    EXPECT_EQ(pageText, "Page 1 of 1");
    // The temporary HTML file written for the printout is removed after the preview.
    EXPECT_FALSE(fs::exists(DataRoot() + "TempHTML.$$$"));
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// The quarantine dialog driven offscreen through its named controls: what it shows of a
// message with a locked attachment, how it ends, that the attachment never reaches the disk,
// and the main window's way back into the Postoffice. A screenshot is kept for a look.
#include "postoffice/QuarUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "../TimeZone.h"
#include "../platform/TestHome.h"
#include "PostofficeFiles.h"
#include "platform/Folders.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The attachment's bytes ("MZ" and a few more) as they would land in a file.
const std::string AttachmentBytes("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00\xb8\x00\x00\x00", 20);

// A two-part MIME message with CRLF line ends: a plain-text body and a base64 attachment named
// setup.exe. The tests read its recipients, sender, subject, date, attachment name and body back
// from the dialog's controls.
const char* const LockedMail =
    "From: \"Mallory Sender\" <mallory@example.org>\r\n"
    "To: \"Alice A\" <alice@example.com>, \"Bob B\" <bob@example.com>\r\n"
    "Subject: Invoice\r\n"
    "Date: Mon, 5 Feb 2001 10:12:00 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
    "\r\n"
    "--XX\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Please open the attachment.\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream; name=\"setup.exe\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"setup.exe\"\r\n"
    "\r\n"
    "TVqQAAMAAAAEAAAA//8AALgAAAA=\r\n"
    "--XX--\r\n";

// Members are built in the order they are declared. The test home comes before the HOME and TMPDIR
// overrides that point into it. Since SetUp runs after every member exists, all folders it makes
// fall inside the test home, which is the tree that AttachmentCopies searches.
class QuarUnitTest : public testing::Test {
protected:
    // The held message was written at +0100, which Berlin's clock shows as written in February.
    TTimeZoneGuard zone_{"Europe/Berlin"};

    // Every test starts with the mail folders and one held message in the Postoffice. The one
    // exception, the reload test, removes that message again.
    void SetUp() override
    {
        CreateMailFolders();
        // PostofficeFolder() is joined by plain string append, so it must already end in a
        // separator. The expected path in the reload test relies on the same thing.
        held_ = PostofficeFolder() + "E1000.EML";
        WriteFile(held_, LockedMail);
    }

    // Each call replaces the earlier form. The form is built on the fixture's state, scripted
    // dialogs and POP client, so they must outlive it. An empty heldFile opens the dialog with no
    // message, as the main window does.
    TFormQuar& Open(const std::string& heldFile)
    {
        form_ = std::make_unique<TFormQuar>(state_, dialogs_, pop_, heldFile);
        form_->show();
        return *form_;
    }

    // A missing child is recorded as a failure with its object name, and the pointer is returned
    // either way.
    template <typename T>
    T* Find(const char* name) const
    {
        T* child = form_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void Click(const char* name) const { Find<QPushButton>(name)->click(); }

    // grab() renders the widget even when the platform is offscreen. The folder is created first
    // because save() does not create it.
    void SaveScreenshot(const char* name) const
    {
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        EXPECT_TRUE(form_->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    // Every file below `folder` whose name is the attachment's or whose bytes hold it.
    static std::vector<std::string> AttachmentCopies(const fs::path& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = entry.path().filename().string();
            if (name.find("setup") != std::string::npos ||
                ReadFile(entry.path()).find(AttachmentBytes) != std::string::npos)
                found.push_back(entry.path().string());
        }
        return found;
    }

    TestHome test_{"quar-unit"};
    ScopedEnv home_{"HOME", (test_.Folder() / "user").string()};
    ScopedEnv tmp_{"TMPDIR", (test_.Folder() / "home").string()};
    std::string held_;
    TAppState state_;
    TScriptedDialogs dialogs_;
    TmsPOPClient pop_;
    // Declared last, so it is destroyed first, before the state, dialogs and client it holds
    // references to.
    std::unique_ptr<TFormQuar> form_;
};

}  // namespace

TEST_F(QuarUnitTest, ShowsTheHeldMessageWithoutWritingItsAttachment)
{
    TFormQuar& form = Open(held_);

    // The title joins the Subject header and the held file's name.
    EXPECT_EQ(form.windowTitle().toStdString(), "eMail Quarantine - Subject: Invoice / File: E1000.EML");
    EXPECT_THAT(Find<QLabel>("LabelTop")->text().toStdString(), HasSubstr("filed as \"E1000.EML\""));
    // Each receiver is written as the address, " - [ ", the display name and " ]; ", with one
    // leading space. The same text closes the reply letter checked below.
    const std::string receivers = " alice@example.com - [ Alice A ]; bob@example.com - [ Bob B ]; ";
    EXPECT_EQ(Find<QLineEdit>("EditTo")->text().toStdString(), receivers);
    EXPECT_TRUE(Find<QLineEdit>("EditTo")->isReadOnly());
    EXPECT_EQ(Find<QLineEdit>("EditFromAdres")->text(), "mallory@example.org");
    EXPECT_EQ(Find<QLineEdit>("EditFromName")->text(), "Mallory Sender");
    EXPECT_EQ(Find<QComboBox>("ComboBoxAttach")->currentText(), "setup.exe");
    EXPECT_EQ(Find<QComboBox>("ComboBoxCC")->count(), 0);
    EXPECT_EQ(Find<QComboBox>("ComboBoxBCC")->count(), 0);
    EXPECT_EQ(Find<QPlainTextEdit>("MemoBody")->toPlainText(), "Please open the attachment.");
    // The header memo rewrites the Date in long form. With the fixture's Berlin zone, a +0100
    // header keeps its 10:12 clock time.
    EXPECT_THAT(Find<QPlainTextEdit>("MemoHeader")->toPlainText().toStdString(),
                testing::EndsWith("\nDate: Monday 5 February 2001 10:12"));
    QPlainTextEdit* letter = Find<QPlainTextEdit>("MemoSend");
    EXPECT_TRUE(letter->isReadOnly());
    // The read-only letter opens scrolled to its start.
    EXPECT_EQ(letter->textCursor().position(), 0);
    EXPECT_THAT(letter->toPlainText().toStdString(), testing::EndsWith("\n \nThanks and Regards: " + receivers));
    for (const char* name : {"BtnSendMail", "BtnClearClose", "BtnMailSave", "BtnReload", "BtnKeekEnd"})
        EXPECT_TRUE(Find<QPushButton>(name)->isEnabled()) << name;
    // The "&" makes K the button's keyboard mnemonic.
    EXPECT_EQ(Find<QPushButton>("BtnKeekEnd")->text(), "&Keep eMail; End");
    SaveScreenshot("FormQuar");

    // Keeping the message ends the dialog with mrNo. No question is asked, and nothing of the
    // attachment appears anywhere in the test home or in the attachments folder.
    Click("BtnKeekEnd");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrNo);
    EXPECT_THAT(AttachmentCopies(test_.Folder()), IsEmpty());
    EXPECT_THAT(FolderNames(AttachmentsFolder()), IsEmpty());
    EXPECT_THAT(dialogs_.Calls(), IsEmpty());
}

// A No to the warning keeps the dialog open. Closing it afterwards yields mrCancel without asking
// again, and the held file stays.
TEST_F(QuarUnitTest, DestroyAnsweredNoStaysOpenAndALaterCloseIsACancel)
{
    TFormQuar& form = Open(held_);
    dialogs_.Answer(mrNo);
    Click("BtnClearClose");
    EXPECT_TRUE(form.isVisible());
    EXPECT_THAT(dialogs_.Texts("MessageDlg"), ElementsAre("Delete unrecoverable from memory and hard disk?"));
    EXPECT_EQ(dialogs_.Calls()[0].Type, mtWarning);
    EXPECT_EQ(dialogs_.Calls()[0].Buttons, mbYesNo);

    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
    EXPECT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    EXPECT_TRUE(fs::exists(held_));
}

// Yes ends with qrDestroy, but the file is still there. Deleting it is left to
// QuarantineEndedInView, which is handed the result and the state.
TEST_F(QuarUnitTest, DestroyAnsweredYesEndsWithDestroyAndTheViewDeletesTheFile)
{
    TFormQuar& form = Open(held_);
    dialogs_.Answer(mrYes);
    Click("BtnClearClose");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), qrDestroy);
    // The dialog itself leaves the file to its caller.
    EXPECT_TRUE(fs::exists(held_));
    // The view's ending acts on the state's current mail file, so the test names the held file
    // there before handing over.
    state_.CurrentMailFile = held_;
    EXPECT_TRUE(QuarantineEndedInView(form.result(), state_, dialogs_, {}));
    EXPECT_FALSE(fs::exists(held_));
    EXPECT_THAT(AttachmentCopies(test_.Folder()), IsEmpty());
}

// With no held file, Reload loads a message from elsewhere. On keep, QuarantineEndedInMain moves
// it into the Postoffice with an "E" before its name, removes the source and clears the current
// mail file.
TEST_F(QuarUnitTest, FromTheMainWindowAReloadedFileKeptGoesIntoThePostoffice)
{
    const fs::path medium = test_.Folder() / "medium";
    fs::create_directories(medium);
    WriteFile(medium / "Quarantine1.EML", LockedMail);
    // This leaves the moved file as the only entry the Postoffice can show.
    fs::remove(held_);

    TFormQuar& form = Open("");
    EXPECT_EQ(form.windowTitle(), "eMail Quarantine");
    EXPECT_TRUE(Find<QLineEdit>("EditTo")->text().isEmpty());
    // Reload takes its file path from the next scripted answer.
    dialogs_.Answer((medium / "Quarantine1.EML").string());
    Click("BtnReload");
    EXPECT_EQ(Find<QComboBox>("ComboBoxAttach")->currentText(), "setup.exe");
    EXPECT_EQ(state_.CurrentMailFile, (medium / "Quarantine1.EML").string());
    Click("BtnKeekEnd");
    ASSERT_EQ(form.result(), mrNo);

    const std::string placed = QuarantineEndedInMain(form.result(), state_, dialogs_, PostofficeFolder(), {});
    EXPECT_EQ(placed, PostofficeFolder() + "EQuarantine1.EML");
    EXPECT_THAT(FolderNames(PostofficeFolder()), ElementsAre("EQuarantine1.EML"));
    EXPECT_FALSE(fs::exists(medium / "Quarantine1.EML"));
    EXPECT_TRUE(state_.CurrentMailFile.empty());
}

// Print All sends the message text to the text window, with the header block and a "BODY:" section
// separated by CRLF pairs.
TEST_F(QuarUnitTest, ThePrintMenuShowsTheTextWindow)
{
    Open(held_);
    Find<QAction>("MIPrintAll")->trigger();
    ASSERT_THAT(dialogs_.Texts("ShowText"), testing::SizeIs(1));
    EXPECT_THAT(dialogs_.Texts("ShowText")[0], HasSubstr("\r\n\r\nBODY:\r\nPlease open the attachment.\r\n"));
}

// ExecQuarantineFromMain runs the dialog modally and returns only when it closes. The clicks are
// therefore queued on a zero timer, which fires inside the dialog's own event loop and finds the
// visible dialog among the top-level widgets.
TEST_F(QuarUnitTest, TheMainWindowsButtonRunsTheDialogModallyAndFilesAKeptReload)
{
    const fs::path medium = test_.Folder() / "medium";
    fs::create_directories(medium);
    WriteFile(medium / "Quarantine1.EML", LockedMail);
    dialogs_.Answer((medium / "Quarantine1.EML").string());
    bool clicked = false;
    QTimer::singleShot(0, [&clicked] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TFormQuar*>(window);
            if (!dialog || !dialog->isVisible())
                continue;
            dialog->findChild<QPushButton*>("BtnReload")->click();
            dialog->findChild<QPushButton*>("BtnKeekEnd")->click();
            clicked = true;
        }
    });
    int listings = 0;
    // The callback counts how often the Postoffice listing is refreshed. It runs once after the
    // kept reload, and the Postoffice then holds SetUp's file beside the moved one.
    EXPECT_EQ(ExecQuarantineFromMain(nullptr, state_, dialogs_, pop_, [&listings] { ++listings; }), mrNo);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(listings, 1);
    EXPECT_THAT(FolderNames(PostofficeFolder()), ElementsAre("E1000.EML", "EQuarantine1.EML"));
    EXPECT_TRUE(state_.CurrentMailFile.empty());
    // TMPDIR points at the test home's "home" folder, so this is the attachments folder the dialog
    // would have used.
    EXPECT_THAT(AttachmentCopies(test_.Folder() / "home" / "eMails" / "Attachments"), IsEmpty());
}

// The connection set editor driven offscreen through its named controls: a LAN set typed in
// and saved reads back from its file; errors and the close question go through the dialogs
// service. A screenshot of the filled form is kept for a look at the layout.
#include <gtest/gtest.h>

#include "../platform/TestHome.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/DFUSets.h"
#include "platform/FakeDialUp.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

// The build names the folder of the screenshots; without it they land in the working folder.

namespace {
// Reads the whole file as raw bytes, so the saved set can be searched for text that must not
// appear in it.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keys as the keyboard sends them, a press and a release per key, so the edits see user
// input (ASCII only).
void SendKey(QWidget* widget, int key, const QString& text)
{
    // A key code of 0 with one character as text is enough for the edit to insert that character.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Creates the screenshot folder if needed, and fails the test when the PNG cannot be written.
void SaveScreenshot(QWidget& widget, const char* name)
{
    QDir().mkpath(BRISKO_SCREENSHOT_DIR);
    EXPECT_TRUE(widget.grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
}

class DFUSetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The data folder named home under the test home is created before any test opens a form.
        fs::create_directories(home_.Folder() / "home");
        // One phone-book entry is scripted and loaded into the fake before a form reads the
        // entries; the test for the empty phone book clears it and reloads.
        dialUp_.scriptEntries = {"Provider dial-up"};
        dialUp_.GetEntries();
        // Records each name the editor adds as a row of the set list, and returns true for every
        // row.
        host_.AddSetRow = [this](const std::string& name, const std::string&) {
            rows_.push_back(name);
            return true;
        };
        // Counts how often the editor asks the host to apply the connection set.
        host_.ApplyConnectionSet = [this] { ++applied_; };
    }

    // Builds a new form over the fixture's records, so changes the form makes to prog_ and client_
    // are visible to the test; form_ keeps the form alive until the fixture ends.
    TFormDFUSet& Open()
    {
        form_ = std::make_unique<TFormDFUSet>(dialogs_, dialUp_, prog_, client_, mailMaxSize_, host_);
        form_->show();
        return *form_;
    }

    // Looks up a named child of the open form, so Open must come first; a missing child fails the
    // test with its name and gives null.
    template <typename T>
    T* Find(const char* name) const
    {
        T* child = form_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Replaces the field's text the way a user would: select all, press Delete, then send one key
    // per character, so the form reacts as it does to typing.
    void Type(const char* edit, const char* text) const
    {
        QLineEdit* field = Find<QLineEdit>(edit);
        field->selectAll();
        SendKey(field, Qt::Key_Delete, {});
        for (QChar c : QString(text))
            SendKey(field, 0, QString(c));
    }

    TestHome home_{"dfusets"};
    TScriptedDialogs dialogs_;
    TFakeDialUp dialUp_;
    TProgRec prog_;
    TClientRec client_;
    // Maximum mail size handed to the form; the saved value is read back separately through
    // ReadConnectionSet.
    int mailMaxSize_ = DefaultMailMaxSize;
    TSetEditorHost host_;
    std::unique_ptr<TFormDFUSet> form_;
    std::vector<std::string> rows_;
    int applied_ = 0;
};
}  // namespace

TEST_F(DFUSetsTest, ALanSetTypedInIsSavedAndReadsBack)
{
    client_.IniDescript = "Empty";
    client_.Timeout = 60;
    TFormDFUSet& form = Open();
    // A form opened with no set name takes the name NewSet and has no changes yet, so Save starts
    // disabled.
    EXPECT_EQ(form.windowTitle(), "RAS setting for: Empty");
    EXPECT_EQ(prog_.DFUIniName, "NewSet");
    EXPECT_FALSE(Find<QPushButton>("BtnSave")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("LabelConvert")->isVisible());

    // Queued answer for the name prompt of the new-entry command; the title shows the name without
    // its space, and the set is saved and listed under that name.
    dialogs_.Answer(std::string("Office LAN"));
    Find<QAction>("MINewEntry")->trigger();
    EXPECT_EQ(form.windowTitle(), "New RAS entry setting: OfficeLAN");
    EXPECT_EQ(Find<QLineEdit>("EditIniDescript")->text(), "New");
    // A new entry starts with the description New and the default POP port.
    EXPECT_EQ(Find<QLineEdit>("EditPOPPort")->text(), "110");

    Type("EditIniDescript", "Office network");
    Type("EditMailMax", "100000");
    Type("EditLMailAddress", "alice@example.org");
    Type("EditLMailName", "Alice Example");
    Type("EditRetAddress", "replies@example.org");
    Type("EditPOPServer", "127.0.0.1");
    Type("EditPOPUser", "alice");
    Type("EditPOPPassword", "s3cret-Word");
    // The POP port is left empty on purpose; after saving, the field shows 110 again and the file
    // holds 110.
    Type("EditPOPPort", "");
    Type("EditSMPTServer", "127.0.0.1");
    Type("EditSMPTPort", "2525");
    Find<QCheckBox>("CBSMTPIdent")->click();
    Find<QCheckBox>("CBLANAccess")->click();
    Find<QSpinBox>("SpinEditTimeOut")->setValue(45);
    // With LAN access checked, the list of phone-book entries is disabled.
    EXPECT_FALSE(Find<QComboBox>("ComboBoxEntries")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("EditPOPPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Find<QPushButton>("BtnSave")->isEnabled());
    SaveScreenshot(form, "FormDFUSet");

    // Saving disables Save again, adds one set row, applies the set once and stores the set name
    // as the active set in the settings.
    Find<QPushButton>("BtnSave")->click();
    EXPECT_FALSE(Find<QPushButton>("BtnSave")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("EditPOPPort")->text(), "110");
    EXPECT_EQ(rows_, std::vector<std::string>{"OfficeLAN"});
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "DFUIniName", ""), "OfficeLAN");

    TClientRec saved;
    int maxSize = 0;
    ReadConnectionSet(ConnectionSetPath("OfficeLAN"), saved, maxSize);
    EXPECT_TRUE(saved.LANClient);
    EXPECT_EQ(saved.IniDescript, "Office network");
    EXPECT_EQ(maxSize, 100000);
    EXPECT_EQ(saved.Timeout, 45);
    EXPECT_EQ(saved.MailAddress, "alice@example.org");
    EXPECT_EQ(saved.MailName, "Alice Example");
    EXPECT_EQ(saved.ReturAddress, "replies@example.org");
    EXPECT_EQ(saved.POPServer, "127.0.0.1");
    EXPECT_EQ(saved.UserName, "alice");
    EXPECT_EQ(saved.Password, "s3cret-Word");
    EXPECT_EQ(saved.POPPort, 110);
    EXPECT_EQ(saved.SMTPServer, "127.0.0.1");
    EXPECT_EQ(saved.SMTPPort, 2525);
    EXPECT_TRUE(saved.SMTPIdent);
    // ReadConnectionSet gives the password back, but its plain text must not appear anywhere in
    // the file.
    EXPECT_EQ(FileText(ConnectionSetPath("OfficeLAN")).find("s3cret"), std::string::npos);

    // OK after a save closes the dialog as accepted and does not ask about unsaved changes.
    Find<QPushButton>("BtnOKApply")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(dialogs_.Asked("Save modified data?"));
}

// Opened on an existing set name, the form reports a non-numeric port through the dialogs service
// when OK is pressed; it stays open with Save enabled and writes no set file.
TEST_F(DFUSetsTest, APortThatIsNoNumberIsReportedAndTheDialogStaysOpen)
{
    prog_.DFUIniName = "Home";
    TFormDFUSet& form = Open();
    Type("EditSMPTPort", "smtp");
    Find<QPushButton>("BtnOKApply")->click();
    EXPECT_TRUE(dialogs_.Asked("'smtp' is not a valid integer value"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Find<QPushButton>("BtnSave")->isEnabled());
    EXPECT_FALSE(fs::exists(ConnectionSetPath("Home")));
}

// Answering No to the save question closes the form as rejected and leaves the set file unwritten.
TEST_F(DFUSetsTest, ClosingWithUnsavedChangesAsksAndNoWritesNothing)
{
    prog_.DFUIniName = "Home";
    TFormDFUSet& form = Open();
    Type("EditPOPUser", "bob");
    dialogs_.Answer(mrNo);
    form.close();
    EXPECT_TRUE(dialogs_.Asked("Save modified data?"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(ConnectionSetPath("Home")));
}

TEST_F(DFUSetsTest, WithoutAPhoneBookEntryTheFormWarnsAndOffersNoEntry)
{
    // The fake is reloaded with no entries, so opening the form shows exactly one message and the
    // entry list stays empty.
    dialUp_.scriptEntries.clear();
    dialUp_.GetEntries();
    Open();
    EXPECT_EQ(dialogs_.Texts("MessageDlg").size(), 1u);
    EXPECT_EQ(Find<QComboBox>("ComboBoxEntries")->count(), 0);
}

TEST_F(DFUSetsTest, SecurityLoginAndTrustAreEditedInTheServerGroups)
{
    client_.IniDescript = "Mail provider";
    client_.Timeout = 60;
    client_.POPPort = 110;
    client_.SMTPPort = 25;
    TFormDFUSet& form = Open();
    QComboBox* popSecurity = Find<QComboBox>("ComboPOPSecurity");
    EXPECT_EQ(popSecurity->currentText(), "None");
    // The activated signal is emitted by hand because setCurrentIndex does not emit it; the
    // handler then puts the port of the chosen security mode in the field: 995 for SSL/TLS on POP,
    // 587 for STARTTLS on SMTP.
    popSecurity->setCurrentIndex(ssSslTls);
    emit popSecurity->activated(ssSslTls);
    EXPECT_EQ(Find<QLineEdit>("EditPOPPort")->text(), "995");
    QComboBox* smtpSecurity = Find<QComboBox>("ComboSMTPSecurity");
    smtpSecurity->setCurrentIndex(ssStartTls);
    emit smtpSecurity->activated(ssStartTls);
    EXPECT_EQ(Find<QLineEdit>("EditSMPTPort")->text(), "587");
    Type("EditSMTPUser", "alice@example.org");
    Type("EditSMTPPassword", "app-pass");
    EXPECT_EQ(Find<QLineEdit>("EditSMTPPassword")->echoMode(), QLineEdit::Password);
    // Typing an SMTP user and password leaves plain authentication unchecked.
    EXPECT_FALSE(Find<QCheckBox>("CBSMTPPlainAuth")->isChecked());
    Type("EditPOPTrustedCert", "AA:BB");
    EXPECT_TRUE(Find<QPushButton>("BtnSave")->isEnabled());
    SaveScreenshot(form, "FormDFUSetSecurity");

    Find<QPushButton>("BtnSave")->click();
    TClientRec saved;
    int maxSize = 0;
    // Read back under prog_.DFUIniName, the set name the form was opened with and saved under.
    ReadConnectionSet(ConnectionSetPath(prog_.DFUIniName), saved, maxSize);
    EXPECT_EQ(saved.POPSecurity, ssSslTls);
    EXPECT_EQ(saved.POPPort, 995);
    EXPECT_EQ(saved.SMTPSecurity, ssStartTls);
    EXPECT_EQ(saved.SMTPPort, 587);
    EXPECT_EQ(saved.SMTPUser, "alice@example.org");
    EXPECT_EQ(saved.SMTPPassword, "app-pass");
    EXPECT_EQ(saved.POPTrustedCert, "AA:BB");
}

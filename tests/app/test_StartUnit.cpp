// The start settings dialog driven offscreen through its named controls, in a temporary
// registry and XDG home. Screenshots of its three pages are kept for a look at the layout.
#include <gtest/gtest.h>

#include "../platform/TestHome.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/StartUnit.h"
#include "platform/EmlRegistration.h"
#include "platform/RegistrySettings.h"
#include "session/ScriptedDialogs.h"

namespace fs = std::filesystem;

// The build names the folder of the screenshots; without it they land in the working folder.

namespace {
// Each test starts with another program as the .EML handler and a known mail path, so the controls
// have values to show.
class StartUnitTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(fs::path(MimeAppsListPath()).parent_path());
        std::ofstream(MimeAppsListPath()) << "[Default Applications]\nmessage/rfc822=other.desktop;\n";
        host_.ProgramPath = "/usr/bin/brisko";
        host_.ReloadSafetyLists = [this] { ++reloads_; };
        prog_.MailPath = "/home/alice/mail";
    }

    TFormStart& Open()
    {
        // Each form is built over the fixture's records and shown, so clicks and close events take
        // the same path as in the running dialog.
        form_ = std::make_unique<TFormStart>(dialogs_, prog_, components_, host_);
        form_->show();
        return *form_;
    }

    // Looks a child up by object name. A missing one records a failure that names the control, yet
    // the null pointer is still returned to the caller.
    template <typename T>
    T* Find(const char* name) const
    {
        T* child = form_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Switches to the page before grabbing, so each screenshot shows the requested page.
    void SaveScreenshot(int page, const char* name) const
    {
        Find<QTabWidget>("PageControl")->setCurrentIndex(page);
        QDir().mkpath(BRISKO_SCREENSHOT_DIR);
        EXPECT_TRUE(form_->grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    TestHome home_{"startunit"};
    ScopedEnv homeEnv_{"HOME", (home_.Folder() / "user").string()};
    ScopedEnv dataEnv_{"XDG_DATA_HOME", (home_.Folder() / "user/data").string()};
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", (home_.Folder() / "user/config").string()};
    TScriptedDialogs dialogs_;
    TProgRec prog_;
    TProgComponents components_;
    TStartHost host_;
    std::unique_ptr<TFormStart> form_;
    int reloads_ = 0;
};
}  // namespace

TEST_F(StartUnitTest, TheControlsShowTheSettingsAndApplyWritesTheChanges)
{
    WriteRegistryList(BriskoRegistryKey, "LockExt", {".EXE", ".PIF"});
    WriteRegistryList(BriskoRegistryKey, "BlockURL", {"spam@example.com"});
    TFormStart& form = Open();
    EXPECT_EQ(form.windowTitle(), "Settings");
    EXPECT_EQ(Find<QLineEdit>("DirMailPathEdit")->text(), "/home/alice/mail");
    // The radio buttons and the extension list reflect prog_ and the registry values written
    // above.
    EXPECT_TRUE(Find<QRadioButton>("RGRetrieveMode1")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("RGSound1")->isChecked());
    EXPECT_EQ(Find<QTreeWidget>("LBLockExt")->topLevelItemCount(), 2);
    EXPECT_EQ(Find<QLabel>("TXTProg")->text(), "other.desktop;");
    EXPECT_FALSE(Find<QCheckBox>("CBEMLSet")->isChecked());
    // Both apply buttons start disabled: SBSave applies the settings, and BtnOK applies the .EML
    // registration.
    EXPECT_FALSE(Find<QPushButton>("SBSave")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnOK")->isEnabled());
    SaveScreenshot(0, "FormStart-Program");
    SaveScreenshot(1, "FormStart-Safety");
    SaveScreenshot(2, "FormStart-Registration");
    Find<QTabWidget>("PageControl")->setCurrentIndex(0);

    // Ticking the reminder disables the sound group and marks the form changed.
    Find<QCheckBox>("CBRemainder")->click();
    EXPECT_FALSE(Find<QGroupBox>("RGSound")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("SBSave")->isEnabled());
    Find<QTabWidget>("PageControl")->setCurrentIndex(1);
    Find<QRadioButton>("RGRetrieveMode3")->click();
    Find<QCheckBox>("CBCheckPostIn")->click();
    // Saving writes the settings and disables SBSave again; the records read back below show what
    // reached the registry.
    Find<QPushButton>("SBSave")->click();
    EXPECT_FALSE(Find<QPushButton>("SBSave")->isEnabled());

    TProgRec stored;
    TProgComponents storedComponents;
    ReadProgramSettings(stored, storedComponents);
    EXPECT_FALSE(stored.WithSound);
    EXPECT_EQ(stored.RtrvMode, 3);
    EXPECT_TRUE(stored.CheckPostIn);
    EXPECT_EQ(stored.MailPath, "/home/alice/mail");

    // With nothing left unsaved, OK closes the dialog as accepted and asks no save question.
    Find<QPushButton>("BtnOKClose")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(dialogs_.Asked("Save modification?"));
}

TEST_F(StartUnitTest, ClosingWithUnappliedChangesAndAnsweringNoLeavesTheRegistryUnchanged)
{
    TFormStart& form = Open();
    Find<QCheckBox>("CBMaximized")->click();
    EXPECT_TRUE(form.MaximizedChecked());
    dialogs_.Answer(mrNo);
    // Closing with an unsaved change asks whether to save; answering no still closes the form and
    // leaves ShowMaxi unwritten.
    form.close();
    EXPECT_TRUE(dialogs_.Asked("Save modification?"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadRegistryText(BriskoRegistryKey, "SET", "ShowMaxi", "<none>"), "<none>");
}

TEST_F(StartUnitTest, TheLocalMenusEditTheSafetyLists)
{
    Open();
    dialogs_.Answer(std::string("exe"));
    // Each menu action prompts through the scripted dialogs, and each of the two additions reloads
    // the safety lists once.
    Find<QAction>("MILBLockExtAdd")->trigger();
    dialogs_.Answer(std::string("junk@example.net"));
    Find<QAction>("MILBBlockURLAdd")->trigger();
    QTreeWidget* extensions = Find<QTreeWidget>("LBLockExt");
    ASSERT_EQ(extensions->topLevelItemCount(), 1);
    EXPECT_EQ(extensions->topLevelItem(0)->text(0), ".EXE");
    EXPECT_EQ(Find<QTreeWidget>("LBBlockURL")->topLevelItem(0)->text(0), "junk@example.net");
    EXPECT_EQ(reloads_, 2);

    extensions->setCurrentItem(extensions->topLevelItem(0));
    // Removal acts on the current item and writes the shorter list at once; the list edits leave
    // SBSave disabled.
    Find<QAction>("MILBLockExtRemove")->trigger();
    EXPECT_EQ(extensions->topLevelItemCount(), 0);
    std::vector<std::string> stored;
    ReadRegistryList(BriskoRegistryKey, "LockExt", false, stored);
    EXPECT_TRUE(stored.empty());
    EXPECT_FALSE(Find<QPushButton>("SBSave")->isEnabled());
}

TEST_F(StartUnitTest, TheRegistrationIsChangedByItsOwnButtonAfterAConfirmation)
{
    Open();
    Find<QTabWidget>("PageControl")->setCurrentIndex(2);
    // Ticking the registration box enables BtnOK only; SBSave stays disabled.
    Find<QCheckBox>("CBEMLSet")->click();
    EXPECT_TRUE(Find<QPushButton>("BtnOK")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("SBSave")->isEnabled());
    dialogs_.Answer(mrYes);
    Find<QPushButton>("BtnOK")->click();
    EXPECT_TRUE(EmlRegisteredToBrisko());
    // After registering, the label shows the Brisko desktop file as the handler, and BtnOK is
    // disabled and shows an icon.
    EXPECT_EQ(Find<QLabel>("TXTProg")->text(), "brisko.desktop;");
    EXPECT_FALSE(Find<QPushButton>("BtnOK")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("BtnOK")->icon().isNull());

    QLabel* info = Find<QLabel>("LabelEMLInfo");
    // A left double click on the info label opens one ShowText dialog.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), info->mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(info, &doubleClick);
    EXPECT_EQ(dialogs_.Texts("ShowText").size(), 1u);
}

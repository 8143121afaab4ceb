/*
 * Checks the dialog that edits a copy of a mail address. It covers the captions, layout and
 * buttons, shows that OK stores the typed fields into the dialog's copy while Cancel keeps the
 * copy as it was, and shows that a line break in either field is refused with one error message
 * and focus on that field. Messages go to a scripted dialogs object, and the tests inspect its
 * recorded calls. The field rule is also checked directly through StoreAddressFields. The modal
 * EditMailAddress entry point is played by a timer that runs inside its event loop.
 */
#include "session/MailAddressDlg.h"

#include <string>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "session/MailAddressEdit.h"
#include "session/MailAddressRules.h"
#include "session/ScriptedDialogs.h"

namespace {

// Starting address shared by the tests. Each test compares against it to show whether the dialog's
// copy or the caller's address changed.
const TmsMailAddress Original("juergen@example.org", "J\xc3\xbcrgen M\xc3\xbcller");

// Finds child widgets by object name and returns null when no child has that name.
QLineEdit* Edit(const QWidget& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
QPushButton* Button(const QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

// Sets both fields the way typing would, without pressing a button.
void Fill(const QWidget& dialog, const QString& name, const QString& address)
{
    Edit(dialog, "EditName")->setText(name);
    Edit(dialog, "EditAddress")->setText(address);
}

}  // namespace

TEST(MailAddressDlg, ShowsTheAddressToEditWithItsCaptionsAndButtons)
{
    TScriptedDialogs dialogs;
    // Any message box the dialog would show is recorded in dialogs instead of appearing on screen.
    TMailAddressDlg dialog(Original, dialogs);
    dialog.show();

    EXPECT_EQ(dialog.objectName(), "MailAddressDlg");
    EXPECT_EQ(dialog.windowTitle(), "Address");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(Edit(dialog, "EditName")->text(), QString::fromUtf8("J\xc3\xbcrgen M\xc3\xbcller"));
    EXPECT_EQ(Edit(dialog, "EditAddress")->text(), "juergen@example.org");
    // The name field sits above the address field, each beside its label.
    EXPECT_LT(Edit(dialog, "EditName")->y(), Edit(dialog, "EditAddress")->y());
    // Collects every label caption in child order. Exactly two captions are expected, so an extra
    // label fails the test.
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, QStringList({"Name", "Address"}));
    EXPECT_EQ(Button(dialog, "BtnOK")->text(), "OK");
    EXPECT_TRUE(Button(dialog, "BtnOK")->isDefault());
    EXPECT_EQ(Button(dialog, "BtnCancel")->text(), "Cancel");

    // The build supplies BRISKO_SCREENSHOT_DIR. mkpath creates the folder if it is missing, so the
    // save can succeed.
    QDir().mkpath(BRISKO_SCREENSHOT_DIR);
    EXPECT_TRUE(dialog.grab().save(QString(BRISKO_SCREENSHOT_DIR) + "/MailAddressDlg.png"));
}

TEST(MailAddressDlg, OkStoresTheFieldsAsTypedIntoTheDialogsCopyOnly)
{
    TScriptedDialogs dialogs;
    TmsMailAddress address = Original;
    TMailAddressDlg dialog(address, dialogs);
    dialog.show();
    // Leading and trailing spaces, an apostrophe and a comma must come back unchanged, with no
    // trimming or quoting.
    Fill(dialog, QString::fromUtf8(" Zo\xc3\xab O'Brien, Sales "), "zoe@example.net");

    Button(dialog, "BtnOK")->click();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Address(), TmsMailAddress("zoe@example.net", " Zo\xc3\xab O'Brien, Sales "));
    // The caller's variable is untouched, because the dialog edits its own copy and exposes it
    // through Address().
    EXPECT_EQ(address, Original);
    // Valid input produces no message at all.
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(MailAddressDlg, CancelKeepsTheCopyAsItWas)
{
    TScriptedDialogs dialogs;
    TMailAddressDlg dialog(Original, dialogs);
    dialog.show();
    Fill(dialog, "Somebody Else", "else@example.net");

    Button(dialog, "BtnCancel")->click();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel discards the typed text, so the copy still equals the starting address.
    EXPECT_EQ(dialog.Address(), Original);
}

TEST(MailAddressDlg, StoreAndLoadRoundTripTheCopy)
{
    TScriptedDialogs dialogs;
    // The dialog is never shown here: Store and Load work on the fields directly.
    TMailAddressDlg dialog(TmsMailAddress(), dialogs);
    Fill(dialog, "Ann", "ann@example.org");
    // Store returns true when the fields were taken into the copy. Load then writes the copy back
    // into the emptied fields.
    ASSERT_TRUE(dialog.Store());
    Fill(dialog, "", "");

    dialog.Load();

    EXPECT_EQ(Edit(dialog, "EditName")->text(), "Ann");
    EXPECT_EQ(Edit(dialog, "EditAddress")->text(), "ann@example.org");
}

// A line break in either field would let the typed text start a header or an SMTP command
// of its own: OK refuses it, says why, and points at the field.
TEST(MailAddressDlg, OkRefusesALineBreakInEitherField)
{
    // Field is the object name that must hold focus after the refusal. Message is the exact error
    // text.
    struct Case {
        const char* Label;
        const char* Name;
        const char* Address;
        const char* Field;
        const char* Message;
    };
    // In the last case both fields hold a break. The name is checked first, and only one message
    // is shown.
    const Case cases[] = {
        {"CR LF in the name", "Eve\r\nBcc: victim@example.com", "eve@example.org", "EditName",
         "The name must not contain a line break."},
        {"LF in the address", "Eve", "eve@example.org>\nRCPT TO:<victim@example.com", "EditAddress",
         "The address must not contain a line break."},
        {"lone CR in the address", "Eve", "eve@example.org\r", "EditAddress",
         "The address must not contain a line break."},
        {"both fields: the name first", "E\nve", "eve@\rexample.org", "EditName",
         "The name must not contain a line break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TScriptedDialogs dialogs;
        TMailAddressDlg dialog(Original, dialogs);
        dialog.show();
        Fill(dialog, c.Name, c.Address);

        Button(dialog, "BtnOK")->click();

        // The dialog stays open, its copy is unchanged, and exactly one error box was raised.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Address(), Original);
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].Kind, "MessageDlg");
        EXPECT_EQ(dialogs.Calls()[0].Text, c.Message);
        EXPECT_EQ(dialogs.Calls()[0].Type, mtError);
        EXPECT_EQ(dialog.focusWidget(), Edit(dialog, c.Field));
    }
}

// The edit keeps a pasted CR LF, so pasting is no way around the refusal.
TEST(MailAddressDlg, APastedLineBreakIsRefusedToo)
{
    TScriptedDialogs dialogs;
    TMailAddressDlg dialog(Original, dialogs);
    dialog.show();
    QLineEdit* address = Edit(dialog, "EditAddress");
    // Cleared first, so the field holds only the pasted text.
    address->clear();
    QApplication::clipboard()->setText("eve@example.org\r\nDATA");
    address->paste();

    Button(dialog, "BtnOK")->click();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Address(), Original);
    EXPECT_TRUE(dialogs.Asked("The address must not contain a line break."));
}

// StoreAddressFields returns a false value on success and, on refusal, an error that names the
// refused field.
TEST(MailAddressRules, StoresAcceptableFieldsAndLeavesTheTargetAloneOtherwise)
{
    TmsMailAddress target = Original;
    // A tab is not a line break, so this input is accepted and stored.
    EXPECT_FALSE(StoreAddressFields(target, "Tab\tName", "tab@example.org"));
    EXPECT_EQ(target, TmsMailAddress("tab@example.org", "Tab\tName"));

    target = Original;
    const auto error = StoreAddressFields(target, "Name", "a@example.org\nb");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Field, TAddressField::Address);
    // On refusal the target keeps all of its old values, not just the refused field.
    EXPECT_EQ(target, Original);
}

// The edit runs the dialog modally; a timer plays the user inside its event loop.
TEST(EditMailAddress, OkTakesTheDialogsCopyOverAndCancelLeavesTheAddress)
{
    struct Case {
        const char* Label;
        const char* Button;
        bool Result;
        TmsMailAddress Expected;
    };
    const Case cases[] = {
        {"OK", "BtnOK", true, TmsMailAddress("new@example.org", "New Name")},
        {"Cancel", "BtnCancel", false, Original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TScriptedDialogs dialogs;
        TmsMailAddress address = Original;
        bool played = false;
        // Queued before the modal call, the timer runs once EditMailAddress enters the dialog's
        // event loop. It finds the dialog by object name, fills the fields and clicks the case's
        // button.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // If the active modal widget is not this dialog, the timer leaves played false, so the
            // test fails.
            if (dialog == nullptr || dialog->objectName() != "MailAddressDlg")
                return;
            played = true;
            Fill(*dialog, "New Name", "new@example.org");
            Button(*dialog, c.Button)->click();
        });
        // Ends a dialog that the first timer missed instead of hanging the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        guard.start(5000);

        // Returns true only for OK, and only then is the dialog's copy written back into address.
        EXPECT_EQ(EditMailAddress(address, dialogs), c.Result);
        EXPECT_TRUE(played);
        EXPECT_EQ(address, c.Expected);
    }
}

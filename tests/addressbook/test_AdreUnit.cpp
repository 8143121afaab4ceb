// The address book window and the add-to-address-book dialog driven through their controls,
// with a picture of each window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "../app/WindowTestSupport.h"
#include "AddressBookFixture.h"
#include "addressbook/AdAdUnit.h"
#include "addressbook/AddressCompletion.h"
#include "addressbook/AdreUnit.h"

namespace {

// Three records in two types; this fixture does not clear the remembered search text.
class AdreUnitTest : public AddressBookFixture {
protected:
    void SetUp() override
    {
        AddressBookFixture::SetUp();
        table->InsertType("Friend");
        table->InsertType("Work");
        Add("anna@example.com", "Anna Berg", "Friend", "HTM-Text");
        Add("bob@example.com", "Bob Stone", "Work");
        Add("carl@sample.org", "Carl Wood", "Friend");
    }
};

// Controls are reached by object name. The filter holds "All addresses" plus two types; index 2
// leaves the single Work record. A click on the name header sorts by name, so row 1 is the second
// record, and a double-click hands it over with mrOk.
TEST_F(AdreUnitTest, TheBookListsFiltersAndHandsOverTheDoubleClickedRecord)
{
    TFormAdrBook book(*table, dialogs, abTo);
    book.show();
    auto* grid = book.findChild<QTableView*>("DBGridAdr");
    auto* filter = book.findChild<QComboBox*>("CBFilter");
    ASSERT_TRUE(grid && filter);
    EXPECT_EQ(3, grid->model()->rowCount());
    EXPECT_EQ(3, filter->count());
    SaveScreenshot(book, "addressbook_TFormAdrBook");
    filter->setCurrentIndex(2);
    EXPECT_EQ(1, grid->model()->rowCount());
    filter->setCurrentIndex(0);
    grid->horizontalHeader()->sectionClicked(TAddressModel::colName);
    EXPECT_EQ(aoName, book.Rules().Model().View().Order);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    book.GridDoubleClick();
    EXPECT_EQ(mrOk, book.result());
    EXPECT_EQ("bob@example.com", book.Result().Address);
    EXPECT_EQ("Bob Stone", book.Result().Name);
}

// "New" opens the edit window. Apply posts the record, hides the window and makes the new record
// current. "Delete" asks first; with yes the record goes and the grid is back to three rows.
TEST_F(AdreUnitTest, TheEditWindowPostsANewRecordAndTheNavigatorDeletesIt)
{
    TFormAdrBook book(*table, dialogs, abMainWindow);
    book.show();
    book.NavigatorClick("New");
    TAdrEditWindow* edit = book.EditWindow();
    ASSERT_TRUE(edit->isVisible());
    edit->findChild<QLineEdit*>("DBEditAddress")->setText("dora@example.com");
    edit->findChild<QLineEdit*>("DBEditName")->setText("Dora");
    edit->findChild<QComboBox*>("DBComboType")->setCurrentText("Work");
    edit->findChild<QPushButton*>("BtnEditApply")->click();
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(table->Exists("dora@example.com", "Dora"));
    EXPECT_EQ("dora@example.com", book.Rules().CurrentRecord()->Address);
    dialogs.Answer(mrYes);
    book.NavigatorClick("Delete");
    EXPECT_FALSE(table->Exists("dora@example.com", "Dora"));
    EXPECT_EQ(3, book.Rules().Model().rowCount());
}

// The transfer window is titled for export. The double-click adds the current record, and the
// confirmed button adds only the two others, giving three entries. Opened from Cc, the To action
// is disabled, and the Cc action closes the book with mrListTransfer.
TEST_F(AdreUnitTest, TheExportWindowCollectsAndTransfersToTheCallersList)
{
    TFormAdrBook book(*table, dialogs, abCc);
    book.resize(860, 480);
    book.show();
    book.ToggleTransfer(true);
    TAdrTransferWindow* transfer = book.TransferWindow();
    ASSERT_TRUE(transfer->isVisible());
    EXPECT_EQ("Export address list", transfer->windowTitle().toStdString());
    book.GridDoubleClick();
    dialogs.Answer(mrYes);
    transfer->findChild<QPushButton*>("BtnTransferFirst")->click();
    EXPECT_EQ(3, transfer->List()->count());
    SaveScreenshot(*transfer, "addressbook_TransferWindow");
    EXPECT_FALSE(transfer->findChild<QAction*>("ActTransferTo")->isEnabled());
    transfer->findChild<QAction*>("ActTransferCc")->trigger();
    EXPECT_EQ(mrListTransfer, book.result());
    EXPECT_EQ(ttCc, book.Result().Target);
    EXPECT_EQ(3u, book.Result().TransferList.size());
}

// The preview is modal, so a 20 ms timer looks for the active modal widget named TabuloPreview,
// checks its spreadsheet action and rejects it; otherwise trigger() would not return. No dialog
// may be asked along the way.
TEST_F(AdreUnitTest, PrintShowsTheDisplayedAddressesInTheListPreviewWithTheSpreadsheetExport)
{
    TFormAdrBook book(*table, dialogs, abMainWindow);
    book.show();
    bool previewed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "TabuloPreview")
            return;
        previewed = true;
        auto* toExcel = modal->findChild<QAction*>("ActToExcel");
        EXPECT_TRUE(toExcel && toExcel->isEnabled());
        SaveScreenshot(*modal, "addressbook_PrintPreview");
        static_cast<QDialog*>(modal)->reject();
    });
    poll.start(20);
    book.findChild<QAction*>("BtnPrint")->trigger();
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(dialogs.Calls().empty());
}

// A body starting with an HTML tag selects "HTM-Text". The From button is labelled with the
// sender's address, and its click inserts the sender under that name and accepts the dialog.
TEST_F(AdreUnitTest, TheAddDialogInsertsTheSender)
{
    TAppState state;
    TAdAdrRules rules(*table, dialogs, state, {"eva@example.com", "me@example.org", "Eva Lind", "Me"});
    TFormAdAdr dialog(rules, "<HTML><body>hi</body></HTML>");
    dialog.show();
    EXPECT_EQ("HTM-Text", dialog.findChild<QComboBox*>("CBTextFormat")->currentText().toStdString());
    EXPECT_EQ("eva@example.com", dialog.findChild<QPushButton*>("BtnFrom")->text().toStdString());
    dialog.findChild<QLineEdit*>("EditRemarks")->setText("from the club");
    SaveScreenshot(dialog, "addressbook_TFormAdAdr");
    dialog.findChild<QPushButton*>("BtnFrom")->click();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_TRUE(table->Exists("eva@example.com", "Eva Lind"));
}

// A prefix matches the start of an address or a name, ignoring case, so "carl w" finds a name.
// EditRole gives "address, name", the display role gives "name <address>", and UserRole gives the
// bare address. "_" and "%" are matched literally, not as wildcards. On the line edit, a text edit
// fills the completer, and activation writes the chosen text into the edit.
TEST_F(AdreUnitTest, TypingCompletesFromAddressAndNameAndTakesTheTypedTextLiterally)
{
    Add("bo_x@example.com", "Underscore", "Work");
    TAddressCompletionModel model(*table);
    model.SetPrefix("b");
    ASSERT_EQ(2, model.rowCount());
    EXPECT_EQ("bo_x@example.com, Underscore", model.index(0).data(Qt::EditRole).toString().toStdString());
    EXPECT_EQ("Bob Stone <bob@example.com>", model.index(1).data().toString().toStdString());
    model.SetPrefix("carl w");
    ASSERT_EQ(1, model.rowCount());
    EXPECT_EQ("carl@sample.org", model.index(0).data(Qt::UserRole).toString().toStdString());
    model.SetPrefix("bo_");
    EXPECT_EQ(1, model.rowCount());
    model.SetPrefix("%");
    EXPECT_EQ(0, model.rowCount());

    QLineEdit edit;
    QCompleter* completer = AttachAddressCompleter(&edit, *table);
    edit.show();
    edit.setText("ann");
    edit.textEdited("ann");
    EXPECT_EQ(1, completer->completionModel()->rowCount());
    completer->activated("anna@example.com, Anna Berg");
    EXPECT_EQ("anna@example.com, Anna Berg", edit.text().toStdString());
}

}  // namespace

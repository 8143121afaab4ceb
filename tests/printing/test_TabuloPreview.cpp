// The preview window and the settings dialog, driven offscreen through their named controls.
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "platform/RegistrySettings.h"
#include "platform/TestHome.h"
#include "printing/KSettings.h"
#include "printing/Tabulo.h"
#include "printing/TabuloPreview.h"
#include "session/ScriptedDialogs.h"

namespace {

// The fixture holds 300 lines in three titled columns, which is enough for at least five pages.
struct PreviewFixture : ::testing::Test {
    TestHome Home{"preview"};
    TScriptedDialogs Dialogs;
    TCustomTabulo Tabulo{Dialogs};

    PreviewFixture()
    {
        Tabulo.Settings().PrintTitle = "Address list";
        Tabulo.Settings().HeaderText = "Addresses";
        Tabulo.Settings().FooterText = "Club";
        Tabulo.Settings().PageBorders = pbTop | pbBottom;
        Tabulo.Settings().ColumnFormat = "<45|<60|>30";
        Tabulo.ColumnTitles = "Name|Street|Phone";
        for (int i = 1; i <= 300; ++i)
            Tabulo.AddLine("Member " + std::to_string(i) + "|Lindenstraße " + std::to_string(i) + "|0221 " +
                           std::to_string(100000 + i));
    }
};

}  // namespace

TEST_F(PreviewFixture, TurnsPagesZoomsAndNamesThePageOnDisplay)
{
    TTabuloPreview preview(Tabulo);
    // The preview lays the list out itself. The page count is read after the window is shown and
    // events have run.
    preview.show();
    QCoreApplication::processEvents();
    const int pages = Tabulo.PageCount();
    ASSERT_GE(pages, 5);
    auto* label = preview.findChild<QLabel*>("LabelPage");
    EXPECT_EQ(label->text(), QString("Page 1 of %1").arg(pages));
    // On the first page the action to go back is disabled.
    EXPECT_FALSE(preview.findChild<QAction*>("ActPrevPage")->isEnabled());
    preview.findChild<QAction*>("ActNextPage")->trigger();
    EXPECT_EQ(label->text(), QString("Page 2 of %1").arg(pages));
    // The window title says "from", while the page label says "of".
    EXPECT_EQ(preview.windowTitle(), QString("Address list - Page 2 from %1").arg(pages));
    // The zoom starts at 35, the same value as the stored default ZoomPercent.
    EXPECT_EQ(preview.findChild<QSpinBox*>("Zoomstep")->value(), 35);
    EXPECT_EQ(preview.findChild<QSpinBox*>("Zoomstep")->toolTip(), "Change Zoom up/down by 25%");
    // ExportAvailable is left unset in this test, and the export action is hidden.
    EXPECT_FALSE(preview.findChild<QAction*>("ActToExcel")->isVisible());
    preview.SetZoom(60);
    SaveScreenshot(preview, "TabuloPreview");
    // Pressing next beyond the end stays on the last page and disables next.
    for (int i = 0; i < pages + 3; ++i)
        preview.findChild<QAction*>("ActNextPage")->trigger();
    EXPECT_EQ(preview.CurrentPage(), pages);
    EXPECT_FALSE(preview.findChild<QAction*>("ActNextPage")->isEnabled());
}

TEST_F(PreviewFixture, SettingsApplyChangesAndSaveOnlyAfterTheQuestion)
{
    // The registry is switched on so the dialog can save. ExportAvailable brings in the third tab.
    Tabulo.UseRegistry = true;
    Tabulo.RegistryKey = AdrPrintRegistryKey;
    Tabulo.ExportAvailable = true;
    Tabulo.Prepare();
    const int portraitPages = Tabulo.PageCount();
    TKSettings dialog(Tabulo);
    dialog.show();
    auto* pages = dialog.findChild<QTabWidget*>("PageControl");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "&Page Layout");
    EXPECT_EQ(pages->tabText(1), "&Header + Footer");
    EXPECT_EQ(pages->tabText(2), "&Export Settings");
    SaveScreenshot(dialog, "TabuloSettings");
    pages->setCurrentIndex(1);
    SaveScreenshot(dialog, "TabuloSettingsHeaderFooter");

    dialog.findChild<QDoubleSpinBox*>("EditMarginTop")->setValue(40);
    dialog.findChild<QRadioButton*>("RBLandscape")->setChecked(true);
    // Apply changes the settings at once but writes nothing. The registry still returns the "none"
    // fallback.
    dialog.findChild<QPushButton*>("BtnApply")->click();
    EXPECT_DOUBLE_EQ(Tabulo.Settings().MarginTop, 40);
    EXPECT_FALSE(Tabulo.Settings().Portrait);
    Tabulo.Prepare();
    // Landscape with a 40 top margin holds fewer lines per page, so the list needs more pages.
    EXPECT_GT(Tabulo.PageCount(), portraitPages);
    EXPECT_TRUE(ReadRegistryText(AdrPrintRegistryKey, "Setup", "MarginTop", "none") == "none");

    // Closing the dialog asks "Save changes?". Answering yes writes the margin and orientation,
    // with Portrait stored as "0".
    Dialogs.Answer(mrYes);
    dialog.accept();
    EXPECT_EQ(Dialogs.Texts("MessageDlg"), std::vector<std::string>{"Save changes?"});
    EXPECT_EQ(ReadRegistryText(AdrPrintRegistryKey, "Setup", "MarginTop", "none"), "40");
    EXPECT_EQ(ReadRegistryText(AdrPrintRegistryKey, "Setup", "Portrait", "none"), "0");
}

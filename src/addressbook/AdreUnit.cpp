/*
 * Builds the modal address book dialog around one TAdrBookRules object. The menu, tool bar, filter
 * box, grid, navigator row and buttons all pass their actions to the rules, and the rules'
 * OnChanged callback moves the grid selection back to the rules' current row. The edit, type and
 * transfer windows share the same rules and dialogs. A type change rebuilds the filter and the
 * edit window's type list, and a transfer ends the dialog with mrListTransfer. ExecAddressBook
 * runs the dialog and returns the rules' result, with its modal result reduced to mrOk,
 * mrListTransfer or mrCancel.
 */
#include "addressbook/AdreUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Folders.h"
#include "printing/PrintCommands.h"
#include "printing/TabuloSettings.h"

namespace {

// Navigator captions in display order. NavigatorClick compares against these exact strings, so a
// caption changed here must change there as well. The button object names are built from them
// without the dot, so "Prev." gives "NavPrev".
const char* const navigatorCaptions[] = {"First", "Prev.", "Next", "Last", "New",
                                         "Delete", "Edit", "OK", "Canc.", "Actual"};

}  // namespace

// rules_ is declared before dialogs_, so it is built first from the table, dialogs and caller. The
// controls created below take references to it and to its model.
TFormAdrBook::TFormAdrBook(TAddressTable& table, TDialogs& dialogs, int caller, QWidget* parent)
    : QDialog(parent), rules_(table, dialogs, caller), dialogs_(dialogs)
{
    setObjectName("FormAdrBook");
    setWindowTitle("Address book");
    CreateControls();
    // Set only after CreateControls, because ShowCurrent dereferences grid_, which exists only
    // from then on.
    rules_.OnChanged = [this] { ShowCurrent(); };
    // The filter box is filled first, then the rules' current row is selected for the first view.
    FillFilterBox();
    ShowCurrent();
}

void TFormAdrBook::CreateControls()
{
    edit_ = new TAdrEditWindow(rules_, dialogs_, this);
    types_ = new TAdrTypeWindow(rules_, dialogs_, this);
    transfer_ = new TAdrTransferWindow(rules_, dialogs_, this);
    // After a type is posted or deleted, the filter entries are rebuilt from the rules and the
    // edit window's type box is refilled, so both offer the changed types.
    types_->OnTypesChanged = [this] {
        rules_.RebuildFilter();
        FillFilterBox();
        edit_->RefillTypes();
    };
    // done ends exec with mrListTransfer, which ExecAddressBook passes on unchanged.
    transfer_->OnTransferred = [this] { done(mrListTransfer); };

    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu("&Addresses");
    connect(menu->addAction("&Change address"), &QAction::triggered, this, [this] { NavigatorClick("Edit"); });
    connect(menu->addAction("Address &type"), &QAction::triggered, this, [this] { ToggleTypes(); });
    connect(menu->addAction("&Export Mailing-List"), &QAction::triggered, this, [this] { ToggleTransfer(true); });
    connect(menu->addAction("&Import Mailing-List"), &QAction::triggered, this, [this] { ToggleTransfer(false); });
    connect(menu->addAction("&Print address list"), &QAction::triggered, this, [this] { PrintList(); });

    auto* toolBar = new QToolBar(this);
    auto* search = new QToolButton(toolBar);
    search->setObjectName("BtnSearch");
    search->setText("Search");
    search->setPopupMode(QToolButton::InstantPopup);
    // The search button pops up its own QMenu from CreateLocalMenu. It has the same two search
    // entries as the grid's context menu, but not the export entries.
    search->setMenu(CreateLocalMenu());
    toolBar->addWidget(search);
    toolBar->addAction("Address type", this, [this] { ToggleTypes(); })->setObjectName("BtnAdrType");
    toolBar->addAction(" &Export", this, [this] { ToggleTransfer(true); })->setObjectName("BtnExport");
    toolBar->addAction("&Import", this, [this] { ToggleTransfer(false); })->setObjectName("BtnImport");
    toolBar->addAction("&Print", this, [this] { PrintList(); })->setObjectName("BtnPrint");
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel("Displayed addresses ", toolBar));
    filter_ = new QComboBox(toolBar);
    filter_->setObjectName("CBFilter");
    filter_->setMinimumContentsLength(20);
    toolBar->addWidget(filter_);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // FillFilterBox sets filling_ while it clears, adds and selects items, and each of those
        // steps emits currentIndexChanged. The guard keeps a refill from calling SetFilter; only a
        // user's choice does, and an error it raises is shown by RunShowingError.
        if (!filling_)
            RunShowingError(dialogs_, [this, index] { rules_.SetFilter(index); });
    });

    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridAdr");
    grid_->setModel(&rules_.Model());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid shows the rules' model read-only. Records change only through the edit window and
    // the navigator.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    // Rows of one height let the view place a large table without measuring each row.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setColumnWidth(TAddressModel::colAddress, 200);
    grid_->setColumnWidth(TAddressModel::colName, 200);
    grid_->setColumnWidth(TAddressModel::colRemarks, 155);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The context menu keeps the search entries and adds, below a separator, one entry per export
    // kind. Each entry exports the shown rows in that kind.
    QMenu* local = CreateLocalMenu();
    local->addSeparator();
    for (TAddressExport kind : {aeExcel, aeHtmlText, aeHtmlTable})
        connect(local->addAction(QString::fromStdString(ExportChoice(kind).MenuText)), &QAction::triggered, this,
                [this, kind] { rules_.ExportShown(kind); });
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this, local](const QPoint& at) { local->popup(grid_->viewport()->mapToGlobal(at)); });
    // A click on a column header sorts the rules' model by that column, and any error is shown in
    // a dialog.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunShowingError(dialogs_, [this, column] { rules_.SortByColumn(column); }); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { GridDoubleClick(); });
    // Moving the current row in the grid makes that row the rules' current row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) { rules_.SetCurrent(index.row()); });

    auto* navigator = new QHBoxLayout;
    for (const char* caption : navigatorCaptions) {
        auto* button = new QToolButton(this);
        button->setText(caption);
        button->setObjectName(QString("Nav") + QString(caption).remove('.'));
        // caption points into the static navigatorCaptions array, so the captured pointer stays
        // valid as long as the buttons exist.
        connect(button, &QToolButton::clicked, this, [this, caption] { NavigatorClick(caption); });
        navigator->addWidget(button);
    }
    navigator->addStretch();

    auto* ok = new QPushButton("&OK, apply", this);
    ok->setObjectName("BtnOK");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("BtnCancel");
    auto* help = new QPushButton("&Help", this);
    help->setObjectName("BtnHelp");
    connect(ok, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Help does nothing unless a handler was assigned to OnHelp.
    connect(help, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(402);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    // Set as the layout's menu bar, so it stays above the tool bar and the grid.
    layout->setMenuBar(menuBar);
    layout->addWidget(toolBar);
    layout->addWidget(grid_);
    layout->addLayout(navigator);
    layout->addLayout(buttons);
    resize(860, 480);
}

QMenu* TFormAdrBook::CreateLocalMenu()
{
    auto* menu = new QMenu(this);
    connect(menu->addAction("&Search address"), &QAction::triggered, this,
            [this] { RunShowingError(dialogs_, [this] { rules_.Search(afAddress); }); });
    connect(menu->addAction("Search for &name"), &QAction::triggered, this,
            [this] { RunShowingError(dialogs_, [this] { rules_.Search(afName); }); });
    return menu;
}

void TFormAdrBook::FillFilterBox()
{
    filling_ = true;
    filter_->clear();
    for (const std::string& entry : rules_.FilterEntries())
        filter_->addItem(QString::fromStdString(entry));
    filter_->setCurrentIndex(rules_.FilterIndex());
    filling_ = false;
}

void TFormAdrBook::ShowCurrent()
{
    // Leaves the selection alone when the rules' row is outside the model, for example -1, or a
    // row at or past rowCount after "Next" on the last row.
    const int row = rules_.Current();
    if (row < 0 || row >= rules_.Model().rowCount())
        return;
    const QModelIndex index = rules_.Model().index(row, 0);
    // Makes the whole row current and selected, then scrolls it into view.
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(index);
}

void TFormAdrBook::BtnOKClick()
{
    // The dialog closes with mrOk only when Apply succeeds; otherwise it stays open.
    if (rules_.Apply())
        done(mrOk);
}

void TFormAdrBook::GridDoubleClick()
{
    // With the transfer window shown in export mode, a double click adds the current record to the
    // transfer list and keeps the dialog open. In every other case it acts like OK.
    if (transfer_->isVisible() && rules_.ExportMode()) {
        if (const std::optional<TAddressRecord> record = rules_.CurrentRecord())
            rules_.AddToTransfer(*record);
        transfer_->Refresh();
        return;
    }
    BtnOKClick();
}

void TFormAdrBook::ToggleTransfer(bool exportMode)
{
    // Compared before SetExportMode, because afterwards the modes would always be equal.
    const bool sameMode = rules_.ExportMode() == exportMode;
    rules_.SetExportMode(exportMode);
    transfer_->Refresh();
    // The window is hidden only when it is visible and the same mode is chosen again. Export while
    // it shows Import keeps it visible and switches it; either mode shows it when it is hidden.
    transfer_->setVisible(!(transfer_->isVisible() && sameMode));
}

void TFormAdrBook::ToggleTypes()
{
    types_->setVisible(!types_->isVisible());
}

void TFormAdrBook::NavigatorClick(const QString& caption)
{
    // Count and row are read before any branch runs. On an empty model, "Last" asks for row -1 and
    // "Next" on the last row asks for count.
    const int count = rules_.Model().rowCount();
    const int row = rules_.Current();
    if (caption == "First") {
        rules_.SetCurrent(0);
    } else if (caption == "Prev.") {
        rules_.SetCurrent(row - 1);
    } else if (caption == "Next") {
        rules_.SetCurrent(row + 1);
    } else if (caption == "Last") {
        rules_.SetCurrent(count - 1);
    } else if (caption == "New") {
        edit_->Edit(std::nullopt);
    } else if (caption == "Edit") {
        if (const std::optional<TAddressRecord> record = rules_.CurrentRecord())
            edit_->Edit(record);
    } else if (caption == "OK") {
        // Only a shown edit window holds a record to post.
        if (edit_->isVisible())
            edit_->ApplyClick();
    } else if (caption == "Canc.") {
        edit_->CancelClick();
    } else if (caption == "Actual") {
        // Passes the current record, which is empty when no row is current.
        rules_.Refresh(rules_.CurrentRecord());
    } else if (caption == "Delete") {
        const std::optional<TAddressRecord> record = rules_.CurrentRecord();
        // Deleting needs a current record and a "Yes" to the confirmation.
        if (record && dialogs_.MessageDlg("Delete record?", mtConfirmation, mbYesNo) == mrYes) {
            // The record is removed by its address and name, and any error is shown. The list is
            // refreshed after the attempt either way.
            RunShowingError(dialogs_, [&] { rules_.Table().Remove(record->Address, record->Name); });
            rules_.Refresh();
        }
    }
    // Runs after every branch, so the grid follows whatever row the rules now hold.
    ShowCurrent();
}

TAdrBookResult ExecAddressBook(TAddressTable& table, TDialogs& dialogs, int caller, QWidget* parent)
{
    TFormAdrBook book(table, dialogs, caller, parent);
    const int result = book.exec();
    // Result returns a reference into the local book, so it is copied here before the book is
    // destroyed.
    TAdrBookResult handed = book.Result();
    // Any other result, such as closing the window, is handed over as mrCancel.
    handed.ModalResult = result == mrOk || result == mrListTransfer ? result : mrCancel;
    return handed;
}

void TFormAdrBook::PrintList()
{
    // Previews the grid's rows as a list, with its print settings under AdrPrintRegistryKey and
    // the data root as its folder.
    PreviewGridList(dialogs_, *grid_, AdrPrintRegistryKey, "Address list", "Address list", "Content of selected addresses",
                    DataRoot(), this);
}

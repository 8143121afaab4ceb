/*
 * Builds a small tool window with a two-column list of connection sets (file name, designation)
 * above OK and Cancel buttons. Fill rebuilds the rows from ListConnectionSets and makes current
 * the row that the listing reports. OK or a double click passes the current row's first-column
 * text to OnActivate and then hides the window. Every hide, Cancel included, raises OnHidden
 * through hideEvent. AddRow, RemoveRow and ActivateFirst change the rows in place and find them by
 * their first-column text.
 */
#include "app/ToolWinSets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MainRules.h"

TToolWinSets::TToolWinSets(QWidget* parent)
    : QWidget(parent, Qt::Tool), listBoxDFU_(new QTreeWidget(this))
{
    setObjectName("ToolWinSets");
    setWindowTitle("Select RAS entry");
    // One hint string feeds both the tooltip and the status text, through HintToolTip and
    // HintStatusText.
    const std::string hint = "Select Entry|Select entry by double click or button \"OK\"";
    setToolTip(QString::fromStdString(HintToolTip(hint)));
    setStatusTip(QString::fromStdString(HintStatusText(hint)));
    resize(340, 240);

    listBoxDFU_->setObjectName("ListBoxDFU");
    listBoxDFU_->setColumnCount(2);
    listBoxDFU_->setHeaderLabels({"Control file", "Designation of entry"});
    listBoxDFU_->setRootIsDecorated(false);
    listBoxDFU_->setAllColumnsShowFocus(true);
    listBoxDFU_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The clicked item is not passed on: ActionActivSet reads the list's current item instead.
    connect(listBoxDFU_, &QTreeWidget::itemDoubleClicked, this, [this] { ActionActivSet(); });

    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("BtnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("BtnCancel");
    connect(ok, &QPushButton::clicked, this, &TToolWinSets::ActionActivSet);
    // Cancel only hides, so OnActivate is not raised; hideEvent still raises OnHidden.
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listBoxDFU_);
    layout->addLayout(buttons);
}

void TToolWinSets::Fill(const std::string& folder, const std::string& activeName)
{
    listBoxDFU_->clear();
    const TSetListing listing = ListConnectionSets(folder, activeName);
    for (const TSetRow& row : listing.Rows)
        listBoxDFU_->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::fromStdString(row.Name), QString::fromStdString(row.Descript)}));
    // A negative Selected means no row matched the active name, so no row is set current here.
    if (listing.Selected >= 0)
        listBoxDFU_->setCurrentItem(listBoxDFU_->topLevelItem(listing.Selected));
}

void TToolWinSets::ActionActivSet()
{
    const QTreeWidgetItem* row = listBoxDFU_->currentItem();
    // If there is no current row or no handler, nothing is activated, but the window still hides.
    if (row && OnActivate)
        OnActivate(row->text(0).toStdString());
    hide();
}

void TToolWinSets::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (OnHidden)
        OnHidden();
}

bool TToolWinSets::AddRow(const std::string& name, const std::string& designation)
{
    const QString key = QString::fromStdString(name);
    QTreeWidgetItem* row = nullptr;
    // The search stops at the first row whose name matches, so a later duplicate row is never
    // updated.
    for (int index = 0; index < listBoxDFU_->topLevelItemCount() && !row; ++index)
        if (listBoxDFU_->topLevelItem(index)->text(0) == key)
            row = listBoxDFU_->topLevelItem(index);
    // For an unknown name a row is appended with an empty designation, which the next step fills.
    if (!row) {
        row = new QTreeWidgetItem(QStringList{key, QString()});
        listBoxDFU_->addTopLevelItem(row);
    }
    row->setText(1, QString::fromStdString(designation));
    listBoxDFU_->setCurrentItem(row);
    return true;
}

void TToolWinSets::RemoveRow(const std::string& name)
{
    const QString key = QString::fromStdString(name);
    // The loop runs backwards because taking a row shifts the rows after it. Every row with the
    // name is removed, not only the first. takeTopLevelItem gives the item to the caller, so it is
    // deleted here.
    for (int index = listBoxDFU_->topLevelItemCount() - 1; index >= 0; --index)
        if (listBoxDFU_->topLevelItem(index)->text(0) == key)
            delete listBoxDFU_->takeTopLevelItem(index);
}

void TToolWinSets::ActivateFirst(const std::string& folder, const std::string& activeName)
{
    // A list that already has rows is used as it stands; only an empty list is filled from the
    // folder.
    if (listBoxDFU_->topLevelItemCount() == 0)
        Fill(folder, activeName);
    // If the list is still empty after filling, there are no sets: nothing is activated and the
    // window stays as it is.
    if (listBoxDFU_->topLevelItemCount() == 0)
        return;
    listBoxDFU_->setCurrentItem(listBoxDFU_->topLevelItem(0));
    // Row 0 is activated whichever row Fill marked as the active set, and the window then hides.
    ActionActivSet();
}

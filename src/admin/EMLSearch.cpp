/*
 * Runs the search dialog: Start hands the text to the rules, then starts a TEMLSearchRun whose
 * Found, Progress and Finished signals fill the list in batches, update the counter and end the
 * search. Each list item keeps its full row text, so Rows and SelectedRows give back exactly what
 * the search or a saved result produced, for OpenRow and Transfer. The searching_ flag, together
 * with the run pointer, decides which signals still count; Stop, Return and Escape clear it. When
 * the dialog is shown while idle, the kept search text and a saved result are put back.
 */
#include "admin/EMLSearch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/EMLSearchEngine.h"
#include "admin/EMLSearchRun.h"
#include "platform/Folders.h"

namespace {
// Column indexes of the result list; colFolder also carries each row's full text under
// Qt::UserRole.
enum TColumn { colFolder, colFile, colSize, colDate };

// Makes every line break "\n": "\r\n" pairs are replaced first, then lone "\r", so a pair never
// becomes two breaks.
QString Text(const std::string& text)
{
    QString result = QString::fromStdString(text);
    result.replace("\r\n", "\n");
    result.replace('\r', '\n');
    return result;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(name);
    // Without auto-default a button does not become the dialog's default when it takes focus, so
    // Enter in the search field does not click it.
    button->setAutoDefault(false);
    return button;
}
}  // namespace

TFormSearchEML::TFormSearchEML(TEMLSearchRules& rules, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), rules_(rules), dialogs_(dialogs)
{
    setObjectName("FormSearchEML");
    setWindowTitle("Search for eMail");
    CreateControls();
    resize(640, 420);
}

TFormSearchEML::~TFormSearchEML() = default;

void TFormSearchEML::CreateControls()
{
    auto* label = new QLabel("Search string", this);
    editContent_ = new QLineEdit(this);
    editContent_->setObjectName("EditContent");
    label->setBuddy(editContent_);
    cs_ = new QCheckBox("Capital letters", this);
    cs_->setObjectName("cs");
    cs_->setToolTip("Consider capital letter");
    decoded_ = new QCheckBox("Decoded text", this);
    decoded_->setObjectName("CBDecoded");
    decoded_->setChecked(true);
    counter_ = new QLabel("Found: 0", this);
    counter_->setObjectName("LabelCount");

    btnStart_ = NewButton(this, "BtnStart", "Start");
    btnStop_ = NewButton(this, "BtnStop", "Stop");
    // Stop, Select all and Transfer start disabled; BtnStartClick, AddRows and UpdateEnabling
    // switch them as a search runs and rows arrive.
    btnStop_->setEnabled(false);
    btnSelAll_ = NewButton(this, "BtnSelAll", "Select all");
    btnSelAll_->setEnabled(false);
    auto* btnExit = NewButton(this, "BtnExit", "&Return");

    list_ = new QTreeWidget(this);
    list_->setObjectName("GrepListBox");
    list_->setToolTip("Open by double clicking");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({"Folder", "eMail file", "Size", "Date"});
    list_->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    // Columns fitted to every row would measure all ten thousand of a big result at each
    // batch; they are fitted to the first rows only.
    list_->header()->setSectionResizeMode(QHeaderView::Interactive);

    infoPanel_ = new QWidget(this);
    infoPanel_->setObjectName("PanelInfo");
    auto* info = new QLabel(Text("Open one eMail by double clicking it at the list or\r\ntransfer all selected eMail to "
                                 "the list at \"Postinput\""),
                            infoPanel_);
    btnApply_ = NewButton(infoPanel_, "BtnApply", "Transfer");
    btnApply_->setToolTip("Transfer to list at \"Postinput\"");
    btnApply_->setEnabled(false);
    auto* infoRow = new QHBoxLayout(infoPanel_);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->addWidget(info, 1);
    infoRow->addWidget(btnApply_);
    // The transfer panel stays hidden until AddRows puts a first row into the list; each new
    // search hides it again.
    infoPanel_->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(editContent_, 0, 1, 1, 3);
    grid->addWidget(cs_, 1, 1);
    grid->addWidget(decoded_, 1, 2);
    grid->addWidget(counter_, 1, 3, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnStart_, btnStop_, btnSelAll_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btnExit);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addLayout(buttons);
    column->addWidget(list_, 1);
    column->addWidget(infoPanel_);

    connect(btnStart_, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(btnStop_, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(btnSelAll_, &QPushButton::clicked, this, [this] { list_->selectAll(); });
    // Return goes through reject, the same path as Escape, so a running search is stopped before
    // the dialog closes.
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnApply_, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEnabling(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { RowDoubleClicked(); });
}

void TFormSearchEML::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // While a search runs, the dialog reappears with its live list and counter untouched.
    if (searching_)
        return;
    editContent_->setText(QString::fromStdString(rules_.KeptText));
    const std::vector<std::string> rows = rules_.LoadResults();
    // With no saved rows, the list and counter stay as they were.
    if (rows.empty())
        return;
    list_->clear();
    QStringList texts;
    for (const std::string& row : rows)
        texts.append(QString::fromStdString(row));
    AddRows(texts);
    btnStart_->setEnabled(true);
    btnStop_->setEnabled(false);
    // "Listed: " marks a restored result, as against the "Found: " of a search in this session.
    ShowCount("Listed: ");
}

void TFormSearchEML::reject()
{
    // Clearing searching_ makes the Found, Progress and Finished handlers ignore anything the
    // stopped run still delivers.
    if (run_)
        run_->Stop();
    searching_ = false;
    QDialog::reject();
}

void TFormSearchEML::BtnStartClick()
{
    // A second Start during a search is ignored. BeginSearch may refuse the text (false) or throw;
    // either way the list and buttons stay as they were.
    if (searching_)
        return;
    const std::string text = editContent_->text().toStdString();
    try {
        if (!rules_.BeginSearch(text))
            return;
    } catch (const std::exception& error) {
        dialogs_.MessageDlg(error.what(), mtError, mbOK);
        return;
    }
    // Resets the view for the new run: empty list, zero counter, panel hidden, file count zero,
    // and Select all and Transfer off through UpdateEnabling.
    btnStart_->setEnabled(false);
    btnStop_->setEnabled(true);
    list_->clear();
    counter_->setText("Found: 0");
    infoPanel_->hide();
    filesSearched_ = 0;
    UpdateEnabling();

    TSearchOptions options;
    options.Text = text;
    options.CaseSensitive = cs_->isChecked();
    options.Decoded = decoded_->isChecked();
    // Replacing run_ releases the previous run object; the raw pointer captured below lets each
    // handler tell whether its signal came from the run now held.
    run_ = std::make_unique<TEMLSearchRun>(DataRoot(), options);
    TEMLSearchRun* run = run_.get();
    // A stopped run's batches may still be queued; only the running search's count.
    connect(run, &TEMLSearchRun::Found, this, [this, run](const QStringList& rows) {
        if (!searching_ || run_.get() != run)
            return;
        AddRows(rows);
        ShowCount("Found: ");
    });
    // The second value (bytes) is not used here; only the file count is kept for FilesSearched.
    connect(run, &TEMLSearchRun::Progress, this, [this, run](qulonglong files, qulonglong) {
        if (searching_ && run_.get() == run)
            filesSearched_ = files;
    });
    connect(run, &TEMLSearchRun::Finished, this, [this, run] {
        if (searching_ && run_.get() == run)
            SearchEnded();
    });
    // searching_ is set before Start, so signals emitted as soon as the run starts already pass
    // the checks above.
    searching_ = true;
    run->Start();
}

void TFormSearchEML::BtnStopClick()
{
    // After Stop the counter keeps the last Found count, and later batches are dropped because
    // searching_ is false.
    if (!searching_)
        return;
    run_->Stop();
    searching_ = false;
    btnStart_->setEnabled(true);
    btnStop_->setEnabled(false);
    dialogs_.ShowMessage("Cancelled");
}

void TFormSearchEML::SearchEnded()
{
    // Reached only through Finished from the current run: beep, buttons back to idle and the final
    // count shown.
    searching_ = false;
    dialogs_.Beep();
    btnStart_->setEnabled(true);
    btnStop_->setEnabled(false);
    ShowCount("Found: ");
}

void TFormSearchEML::AddRows(const QStringList& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const QString& row : rows) {
        const TSearchHit hit = SplitSearchRow(row.toStdString());
        auto* item = new QTreeWidgetItem({QString::fromStdString(hit.Folder), QString::fromStdString(hit.FileName),
                                          QString::fromStdString(hit.Size), QString::fromStdString(hit.Date)});
        item->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
        // The unsplit text is stored so Rows and SelectedRows return exactly what arrived, even
        // for a file name holding ";".
        item->setData(colFolder, Qt::UserRole, row);
        items.append(item);
    }
    // Widths are fitted only for the batch that lands in an empty list: with 200 rows already
    // listed, a batch of 50 more leaves the widths as they are.
    const bool first = list_->topLevelItemCount() == 0;
    list_->addTopLevelItems(items);
    if (first)
        for (int column : {colFolder, colFile, colSize, colDate})
            list_->resizeColumnToContents(column);
    // Any row at all shows the transfer panel and enables Select all; Transfer itself waits for a
    // selection.
    if (list_->topLevelItemCount() > 0) {
        infoPanel_->show();
        btnSelAll_->setEnabled(true);
    }
}

void TFormSearchEML::ShowCount(const char* prefix)
{
    // For example, the prefix "Found: " with 12 listed rows gives "Found: 12".
    counter_->setText(prefix + QString::number(list_->topLevelItemCount()));
}

void TFormSearchEML::UpdateEnabling()
{
    // Runs on every selection change: Select all needs at least one row, Transfer at least one
    // selected row.
    btnSelAll_->setEnabled(list_->topLevelItemCount() > 0);
    btnApply_->setEnabled(!list_->selectedItems().isEmpty());
}

std::vector<std::string> TFormSearchEML::Rows() const
{
    std::vector<std::string> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        rows.push_back(list_->topLevelItem(i)->data(colFolder, Qt::UserRole).toString().toStdString());
    return rows;
}

std::vector<std::string> TFormSearchEML::SelectedRows() const
{
    std::vector<std::string> rows;
    // Walks the list from the top, so selected rows come in list order, not in the order they were
    // picked.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            rows.push_back(list_->topLevelItem(i)->data(colFolder, Qt::UserRole).toString().toStdString());
    return rows;
}

void TFormSearchEML::RowDoubleClicked()
{
    const std::vector<std::string> selected = SelectedRows();
    // A double click acts only when exactly one row is selected; with several rows selected
    // nothing opens.
    if (selected.size() != 1)
        return;
    // close starts true, so after OpenRow throws and the error is shown the dialog is still
    // accepted; when OpenRow returns false it stays open.
    bool close = true;
    try {
        close = rules_.OpenRow(Rows(), selected.front());
    } catch (const std::exception& error) {
        dialogs_.MessageDlg(error.what(), mtError, mbOK);
    }
    if (close)
        accept();
}

void TFormSearchEML::BtnApplyClick()
{
    // Hands the whole list and the selected rows to the rules; an error keeps the dialog open, and
    // success closes it with accept.
    try {
        rules_.Transfer(Rows(), SelectedRows());
    } catch (const std::exception& error) {
        dialogs_.MessageDlg(error.what(), mtError, mbOK);
        return;
    }
    accept();
}

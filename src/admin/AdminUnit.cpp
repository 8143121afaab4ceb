// The administration view's controls: the criteria grids with their navigators, the folder
// tree, the file list, the preview and the menus. The commands are in AdminCommands.cpp.
#include "admin/AdminUnit.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSplitter>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/AdminFolderModel.h"
#include "mime/msExceptions.h"
#include "platform/Folders.h"
#include "platform/RegistrySettings.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/POPView.h"
#include "postoffice/ViewerRules.h"
#include "session/TextFormats.h"
#include "session/TextTypes.h"
#include "session/TextDecoding.h"

namespace {
// The registry section that keeps the splitter's pane sizes.
const std::string kSplitterSection = "AdminSP";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A date value (days since 1899-12-30, time as fraction) as the system's short date and
// long time.
QString ShortDateLongTime(TDateTime value)
{
    // Example: 45000.5 splits into 45000 whole days after 1899-12-30 and half a day, 43,200,000
    // ms, so noon. floor keeps negative values right: -0.25 is 18:00 on 1899-12-29.
    const double days = std::floor(value);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    // The modulo turns a fraction that rounds to a whole day, such as 0.9999999999, into midnight
    // instead of a 24:00 that QTime cannot hold.
    const QTime time = QTime(0, 0).addMSecs(static_cast<int>(std::lround((value - days) * 86400000.0)) % 86400000);
    const QLocale locale = QLocale::system();
    return locale.toString(date, QLocale::ShortFormat) + " " + locale.toString(time, QLocale::LongFormat);
}
}  // namespace

// CreateActions runs first because CreateMailAdmin builds buttons from actMailPath_ and
// actTextSnipes_. UpdateEnabling comes last because it reads the file list's selection.
TFormAdmin::TFormAdmin(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailTables& tables,
                       TAdminHost host, QWidget* parent)
    : QWidget(parent), state_(state), window_(window), dialogs_(dialogs), tables_(tables), host_(std::move(host)),
      rules_(state, dialogs)
{
    setObjectName("FormAdmin");
    setWindowTitle("eMail Admin");
    // A stored working folder that no longer exists is replaced before any caption uses it.
    if (!QFileInfo(Q(state_.Prog.MailPath)).isDir())
        state_.Prog.MailPath = AdminWorkingFolder(state_.Prog.MailPath);
    CreateActions();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CreateCriteria());
    layout->addWidget(CreateMailAdmin(), 1);
    CreateMenus();
    BindShortcuts();
    // lastFocus_ keeps the last focused widget inside the form, so a command started from a menu,
    // which takes the focus, can still tell where the user was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            lastFocus_ = now;
    });
    UpdateEnabling();
}

// destroying_ makes FileListSelectionChanged do nothing while the children are destroyed.
TFormAdmin::~TFormAdmin()
{
    destroying_ = true;
    // Focus moves while the children go; the grids must not be posted by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Each grid is tied to its navigator through the same model pointer and pending-row member, so the
// including and excluding pairs work independently.
QWidget* TFormAdmin::CreateCriteria()
{
    auto* group = new QGroupBox(" Transfer criteria ", this);
    group->setObjectName("GroupCriteria");
    group->setToolTip("criteria for including or excluding eMail from download");
    auto* column = new QVBoxLayout(group);
    QTableView* inkl = CreateGrid(mtIncl, "DBGridInkl", "Including Subject", "Only eMail having this string as \"Ssubject\"",
                                  inklModel_, inklInserted_);
    column->addWidget(new QLabel("Including", group));
    column->addWidget(CreateNavigator(inkl, inklModel_, inklInserted_, "DBNavInkl"));
    column->addWidget(inkl);
    QTableView* exkl = CreateGrid(mtExcl, "DBGridExkl", "Excluding subject", "No eMail having this string as \"Ssubject\"",
                                  exklModel_, exklInserted_);
    column->addWidget(new QLabel("Excluding", group));
    column->addWidget(CreateNavigator(exkl, exklModel_, exklInserted_, "DBNavExkl"));
    column->addWidget(exkl);
    group->setMaximumWidth(260);
    return group;
}

QTableView* TFormAdmin::CreateGrid(TMailTable table, const char* name, const char* title, const char* hint,
                                   QSqlTableModel*& model, int& insertedRow)
{
    // model and insertedRow are references to members, filled here for the navigator. With
    // OnManualSubmit, edits stay in the model until submitAll. Only the "Index" column is shown.
    model = new QSqlTableModel(this, tables_.Database(table));
    model->setTable(Q(TableSchema(table).TableName));
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    const int index = model->fieldIndex("Index");
    model->setHeaderData(index, Qt::Horizontal, title);
    auto* grid = new QTableView(this);
    grid->setObjectName(name);
    grid->setToolTip(hint);
    grid->setModel(model);
    for (int column = 0; column < model->columnCount(); ++column)
        grid->setColumnHidden(column, column != index);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // insertedRow is captured by reference, which holds because it is a member of the form. The
    // connection's context is the form, so the destructor's disconnect also removes it.
    connect(qApp, &QApplication::focusChanged, this, [this, grid, model, &insertedRow](QWidget* old, QWidget* now) {
        const bool wasIn = old && (old == grid || grid->isAncestorOf(old));
        const bool isIn = now && (now == grid || grid->isAncestorOf(now));
        // Focus going nowhere (another window, a menu) does not leave the grid.
        if (wasIn && now && !isIn && !now->inherits("QToolButton"))
            LeaveGrid(model, insertedRow);
    });
    return grid;
}

// insertedRow is -1 when no new row waits to be posted, else that row's index. The buttons take no
// focus, so clicking them does not pull the focus out of the grid and trigger LeaveGrid early.
QWidget* TFormAdmin::CreateNavigator(QTableView* grid, QSqlTableModel* model, int& insertedRow, const char* name)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(name);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Creates a tool button named after the navigator and wires its click to the handler;
    // "DBNavInkl" + "Insert" gives "DBNavInklInsert".
    auto button = [&](const char* objectName, const char* text, const char* hint, auto handler) {
        auto* b = new QToolButton(bar);
        b->setObjectName(Q(std::string(name) + objectName));
        b->setText(text);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, handler);
        row->addWidget(b);
    };
    auto submit = [this, model] {
        if (!model->submitAll())
            dialogs_.MessageDlg(model->lastError().text().toStdString(), mtError, mbOK);
    };
    button("Insert", "+", "New data set", [grid, model, &insertedRow] {
        // A new row goes below the current one, at 3 when row 2 is current, or at the end when
        // none is current. While one is pending, a second insert does nothing.
        const int at = grid->currentIndex().isValid() ? grid->currentIndex().row() + 1 : model->rowCount();
        if (insertedRow >= 0 || !model->insertRow(at))
            return;
        insertedRow = at;
        const QModelIndex cell = model->index(at, model->fieldIndex("Index"));
        grid->setCurrentIndex(cell);
        grid->setFocus();
        grid->edit(cell);
    });
    button("Delete", "-", "Delete data set", [this, grid, model, &insertedRow, submit] {
        const QModelIndex current = grid->currentIndex();
        if (!current.isValid() || dialogs_.MessageDlg("Delete record?", mtConfirmation, mbOKCancel) != mrOk)
            return;
        // An unposted row is only reverted and nothing is written. An existing row is removed in
        // the model and then submitted, since OnManualSubmit holds the removal back otherwise.
        if (current.row() == insertedRow) {
            model->revertRow(insertedRow);
            insertedRow = -1;
            return;
        }
        model->removeRow(current.row());
        submit();
    });
    button("Edit", "^", "Edit data set", [grid, model] {
        const QModelIndex current = grid->currentIndex();
        if (current.isValid())
            grid->edit(model->index(current.row(), model->fieldIndex("Index")));
    });
    button("Post", "\u2713", "Apply modification", [grid, &insertedRow, submit] {
        // A cell still being edited is written first: its editor commits when it loses the
        // focus to the grid.
        grid->setFocus();
        // insertedRow is cleared before submitting, so the row counts as posted whether or not
        // submitAll succeeds.
        insertedRow = -1;
        submit();
    });
    button("Cancel", "x", "Cancel modification", [model, &insertedRow] {
        // revertAll drops every unsubmitted change of the model, inserts and edits alike.
        insertedRow = -1;
        model->revertAll();
    });
    row->addStretch();
    return bar;
}

void TFormAdmin::LeaveGrid(QSqlTableModel* model, int& insertedRow)
{
    // A new row that was never posted is dropped; edits of existing rows are kept.
    if (insertedRow >= 0)
        model->revertRow(insertedRow);
    insertedRow = -1;
    // Edits are written only when the model has any. A failed submit leaves them in the model and
    // shows the database's error.
    if (model->isDirty() && !model->submitAll())
        dialogs_.MessageDlg(model->lastError().text().toStdString(), mtError, mbOK);
}

QWidget* TFormAdmin::CreateMailAdmin()
{
    groupAdmin_ = new QGroupBox(this);
    groupAdmin_->setObjectName("GroupAdmin");
    auto* column = new QVBoxLayout(groupAdmin_);
    auto* buttons = new QHBoxLayout;
    auto* menu = new QToolButton(groupAdmin_);
    menu->setObjectName("BtnAdmMenu");
    menu->setText("&Menu");
    buttons->addWidget(menu);
    // Each button is named "Btn" plus its action's name minus the first three characters; an
    // action named "ActMailPath" would give "BtnMailPath".
    for (QAction* action : {actMailPath_, actTextSnipes_}) {
        auto* b = new QToolButton(groupAdmin_);
        b->setObjectName(QString("Btn") + action->objectName().mid(3));
        b->setDefaultAction(action);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    // The popup is built anew on each click and runs modally below the button; the sub-menus open
    // at fixed points of the form.
    connect(menu, &QToolButton::clicked, this, [this, menu] {
        QMenu popup(this);
        popup.addAction("Help for \"Admin\"", this, [this] {
            // ShowHelp and SearchEML are optional host callbacks, skipped when empty.
            if (host_.ShowHelp)
                host_.ShowHelp(104);
        });
        popup.addAction("&File menu", this, [this] { fileMenu_->popup(mapToGlobal(QPoint(250, 200))); });
        popup.addAction("&Folder menu", this, [this] { folderMenu_->popup(mapToGlobal(QPoint(250, 200))); });
        popup.addAction("&Backup menu", this, [this] { backupMenu_->popup(mapToGlobal(QPoint(150, 200))); });
        popup.addAction("&Search for eMail", this, [this] {
            if (host_.SearchEML)
                host_.SearchEML();
        });
        popup.exec(menu->mapToGlobal(QPoint(0, menu->height())));
    });

    splitter_ = new QSplitter(Qt::Horizontal, groupAdmin_);
    splitter_->setObjectName("AdminSP");
    auto* treePane = new QWidget(splitter_);
    auto* treeColumn = new QVBoxLayout(treePane);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    labelDir_ = new QLabel(treePane);
    labelDir_->setObjectName("LabelDir");
    folderModel_ = new TAdminFolderModel(this);
    // Drops on the tree never move files inside the model; they arrive here as paths and go to
    // DirTreeDrop.
    folderModel_->OnDrop = [this](const std::vector<std::string>& paths, const std::string& drop) {
        DirTreeDrop(paths, drop);
    };
    // chopped(1) removes the last character of MailFolder(). The same string is given to
    // setRootPath and index, so both name one node.
    const QString root = Q(MailFolder()).chopped(1);
    folderModel_->setRootPath(root);
    dirTree_ = new QTreeView(treePane);
    dirTree_->setObjectName("DirTree");
    dirTree_->setModel(folderModel_);
    dirTree_->setRootIndex(folderModel_->index(root));
    // Only the name column stays; size, type and date are hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column)
        dirTree_->hideColumn(column);
    dirTree_->setDragDropMode(QAbstractItemView::DragDrop);
    dirTree_->setDefaultDropAction(Qt::MoveAction);
    // The model allows renaming, but no edit trigger starts it in the view.
    dirTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeColumn->addWidget(labelDir_);
    treeColumn->addWidget(dirTree_);

    auto* listPane = new QWidget(splitter_);
    auto* listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    labelFile_ = new QLabel("*.*", listPane);
    labelFile_->setObjectName("LabelFile");
    fileModel_ = new QFileSystemModel(this);
    // The list shows every file of the folder, not only messages, matching the "*.*" caption.
    fileModel_->setFilter(QDir::Files);
    fileModel_->setReadOnly(false);
    fileList_ = new QTreeView(listPane);
    fileList_->setObjectName("FileList");
    fileList_->setModel(fileModel_);
    fileList_->setRootIsDecorated(false);
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList_->setSortingEnabled(true);
    fileList_->sortByColumn(0, Qt::AscendingOrder);
    fileList_->setDragDropMode(QAbstractItemView::DragOnly);
    fileList_->setAcceptDrops(false);
    fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Disabled while the view is built; showing it enables the list.
    fileList_->setEnabled(false);
    // An empty root path leaves the list without a folder until SelectFolder sets one.
    fileList_->setRootIndex(fileModel_->setRootPath(QString()));
    listColumn->addWidget(labelFile_);
    listColumn->addWidget(fileList_);
    splitter_->addWidget(CreatePreview());

    connect(dirTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { SelectFolder(folderModel_->filePath(current).toStdString()); });
    connect(fileList_, &QTreeView::doubleClicked, this, [this] { ActionAdmOpenMailExecute(); });
    std::vector<std::string> sizes;
    // Sizes are taken only when exactly three were stored, one per pane; atoi makes any non-number
    // 0.
    ReadRegistryList(BriskoRegistryKey, kSplitterSection, false, sizes);
    QList<int> restored;
    for (const std::string& size : sizes)
        restored.append(std::atoi(size.c_str()));
    if (restored.size() == 3)
        splitter_->setSizes(restored);
    // Each drag of a handle writes the current sizes back.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SaveSplitter(); });
    column->addWidget(splitter_, 1);
    return groupAdmin_;
}

QWidget* TFormAdmin::CreatePreview()
{
    auto* pane = new QWidget(splitter_);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    auto field = [&](const char* name) {
        auto* edit = new QLineEdit(pane);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        column->addWidget(edit);
        return edit;
    };
    editInfoSubj_ = field("EditInfoSubj");
    editInfoFrom_ = field("EditInfoFrom");
    editInfoDate_ = field("EditInfoDate");
    editInfoAttach_ = field("EditInfoAttach");
    // The body view is given preview_, the message that ShowPreview loads.
    memoBody_ = new THtmlMailView(preview_, pane);
    memoBody_->setObjectName("MemoBody");
    memoBody_->setToolTip("First 10 rows of the email text");
    memoBody_->setOpenLinks(false);
    // Links are not followed by the browser itself: a click goes to PreviewLinkClicked, and
    // hovering shows the link in the status panel.
    connect(memoBody_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { PreviewLinkClicked(url.toString(QUrl::FullyDecoded).toStdString()); });
    connect(memoBody_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
        window_.SetStatusPanel(spMessage, url.toString(QUrl::FullyDecoded).toStdString());
    });
    column->addWidget(memoBody_, 1);
    return pane;
}

void TFormAdmin::SaveSplitter()
{
    std::vector<std::string> sizes;
    for (int size : splitter_->sizes())
        sizes.push_back(std::to_string(size));
    WriteRegistryList(BriskoRegistryKey, kSplitterSection, sizes);
}

void TFormAdmin::showEvent(QShowEvent* event)
{
    // Captions are refreshed on every show so a changed working folder appears, and the file list
    // is enabled only now.
    QWidget::showEvent(event);
    ShowCaptions();
    fileList_->setEnabled(true);
}

void TFormAdmin::ShowCaptions()
{
    // All three captions show only the last component of the working folder.
    const std::string name = AdminFolderName(state_.Prog.MailPath);
    groupAdmin_->setTitle(Q(" eMail admin at: " + name));
    labelDir_->setText(Q(name));
    actMailPath_->setText(Q("Folder: \r" + name));
}

// When the folder is in the tree but not current, setting it current fires currentChanged. That
// calls this again, which now reaches the list update. A folder outside the tree goes to the list
// directly.
void TFormAdmin::SelectFolder(const std::string& folder)
{
    const QModelIndex index = folderModel_->index(Q(folder));
    if (index.isValid() && dirTree_->currentIndex() != index) {
        dirTree_->setCurrentIndex(index);
        return;
    }
    fileList_->setRootIndex(fileModel_->setRootPath(Q(folder)));
    fileList_->clearSelection();
    FileListSelectionChanged();
    // The list's selection model is connected on each call; UniqueConnection keeps it to a single
    // connection.
    connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormAdmin::FileListSelectionChanged, Qt::UniqueConnection);
}

std::string TFormAdmin::SelectedFolder() const
{
    const QModelIndex current = dirTree_->currentIndex();
    return current.isValid() ? folderModel_->filePath(current).toStdString() : std::string();
}

// selectedRows(0) gives one index per selected row. The names are sorted whatever order the list
// shows, so front() is the alphabetically first.
std::vector<std::string> TFormAdmin::SelectedFileNames() const
{
    std::vector<std::string> names;
    if (!fileList_->selectionModel())
        return names;
    for (const QModelIndex& index : fileList_->selectionModel()->selectedRows(0))
        names.push_back(fileModel_->fileName(index).toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

void TFormAdmin::FileListSelectionChanged()
{
    if (destroying_)
        return;
    const std::vector<std::string> names = SelectedFileNames();
    // With several files selected, the label shows the alphabetically first.
    labelFile_->setText(names.empty() ? QString("*.*") : Q(SelectedFolder() + "/" + names.front()));
    ClearPreview();
    UpdateEnabling();
    // The preview was cleared above. It stays empty unless exactly one file is selected, its name
    // matches "*.eml" and it is still a regular file.
    if (names.size() != 1)
        return;
    const std::string path = SelectedFolder() + "/" + names.front();
    if (MatchesMask(names.front(), "*.eml") && QFileInfo(Q(path)).isFile())
        ShowPreview(path);
}

void TFormAdmin::ClearPreview()
{
    for (QLineEdit* edit : {editInfoSubj_, editInfoFrom_, editInfoDate_, editInfoAttach_})
        edit->clear();
    memoBody_->clear();
}

void TFormAdmin::ShowPreview(const std::string& path)
{
    // loading_ is set for the whole load; preview_ is cleared first so nothing of the previous
    // message remains.
    loading_ = true;
    try {
        preview_.Clear();
        preview_.LoadFromFile(path);
        const int textType = DetectTextType(preview_);
        // HTML bodies are decoded with their own charset; every other text type goes to
        // ShowRtfBody.
        if (textType == ttHtml) {
            const TBodyText body = MessageBodyText(preview_);
            memoBody_->ShowMessageHtml(DecodeHtmlText(body.Text, body.Charset));
        } else {
            ShowRtfBody(*memoBody_, preview_, textType);
        }
        editInfoSubj_->setText(Q(" " + preview_.Subject()));
        editInfoFrom_->setText(Q(" " + preview_.Sender().Address() + " / [ " + preview_.Sender().Name() + " ]"));
        editInfoDate_->setText(" " + ShortDateLongTime(ShownDate(preview_.Headers(), path)));
        editInfoAttach_->setText(QString::number(preview_.Attachments().Count()));
    } catch (const Exception& e) {
        ClearPreview();
        dialogs_.MessageDlg(e.Message(), mtError, mbOK);
    }
    loading_ = false;
}

void TFormAdmin::UpdateEnabling()
{
    // Opening and renaming need exactly one selected file, deleting and moving at least one.
    const std::size_t selected = SelectedFileNames().size();
    actOpen_->setEnabled(selected == 1);
    actRenFile_->setEnabled(selected == 1);
    actDel_->setEnabled(selected >= 1);
    actMove_->setEnabled(selected >= 1);
}

bool TFormAdmin::TreeHasFocus() const
{
    // lastFocus_ covers the case where a menu or dialog has taken the focus since the tree last
    // had it.
    return lastFocus_ == dirTree_ || dirTree_->hasFocus();
}

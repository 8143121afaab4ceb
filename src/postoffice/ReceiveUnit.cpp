// The receive view's controls and how they call the workflow.
#include "postoffice/ReceiveUnit.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "mime/msExceptions.h"
#include "mime/msText.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistrySettings.h"
#include "postoffice/ReceiveTables.h"

namespace {

// The order matches ColumnText and the column numbers that data() tests: 3 is the size and 4 the
// date.
const char* const kColumns[] = {"Subject", "Sender", "Priority", "Size", "Date", "Attachments", "File name"};

// Captions of the forms break lines with CR LF or CR; Qt breaks them with LF.
QString Caption(const std::string& text)
{
    QString caption = QString::fromStdString(text);
    // CR LF is replaced first; in the other order, each CR LF would become two line breaks.
    caption.replace("\r\n", "\n");
    caption.replace('\r', '\n');
    return caption;
}

// A small round picture with a letter: the state pictures of server rows (by mode) and the
// pictures of local rows (by kind).
QIcon Picture(const QColor& colour, const QString& letter)
{
    // The 32 by 32 pixmap is transparent and the disc is inset by 2 pixels, so the corners show
    // the view's background. The views scale it to their icon size.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

QIcon ModePicture(int mode)
{
    // The mode buttons use these same pictures, so a row's picture matches the button that set its
    // mode. Any other value, NoStatePicture included, gives a null icon, which the model turns
    // into no picture.
    switch (mode) {
    case rmCollectDelete: return Picture(QColor(0, 128, 0), "G");
    case rmCopyLeave: return Picture(QColor(0, 96, 192), "C");
    case rmDelete: return Picture(QColor(192, 0, 0), "D");
    case rmNeutral: return Picture(QColor(128, 128, 128), "N");
    case rmBlocked: return Picture(QColor(96, 0, 0), "B");
    default: return {};
    }
}

QIcon LocalPicture(int picture)
{
    // letters and colours are parallel and indexed by the picture number. Numbers outside 1 to 9
    // fall back to 1, so entry 0 is never used.
    static const char* const letters = "?MMPVSFZLH";
    const QColor colours[] = {Qt::gray, QColor(0, 96, 192), QColor(0, 96, 192), QColor(0, 128, 128),
                              QColor(128, 0, 128), QColor(192, 128, 0), QColor(96, 96, 96), QColor(128, 96, 0),
                              QColor(192, 0, 0), QColor(220, 60, 0)};
    const int index = picture >= 1 && picture <= 9 ? picture : 1;
    return Picture(colours[index], QString(QChar(letters[index])));
}

// What the list sorts by.
constexpr int kSortRole = Qt::UserRole;

// Paths, and any text a row took without conversion, by the one rule for 8-bit text.
QString ShownText(const std::string& text)
{
    // FileName reaches the row unconverted and is converted here; the same call runs on every
    // column's text.
    return QString::fromStdString(ToUtf8(text));
}

const std::string& ColumnText(const TReceiveRow& row, int column)
{
    // column must be 0 to 6; data() checks this before calling.
    const std::string* const texts[7] = {&row.Subject, &row.Sender,      &row.Priority, &row.Size,
                                         &row.Date,    &row.Attachments, &row.FileName};
    return *texts[column];
}

}  // namespace

// The workflow's rows as the views read them. The texts are made when a row is painted, so a
// new list of thousands of rows costs the views no more than its visible rows.
class TFormReceive::TRowModel : public QAbstractTableModel {
public:
    // The model reads the workflow's Rows by reference and copies nothing, so the workflow must
    // outlive every view that reads through it.
    TRowModel(const TReceiveWorkflow& flow, QObject* parent) : QAbstractTableModel(parent), flow_(flow) {}

    // rowCount reports shown_ rather than Rows.size(). The views learn of new rows only through
    // Reset or ShowRow, whose begin and end calls the item views require.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : shown_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 7)
            return QString(kColumns[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        // The workflow changes its rows before it tells of the change.
        if (!index.isValid() || index.column() >= 7 || static_cast<std::size_t>(index.row()) >= flow_.Rows.size())
            return {};
        const TReceiveRow& row = flow_.Rows[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return ShownText(ColumnText(row, index.column()));
        case Qt::TextAlignmentRole:
            if (index.column() == 3)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case Qt::DecorationRole:
            // StatePictures decides which number is drawn: a server row's Mode or a local row's
            // Picture.
            if (index.column() == 0)
                return Picture(flow_.StatePictures, flow_.StatePictures ? row.Mode : row.Picture);
            return {};
        case Qt::ForegroundRole:
            if (row.InPostoffice)
                return QColor(Qt::gray);
            return {};
        case Qt::ToolTipRole:
            if (row.InPostoffice)
                return QString("Already in the Postoffice");
            return {};
        // Example: as numbers, a size of 900 sorts before 1000, whereas the texts "     900" and "
        // 1,000" would compare by their padding and separators.
        case kSortRole:
            // Sizes and dates sort by their values, the other columns by their texts.
            if (index.column() == 3)
                return flow_.RowSize(row);
            if (index.column() == 4)
                return row.Moment;
            return ShownText(ColumnText(row, index.column()));
        default:
            return {};
        }
    }

    // The workflow's rows anew.
    void Reset()
    {
        beginResetModel();
        // shown_ changes between the begin and end calls, so the views read the new rowCount only
        // after the reset has been announced.
        shown_ = static_cast<int>(flow_.Rows.size());
        endResetModel();
    }

    // Row `row` of the workflow, added at the end or changed in place.
    void ShowRow(int row)
    {
        // One insertion covers every row from shown_ to row: with shown_ 5 and row 7, rows 5, 6
        // and 7 are announced together. A smaller row number is a change in place across all seven
        // columns.
        if (row >= shown_) {
            beginInsertRows({}, shown_, row);
            shown_ = row + 1;
            endInsertRows();
        } else {
            emit dataChanged(index(row, 0), index(row, 6));
        }
    }

private:
    // Each picture is painted once.
    QVariant Picture(bool state, int kind) const
    {
        // pictures_ is mutable because data() is const. The cache is keyed by the kind of picture
        // and its number, and null icons are cached too, so an unknown mode is not drawn again on
        // every paint.
        auto found = pictures_.find({state, kind});
        if (found == pictures_.end())
            found = pictures_.emplace(std::make_pair(state, kind), state ? ModePicture(kind) : LocalPicture(kind)).first;
        if (found->second.isNull())
            return {};
        return found->second;
    }

    const TReceiveWorkflow& flow_;
    int shown_ = 0;
    mutable std::map<std::pair<bool, int>, QIcon> pictures_;
};

// CreateControls must run before FillRequirementBoxes, which fills the boxes it creates. The
// callbacks are set before the first UpdateEnabling, so every later workflow change reaches the
// views.
TFormReceive::TFormReceive(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                           TResources& resources, TMailStore& store, QWidget* parent)
    : QWidget(parent), state_(state), dialogs_(dialogs), flow_(state, window, dialogs, mail, resources, store)
{
    setObjectName("FormReceive");
    setWindowTitle("Receive eMail");
    CreateControls();
    FillRequirementBoxes();
    flow_.OnChanged = [this] { RowsChanged(); };
    flow_.OnRowChanged = [this](int row) { ShowRow(row); };
    flow_.OnReportStyle = [this] { SetListStyle(0); };
    flow_.OnStepChanged = [this] { UpdateEnabling(); };
    UpdateEnabling();
}

TFormReceive::~TFormReceive()
{
    // The views read the workflow's rows until they go, and the rows go before the children.
    delete views_;
}

QAction* TFormReceive::NewAction(const char* name, const std::string& caption, const QKeySequence& shortcut)
{
    // Each action is added to the form so its shortcut works. The shortcut is limited to the form
    // and its children, so Ctrl+L and the others act only while focus is inside this view.
    auto* action = new QAction(Caption(caption), this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    actions_.push_back(action);
    return action;
}

void TFormReceive::CreateControls()
{
    // UpdateEnabling, AttachMainButtons, DoubleClicked and ChooseWorkingFolder look these object
    // names up with findChild, so the names must stay as they are.
    QAction* getAll = NewAction("ActInMailGetAll", "&Collect all eMail", {});
    QAction* list = NewAction("ActInMailList", "&Get eMail list", {});
    QAction* transfer = NewAction("ActInListTransfer", "List &transfer", {});
    QAction* load = NewAction("ActInMailOpenLocal", "&Load\r\neMail", QKeySequence("Ctrl+L"));
    QAction* open = NewAction("ActShowMailOpenIt", "&Open\r\neMail", QKeySequence("Ctrl+O"));
    QAction* header = NewAction("ActInMailHeader", "&eMail\r\nHeader", QKeySequence("Ctrl+H"));
    QAction* remove = NewAction("ActInMailDelete", "&Delete eMail", QKeySequence(Qt::Key_Delete));
    QAction* move = NewAction("ActInMailMove", "&Move eMail", QKeySequence(Qt::Key_F7));
    QAction* clear = NewAction("ActInListClear", "&Empty list", {});
    QAction* reload = NewAction("ActReloadPO", "&Reload Postoffice", {});
    QAction* path = NewAction("ActInMailPath", "Working folder: eMails", {});
    QAction* search = NewAction("ActSearchEML", "&Search for eMail", {});
    // The caption shows the current working folder; ChooseWorkingFolder sets it again after a
    // change.
    path->setText(Caption("Working folder: " + FolderCaptionName(state_.Prog.MailPath)));

    connect(getAll, &QAction::triggered, this, [this] {
        Run([this] {
            // The boxes are read just before the run, so text that was typed but not yet left
            // still counts.
            ReadRequirements();
            flow_.CollectAll();
        });
    });
    connect(list, &QAction::triggered, this, [this] { Run([this] { flow_.GetList(); }); });
    connect(transfer, &QAction::triggered, this, [this] {
        Run([this] {
            ReadRequirements();
            flow_.ListTransfer();
        });
    });
    connect(load, &QAction::triggered, this, [this] { Run([this] { flow_.LoadLocal(); }); });
    connect(open, &QAction::triggered, this, [this] {
        // Open and header need exactly one selected row; with none or several, the command does
        // nothing.
        const std::vector<int> rows = SelectedRows();
        if (rows.size() == 1)
            Run([this, rows] { flow_.OpenRow(rows.front()); });
    });
    connect(header, &QAction::triggered, this, [this] {
        const std::vector<int> rows = SelectedRows();
        if (rows.size() == 1)
            Run([this, rows] { flow_.ShowHeader(rows.front()); });
    });
    // SelectedRows is read inside Run, so the rows are those selected at the moment of the
    // command, in ascending model order.
    connect(remove, &QAction::triggered, this, [this] { Run([this] { flow_.DeleteRows(SelectedRows()); }); });
    connect(move, &QAction::triggered, this, [this] { Run([this] { flow_.MoveRows(SelectedRows()); }); });
    connect(clear, &QAction::triggered, this, [this] { flow_.ClearList(); });
    connect(reload, &QAction::triggered, this, [this] {
        if (isVisible())
            Run([this] { flow_.ReloadPostoffice(); });
    });
    connect(path, &QAction::triggered, this, [this] { Run([this] { ChooseWorkingFolder(); }); });
    connect(search, &QAction::triggered, this, [this] {
        // Search does nothing until SetSearchEML has supplied a command.
        if (searchEML_)
            Run(searchEML_);
    });

    model_ = new TRowModel(flow_, this);
    // A click on a column title sorts the list; until then the rows keep the order of the
    // server or of the Postoffice. The workflow's rows stay as they are: the views map them.
    sorted_ = new QSortFilterProxyModel(this);
    // The proxy reads kSortRole, so sizes and dates sort by value, while the text columns compare
    // case-blind and by the user's locale.
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(kSortRole);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    sorted_->setSortLocaleAware(true);
    report_ = new QTreeView(this);
    report_->setObjectName("ListViewReceive");
    report_->setModel(sorted_);
    // setSortingEnabled sorts at once by the current indicator; with the indicator at -1, that
    // sort leaves the proxy unsorted.
    report_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    report_->setSortingEnabled(true);
    report_->setRootIsDecorated(false);
    report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform row heights let the tree view skip measuring each of many rows.
    report_->setUniformRowHeights(true);
    report_->setIconSize(QSize(16, 16));
    // Room for what is read first, subject and sender; the file name takes what is left.
    const int widths[] = {250, 160, 56, 80, 170, 160};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column)
        report_->header()->resizeSection(column, widths[column]);
    icons_ = new QListView(this);
    icons_->setObjectName("ListViewReceiveIcons");
    icons_->setModel(sorted_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setResizeMode(QListView::Adjust);
    // Thousands of rows are laid out a batch at a time between events.
    icons_->setLayoutMode(QListView::Batched);
    icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both styles show the same rows with the same selection.
    selection_ = report_->selectionModel();
    icons_->setSelectionModel(selection_);
    // Any change of the shared selection re-checks which commands apply.
    connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] { UpdateEnabling(); });
    connect(report_, &QAbstractItemView::doubleClicked, this, &TFormReceive::DoubleClicked);
    connect(icons_, &QAbstractItemView::doubleClicked, this, &TFormReceive::DoubleClicked);
    views_ = new QStackedWidget(this);
    views_->addWidget(report_);
    views_->addWidget(icons_);

    // Tool bars fold what does not fit into their extension menu, so the view never makes
    // the main window wider than the smallest screen.
    auto* modes = new QToolBar(this);
    modes->setObjectName("ToolBarModes");
    // rmBlocked has no button; a row gets that mode from InitialMode.
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        int tag;
    } modeButtons[] = {
        {"BtnRetrieve", "Collect + delete", "Select collect and delete at server (get from server)", rmCollectDelete},
        {"BtnRetrCopy", "Copy + leave", "Select collect and leave at server (copy from server)", rmCopyLeave},
        {"BtnDelete", "Delete", "Select for delete do not download", rmDelete},
        {"BtnReset", "Neutral", "Neutral, do not consider", rmNeutral},
    };
    for (const auto& spec : modeButtons) {
        auto* button = new QToolButton(modes);
        button->setObjectName(spec.name);
        button->setText(spec.caption);
        button->setToolTip(spec.hint);
        button->setIcon(ModePicture(spec.tag));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const int tag = spec.tag;
        // The tag is copied into the lambda, and the chosen mode goes to every selected row at
        // once.
        connect(button, &QToolButton::clicked, this, [this, tag] { flow_.SetModes(SelectedRows(), tag); });
        modes->addWidget(button);
        modeButtons_.push_back(button);
    }
    auto* view = new QToolButton(modes);
    view->setObjectName("BtnListView");
    view->setText("View");
    // Each click steps the style 0, 1, 2 and back to 0: report, large icons, then small list.
    connect(view, &QToolButton::clicked, this, [this] { SetListStyle((listStyle_ + 1) % 3); });
    modes->addWidget(view);

    include_ = new QComboBox(this);
    include_->setObjectName("DBCInclude");
    exclude_ = new QComboBox(this);
    exclude_->setObjectName("DBCExclude");
    include_->setToolTip("Select including requirements");
    exclude_->setToolTip("Select excluding requirements");
    for (QComboBox* box : {include_, exclude_}) {
        box->setEditable(true);
        // A typed text takes part as it stands; made an entry, its index would be stored and
        // stand for nothing at the next start.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        // The filter sees FocusOut on the box and on its line edit, where typing happens; either
        // one stores the selected entry's index.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel("only:", this));
    boxes->addWidget(include_, 1);
    boxes->addWidget(new QLabel("not:", this));
    boxes->addWidget(exclude_, 1);

    auto* commands = new QToolBar(this);
    commands->setObjectName("ToolBarReceive");
    commands->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar shows the commands in this order.
    for (QAction* action : {getAll, list, transfer, load, open, header, remove, move, clear, reload, path, search})
        commands->addAction(action);

    auto* column = new QVBoxLayout(this);
    column->addWidget(commands);
    column->addWidget(modes);
    column->addLayout(boxes);
    column->addWidget(views_, 1);
}

void TFormReceive::FillRequirementBoxes()
{
    // The guard keeps a second call from adding the entries twice.
    if (boxesFilled_)
        return;
    boxesFilled_ = true;
    TMailTables& tables = flow_.Mail().Tables();
    const std::vector<std::string> including = RequirementEntries(tables, mtIncl);
    const std::vector<std::string> excluding = RequirementEntries(tables, mtExcl);
    for (const std::string& entry : including)
        include_->addItem(QString::fromStdString(entry));
    for (const std::string& entry : excluding)
        exclude_->addItem(QString::fromStdString(entry));
    // The stored InklIndex and ExklIndex select the entries. For example, a stored 3 with two
    // table records (three entries) is out of range and selects nothing.
    const TReceiveRequirements stored =
        StoredRequirements(including, state_.Prog.InklIndex, excluding, state_.Prog.ExklIndex);
    include_->setCurrentIndex(stored.IncludeIndex);
    exclude_->setCurrentIndex(stored.ExcludeIndex);
    // The text is emptied so the box shows what the stored requirements hold: no entry and no
    // text.
    if (stored.IncludeIndex < 0)
        include_->setEditText({});
    if (stored.ExcludeIndex < 0)
        exclude_->setEditText({});
}

namespace {

// The entry the box shows, or -1 when its text was typed and is no entry.
int SelectedEntry(const QComboBox* box)
{
    // A box keeps its index while its text is edited, so the text is compared as well. After
    // choosing entry 2 and typing over it, index 2 no longer counts and -1 is returned.
    const int index = box->currentIndex();
    return index >= 0 && box->itemText(index) == box->currentText() ? index : -1;
}

}  // namespace

void TFormReceive::ReadRequirements()
{
    // The order follows TReceiveRequirements: include index, include text, exclude index, exclude
    // text. Typed text goes in with index -1 and filters as it stands.
    flow_.Requirements = {SelectedEntry(include_), include_->currentText().toStdString(), SelectedEntry(exclude_),
                          exclude_->currentText().toStdString()};
}

void TFormReceive::StoreRequirementIndex(QComboBox* box)
{
    // Typed text has no entry to remember, so the stored index stays as it was.
    const int index = SelectedEntry(box);
    if (index < 0)
        return;
    const bool including = box == include_;
    (including ? state_.Prog.InklIndex : state_.Prog.ExklIndex) = index;
    // The registry copy lets the next start select the same entry; the in-memory setting was
    // changed just above.
    WriteRegistryInteger(BriskoRegistryKey, ProgramSettingsSection, including ? "InklIndex" : "ExklIndex", index);
}

bool TFormReceive::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the box or its edit stores the choice, and the event is then passed on unchanged.
    if (event->type() == QEvent::FocusOut) {
        // Run turns any error while storing into a dialog, so it does not leave the event handler.
        for (QComboBox* box : {include_, exclude_})
            if (watched == box || watched == box->lineEdit())
                Run([this, box] { StoreRequirementIndex(box); });
    }
    return QWidget::eventFilter(watched, event);
}

void TFormReceive::Run(const std::function<void()>& command)
{
    try {
        // Only Exception and std::exception are caught and shown. The enabling is renewed
        // afterwards, whether the command finished or failed.
        command();
    } catch (const Exception& error) {
        dialogs_.MessageDlg(ErrorText(error), mtError, mbOK);
    } catch (const std::exception& error) {
        dialogs_.MessageDlg(error.what(), mtError, mbOK);
    }
    UpdateEnabling();
}

void TFormReceive::SetSearchEML(std::function<void()> search)
{
    searchEML_ = std::move(search);
    // The enabling is recomputed because the search action depends on searchEML_ being set.
    UpdateEnabling();
}

void TFormReceive::AttachMainButtons(QAbstractButton* collectAll, QAbstractButton* getList,
                                     QAbstractButton* listTransfer)
{
    const struct {
        QAbstractButton* button;
        const char* action;
    } links[] = {{collectAll, "ActInMailGetAll"}, {getList, "ActInMailList"}, {listTransfer, "ActInListTransfer"}};
    for (const auto& link : links) {
        // A null button is skipped, so the caller can attach only some of the three.
        if (!link.button)
            continue;
        QAction* action = findChild<QAction*>(link.action);
        // A click triggers the action, so the main window's button runs the same code as the
        // form's, including Run and ReadRequirements.
        connect(link.button, &QAbstractButton::clicked, action, &QAction::trigger);
        // The button is the action's: locked with it while a session step runs.
        QAbstractButton* button = link.button;
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        // The button's state is set once here, since changed fires only on later changes.
        button->setEnabled(action->isEnabled());
    }
    UpdateEnabling();
}

std::vector<int> TFormReceive::SelectedRows() const
{
    std::vector<int> rows;
    // Each selected proxy row is mapped to its source row. Sorting gives the workflow ascending
    // row numbers, whatever the view's sort order.
    for (const QModelIndex& index : selection_->selectedRows())
        rows.push_back(SourceRow(index));
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TFormReceive::SourceRow(const QModelIndex& index) const
{
    // An index outside the proxy maps to an invalid index, whose row is -1.
    return sorted_->mapToSource(index).row();
}

void TFormReceive::ShowRow(int index)
{
    // Row numbers the workflow reports outside its Rows are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= flow_.Rows.size())
        return;
    model_->ShowRow(index);
}

void TFormReceive::RowsChanged()
{
    // A model reset drops the views' selection, so the enabling is recomputed right after it.
    model_->Reset();
    UpdateEnabling();
}

void TFormReceive::UpdateEnabling()
{
    const std::vector<int> rows = SelectedRows();
    const std::size_t selected = rows.size();
    // FileRows tells whether the selected rows are files; open, delete and move depend on it.
    const bool files = flow_.FileRows(rows);
    // While a list or transfer runs, a command that touched the session or the rows would
    // act under the running loop: only viewing the list stays.
    const bool idle = !flow_.StepRunning();
    // Transfer and the mode buttons act on a waiting server list; the other commands need only
    // that no step is running.
    const bool waiting = idle && flow_.ServerListWaiting();
    const auto enable = [this](const char* name, bool on) {
        if (QAction* action = findChild<QAction*>(name))
            action->setEnabled(on);
    };
    enable("ActInMailGetAll", idle);
    enable("ActInMailList", idle);
    enable("ActInMailOpenLocal", idle);
    // Header needs one selected row of either kind; open also needs that row to be a file.
    enable("ActInMailHeader", idle && selected == 1);
    enable("ActShowMailOpenIt", idle && selected == 1 && files);
    enable("ActInMailDelete", idle && files);
    enable("ActInMailMove", idle && files);
    enable("ActInListClear", idle && !flow_.Rows.empty());
    enable("ActReloadPO", idle);
    enable("ActInMailPath", idle);
    enable("ActInListTransfer", waiting);
    enable("ActSearchEML", idle && static_cast<bool>(searchEML_));
    for (QToolButton* button : modeButtons_)
        button->setEnabled(waiting);
}

void TFormReceive::SetListStyle(int style)
{
    listStyle_ = style;
    // Style 0 shows the tree, and styles 1 and 2 share the list view. Style 2, for example, is the
    // list view in ListMode with 16-pixel icons.
    views_->setCurrentIndex(listStyle_ == 0 ? 0 : 1);
    icons_->setIconSize(listStyle_ == 1 ? QSize(32, 32) : QSize(16, 16));
    icons_->setViewMode(listStyle_ == 1 ? QListView::IconMode : QListView::ListMode);
}

void TFormReceive::DoubleClicked(const QModelIndex& index)
{
    // During a step, a double-click does nothing, matching the disabled commands.
    if (flow_.StepRunning())
        return;
    // While a server list waits, a double-click shows the clicked row's header. Otherwise it goes
    // through the open action, which works on the selection.
    if (flow_.ServerListWaiting()) {
        const int row = SourceRow(index);
        Run([this, row] { flow_.ShowHeader(row); });
    } else if (QAction* open = findChild<QAction*>("ActShowMailOpenIt")) {
        open->trigger();
    }
}

void TFormReceive::ChooseWorkingFolder()
{
    const auto chosen = dialogs_.BrowseFolder("Working folder", state_.Prog.MailPath);
    // A cancelled dialog returns nothing and leaves the folder unchanged.
    if (!chosen)
        return;
    // The checked folder, not the chosen one, is stored and written to the registry.
    state_.Prog.MailPath = CheckedWorkingFolder(*chosen);
    WriteRegistryText(BriskoRegistryKey, ProgramSettingsSection, "MailPath", state_.Prog.MailPath);
    findChild<QAction*>("ActInMailPath")
        ->setText(Caption("Working folder: " + FolderCaptionName(state_.Prog.MailPath)));
}

void TFormReceive::PerformOpenMode()
{
    // Visibility is passed on so the workflow knows whether the form can be seen.
    Run([this] { flow_.PerformOpenMode(isVisible()); });
}

void TFormReceive::showEvent(QShowEvent* event)
{
    // The base handler runs first. The zero timer then queues the open mode to run after the show
    // has completed, and this happens on every showing.
    QWidget::showEvent(event);
    // The work starts once the view can be seen.
    QTimer::singleShot(0, this, [this] { PerformOpenMode(); });
}

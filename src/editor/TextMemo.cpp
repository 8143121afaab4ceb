/*
 * A modal window over the snippet table, built on a QSqlTableModel that holds edits until
 * submitAll writes them. The grid shows each snippet as plain text through a proxy, and its
 * current row feeds the rich-text field below. Typing in the field sets fieldChanged_, while
 * programmatic loads set loading_ so they are not counted as typing. Pending edits are posted
 * before the row changes, before most navigator commands and before a snippet is taken.
 * TakeSnippet keeps the field's RTF and accepts, and ExecMailText returns that text to the caller.
 */
#include "editor/TextMemo.h"

#include <filesystem>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/EditorInsert.h"
#include "session/Dialogs.h"
#include "session/TextControls.h"

namespace {

// The column name is used for header text, grid conversion, record reads and writes.
const char* const SnippetField = "TextSnipe";

// The grid shows a snippet's text, not its RTF source.
class TSnippetTextModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the snippet column is converted. The RTF goes through a throwaway
    // QTextEdit, whitespace runs are collapsed and the result is cut to 200 characters, so
    // "Dear\n\n  Sir" shows as "Dear Sir". Each converted text is cached by its RTF source, so
    // identical sources are converted once.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole || index.column() != textColumn_)
            return value;
        const QString rtf = value.toString();
        auto cached = plain_.constFind(rtf);
        if (cached == plain_.constEnd()) {
            QTextEdit control;
            LoadControlText(control, rtf.toStdString());
            cached = plain_.insert(rtf, control.toPlainText().simplified().left(200));
        }
        return *cached;
    }
    void SetTextColumn(int column) { textColumn_ = column; }

private:
    // While this is -1, no column is converted.
    int textColumn_ = -1;
    mutable QHash<QString, QString> plain_;
};

}  // namespace

TFormMailText::TFormMailText(TMailTables& tables, TDialogs& dialogs, TMailTextHost host, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs), host_(std::move(host))
{
    setObjectName("FormMailText");
    setWindowTitle("Text snippet");
    // The table is reopened before the model below is built on it.
    OpenTable();

    auto* info = new QLabel("Select and insert a text snippet at cursor position\n"
                            "by double clicking or by pressing \"OK, insert\"\n"
                            "or by [Ctrl+Ins] and insert at cursor position by [Shift+Ins] ",
                            this);
    info->setObjectName("LabelInfo");
    model_ = new QSqlTableModel(this, tables_.Database(mtTextSnip));
    model_->setTable(QString::fromStdString(TableSchema(mtTextSnip).TableName));
    // setData only stages a change; submitAll writes it and revertAll drops it.
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model_->select();
    model_->setHeaderData(model_->fieldIndex("Table Counter"), Qt::Horizontal, "Number");
    model_->setHeaderData(model_->fieldIndex(SnippetField), Qt::Horizontal, "Text field");
    auto* shown = new TSnippetTextModel(this);
    shown->setSourceModel(model_);
    shown->SetTextColumn(model_->fieldIndex(SnippetField));
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid");
    grid_->setModel(shown);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    field_ = new QTextEdit(this);
    field_->setObjectName("DBRichEdit");
    PrepareTextControl(*field_, 1);
    // Once set, the flag stays set until a load or a successful post clears it; text set by
    // ShowCurrent does not count because loading_ is true then.
    connect(field_, &QTextEdit::textChanged, this, [this] { fieldChanged_ = fieldChanged_ || !loading_; });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Set while the selection is being moved back below, so this handler ignores that
                // move.
                if (loading_)
                    return;
                if (fieldChanged_ && previous.isValid()) {
                    // When the previous row cannot be posted, the selection returns to it and the
                    // unsaved text stays in the field.
                    if (!PostField(previous.row())) {
                        loading_ = true;
                        grid_->setCurrentIndex(previous);
                        loading_ = false;
                        return;
                    }
                    // Posting read the table again, which forgot the current row.
                    SelectRow(current.row());
                    return;
                }
                ShowCurrent();
            });
    connect(grid_, &QTableView::doubleClicked, this, &TFormMailText::TakeSnippet);
    // Mouse events of a QTextEdit arrive at its viewport, so the filter sits there.
    field_->viewport()->installEventFilter(this);

    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("BtnCancel");
    auto* ok = new QPushButton("&OK, insert", this);
    ok->setObjectName("BtnOK");
    ok->setDefault(true);
    auto* reorganize = new QToolButton(this);
    reorganize->setObjectName("BtnReorganize");
    reorganize->setText("Reorganize");
    reorganize->setToolTip("Data base reorganization");
    reorganize->setStatusTip("Reorganize or reset data base");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &TFormMailText::TakeSnippet);
    // The model is emptied before the host rebuilds the table and is then set up exactly as in the
    // constructor, ending on the first row.
    connect(reorganize, &QToolButton::clicked, this, [this] {
        if (!host_.Reorganize)
            return;
        model_->clear();
        host_.Reorganize();
        model_->setTable(QString::fromStdString(TableSchema(mtTextSnip).TableName));
        model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
        model_->select();
        model_->setHeaderData(model_->fieldIndex("Table Counter"), Qt::Horizontal, "Number");
        model_->setHeaderData(model_->fieldIndex(SnippetField), Qt::Horizontal, "Text field");
        SelectRow(0);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(CreateNavigator());
    layout->addWidget(grid_, 1);
    layout->addWidget(field_, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reorganize);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    resize(560, 480);
    // Shows the first snippet, or an empty field when the table has no rows.
    SelectRow(0);
}

bool TFormMailText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        TakeSnippet();
        // Consumed, so the text edit does not also act on the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormMailText::OpenTable()
{
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, is left alone. Otherwise the table
    // is closed and opened again, and any error is shown instead of being raised.
    if (!std::filesystem::exists(TMailTables::Path(mtTextSnip), error))
        return;
    tables_.Close(mtTextSnip);
    RunShowingError(dialogs_, [this] { tables_.Open(mtTextSnip); });
}

QWidget* TFormMailText::CreateNavigator()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("DBNavigator");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Each caption is also the suffix of its button's object name and the exact string Navigate
    // compares, so renaming one means changing Navigate too.
    static const char* const Commands[] = {"First", "Return", "Continue", "Last", "New",
                                           "Delete", "Edit", "OK", "Canc.", "Actual"};
    for (const char* command : Commands) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString("Nav") + command);
        button->setText(command);
        // The buttons do not take focus, so clicking one leaves the field focused.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, command] { Navigate(command); });
        row->addWidget(button);
    }
    row->addStretch();
    return bar;
}

int TFormMailText::CurrentRow() const
{
    // -1 when nothing is selected, for example in an empty table.
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

void TFormMailText::SelectRow(int row)
{
    // An out-of-range row, such as -1 for an empty table, leaves the selection alone, but the
    // field is still reloaded. When the row does change, currentRowChanged fires first.
    if (row >= 0 && row < model_->rowCount())
        grid_->setCurrentIndex(grid_->model()->index(row, model_->fieldIndex(SnippetField)));
    ShowCurrent();
}

void TFormMailText::ShowCurrent()
{
    // loading_ keeps the textChanged signal from this load from marking the field as edited.
    loading_ = true;
    const int row = CurrentRow();
    const QString rtf = row >= 0 ? model_->record(row).value(SnippetField).toString() : QString();
    LoadControlText(*field_, rtf.toStdString());
    fieldChanged_ = false;
    loading_ = false;
}

bool TFormMailText::PostField(int row)
{
    // With no row there is nothing to post, which counts as success.
    if (row < 0)
        return true;
    model_->setData(model_->index(row, model_->fieldIndex(SnippetField)), QString::fromStdString(ControlRtf(*field_)));
    // On failure fieldChanged_ stays set, so the edit is still pending and later commands try to
    // post it again.
    if (!model_->submitAll()) {
        dialogs_.MessageDlg(model_->lastError().text().toStdString(), mtError, mbOK);
        return false;
    }
    fieldChanged_ = false;
    return true;
}

void TFormMailText::Navigate(const QString& command)
{
    const int row = CurrentRow();
    if (command == "OK") {
        // Reselecting the row reloads the field after submitAll has read the table again.
        if (PostField(row))
            SelectRow(row);
        return;
    }
    if (command == "Canc.") {
        // The field is reloaded from the model, so its unsaved text is dropped as well.
        model_->revertAll();
        ShowCurrent();
        return;
    }
    if (command == "Edit") {
        field_->setFocus();
        return;
    }
    // Every remaining command first posts a pending edit, and it stops if that post fails.
    if (fieldChanged_ && !PostField(row))
        return;
    if (command == "First") {
        SelectRow(0);
    } else if (command == "Return") {
        // On row 0, or with nothing selected (-1), this stays on or goes to row 0.
        SelectRow(std::max(0, row - 1));
    } else if (command == "Continue") {
        // On the last of 5 rows, min(4, 5) keeps row 4. With nothing selected, it goes to row 0.
        SelectRow(std::min(model_->rowCount() - 1, row + 1));
    } else if (command == "Last") {
        SelectRow(model_->rowCount() - 1);
    } else if (command == "New") {
        // The number is the table's to give; the new snippet starts empty.
        QSqlRecord record = model_->record();
        // With the column left out of the insert, the database assigns the number.
        record.setGenerated("Table Counter", false);
        record.setValue(SnippetField, QString());
        if (!model_->insertRecord(-1, record) || !model_->submitAll()) {
            dialogs_.MessageDlg(model_->lastError().text().toStdString(), mtError, mbOK);
            // The staged insert is dropped, so no half-made row remains in the model.
            model_->revertAll();
            return;
        }
        SelectRow(model_->rowCount() - 1);
        field_->setFocus();
    } else if (command == "Delete") {
        // Nothing is deleted when no row is selected or the user does not confirm with OK.
        if (row < 0 || dialogs_.MessageDlg("Delete record?", mtConfirmation, mbOKCancel) != mrOk)
            return;
        model_->removeRow(row);
        if (!model_->submitAll())
            dialogs_.MessageDlg(model_->lastError().text().toStdString(), mtError, mbOK);
        // Deleting row 2 of 3 leaves 2 rows, and min(2, 1) selects the new last row.
        SelectRow(std::min(row, model_->rowCount() - 1));
    } else if (command == "Actual") {
        model_->select();
        // Clamped into range: row -1 with 3 rows gives 0, and an empty table gives -1, so nothing
        // is selected.
        SelectRow(std::min(std::max(row, 0), model_->rowCount() - 1));
    }
}

void TFormMailText::TakeSnippet()
{
    const int row = CurrentRow();
    // The window stays open when no row is selected or when a pending edit cannot be posted.
    if (row < 0 || (fieldChanged_ && !PostField(row)))
        return;
    snippet_ = ControlRtf(*field_);
    accept();
}

std::optional<std::string> ExecMailText(TMailTables& tables, TDialogs& dialogs, TMailTextHost host, QWidget* parent)
{
    TFormMailText form(tables, dialogs, std::move(host), parent);
    // The form lives on the stack, so its snippet is copied out before the form is destroyed.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.SnippetRtf();
}

void InsertSnippet(QTextEdit& control, const std::string& rtf)
{
    InsertAtCursor(control, rtf);
}

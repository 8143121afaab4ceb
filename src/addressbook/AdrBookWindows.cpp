/*
 * Builds the Qt tool windows beside the address book: one edits or adds a single record, one
 * manages the list of address types, and one shows the transfer list of imports and exports. Each
 * window holds references to the shared TAdrBookRules and the dialogs service. Its buttons go to
 * the rules or to the table behind them, and table writes run through RunShowingError, whose false
 * result stops the step. The type and transfer windows report changes to their owner through
 * OnTypesChanged and OnTransferred. Every button of the transfer window ends with Refresh, because
 * the rules fire no event when the transfer list changes.
 */
#include "addressbook/AdrBookWindows.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converts between std::string and QString; fromStdString and toStdString treat the bytes as
// UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// The object name lets the button be found by name, and the parent window owns it.
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

TAdrEditWindow::TAdrEditWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), rules_(rules), dialogs_(dialogs)
{
    setObjectName("FormEditAddress");
    setWindowTitle("Edit address");
    auto* form = new QFormLayout;
    address_ = new QLineEdit(this);
    address_->setObjectName("DBEditAddress");
    // The edit fields are capped at the record size constants, so typed text cannot exceed them.
    address_->setMaxLength(AddressSize);
    name_ = new QLineEdit(this);
    name_->setObjectName("DBEditName");
    name_->setMaxLength(NameSize);
    textType_ = new QComboBox(this);
    textType_->setObjectName("DBComboTextTyp");
    for (const std::string& name : TextFormatNames())
        textType_->addItem(Q(name));
    remarks_ = new QLineEdit(this);
    remarks_->setObjectName("DBEditRemarks");
    remarks_->setMaxLength(RemarksSize);
    category_ = new QComboBox(this);
    category_->setObjectName("DBComboType");
    form->addRow("eMail &URL / Address", address_);
    form->addRow("&Sender name or company name", name_);
    form->addRow("Te&xt type", textType_);
    form->addRow("&Remarks", remarks_);
    form->addRow("Cate&gory", category_);
    auto* apply = NewButton(this, "BtnEditApply", "&Apply");
    auto* cancel = NewButton(this, "BtnEditCancel", "Cancel");
    connect(apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Fills the categories from the type table once at construction; Edit fills them again before
    // each use.
    RefillTypes();
}

void TAdrEditWindow::RefillTypes()
{
    // The chosen type stays selected after a refill when it is still listed; otherwise the first
    // type added stays selected.
    const QString chosen = category_->currentText();
    category_->clear();
    for (const std::string& type : rules_.Table().Types())
        category_->addItem(Q(type));
    if (!chosen.isEmpty())
        category_->setCurrentText(chosen);
}

void TAdrEditWindow::Edit(const std::optional<TAddressRecord>& record)
{
    // An empty `record` means a new record, and ApplyClick then inserts instead of updating.
    old_ = record;
    RefillTypes();
    address_->setText(record ? Q(record->Address) : QString());
    name_->setText(record ? Q(record->Name) : QString());
    remarks_->setText(record ? Q(record->Remarks) : QString());
    // A record without a text type shows the first format name.
    textType_->setCurrentText(Q(record && !record->TextTyp.empty() ? record->TextTyp : TextFormatNames().front()));
    // A type that the type table does not hold (an imported record's) stays choosable.
    if (record && category_->findText(Q(record->Type)) < 0)
        category_->addItem(Q(record->Type));
    // For a new record the category stays as RefillTypes left it.
    if (record)
        category_->setCurrentText(Q(record->Type));
    show();
    raise();
    address_->setFocus();
}

bool TAdrEditWindow::ApplyClick()
{
    // Address and name are trimmed, while remarks keep their blanks. The field order must follow
    // TAddressRecord's members because this is aggregate initialization.
    const TAddressRecord record{S(address_->text().trimmed()), S(name_->text().trimmed()), S(remarks_->text()),
                                S(category_->currentText()), S(textType_->currentText())};
    const bool posted = RunShowingError(dialogs_, [&] {
        // An edit hands Update the record as it was loaded, together with the new values.
        if (old_)
            rules_.Table().Update(*old_, record);
        else
            rules_.Table().Insert(record);
    });
    // On failure the window stays open with the typed values and old_ kept, so Apply can be tried
    // again.
    if (!posted)
        return false;
    // The saved record becomes the current row when the view shows it.
    rules_.Refresh(record);
    old_.reset();
    hide();
    return true;
}

void TAdrEditWindow::CancelClick()
{
    old_.reset();
    hide();
}

TAdrTypeWindow::TAdrTypeWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), rules_(rules), dialogs_(dialogs)
{
    setObjectName("FormTypeEdit");
    setWindowTitle("Type editing");
    grid_ = new QListWidget(this);
    grid_->setObjectName("DBGridType");
    auto* insert = NewButton(this, "BtnTypeInsert", "Insert");
    auto* remove = NewButton(this, "BtnTypeDelete", "Delete");
    auto* edit = NewButton(this, "BtnTypeEdit", "Edit");
    connect(insert, &QPushButton::clicked, this, [this] { InsertClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(edit, &QPushButton::clicked, this, [this] { EditClick(); });
    // A double click on a type opens the same rename box as the Edit button.
    connect(grid_, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(insert);
    buttons->addWidget(remove);
    buttons->addWidget(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    Refill();
}

void TAdrTypeWindow::Refill()
{
    grid_->clear();
    for (const std::string& type : rules_.Table().Types())
        grid_->addItem(Q(type));
}

void TAdrTypeWindow::InsertClick()
{
    const std::optional<std::string> type = dialogs_.InputBox("Address type", "New type:", "");
    // Cancelling or a failed insert leaves the grid as it is and does not fire OnTypesChanged.
    if (!type || !RunShowingError(dialogs_, [&] { rules_.Table().InsertType(*type); }))
        return;
    Refill();
    if (OnTypesChanged)
        OnTypesChanged();
}

void TAdrTypeWindow::DeleteClick()
{
    QListWidgetItem* item = grid_->currentItem();
    // Nothing happens without a selected type or when the question is answered No.
    if (!item || dialogs_.MessageDlg("Delete record?", mtConfirmation, mbYesNo) != mrYes)
        return;
    if (!RunShowingError(dialogs_, [&] { rules_.Table().RemoveType(S(item->text())); }))
        return;
    Refill();
    if (OnTypesChanged)
        OnTypesChanged();
}

void TAdrTypeWindow::EditClick()
{
    QListWidgetItem* item = grid_->currentItem();
    if (!item)
        return;
    const std::string old = S(item->text());
    const std::optional<std::string> type = dialogs_.InputBox("Address type", "Type:", old);
    // An unchanged name is not sent to the table.
    if (!type || *type == old)
        return;
    if (!RunShowingError(dialogs_, [&] { rules_.Table().RenameType(old, *type); }))
        return;
    Refill();
    if (OnTypesChanged)
        OnTypesChanged();
}

TAdrTransferWindow::TAdrTransferWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), rules_(rules), dialogs_(dialogs)
{
    setObjectName("FormTransfer");
    list_ = new QListWidget(this);
    list_->setObjectName("ListBoxTransfer");
    first_ = NewButton(this, "BtnTransferFirst", "");
    second_ = NewButton(this, "BtnTransferSecond", "");
    remove_ = NewButton(this, "BtnRemoveContent", "Remove &content");
    toMailOut_ = new QToolButton(this);
    toMailOut_->setObjectName("BtnToMailOut");
    toMailOut_->setText("To Mail-out form");
    toMailOut_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(toMailOut_);
    // Each menu entry carries the target value it passes to TransferTo.
    const std::pair<int, const char*> targets[] = {{ttTo, "To"}, {ttCc, "Cc"}, {ttBcc, "BCc"}};
    for (const auto& [target, text] : targets) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString("ActTransfer") + text);
        // From the main window every entry stays enabled, so that TransferTo can say the transfer
        // must start from the outgoing form; otherwise only the caller's list is enabled.
        action->setEnabled(rules_.Caller() == abMainWindow || rules_.TransferTargetEnabled(target));
        // `target = target` copies the structured binding, which a C++17 lambda cannot capture
        // directly.
        connect(action, &QAction::triggered, this, [this, target = target] {
            // OnTransferred fires only when TransferTo accepted the target and filled the result.
            if (rules_.TransferTo(target) && OnTransferred)
                OnTransferred();
        });
    }
    toMailOut_->setMenu(menu);
    connect(first_, &QPushButton::clicked, this, [this] { FirstClick(); });
    connect(second_, &QPushButton::clicked, this, [this] { SecondClick(); });
    connect(remove_, &QPushButton::clicked, this, [this] {
        rules_.RemoveContent();
        Refresh();
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        // In export mode InsertTransferEntry ignores this double click.
        rules_.InsertTransferEntry(list_->currentRow());
    });
    auto* buttons = new QHBoxLayout;
    for (QWidget* button : std::initializer_list<QWidget*>{first_, second_, remove_, toMailOut_})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    Refresh();
}

void TAdrTransferWindow::Refresh()
{
    const bool exporting = rules_.ExportMode();
    setWindowTitle(Q(rules_.TransferCaption()));
    first_->setText(exporting ? "&All addresses" : "&Content to address list");
    first_->setToolTip(exporting ? "Insert all addresses shown" : "Insert imports in address list");
    second_->setText(exporting ? "&Save list" : "&Load list");
    list_->clear();
    for (const std::string& entry : rules_.TransferList())
        list_->addItem(Q(entry));
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    // In export mode the first button (All addresses) also works on an empty list, while in import
    // mode it needs entries. The transfer menu needs entries in both modes.
    const bool filled = list_->count() > 0;
    first_->setEnabled(exporting || filled);
    toMailOut_->setEnabled(filled);
}

void TAdrTransferWindow::FirstClick()
{
    // AddAllShown reads the table, so it runs through RunShowingError; ContentToAddressList shows
    // its own database errors.
    if (rules_.ExportMode())
        RunShowingError(dialogs_, [this] { rules_.AddAllShown(); });
    else
        rules_.ContentToAddressList();
    // Refresh is needed after every button because the transfer list changes without OnChanged.
    Refresh();
}

void TAdrTransferWindow::SecondClick()
{
    if (rules_.ExportMode())
        rules_.SaveList();
    else
        rules_.LoadList();
    // The list is shown again whether or not a file was read or written.
    Refresh();
}

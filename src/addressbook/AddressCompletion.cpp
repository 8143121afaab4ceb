/*
 * Completes e-mail addresses from the address table while the user types in a line edit. Each edit
 * by the user asks the table for up to 50 records whose address or name starts with the trimmed
 * text. The model is reset with those records, and the popup opens or hides depending on whether
 * any matched. Choosing an entry writes its "address, name" form, the edit role, into the line
 * edit.
 */
#include "addressbook/AddressCompletion.h"

#include <QAbstractItemView>
#include <QLineEdit>

TAddressCompletionModel::TAddressCompletionModel(const TAddressTable& table, QObject* parent)
    : QAbstractListModel(parent), table_(table)
{
}

void TAddressCompletionModel::SetPrefix(const QString& prefix)
{
    // The whole list is replaced inside a reset, so attached views drop the old rows. An empty or
    // blank text, or a closed table, leaves zero rows.
    beginResetModel();
    records_.clear();
    const QString typed = prefix.trimmed();
    if (!typed.isEmpty() && table_.IsOpen()) {
        try {
            // shown caps the query at 50 records, so even a large book returns a short list.
            records_ = table_.Completions(typed.toStdString(), shown);
        } catch (const EDatabaseError&) {
            // An unreadable table offers nothing to complete; the book itself reports it.
            records_.clear();
        }
    }
    endResetModel();
}

int TAddressCompletionModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant TAddressCompletionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(records_.size()))
        return {};
    const TAddressRecord& record = records_[static_cast<std::size_t>(index.row())];
    switch (role) {
    // The completer uses this role as its completion text, so this is what ends up in the edit.
    case Qt::EditRole: return QString::fromStdString(ListEntry(record.Address, record.Name));
    case Qt::DisplayRole: return QString::fromStdString(record.Name + " <" + record.Address + ">");
    case Qt::UserRole: return QString::fromStdString(record.Address);
    default: return {};
    }
}

QCompleter* AttachAddressCompleter(QLineEdit* edit, const TAddressTable& table)
{
    auto* model = new TAddressCompletionModel(table, edit);
    auto* completer = new QCompleter(model, edit);
    // The model already holds only the matches; the completer must not filter them again by
    // its completion text, which is not what the user typed.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCompletionRole(Qt::EditRole);
    completer->setWidget(edit);
    // textEdited fires only on the user's own edits, not on setText, so writing the chosen entry
    // below does not start a new query.
    QObject::connect(edit, &QLineEdit::textEdited, completer, [model, completer](const QString& text) {
        model->SetPrefix(text);
        if (model->rowCount() > 0)
            completer->complete();
        else if (completer->popup())
            completer->popup()->hide();
    });
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), edit,
                     [edit](const QString& entry) { edit->setText(entry); });
    return completer;
}

// Completion of addresses from the book while typing: a list model that holds the book's
// entries whose address or name starts with the typed text, read from the table for each
// text, so that a large book completes without being loaded.
#pragma once

#include <QAbstractListModel>
#include <QCompleter>

#include "addressbook/AddressTable.h"

class QLineEdit;

class TAddressCompletionModel : public QAbstractListModel {
public:
    // Roles: Qt::EditRole gives the entry as the outgoing form keeps it ("address, name"),
    // Qt::DisplayRole "name <address>", Qt::UserRole the address alone.
    TAddressCompletionModel(const TAddressTable& table, QObject* parent = nullptr);

    // Reads the entries for the typed text; nothing for an empty text.
    void SetPrefix(const QString& prefix);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    static constexpr int shown = 50;
    const TAddressTable& table_;
    std::vector<TAddressRecord> records_;
};

// Gives `edit` a completer over the book: while the user types, the popup offers the
// matching entries and choosing one puts "address, name" into the edit. The completer and
// its model belong to `edit`; `table` must outlive it.
QCompleter* AttachAddressCompleter(QLineEdit* edit, const TAddressTable& table);

// The address grid's model: the rows of the current view read from the table a page at a
// time and kept in a small cache, so that a book of any size opens, filters and scrolls
// without reading every row.
#pragma once

#include <functional>
#include <map>

#include <QAbstractTableModel>

#include "addressbook/AddressTable.h"

class TAddressModel : public QAbstractTableModel {
public:
    // The grid's columns in order; "Format" shows TextTyp.
    enum TColumn { colAddress, colName, colRemarks, colType, colFormat, colCount };

    TAddressModel(const TAddressTable& table, QObject* parent = nullptr);

    const TAddressView& View() const { return view_; }
    // Shows another view (or the same one read again after a change of the table).
    void SetView(const TAddressView& view);
    void Reload() { SetView(view_); }
    // The record of a row; nothing when the row is outside the view.
    std::optional<TAddressRecord> Record(int row) const;

    // A read the table refused; the view then shows no rows for it.
    std::function<void(const std::string& error)> OnError;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static constexpr int pageSize = 256;
    static constexpr std::size_t cachedPages = 16;
    const std::vector<TAddressRecord>& PageOf(int row) const;

    const TAddressTable& table_;
    TAddressView view_;
    int count_ = 0;
    mutable std::map<int, std::vector<TAddressRecord>> pages_;
};

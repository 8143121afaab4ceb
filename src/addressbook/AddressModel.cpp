/*
 * Serves the Qt grid from TAddressTable. SetView fixes the view and its row count. data asks
 * Record, which finds the row's page through PageOf and reads that page from the table when it is
 * not cached. Cached pages belong to the current view only and are dropped on every SetView. Read
 * errors reach the window through OnError instead of escaping into Qt.
 */
#include "addressbook/AddressModel.h"

TAddressModel::TAddressModel(const TAddressTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table)
{
}

void TAddressModel::SetView(const TAddressView& view)
{
    // The count and the cache change between the two reset calls, so attached views drop every
    // index and ask for their rows anew. A failed count shows an empty grid.
    beginResetModel();
    view_ = view;
    pages_.clear();
    try {
        count_ = table_.Count(view_);
    } catch (const EDatabaseError& error) {
        count_ = 0;
        if (OnError)
            OnError(error.Message());
    }
    endResetModel();
}

const std::vector<TAddressRecord>& TAddressModel::PageOf(int row) const
{
    // Row 600 lies in page 2 (600 / 256), which is read from offset 512 with up to 256 rows.
    const int page = row / pageSize;
    auto found = pages_.find(page);
    if (found != pages_.end())
        return found->second;
    // The grid asks for the rows near the ones shown; a page far from this one goes first.
    if (pages_.size() >= cachedPages) {
        // The map's keys are page numbers in order, so the page farthest from the wanted one is
        // either the first or the last. On a tie, the last one goes.
        auto farthest = std::abs(pages_.begin()->first - page) > std::abs(pages_.rbegin()->first - page)
                            ? pages_.begin()
                            : std::prev(pages_.end());
        pages_.erase(farthest);
    }
    std::vector<TAddressRecord> rows;
    try {
        rows = table_.Page(view_, page * pageSize, pageSize);
    } catch (const EDatabaseError& error) {
        if (OnError)
            OnError(error.Message());
    }
    // A failed read is cached as an empty page, so its rows show nothing until the next SetView.
    // References into the std::map stay valid when other pages are added.
    return pages_.emplace(page, std::move(rows)).first->second;
}

std::optional<TAddressRecord> TAddressModel::Record(int row) const
{
    if (row < 0 || row >= count_)
        return std::nullopt;
    const std::vector<TAddressRecord>& page = PageOf(row);
    const std::size_t inPage = static_cast<std::size_t>(row % pageSize);
    // The page can be shorter than count_ promised when the table has lost rows since SetView.
    if (inPage >= page.size())
        return std::nullopt;
    return page[inPage];
}

int TAddressModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int TAddressModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TAddressModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::optional<TAddressRecord> record = Record(index.row());
    if (!record)
        return {};
    switch (index.column()) {
    case colAddress: return QString::fromStdString(record->Address);
    case colName: return QString::fromStdString(record->Name);
    case colRemarks: return QString::fromStdString(record->Remarks);
    case colType: return QString::fromStdString(record->Type);
    case colFormat: return QString::fromStdString(record->TextTyp);
    default: return {};
    }
}

QVariant TAddressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[colCount] = {"Address", "Name", "Remarks", "Type", "Format"};
    return section >= 0 && section < colCount ? QVariant(titles[section]) : QVariant();
}

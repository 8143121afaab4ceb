/*
 * Turns the address book operations into SQL over two Qt connections: addresses_ for the records
 * and types_ for the type list. Reads go through Select, which joins the view's type filter with
 * an extra condition, orders by the fields of the view's order and appends a LIMIT tail. RowOf,
 * SearchNext and ForEach locate a record by comparing the tuple of those order fields. Writes pass
 * Check and an Exists test before their statement runs. Between Begin and Commit or Rollback, the
 * statements of Exec are prepared once per SQL text and reused.
 */
#include "addressbook/AddressTable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "mime/msText.h"
#include "session/SqliteFiles.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QVariant& value)
{
    return value.toString().toStdString();
}

// The fields of each order; together they tell every record apart, so a position in an order
// is a comparison of these fields.
std::vector<std::string> OrderFields(TAddressOrder order)
{
    switch (order) {
    case aoName: return {"Name", "Address"};
    case aoType: return {"Type", "Address", "Name"};
    case aoKey: break;
    }
    // aoKey and any value outside the enum fall back to the key order.
    return {"Address", "Name"};
}

std::string Joined(const std::vector<std::string>& fields, const std::string& separator)
{
    std::string list;
    for (const std::string& field : fields)
        list += (list.empty() ? "" : separator) + QuoteName(field);
    return list;
}

// OrderFields names only Address, Name and Type, so every other name here reads as Type.
std::string FieldValue(const TAddressRecord& record, const std::string& field)
{
    if (field == "Address")
        return record.Address;
    if (field == "Name")
        return record.Name;
    return record.Type;
}

// "(a, b) > (?, ?)" with the record's values of the order's fields.
std::string OrderComparison(TAddressOrder order, const std::string& op, const TAddressRecord& record,
                            std::vector<QVariant>& values)
{
    const std::vector<std::string> fields = OrderFields(order);
    std::string marks;
    for (const std::string& field : fields) {
        marks += marks.empty() ? "?" : ", ?";
        // Values are appended after those the caller already holds, so this comparison's
        // placeholders must come after the caller's earlier ones in the SQL. For aoName, op ">"
        // and a record Bob <b@x> it gives ("Name", "Address") > (?, ?) bound to "Bob" and "b@x",
        // which SQLite compares field by field from the left.
        values.push_back(Q(FieldValue(record, field)));
    }
    std::string comparison = "(";
    comparison.append(Joined(fields, ", ")).append(") ").append(op).append(" (").append(marks).append(")");
    return comparison;
}

const std::string addressTable = QuoteName("Addresses");
const std::string typeTable = QuoteName("AdrType");
// This column order is the order in which Select reads value(0) to value(4) and in which the
// INSERT binds its five values.
const std::string columns = "\"Address\", \"Name\", \"Remarks\", \"Type\", \"TextTyp\"";

// The view's filter as a condition, with its value.
std::string FilterCondition(const TAddressView& view, std::vector<QVariant>& values)
{
    // With no filter, a condition that is always true keeps the "WHERE filter AND condition" shape
    // of Select valid.
    if (view.TypeFilter.empty())
        return "1 = 1";
    values.push_back(Q(view.TypeFilter));
    return "\"Type\" = ?";
}

// Binds the values positionally in the order of the "?" marks. It throws EDatabaseError with the
// driver's text when prepare or exec fails. The query is forward-only because every caller reads
// the rows once, from first to last.
QSqlQuery Run(const QSqlDatabase& database, const std::string& sql, const std::vector<QVariant>& values)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(Q(sql)))
        throw EDatabaseError(query.lastError().text().toStdString());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text().toStdString());
    return query;
}

int Length(const std::string& text)
{
    // Counts UTF-16 units, so field sizes are checked in characters rather than UTF-8 bytes. A
    // character outside the Basic Multilingual Plane counts as two.
    return static_cast<int>(QString::fromStdString(text).size());
}

}  // namespace

const std::vector<std::string>& TextFormatNames()
{
    // The first name is the format that Insert and Update store when TextTyp is empty.
    static const std::vector<std::string> names{"TXT-Text", "RTF-Text", "HTM-Text"};
    return names;
}

std::pair<std::string, std::string> SplitListEntry(const std::string& entry)
{
    const std::size_t comma = entry.find(',');
    std::string address = Trim(entry.substr(0, comma));
    std::string name = comma == std::string::npos ? std::string() : Trim(entry.substr(comma + 1));
    if (name.empty())
        name = address;
    return {address, name};
}

std::string ListEntry(const std::string& address, const std::string& name)
{
    // For trimmed parts with no comma in the address, SplitListEntry reads this back into the same
    // pair.
    return address + ", " + name;
}

std::string CutText(const std::string& text, int size)
{
    const QString whole = QString::fromStdString(text);
    // Cuts by QString length, so the limit counts the same units as Length. "abc" with size 2
    // gives "ab"; a text that fits comes back unchanged.
    return whole.size() <= size ? text : whole.left(size).toStdString();
}

TAddressTable::TAddressTable(QSqlDatabase addresses, QSqlDatabase types)
    : addresses_(std::move(addresses)), types_(std::move(types))
{
}

QSqlQuery& TAddressTable::Exec(QSqlQuery& scratch, const std::string& sql, const std::vector<QVariant>& values) const
{
    // Outside a transaction, the caller's scratch query is prepared and run, and the returned
    // reference then lives only as long as that scratch.
    QSqlQuery* query = &scratch;
    if (inTransaction_) {
        auto found = prepared_.find(sql);
        if (found == prepared_.end()) {
            // Cached queries run on addresses_, so Exec serves only the address table. A statement
            // that fails to prepare is erased, so the cache holds only prepared queries.
            found = prepared_.emplace(sql, QSqlQuery(addresses_)).first;
            found->second.setForwardOnly(true);
            if (!found->second.prepare(Q(sql))) {
                const std::string error = found->second.lastError().text().toStdString();
                prepared_.erase(found);
                throw EDatabaseError(error);
            }
        }
        query = &found->second;
    } else {
        scratch.setForwardOnly(true);
        if (!scratch.prepare(Q(sql)))
            throw EDatabaseError(scratch.lastError().text().toStdString());
    }
    // Binding by index rebinds every value of a reused cached query before each exec.
    for (std::size_t i = 0; i < values.size(); ++i)
        query->bindValue(static_cast<int>(i), values[i]);
    if (!query->exec())
        throw EDatabaseError(query->lastError().text().toStdString());
    return *query;
}

bool TAddressTable::Exists(const std::string& address, const std::string& name) const
{
    QSqlQuery scratch(addresses_);
    QSqlQuery& query =
        Exec(scratch, "SELECT 1 FROM " + addressTable + " WHERE \"Address\" = ? AND \"Name\" = ?", {Q(address), Q(name)});
    // finish ends the read, so a cached query kept for the transaction holds no open result when
    // it is bound and run again.
    const bool found = query.next();
    query.finish();
    return found;
}

void TAddressTable::Check(const TAddressRecord& record) const
{
    if (!IsOpen())
        throw EDatabaseError("Addresses: the table is not open");
    const struct {
        const char* Field;
        const std::string& Value;
        int Size;
        bool Required;
    } fields[] = {{"Address", record.Address, AddressSize, true},  {"Name", record.Name, NameSize, true},
                  {"Remarks", record.Remarks, RemarksSize, false}, {"Type", record.Type, TypeSize, true},
                  {"TextTyp", record.TextTyp, TextTypSize, false}};
    // Fields are checked in this order, and the first rule broken throws. Address, Name and Type
    // must hold more than blanks, while Remarks and TextTyp may be empty.
    for (const auto& field : fields) {
        if (field.Required && Trim(field.Value).empty())
            throw EDatabaseError(std::string("Field '") + field.Field + "' must have a value");
        // Values are stored as given, so a value with leading or trailing blanks passes the
        // required check and keeps its blanks.
        if (Length(field.Value) > field.Size)
            throw EDatabaseError(std::string("Field '") + field.Field + "' holds more than " +
                                 std::to_string(field.Size) + " characters: " + field.Value);
        // A line break in an address or name would reach a command line or a header later.
        if (field.Value.find_first_of("\r\n") != std::string::npos)
            throw EDatabaseError(std::string("Field '") + field.Field + "' holds a line break");
    }
}

void TAddressTable::Insert(const TAddressRecord& record)
{
    // The key check runs here, before the INSERT, so a duplicate is reported with its list entry.
    // Both statements go through Exec, so inside a transaction an import reuses them for every
    // record.
    Check(record);
    if (Exists(record.Address, record.Name))
        throw EDatabaseError("Key violation: " + ListEntry(record.Address, record.Name) + " is already in the table");
    QSqlQuery query(addresses_);
    Exec(query, "INSERT INTO " + addressTable + " (" + columns + ") VALUES (?, ?, ?, ?, ?)",
         {Q(record.Address), Q(record.Name), Q(record.Remarks), Q(record.Type),
         Q(record.TextTyp.empty() ? TextFormatNames().front() : record.TextTyp)});
}

void TAddressTable::Update(const TAddressRecord& old, const TAddressRecord& changed)
{
    Check(changed);
    // Exists runs only when the key changes, since a record keeping its key would find itself. The
    // WHERE clause uses the old key, so the row is found under its current values.
    if ((old.Address != changed.Address || old.Name != changed.Name) && Exists(changed.Address, changed.Name))
        throw EDatabaseError("Key violation: " + ListEntry(changed.Address, changed.Name) +
                             " is already in the table");
    Run(addresses_,
        "UPDATE " + addressTable +
            " SET \"Address\" = ?, \"Name\" = ?, \"Remarks\" = ?, \"Type\" = ?, \"TextTyp\" = ? WHERE \"Address\" = ? "
            "AND \"Name\" = ?",
        {Q(changed.Address), Q(changed.Name), Q(changed.Remarks), Q(changed.Type),
         Q(changed.TextTyp.empty() ? TextFormatNames().front() : changed.TextTyp), Q(old.Address), Q(old.Name)});
}

void TAddressTable::Remove(const std::string& address, const std::string& name)
{
    // A key that matches no row deletes nothing and raises no error.
    Run(addresses_, "DELETE FROM " + addressTable + " WHERE \"Address\" = ? AND \"Name\" = ?", {Q(address), Q(name)});
}

bool TAddressTable::InsertEntry(const std::string& entry, const std::string& type)
{
    if (!IsOpen())
        return false;
    // An entry such as ", Bob" gives an empty address, which Insert's Check refuses with an
    // exception rather than a false result.
    const auto [address, name] = SplitListEntry(entry);
    if (Exists(address, name))
        return false;
    Insert({address, name, "", type, TextFormatNames().front()});
    return true;
}

void TAddressTable::Begin()
{
    // The flag is set only after the database has started the transaction, so a failed Begin
    // leaves Exec in its scratch mode.
    if (!addresses_.transaction())
        throw EDatabaseError(addresses_.lastError().text().toStdString());
    inTransaction_ = true;
}

void TAddressTable::Commit()
{
    // The cache and the flag are reset before the commit, so both are cleared even when the commit
    // fails and throws.
    prepared_.clear();
    inTransaction_ = false;
    if (!addresses_.commit())
        throw EDatabaseError(addresses_.lastError().text().toStdString());
}

void TAddressTable::Rollback()
{
    // Clears the cache and the flag as Commit does, so the next statement takes Exec's scratch
    // path.
    prepared_.clear();
    inTransaction_ = false;
    addresses_.rollback();
}

std::vector<std::string> TAddressTable::Types() const
{
    std::vector<std::string> types;
    // A closed type table gives an empty list instead of an error.
    if (!types_.isOpen())
        return types;
    QSqlQuery query = Run(types_, "SELECT \"Type\" FROM " + typeTable + " ORDER BY rowid", {});
    while (query.next())
        types.push_back(S(query.value(0)));
    return types;
}

void TAddressTable::InsertType(const std::string& type)
{
    if (Trim(type).empty())
        throw EDatabaseError("Field 'Type' must have a value");
    if (Length(type) > TypeSize)
        throw EDatabaseError("Field 'Type' holds more than " + std::to_string(TypeSize) + " characters: " + type);
    Run(types_, "INSERT INTO " + typeTable + " (\"Type\") VALUES (?)", {Q(type)});
}

void TAddressTable::RenameType(const std::string& old, const std::string& type)
{
    if (Trim(type).empty())
        throw EDatabaseError("Field 'Type' must have a value");
    if (Length(type) > TypeSize)
        throw EDatabaseError("Field 'Type' holds more than " + std::to_string(TypeSize) + " characters: " + type);
    // Only the row with the smallest rowid holding the old name is renamed, so among equal names
    // just the first changes. An unknown old name changes nothing.
    Run(types_, "UPDATE " + typeTable + " SET \"Type\" = ? WHERE rowid = (SELECT min(rowid) FROM " + typeTable +
                    " WHERE \"Type\" = ?)",
        {Q(type), Q(old)});
}

void TAddressTable::RemoveType(const std::string& type)
{
    // Likewise, at most one row is deleted: the first one holding that name.
    Run(types_, "DELETE FROM " + typeTable + " WHERE rowid = (SELECT min(rowid) FROM " + typeTable +
                    " WHERE \"Type\" = ?)",
        {Q(type)});
}

int TAddressTable::Count(const TAddressView& view) const
{
    // A closed table counts as empty, so the model shows no rows.
    if (!IsOpen())
        return 0;
    std::vector<QVariant> values;
    const std::string where = FilterCondition(view, values);
    QSqlQuery query = Run(addresses_, "SELECT count(*) FROM " + addressTable + " WHERE " + where, values);
    return query.next() ? query.value(0).toInt() : 0;
}

std::vector<TAddressRecord> TAddressTable::Select(const TAddressView& view, const std::string& condition,
                                                  const std::vector<QVariant>& conditionValues,
                                                  const std::string& tail) const
{
    std::vector<TAddressRecord> records;
    if (!IsOpen())
        return records;
    std::vector<QVariant> values;
    // Filter values come first and the condition's values after them, matching the order of their
    // "?" marks in the WHERE text.
    const std::string where = FilterCondition(view, values) + " AND " + condition;
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    // The order fields tell every record apart, so LIMIT/OFFSET pages and the tuple comparisons
    // always meet the records in one fixed sequence.
    QSqlQuery query = Run(addresses_,
                          "SELECT " + columns + " FROM " + addressTable + " WHERE " + where + " ORDER BY " +
                              Joined(OrderFields(view.Order), ", ") + " " + tail,
                          values);
    while (query.next())
        records.push_back({S(query.value(0)), S(query.value(1)), S(query.value(2)), S(query.value(3)),
                           S(query.value(4))});
    return records;
}

std::vector<TAddressRecord> TAddressTable::Page(const TAddressView& view, int offset, int limit) const
{
    // The model's page 2 asks with offset 512 and limit 256.
    return Select(view, "1 = 1", {}, "LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset));
}

int TAddressTable::RowOf(const TAddressView& view, const TAddressRecord& record) const
{
    // These are checked up front because counting would still give a number for a record of
    // another type, or for one no longer in the table.
    if (!IsOpen() || (!view.TypeFilter.empty() && record.Type != view.TypeFilter) ||
        !Exists(record.Address, record.Name))
        return -1;
    std::vector<QVariant> values;
    std::string where = FilterCondition(view, values);
    where += " AND " + OrderComparison(view.Order, "<", record, values);
    // The row is the count of the view's records that come before this one. In name order with the
    // names Ann, Bob and Cy, two records come before Cy, so Cy is at row 2.
    QSqlQuery query = Run(addresses_, "SELECT count(*) FROM " + addressTable + " WHERE " + where, values);
    return query.next() ? query.value(0).toInt() : -1;
}

std::optional<TAddressRecord> TAddressTable::SearchNext(const TAddressView& view, TAddressField field,
                                                        const std::string& text,
                                                        const std::optional<TAddressRecord>& from,
                                                        bool skipFrom) const
{
    std::vector<QVariant> values;
    // Substring search with both sides in upper case; the searched text is bound, never spliced
    // into the SQL.
    std::string condition = "instr(upper(" + QuoteName(field == afAddress ? "Address" : "Name") + "), upper(?)) > 0";
    values.push_back(Q(text));
    // ">=" keeps `from` itself as a candidate, while ">" starts after it. Without `from`, the
    // search starts at the view's first record.
    if (from)
        condition += " AND " + OrderComparison(view.Order, skipFrom ? ">" : ">=", *from, values);
    std::vector<TAddressRecord> found = Select(view, condition, values, "LIMIT 1");
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<TAddressRecord> TAddressTable::Completions(const std::string& prefix, int limit) const
{
    // The typed text is a value: its own "%", "_" and backslash are escaped, so it matches itself.
    std::string pattern;
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    // "50%_a" becomes "50\%\_a%", and the trailing % makes it a prefix match. An empty prefix
    // gives "%", which matches every record.
    pattern += '%';
    // An empty type filter with aoKey gives the key order over all types, up to `limit` records.
    return Select({aoKey, ""}, "(\"Address\" LIKE ? ESCAPE '\\' OR \"Name\" LIKE ? ESCAPE '\\')",
                  {Q(pattern), Q(pattern)}, "LIMIT " + std::to_string(limit));
}

void TAddressTable::ForEach(const TAddressView& view, const std::function<void(const TAddressRecord&)>& visit) const
{
    constexpr int pageSize = 2000;
    std::optional<TAddressRecord> last;
    for (;;) {
        std::vector<QVariant> values;
        // Each page starts after the last record of the page before, using the order comparison
        // instead of an OFFSET, so no page re-reads the rows already handed out.
        const std::string condition = last ? OrderComparison(view.Order, ">", *last, values) : "1 = 1";
        const std::vector<TAddressRecord> page = Select(view, condition, values, "LIMIT " + std::to_string(pageSize));
        for (const TAddressRecord& record : page)
            visit(record);
        // A short page ends the walk. A view holding an exact multiple of 2000 records takes one
        // more query, which returns none.
        if (static_cast<int>(page.size()) < pageSize)
            return;
        last = page.back();
    }
}

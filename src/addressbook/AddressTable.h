// The rules of the address and address-type tables: inserting with the duplicate check over
// address and name, changing and deleting records, the orders and the type filter, pages of
// the ordered rows for the window's model, and the search. No widget: the forms, the import
// and brisko-cli all go through here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QSqlQuery>

#include "mime/msExceptions.h"
#include "session/MailTables.h"

// An error the table reports when a record is posted: a required field left empty, a text
// too long for its field, a key already present, a file that refuses to be written.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(std::string message) : Exception(std::move(message)) {}
    const char* ClassName() const override { return "EDatabaseError"; }
};

struct TAddressRecord {
    std::string Address;
    std::string Name;
    std::string Remarks;
    std::string Type;
    std::string TextTyp;
    bool operator==(const TAddressRecord&) const = default;
};

// The key order (address, name) and the two named orders.
enum TAddressOrder { aoKey, aoName, aoType };

// What the window shows: an order and, unless empty, only the records of one type.
struct TAddressView {
    TAddressOrder Order = aoKey;
    std::string TypeFilter;
};

enum TAddressField { afAddress, afName };

// The text format names in the order of the main window's text type list.
const std::vector<std::string>& TextFormatNames();
// The type an import gives a record.
inline const std::string ImportedType = "Undefined";
// The default of the type field.
inline const std::string DefaultType = "Undefiniert";
inline constexpr int AddressSize = 35;
inline constexpr int NameSize = 35;
inline constexpr int RemarksSize = 40;
inline constexpr int TypeSize = 20;
inline constexpr int TextTypSize = 10;

// A list entry "address, name" split at the first comma, both parts trimmed; an empty name
// becomes the address.
std::pair<std::string, std::string> SplitListEntry(const std::string& entry);
// The entry of a record in the transfer list.
std::string ListEntry(const std::string& address, const std::string& name);
// The first `size` characters of a UTF-8 text.
std::string CutText(const std::string& text, int size);

class TAddressTable {
public:
    // The address book over the session module's two tables.
    explicit TAddressTable(const TMailTables& tables)
        : TAddressTable(tables.Database(mtAdr), tables.Database(mtAdrType))
    {
    }
    // The connections of the open tables (TMailTables::Database).
    TAddressTable(QSqlDatabase addresses, QSqlDatabase types);

    bool IsOpen() const { return addresses_.isOpen(); }

    bool Exists(const std::string& address, const std::string& name) const;
    // Posts a new record; raises EDatabaseError with the reason when the table refuses it.
    void Insert(const TAddressRecord& record);
    // Replaces the record with the key of `old`.
    void Update(const TAddressRecord& old, const TAddressRecord& changed);
    void Remove(const std::string& address, const std::string& name);
    // The import rule for one list entry: nothing when the table is closed or holds the
    // address with the name already; otherwise a record with empty remarks and `type`.
    // Whether a record was added; raises EDatabaseError when the table refuses it.
    bool InsertEntry(const std::string& entry, const std::string& type = ImportedType);

    // Everything posted between these goes to the file together or not at all.
    void Begin();
    void Commit();
    void Rollback();

    // The types of the type table in table order.
    std::vector<std::string> Types() const;
    void InsertType(const std::string& type);
    void RemoveType(const std::string& type);
    void RenameType(const std::string& old, const std::string& type);

    int Count(const TAddressView& view) const;
    std::vector<TAddressRecord> Page(const TAddressView& view, int offset, int limit) const;
    // The position of a record in the view; -1 when it is not shown there.
    int RowOf(const TAddressView& view, const TAddressRecord& record) const;
    // The first record from `from` on (after it with `skipFrom`; from the start without one)
    // in the view's order whose field holds `text`, both compared in upper case.
    std::optional<TAddressRecord> SearchNext(const TAddressView& view, TAddressField field, const std::string& text,
                                             const std::optional<TAddressRecord>& from, bool skipFrom) const;
    // At most `limit` records whose address or name starts with `prefix` (letter case of
    // A to Z ignored), in the key order.
    std::vector<TAddressRecord> Completions(const std::string& prefix, int limit) const;
    // Every record of the view in order, handed one at a time, read in pages so that a large
    // table is never held whole.
    void ForEach(const TAddressView& view, const std::function<void(const TAddressRecord&)>& visit) const;

private:
    std::vector<TAddressRecord> Select(const TAddressView& view, const std::string& condition,
                                       const std::vector<QVariant>& values, const std::string& tail) const;
    void Check(const TAddressRecord& record) const;
    // Runs a statement that an import repeats for every record: inside a transaction it is
    // prepared once and kept until the transaction ends. The query to read the rows from.
    QSqlQuery& Exec(QSqlQuery& scratch, const std::string& sql, const std::vector<QVariant>& values) const;

    bool inTransaction_ = false;
    mutable std::map<std::string, QSqlQuery> prepared_;

    QSqlDatabase addresses_;
    QSqlDatabase types_;
};

/*
 * Carries the address book window's behaviour on top of an address table, a model holding the
 * displayed view, and a dialogs service. The filter, sort and search methods change the model's
 * view and then move current_, the selected row. Each change ends in Changed, which keeps current_
 * inside the rows and fires OnChanged. The transfer list is a plain vector of list entries; double
 * clicks, AddAllShown or LoadList fill it, and it is emptied into the table by InsertEntries or
 * handed to the caller through result_. Exports and list files go through file dialogs and report
 * failures in message boxes.
 */
#include "addressbook/AdrBookRules.h"

#include <algorithm>

#include "addressbook/AddressImport.h"
#include "mime/msStreams.h"
#include "mime/msText.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace {

// Offered by both Save list and Load list.
const std::string listFilter = "Address list (*.LST *.lst)";

std::string Quoted(const std::string& file)
{
    return "File: \"" + file + "\"";
}

}  // namespace

std::string& LastAddressSearch()
{
    // A function-local static: one text for the whole run, shared by every book that is opened and
    // offered as the default of the next search box.
    static std::string text;
    return text;
}

TAdrBookRules::TAdrBookRules(TAddressTable& table, TDialogs& dialogs, int caller)
    : table_(table), dialogs_(dialogs), caller_(caller), model_(table)
{
    // Errors raised by the model are shown as message boxes.
    model_.OnError = [this](const std::string& error) { dialogs_.MessageDlg(error, mtError, mbOK); };
    // RebuildFilter also sets current_ and calls Changed, before any OnChanged handler can have
    // been set.
    RebuildFilter();
}

void TAdrBookRules::Changed()
{
    // Clamps current_: with 5 rows a current of 7 becomes 4, and with no rows it becomes -1. A -1
    // with rows present becomes 0.
    if (current_ >= model_.rowCount())
        current_ = model_.rowCount() - 1;
    if (current_ < 0 && model_.rowCount() > 0)
        current_ = 0;
    if (OnChanged)
        OnChanged();
}

void TAdrBookRules::RebuildFilter()
{
    // The first entry is always All addresses, so index 0 means no type filter in SetFilter.
    filterEntries_ = {AllAddressesText};
    RunShowingError(dialogs_, [this] {
        for (const std::string& type : table_.Types())
            filterEntries_.push_back(type);
    });
    filterIndex_ = 0;
    TAddressView view = model_.View();
    view.TypeFilter.clear();
    model_.SetView(view);
    // After the view change the first row becomes current, or -1 for an empty view.
    current_ = model_.rowCount() > 0 ? 0 : -1;
    Changed();
}

void TAdrBookRules::SetFilter(int index)
{
    // An index outside the box is ignored, with no change at all.
    if (index < 0 || index >= static_cast<int>(filterEntries_.size()))
        return;
    filterIndex_ = index;
    TAddressView view = model_.View();
    view.TypeFilter = index == 0 ? std::string() : filterEntries_[static_cast<std::size_t>(index)];
    model_.SetView(view);
    current_ = model_.rowCount() > 0 ? 0 : -1;
    Changed();
}

void TAdrBookRules::SortByColumn(int column)
{
    TAddressView view = model_.View();
    switch (column) {
    case TAddressModel::colName: view.Order = aoName; break;
    case TAddressModel::colType: view.Order = aoType; break;
    // The remarks column has no order, so a click on it changes nothing.
    case TAddressModel::colRemarks: return;
    default: view.Order = aoKey;
    }
    // The record is taken before the view changes because current_ is a row in the old order; its
    // row in the new order then becomes current.
    const std::optional<TAddressRecord> current = CurrentRecord();
    model_.SetView(view);
    current_ = current ? table_.RowOf(view, *current) : 0;
    Changed();
}

void TAdrBookRules::Refresh(const std::optional<TAddressRecord>& select)
{
    model_.Reload();
    if (select) {
        // A record the view does not show (RowOf below 0) leaves current_ as it was; Changed then
        // clamps it.
        const int row = table_.RowOf(model_.View(), *select);
        if (row >= 0)
            current_ = row;
    }
    Changed();
}

void TAdrBookRules::SetCurrent(int row)
{
    // Sets the row without firing OnChanged; an out-of-range row is ignored.
    if (row >= 0 && row < model_.rowCount())
        current_ = row;
}

bool TAdrBookRules::Search(TAddressField field)
{
    const bool byAddress = field == afAddress;
    const std::optional<std::string> text =
        dialogs_.InputBox(byAddress ? "Search for address" : "Search for name",
                          byAddress ? "Insert address:" : "Insert name:", LastAddressSearch());
    // Cancelling the box keeps the remembered text and changes nothing.
    if (!text)
        return false;
    LastAddressSearch() = *text;
    TAddressView view = model_.View();
    // Address searches run in key order and name searches in name order. The view is set only when
    // the order differs, which avoids a needless reload.
    view.Order = byAddress ? aoKey : aoName;
    const std::optional<TAddressRecord> current = CurrentRecord();
    if (view.Order != model_.View().Order)
        model_.SetView(view);
    // A repeated search continues after the last hit, while the first one starts from the current
    // record. The last argument tells SearchNext which of the two it is.
    const std::optional<TAddressRecord>& from = lastHit_ ? lastHit_ : current;
    const std::optional<TAddressRecord> found = table_.SearchNext(view, field, *text, from, lastHit_.has_value());
    if (found) {
        lastHit_ = found;
        current_ = table_.RowOf(view, *found);
    } else {
        // When nothing is found the first row becomes current, and lastHit_ is kept.
        current_ = model_.rowCount() > 0 ? 0 : -1;
    }
    Changed();
    return found.has_value();
}

bool TAdrBookRules::Apply()
{
    const std::optional<TAddressRecord> record = CurrentRecord();
    if (!record)
        return false;
    result_.ModalResult = mrOk;
    result_.Address = record->Address;
    result_.Name = record->Name;
    // A record without a text type hands over the first format name.
    result_.TextType = record->TextTyp.empty() ? TextFormatNames().front() : record->TextTyp;
    return true;
}

void TAdrBookRules::AddToTransfer(const TAddressRecord& record)
{
    const std::string entry = ListEntry(record.Address, record.Name);
    // An entry that is already in the list is not added twice.
    if (std::find(transfer_.begin(), transfer_.end(), entry) == transfer_.end())
        transfer_.push_back(entry);
}

void TAdrBookRules::AddAllShown()
{
    if (dialogs_.MessageDlg("Insert all addresses shown into export list", mtConfirmation, mbYesNo) != mrYes)
        return;
    // The list is searched for every record, so a set of its entries keeps a large book fast.
    std::vector<std::string> sorted = transfer_;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> added;
    table_.ForEach(model_.View(), [&](const TAddressRecord& record) {
        std::string entry = ListEntry(record.Address, record.Name);
        if (!std::binary_search(sorted.begin(), sorted.end(), entry))
            added.push_back(std::move(entry));
    });
    // New entries are appended in view order after the existing ones, which keep their order
    // because only the copy was sorted.
    transfer_.insert(transfer_.end(), added.begin(), added.end());
}

bool TAdrBookRules::SaveList()
{
    const std::optional<std::string> file = dialogs_.SaveFileName("Save list", SharedDataFolder(), listFilter);
    if (!file)
        return false;
    const std::string path = WithExtension(*file, ".LST");
    try {
        WriteListFile(path, transfer_);
    } catch (const Exception&) {
        // Any Exception raised while writing is reported, and the transfer list stays as it is.
        dialogs_.MessageDlg(Quoted(path) + " could not been saved!", mtError, mbOK);
        return false;
    }
    return true;
}

bool TAdrBookRules::LoadList()
{
    const std::optional<std::string> file = dialogs_.OpenFileName("Load list", SharedDataFolder(), listFilter);
    if (!file)
        return false;
    std::vector<std::string> entries;
    try {
        entries = ReadListFile(*file);
    } catch (const EFOpenError& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // An entry containing a NUL byte marks a binary file, which is refused before anything is
    // added.
    const bool text = std::none_of(entries.begin(), entries.end(),
                                   [](const std::string& entry) { return entry.find('\0') != std::string::npos; });
    if (!text) {
        dialogs_.MessageDlg(Quoted(*file) + " could not been readed", mtError, mbOK);
        return false;
    }
    // A vCard or CSV file keeps its addresses in fields, not one "address, name" per line.
    const std::string content = ReadFileBytes(*file);
    // The file is read again as raw bytes to find its kind. For any kind other than a list, the
    // entries read above are replaced by the imported records.
    if (DetectAddressFile(content) != fkList) {
        entries.clear();
        std::string refused;
        for (const TImportEntry& entry : ReadAddressFile(content)) {
            if (!entry.Error.empty())
                refused += "\r" + entry.Where + ": " + entry.Error;
            for (const TAddressRecord& record : entry.Records)
                entries.push_back(ListEntry(record.Address, record.Name));
        }
        if (!refused.empty())
            dialogs_.MessageDlg("Not inserted:" + refused, mtError, mbOK);
    }
    // Entries are appended without a duplicate check.
    transfer_.insert(transfer_.end(), entries.begin(), entries.end());
    return true;
}

void TAdrBookRules::InsertEntries(const std::vector<std::string>& entries)
{
    std::vector<std::string> refused;
    try {
        // All entries go in one transaction. An error in a single entry is collected and the
        // others go on. An error from Begin or Commit rolls back every insert and shows only that
        // error.
        table_.Begin();
        for (const std::string& entry : entries) {
            try {
                table_.InsertEntry(entry);
            } catch (const EDatabaseError& error) {
                refused.push_back(entry + ": " + error.Message());
            }
        }
        table_.Commit();
    } catch (const EDatabaseError& error) {
        table_.Rollback();
        // The model is reloaded on both paths so the grid matches the table.
        model_.Reload();
        Changed();
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    model_.Reload();
    Changed();
    if (!refused.empty()) {
        std::string text = "Not inserted:";
        for (const std::string& line : refused)
            text += "\r" + line;
        dialogs_.MessageDlg(text, mtError, mbOK);
    }
}

void TAdrBookRules::ContentToAddressList()
{
    if (transfer_.empty()) {
        dialogs_.ShowMessage("No address in transfer list");
        return;
    }
    if (dialogs_.MessageDlg("Insert imports in address list?", mtConfirmation, mbYesNo) == mrYes)
        InsertEntries(transfer_);
    // The list is emptied even when the question is answered No.
    transfer_.clear();
}

void TAdrBookRules::InsertTransferEntry(int index)
{
    // Works only in import mode; in export mode a double click adds records instead.
    if (exportMode_ || index < 0 || index >= static_cast<int>(transfer_.size()))
        return;
    InsertEntries({transfer_[static_cast<std::size_t>(index)]});
}

bool TAdrBookRules::TransferTargetEnabled(int target) const
{
    // Only the caller's own list is enabled: target minus caller must equal ttTo minus abTo, which
    // is 11. So abTo maps to ttTo, abCc to ttCc and abBcc to ttBcc, and the main window enables
    // none.
    return caller_ != abMainWindow && target - caller_ == static_cast<int>(ttTo) - static_cast<int>(abTo);
}

bool TAdrBookRules::TransferTo(int target)
{
    // The transfer window keeps the menu enabled for the main window so that this message can be
    // shown.
    if (caller_ == abMainWindow) {
        dialogs_.ShowMessage("Start list transfer from Postoutput form!");
        return false;
    }
    if (!TransferTargetEnabled(target))
        return false;
    // Only fills result_; closing the window is left to whoever called TransferTo.
    result_.ModalResult = mrListTransfer;
    result_.TransferList = transfer_;
    result_.Target = target;
    return true;
}

bool TAdrBookRules::ExportShown(TAddressExport kind)
{
    const TExportChoice& choice = ExportChoice(kind);
    const std::optional<std::string> file =
        dialogs_.SaveFileName("Save as", DataRoot() + choice.FileName, choice.Filter);
    if (!file)
        return false;
    const std::string path = WithExtension(*file, choice.Extension);
    try {
        // The file is replaced as a whole by the export text of the current view; any Exception is
        // reported and false is returned.
        ReplaceSharedFileAtomically(path, ExportText(kind, table_, model_.View()));
    } catch (const Exception& error) {
        dialogs_.MessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // After an export the first row becomes current.
    current_ = model_.rowCount() > 0 ? 0 : -1;
    Changed();
    return true;
}

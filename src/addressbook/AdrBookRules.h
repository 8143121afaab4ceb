// The address book window's rules without its widgets: the filter box, the orders, the search,
// the hand-over to the outgoing form, the transfer list with its list files and the exports
// of the displayed addresses. Questions and file choices go to the dialogs service.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressModel.h"
#include "addressbook/AddressTable.h"
#include "addressbook/AddressLists.h"
#include "session/Dialogs.h"

// Which list of the outgoing form opened the book; 0 when the main window did.
enum TAdrBookCaller { abMainWindow = 0, abTo = 10, abCc = 11, abBcc = 12 };
// The target of a list transfer, one per list of the outgoing form.
enum TTransferTarget { ttTo = 21, ttCc = 22, ttBcc = 23 };
// The book ended handing over its transfer list.
constexpr int mrListTransfer = 8;

inline const std::string AllAddressesText = "All addresses";

// What the book hands its caller when it closes.
struct TAdrBookResult {
    int ModalResult = mrCancel;  // mrOk, mrCancel or mrListTransfer
    std::string Address;
    std::string Name;
    std::string TextType = "TXT-Text";
    std::vector<std::string> TransferList;
    int Target = 0;  // TTransferTarget for a list transfer
};

class TAdrBookRules {
public:
    TAdrBookRules(TAddressTable& table, TDialogs& dialogs, int caller);

    TAddressTable& Table() { return table_; }
    TAddressModel& Model() { return model_; }
    const TAdrBookResult& Result() const { return result_; }
    int Caller() const { return caller_; }

    // The filter box: "All addresses" and the types in table order. Rebuilding it selects
    // "All addresses" and switches the filter off.
    const std::vector<std::string>& FilterEntries() const { return filterEntries_; }
    int FilterIndex() const { return filterIndex_; }
    void RebuildFilter();
    void SetFilter(int index);
    // A click on a column title of the grid.
    void SortByColumn(int column);

    // Reads the rows again after a change of the table; `select` becomes current when shown.
    void Refresh(const std::optional<TAddressRecord>& select = std::nullopt);

    // The current row of the view, -1 when it is empty.
    int Current() const { return current_; }
    void SetCurrent(int row);
    std::optional<TAddressRecord> CurrentRecord() const { return model_.Record(current_); }

    // "&Search address" and "Search for &name": whether a record was found.
    bool Search(TAddressField field);

    // "&OK, apply" and the grid's double click outside the export mode: takes the current
    // record; false without one.
    bool Apply();

    // The import/export window.
    bool ExportMode() const { return exportMode_; }
    void SetExportMode(bool exportMode) { exportMode_ = exportMode; }
    std::string TransferCaption() const { return exportMode_ ? "Export address list" : "Import addresses"; }
    const std::vector<std::string>& TransferList() const { return transfer_; }
    // A double click on the grid in export mode.
    void AddToTransfer(const TAddressRecord& record);
    // "&All addresses": every record shown, after the question.
    void AddAllShown();
    void RemoveContent() { transfer_.clear(); }
    // "&Save list" and "&Load list"; whether a file was written or read.
    bool SaveList();
    bool LoadList();
    // "&Content to address list" and the double click on one entry in import mode.
    void ContentToAddressList();
    void InsertTransferEntry(int index);
    // The entries of "To Mail-out form" that can be chosen: only the caller's list.
    bool TransferTargetEnabled(int target) const;
    // Choosing a target: whether the book closes with the list transfer.
    bool TransferTo(int target);

    // The exports of the displayed addresses; whether a file was written.
    bool ExportShown(TAddressExport kind);

    // Called after anything that changed the rows or the filter box.
    std::function<void()> OnChanged;

private:
    void Changed();
    void InsertEntries(const std::vector<std::string>& entries);

    TAddressTable& table_;
    TDialogs& dialogs_;
    int caller_;
    TAddressModel model_;
    std::vector<std::string> filterEntries_;
    int filterIndex_ = 0;
    int current_ = -1;
    std::optional<TAddressRecord> lastHit_;
    bool exportMode_ = false;
    std::vector<std::string> transfer_;
    TAdrBookResult result_;
};

// The remembered text of the last search in this program run.
std::string& LastAddressSearch();

// The address book window: lists, filters, searches and edits the addresses, imports and
// exports address lists, and hands one address or the transfer list to the outgoing form.
#pragma once

#include <functional>

#include <QDialog>

#include "addressbook/AdrBookRules.h"
#include "addressbook/AdrBookWindows.h"

class QComboBox;
class QMenu;
class QTableView;

class TFormAdrBook : public QDialog {
public:
    // `caller` is the list of the outgoing form that opened the book (TAdrBookCaller).
    TFormAdrBook(TAddressTable& table, TDialogs& dialogs, int caller, QWidget* parent = nullptr);

    TAdrBookRules& Rules() { return rules_; }
    // "&Help" with its help context.
    std::function<void(int helpContext)> OnHelp;
    const TAdrBookResult& Result() const { return rules_.Result(); }

    TAdrEditWindow* EditWindow() const { return edit_; }
    TAdrTypeWindow* TypeWindow() const { return types_; }
    TAdrTransferWindow* TransferWindow() const { return transfer_; }

    void BtnOKClick();
    void GridDoubleClick();
    // " &Export" / "&Import": toggle the import/export window in that mode.
    void ToggleTransfer(bool exportMode);
    void ToggleTypes();
    // The displayed addresses as a list in the preview, with printing and the spreadsheet
    // export there.
    void PrintList();
    void NavigatorClick(const QString& caption);

private:
    void CreateControls();
    QMenu* CreateLocalMenu();
    void ShowCurrent();
    void FillFilterBox();

    TAdrBookRules rules_;
    TDialogs& dialogs_;
    QTableView* grid_ = nullptr;
    QComboBox* filter_ = nullptr;
    TAdrEditWindow* edit_ = nullptr;
    TAdrTypeWindow* types_ = nullptr;
    TAdrTransferWindow* transfer_ = nullptr;
    bool filling_ = false;
};

// The hand-over to the outgoing form: shows the book modally for its list `caller`
// (abTo, abCc, abBcc, or abMainWindow) and returns what the book handed over: with mrOk the
// address, name and text format name; with mrListTransfer the transfer list and the target
// (ttTo, ttCc, ttBcc).
TAdrBookResult ExecAddressBook(TAddressTable& table, TDialogs& dialogs, int caller, QWidget* parent);

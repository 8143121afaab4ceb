// The address book's three tool windows: "Edit address" for one record, "Type editing" over
// the type table, and the import/export window with the transfer list.
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "addressbook/AdrBookRules.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TAdrEditWindow : public QWidget {
public:
    TAdrEditWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent);
    // Shows the window for a new record (nothing) or for changing `record`.
    void Edit(const std::optional<TAddressRecord>& record);
    void RefillTypes();
    // "&Apply": posts and hides; an error the table reports keeps the window open.
    bool ApplyClick();
    void CancelClick();

private:
    TAdrBookRules& rules_;
    TDialogs& dialogs_;
    std::optional<TAddressRecord> old_;
    QLineEdit* address_;
    QLineEdit* name_;
    QComboBox* textType_;
    QLineEdit* remarks_;
    QComboBox* category_;
};

class TAdrTypeWindow : public QWidget {
public:
    TAdrTypeWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent);
    void Refill();
    void InsertClick();
    void DeleteClick();
    void EditClick();
    // Called after a type was posted or deleted.
    std::function<void()> OnTypesChanged;

private:
    TAdrBookRules& rules_;
    TDialogs& dialogs_;
    QListWidget* grid_;
};

class TAdrTransferWindow : public QWidget {
public:
    TAdrTransferWindow(TAdrBookRules& rules, TDialogs& dialogs, QWidget* parent);
    // Shows the list and the buttons of the rules' mode.
    void Refresh();
    QListWidget* List() const { return list_; }
    // Called when a target of "To Mail-out form" closed the book.
    std::function<void()> OnTransferred;

private:
    void FirstClick();
    void SecondClick();

    TAdrBookRules& rules_;
    TDialogs& dialogs_;
    QListWidget* list_;
    QPushButton* first_;
    QPushButton* second_;
    QPushButton* remove_;
    QToolButton* toMailOut_;
};

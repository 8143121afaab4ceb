// The set selection window: lists the connection sets of the data root and makes the chosen
// one the active set.
#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QTreeWidget;

class TToolWinSets : public QWidget {
public:
    explicit TToolWinSets(QWidget* parent);

    // Fills the list from the "*.set" files of `folder` and selects the active set's row.
    void Fill(const std::string& folder, const std::string& activeName);
    QTreeWidget* List() const { return listBoxDFU_; }
    // "&OK" or a double click.
    void ActionActivSet();

    // The set editor's changes to the list: a row added (or updated) and selected, a row
    // removed, and the first row made the active set (the list is filled first when empty).
    bool AddRow(const std::string& name, const std::string& designation);
    void RemoveRow(const std::string& name);
    void ActivateFirst(const std::string& folder, const std::string& activeName);

    // Raised with the chosen set's name before the window hides.
    std::function<void(const std::string& name)> OnActivate;
    // Raised whenever the window hides (OK, Cancel or its frame).
    std::function<void()> OnHidden;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QTreeWidget* listBoxDFU_;
};

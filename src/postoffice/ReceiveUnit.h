// The receive view: the receive list over the server's waiting messages or local message
// files, the mode buttons, the requirement boxes and the commands that collect, open,
// delete and move mail. The work itself is TReceiveWorkflow's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "postoffice/ReceiveWorkflow.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QItemSelectionModel;
class QSortFilterProxyModel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QToolButton;
class QTreeView;

class TFormReceive : public QWidget {
public:
    TFormReceive(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailModule& mail,
                 TResources& resources, TMailStore& store, QWidget* parent = nullptr);
    ~TFormReceive() override;

    TReceiveWorkflow& Workflow() { return flow_; }
    // The mail search, opened modally; "Search for eMail" stays off without it.
    void SetSearchEML(std::function<void()> search);
    // The main window's three receive buttons run the view's commands.
    void AttachMainButtons(QAbstractButton* collectAll, QAbstractButton* getList, QAbstractButton* listTransfer);

    // Rows of the list that are selected, in list order.
    std::vector<int> SelectedRows() const;
    // The workflow's row that a row of the (perhaps sorted) list shows; every command maps
    // the rows the user picked through this.
    int SourceRow(const QModelIndex& index) const;
    // 0 report, 1 large icons, 2 small icons.
    int ListStyle() const { return listStyle_; }

    void PerformOpenMode();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TRowModel;

    QAction* NewAction(const char* name, const std::string& caption, const QKeySequence& shortcut);
    void CreateControls();
    void FillRequirementBoxes();
    void ReadRequirements();
    void StoreRequirementIndex(QComboBox* box);
    // Runs a command; its error goes to a message box as every command's error does.
    void Run(const std::function<void()>& command);
    void RowsChanged();
    // Shows row `index` of the workflow, appending it when it is new.
    void ShowRow(int index);
    void UpdateEnabling();
    // Report, large icons or small icons.
    void SetListStyle(int style);
    void DoubleClicked(const QModelIndex& index);
    void ChooseWorkingFolder();

    TAppState& state_;
    TDialogs& dialogs_;
    TReceiveWorkflow flow_;
    TRowModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    QItemSelectionModel* selection_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QTreeView* report_ = nullptr;
    QListView* icons_ = nullptr;
    QComboBox* include_ = nullptr;
    QComboBox* exclude_ = nullptr;
    std::vector<QToolButton*> modeButtons_;
    std::vector<QAction*> actions_;
    std::function<void()> searchEML_;
    int listStyle_ = 0;
    bool boxesFilled_ = false;
};

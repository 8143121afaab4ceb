// "eMail Admin": the administration view. Left the two transfer-criteria grids of the
// receive workflow, right a small file manager for the mail folders with a message preview.
// What the commands do to files and folders lives in TAdminRules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "admin/AdminRules.h"
#include "mime/msmsg.h"
#include "session/MailTables.h"
#include "session/MainWindowPort.h"

class QAction;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QSqlTableModel;
class QTableView;
class QToolButton;
class QTreeView;
class TAdminFolderModel;
class THtmlMailView;

// What the view asks of the program around it.
struct TAdminHost {
    // Opens a file or link with the desktop; the shell's result number.
    std::function<int(const std::string& path, const std::string& folder)> ShellOpen;
    std::function<void(int helpContext)> ShowHelp;
    std::function<void()> SearchEML;
    // Opens the text snippet window for maintenance; without it the command stays off.
    std::function<void()> TextSnippets;
};

class TFormAdmin : public QWidget {
public:
    TFormAdmin(TAppState& state, TMainWindowPort& window, TDialogs& dialogs, TMailTables& tables, TAdminHost host,
               QWidget* parent = nullptr);
    ~TFormAdmin() override;

    TAdminRules& Rules() { return rules_; }
    // The folder selected in the tree (empty for none) and the names selected in the list.
    std::string SelectedFolder() const;
    std::vector<std::string> SelectedFileNames() const;
    // Selects a folder of the tree and lists its files.
    void SelectFolder(const std::string& folder);
    // Whether a preview is being read.
    bool Loading() const { return loading_; }

    void ActionAdmOpenMailExecute();
    void ActionAdmDelMailExecute();
    void ActionAdmMoveMailExecute();
    void ActionAdmRenFileExecute();
    void ActionAdmSysmenuExecute();
    void ActionAdmFolderNewExecute();
    void ActionAdmFolderRenExecute();
    void ActionAdmFolderDelExecute();
    void ActionAdmFolderBackupExecute(bool move);
    void ActionAdmMailPathExecute();
    // Files or a folder dropped on a folder of the tree.
    void DirTreeDrop(const std::vector<std::string>& paths, const std::string& dropFolder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreateCriteria();
    QTableView* CreateGrid(TMailTable table, const char* name, const char* title, const char* hint,
                           QSqlTableModel*& model, int& insertedRow);
    QWidget* CreateNavigator(QTableView* grid, QSqlTableModel* model, int& insertedRow, const char* name);
    void LeaveGrid(QSqlTableModel* model, int& insertedRow);
    QWidget* CreateMailAdmin();
    QWidget* CreatePreview();
    void CreateActions();
    void CreateMenus();
    void BindShortcuts();
    QAction* Action(const char* name, const char* caption, QKeySequence shortcut, void (TFormAdmin::*slot)());
    void ShowCaptions();
    void FileListSelectionChanged();
    void ClearPreview();
    void ShowPreview(const std::string& path);
    void UpdateEnabling();
    bool TreeHasFocus() const;
    void PreviewLinkClicked(const std::string& linkText);
    void SaveSplitter();

    TAppState& state_;
    TMainWindowPort& window_;
    TDialogs& dialogs_;
    TMailTables& tables_;
    TAdminHost host_;
    TAdminRules rules_;
    TmsMessage preview_;
    bool loading_ = false;
    bool destroying_ = false;
    QWidget* lastFocus_ = nullptr;

    QSqlTableModel* inklModel_ = nullptr;
    QSqlTableModel* exklModel_ = nullptr;
    int inklInserted_ = -1;
    int exklInserted_ = -1;
    QGroupBox* groupAdmin_ = nullptr;
    QLabel* labelDir_ = nullptr;
    QLabel* labelFile_ = nullptr;
    TAdminFolderModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    QTreeView* dirTree_ = nullptr;
    QTreeView* fileList_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLineEdit* editInfoSubj_ = nullptr;
    QLineEdit* editInfoFrom_ = nullptr;
    QLineEdit* editInfoDate_ = nullptr;
    QLineEdit* editInfoAttach_ = nullptr;
    THtmlMailView* memoBody_ = nullptr;

    QAction* actOpen_ = nullptr;
    QAction* actDel_ = nullptr;
    QAction* actMove_ = nullptr;
    QAction* actRenFile_ = nullptr;
    QAction* actSysmenu_ = nullptr;
    QAction* actFolderNew_ = nullptr;
    QAction* actFolderRen_ = nullptr;
    QAction* actFolderDel_ = nullptr;
    QAction* actFolderCopy_ = nullptr;
    QAction* actFolderMove_ = nullptr;
    QAction* actMailPath_ = nullptr;
    QAction* actTextSnipes_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QMenu* backupMenu_ = nullptr;
};

// The administration view's commands: its actions and menus, and what each does with the
// selection before the rules act on the files.
#include <filesystem>
#include <memory>

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileSystemModel>
#include <QMenu>
#include <QTreeView>

#include "admin/AdminFolderModel.h"
#include "admin/AdminUnit.h"
#include "mime/msText.h"
#include "platform/Folders.h"
#include "postoffice/MailFileNames.h"
#include "postoffice/ViewerRules.h"

namespace {
// Converts a std::string to a QString through QString::fromStdString.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
}  // namespace

// Creates a named action with its shortcut and adds it to the view. With
// WidgetWithChildrenShortcut, the shortcut fires only while focus is inside the view; the action
// is then connected to the member slot.
QAction* TFormAdmin::Action(const char* name, const char* caption, QKeySequence shortcut, void (TFormAdmin::*slot)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TFormAdmin::CreateActions()
{
    actOpen_ = Action("ActionAdmOpenMail", "&Open", QKeySequence(Qt::ALT | Qt::Key_Return),
                      &TFormAdmin::ActionAdmOpenMailExecute);
    actDel_ = Action("ActionAdmDelMail", "&Delete", QKeySequence(Qt::Key_Delete), &TFormAdmin::ActionAdmDelMailExecute);
    actMove_ = Action("ActionAdmMoveMail", "&Move", QKeySequence(Qt::Key_F7), &TFormAdmin::ActionAdmMoveMailExecute);
    actRenFile_ = Action("ActionAdmRenFile", "&Rename file", {}, &TFormAdmin::ActionAdmRenFileExecute);
    actSysmenu_ = Action("ActionAdmSysmenu", "&System menu", {}, &TFormAdmin::ActionAdmSysmenuExecute);
    actFolderNew_ = Action("ActionAdmFolderNew", "&New folder", QKeySequence(Qt::Key_Insert),
                           &TFormAdmin::ActionAdmFolderNewExecute);
    actFolderRen_ = Action("ActionAdmFolderRen", "&Rename folder", QKeySequence(Qt::Key_F2),
                           &TFormAdmin::ActionAdmFolderRenExecute);
    actFolderDel_ = Action("ActionAdmFolderDel", "&Delete folder", {}, &TFormAdmin::ActionAdmFolderDelExecute);
    // Copy and move share one handler that takes a move flag. They are made without Action, so
    // they have no shortcut and are not added to the view.
    actFolderCopy_ = new QAction("&Copy selected folder", this);
    actFolderCopy_->setObjectName("ActionAdmFolderCopy");
    connect(actFolderCopy_, &QAction::triggered, this, [this] { ActionAdmFolderBackupExecute(false); });
    actFolderMove_ = new QAction("&Move selected Folder", this);
    actFolderMove_->setObjectName("ActionAdmFolderMove");
    connect(actFolderMove_, &QAction::triggered, this, [this] { ActionAdmFolderBackupExecute(true); });
    actMailPath_ = Action("ActionAdmMailPath", "Folder:", {}, &TFormAdmin::ActionAdmMailPathExecute);
    actTextSnipes_ = new QAction("&Text\r\nsnippets", this);
    actTextSnipes_->setObjectName("ActionAdmTextSnipes");
    // Enabled only when the host supplies a TextSnippets callback, and the trigger checks the
    // callback again before calling it.
    actTextSnipes_->setEnabled(static_cast<bool>(host_.TextSnippets));
    connect(actTextSnipes_, &QAction::triggered, this, [this] {
        if (host_.TextSnippets)
            host_.TextSnippets();
    });
}

// Must run after CreateActions and after fileList_ and dirTree_ exist, because it moves the
// actions onto those widgets.
void TFormAdmin::BindShortcuts()
{
    // Del, F7, Ins and F2 mean the files only in the file list and the folders only in the
    // tree; in the criteria grids they keep their own meaning.
    for (QAction* action : {actOpen_, actDel_, actMove_, actRenFile_}) {
        // Taken off the view and bound with WidgetShortcut, so the key reaches the action only
        // while the file list itself has focus.
        removeAction(action);
        action->setShortcutContext(Qt::WidgetShortcut);
        fileList_->addAction(action);
    }
    // The same applies to the folder actions and the directory tree.
    for (QAction* action : {actFolderNew_, actFolderRen_, actFolderDel_}) {
        removeAction(action);
        action->setShortcutContext(Qt::WidgetShortcut);
        dirTree_->addAction(action);
    }
}

void TFormAdmin::CreateMenus()
{
    fileMenu_ = new QMenu(this);
    fileMenu_->setObjectName("FileMenu");
    // The menus reuse the same action objects, so a menu entry and its shortcut run the same slot.
    fileMenu_->addActions({actOpen_, actDel_, actMove_, actRenFile_, actSysmenu_});
    folderMenu_ = new QMenu(this);
    folderMenu_->setObjectName("FolderMenu");
    folderMenu_->addActions({actFolderNew_, actFolderRen_, actFolderDel_, actMailPath_});
    backupMenu_ = new QMenu(this);
    backupMenu_->setObjectName("BackupMenu");
    backupMenu_->addActions({actFolderMove_, actFolderCopy_});
}

void TFormAdmin::ActionAdmOpenMailExecute()
{
    const std::vector<std::string> names = SelectedFileNames();
    // Opens only when exactly one file is selected and the view is not loading.
    if (loading_ || names.size() != 1)
        return;
    const std::string path = SelectedFolder() + "/" + names.front();
    state_.CurrentMailFile = path;
    if (!QFileInfo(Q(path)).isFile())
        return;
    // A file matching "*.eml" is shown in the view's own show mode. Any other file goes to the
    // host's shell opener.
    if (MatchesMask(names.front(), "*.eml")) {
        state_.OpenMode = omShowFile;
        window_.SwitchView(vmShow);
        return;
    }
    // When there is no opener, or its result is 32 or less, the recorded current mail file is
    // cleared.
    if (!host_.ShellOpen || host_.ShellOpen(path, SelectedFolder()) <= 32)
        state_.CurrentMailFile.clear();
}

void TFormAdmin::ActionAdmDelMailExecute()
{
    const std::vector<std::string> names = SelectedFileNames();
    if (names.empty())
        return;
    rules_.DeleteMail(SelectedFolder(), names);
    // The preview is cleared after deleting, because it may show one of the deleted messages.
    ClearPreview();
}

void TFormAdmin::ActionAdmMoveMailExecute()
{
    const std::vector<std::string> names = SelectedFileNames();
    if (!names.empty())
        rules_.MoveMail(SelectedFolder(), names);
}

void TFormAdmin::ActionAdmRenFileExecute()
{
    // With the tree focused, "Rename file" edits the selected folder's name in place.
    if (TreeHasFocus() && dirTree_->currentIndex().isValid()) {
        dirTree_->edit(dirTree_->currentIndex());
        return;
    }
    const QModelIndex current = fileList_->currentIndex();
    // Renames only a single selection, by editing column 0 of the current row.
    if (current.isValid() && SelectedFileNames().size() == 1)
        fileList_->edit(current.siblingAtColumn(0));
}

void TFormAdmin::ActionAdmSysmenuExecute()
{
    // The desktop has no shared context menu for files; the view's own commands stand in.
    (TreeHasFocus() ? folderMenu_ : fileMenu_)->popup(QCursor::pos());
}

void TFormAdmin::ActionAdmFolderNewExecute()
{
    const std::string parent = SelectedFolder();
    // A new folder is made only from the tree and under a selected folder.
    if (!TreeHasFocus() || parent.empty())
        return;
    if (const std::optional<std::string> folder = rules_.NewFolder(parent)) {
        dirTree_->expand(dirTree_->currentIndex());
        // The model learns of the new folder from the file system; its name is edited once
        // it is there.
        const QString path = Q(*folder);
        // The connection lives in a shared_ptr captured by the lambda itself, so the lambda can
        // disconnect itself. Every directoryLoaded before the new folder's index exists is
        // ignored.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this, path, connection] {
            const QModelIndex index = folderModel_->index(path);
            if (!index.isValid())
                return;
            disconnect(*connection);
            dirTree_->setCurrentIndex(index);
            dirTree_->edit(index);
        });
        // Asks the model to load the parent's children, which leads to the directoryLoaded signal
        // handled above.
        folderModel_->fetchMore(dirTree_->currentIndex());
    }
}

void TFormAdmin::ActionAdmFolderRenExecute()
{
    const std::string folder = SelectedFolder();
    if (!TreeHasFocus() || folder.empty())
        return;
    if (const std::optional<std::string> renamed = rules_.RenameFolder(folder))
        SelectFolder(*renamed);
}

void TFormAdmin::ActionAdmFolderDelExecute()
{
    const std::string folder = SelectedFolder();
    if (!TreeHasFocus() || folder.empty())
        return;
    if (rules_.DeleteFolder(folder)) {
        // Clears the tree selection and sets the file list to an empty root, so neither view still
        // points at the deleted folder.
        dirTree_->setCurrentIndex(QModelIndex());
        fileList_->setRootIndex(fileModel_->setRootPath(QString()));
        dirTree_->viewport()->update();
    }
}

void TFormAdmin::ActionAdmFolderBackupExecute(bool move)
{
    const std::string folder = SelectedFolder();
    std::size_t listed = 0;
    if (!folder.empty())
        listed = QDir(Q(folder)).entryList(QDir::Files).size();
    // After a successful move the folder is selected again.
    if (rules_.FolderBackup(folder, listed, move) && move)
        SelectFolder(folder);
}

void TFormAdmin::ActionAdmMailPathExecute()
{
    rules_.ChooseWorkingFolder();
    // Captions and the tree are repainted for the newly chosen working folder.
    ShowCaptions();
    dirTree_->viewport()->update();
}

void TFormAdmin::DirTreeDrop(const std::vector<std::string>& paths, const std::string& dropFolder)
{
    // Only the view's own files and folders are taken; files dragged from elsewhere on the
    // desktop are not moved into the mail folders.
    const std::string mail = MailFolder();
    // A single path outside the mail folder, by prefix, cancels the whole drop.
    for (const std::string& path : paths)
        if (path.rfind(mail, 0) != 0)
            return;
    std::error_code error;
    // The error_code form keeps is_directory from throwing. Exactly one dropped directory is a
    // folder drop together with its plain file names; anything else is a file drop.
    if (paths.size() == 1 && std::filesystem::is_directory(paths.front(), error)) {
        const std::string dragged = paths.front();
        std::vector<std::string> files;
        for (const QString& name : QDir(Q(dragged)).entryList(QDir::Files))
            files.push_back(name.toStdString());
        if (rules_.DropFolder(dragged, files, dropFolder)) {
            SelectFolder(dropFolder);
            dirTree_->expand(dirTree_->currentIndex());
        }
        return;
    }
    // Files are dropped, then the target folder is selected whether or not the rules moved any.
    rules_.DropFiles(paths, dropFolder);
    SelectFolder(dropFolder);
}

void TFormAdmin::PreviewLinkClicked(const std::string& linkText)
{
    // A file named in a message is opened only on request, and never run.
    const std::string url = LinkUrl(linkText);
    // Opens the link only when an opener exists and MayOpenMessageLink agrees.
    if (host_.ShellOpen && MayOpenMessageLink(url, dialogs_))
        host_.ShellOpen(url, {});
}

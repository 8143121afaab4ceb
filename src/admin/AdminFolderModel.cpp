/*
 * Shows only real sub-folders (no files, no "." or "..") and allows renaming them on disk. It
 * labels the first column "eMail". Drops of local files onto a folder are accepted by passing
 * their paths to OnDrop, not by copying them in the model.
 */
#include "admin/AdminFolderModel.h"

#include <QMimeData>
#include <QUrl>

TAdminFolderModel::TAdminFolderModel(QObject* parent) : QFileSystemModel(parent)
{
    setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    setReadOnly(false);
}

QVariant TAdminFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("eMail");
    return QFileSystemModel::headerData(section, orientation, role);
}

Qt::DropActions TAdminFolderModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool TAdminFolderModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent)
{
    // A drop counts only on a valid folder index, with URLs in the data and a handler set;
    // anything else is refused without calling OnDrop.
    if (!data || !data->hasUrls() || !parent.isValid() || !isDir(parent) || !OnDrop)
        return false;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty())
        return false;
    OnDrop(paths, filePath(parent).toStdString());
    // The rules moved what could be moved; the dragging view must not remove anything itself.
    return false;
}

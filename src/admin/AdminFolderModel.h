// The folders of the administration view's tree: the file system below eMails, hidden
// folders left out, renamed in place on disk, and drops handed to the view's rules instead
// of the model's own copying, which would replace files of the same name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFileSystemModel>

class TAdminFolderModel : public QFileSystemModel {
public:
    explicit TAdminFolderModel(QObject* parent = nullptr);

    // The dropped paths and the folder they were dropped on.
    std::function<void(const std::vector<std::string>& paths, const std::string& dropFolder)> OnDrop;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::DropActions supportedDropActions() const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
};

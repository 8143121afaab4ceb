/*
 * Finds a file's MIME type by content and name, then returns the first of its specific and generic
 * icon names the current theme has, else the style's file icon.
 */
#include "send/AttachmentIcons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QStringList AttachmentIconNames(const std::string& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
    QStringList names{type.iconName()};
    // The generic name is tried only when it differs from the specific one.
    if (type.genericIconName() != type.iconName())
        names << type.genericIconName();
    return names;
}

}  // namespace

QIcon AttachmentIcon(const std::string& path)
{
    for (const QString& name : AttachmentIconNames(path))
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// The picture of an attachment row: the desktop icon theme's icon for the file's MIME type.
#pragma once

#include <string>

#include <QIcon>

// The theme's icon of the file's type (by content and name: "application-pdf"), then of its
// generic type ("x-office-document"), then the style's plain file icon when the theme has
// neither.
QIcon AttachmentIcon(const std::string& path);

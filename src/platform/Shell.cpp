// The desktop's side of files: its opener, its trash and its icons. Copies and moves never
// replace a file that is already there, and a batch that fails half-way is undone.
#include "platform/Shell.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace fs = std::filesystem;

namespace {
// Any result above 32 means success to the callers.
constexpr int kOpened = 42;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kBadProgram = 11;
constexpr int kNoAssociation = 31;

// The platform's own services first (they know portals and desktop-specific openers); a
// platform without them, like the command-line tool without any, asks the freedesktop
// opener directly.
int OpenWithDesktop(const QUrl& url)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QDesktopServices::openUrl(url))
        return kOpened;
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
    return !opener.isEmpty() && QProcess::startDetached(opener, {target}) ? kOpened : kNoAssociation;
}

// "mailto:", "http://": a scheme of at least two letters, so that nothing that reads as a
// path is taken for a link.
bool IsLink(const QUrl& url, const std::string& path)
{
    return url.isValid() && url.scheme().size() >= 2 && !url.isLocalFile() && path.front() != '/';
}

std::string Quoted(const fs::path& path)
{
    return std::string(1, '"').append(path.string()).append(1, '"');
}

// Puts `source` at `target`, never replacing a file there (the error is then file_exists).
// A move links the file, so that the source can be removed once the whole batch is in
// place; across file systems it copies like a copy does.
bool Place(const fs::path& source, const fs::path& target, bool move, std::error_code& error)
{
    if (move) {
        if (::link(source.c_str(), target.c_str()) == 0)
            return true;
        // EXDEV: another file system; EPERM: one without hard links.
        if (errno != EXDEV && errno != EPERM) {
            error.assign(errno, std::system_category());
            return false;
        }
    }
    if (!fs::copy_file(source, target, fs::copy_options::none, error))
        return false;
    // The file date stands in for a missing Date header, so a copy keeps it.
    std::error_code ignored;
    fs::last_write_time(target, fs::last_write_time(source, ignored), ignored);
    return true;
}

// "name (2).ext", "name (3).ext", ...
fs::path Numbered(const fs::path& name, int number)
{
    return name.stem().string() + " (" + std::to_string(number) + ")" + name.extension().string();
}
}  // namespace

int ShellExecuteOpen(const std::string& path, const std::string& parameters, const std::string& folder)
{
    const QString workFolder = QString::fromStdString(folder);
    if (!folder.empty() && !QFileInfo(workFolder).isDir())
        return kPathNotFound;
    if (path.empty())
        return kFileNotFound;
    const QUrl url(QString::fromStdString(path));
    QString file = url.isLocalFile() ? url.toLocalFile() : QString::fromStdString(path);
    if (QDir::isRelativePath(file) && !folder.empty())
        file = QDir(workFolder).filePath(file);
    const QFileInfo info(file);
    // A file of that name wins over a link that looks like it ("ab:cd.txt").
    if (!info.exists() && IsLink(url, path))
        return OpenWithDesktop(url);
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? kFileNotFound : kPathNotFound;
    if (!info.isReadable())
        return kAccessDenied;
    // Parameters only mean something to a program; a document is opened without them.
    if (parameters.empty() || info.isDir() || !info.isExecutable())
        return OpenWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()));
    // The parameters become an argument vector: no shell ever sees them.
    const QStringList arguments = QProcess::splitCommand(QString::fromStdString(parameters));
    const QString start = folder.empty() ? info.absolutePath() : workFolder;
    return QProcess::startDetached(info.absoluteFilePath(), arguments, start) ? kOpened : kBadProgram;
}

std::string ShellErrorText(int result)
{
    switch (result) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application asso tothe given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return "ShellExecute failed with error #" + std::to_string(result);
    }
}

bool MoveToTrash(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = "Cannot move \"" + path + "\" to the trash. " + reason;
        return false;
    };
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return fail(std::strerror(ENOENT));
    // Without the data home, Qt would make a trash below the current folder instead.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome))
        return fail("The folder \"" + dataHome.toStdString() + "\" cannot be created.");
    QFile trashed(file);
    if (!trashed.moveToTrash())
        return fail(trashed.errorString().toStdString());
    if (QFileInfo::exists(file) || !QFileInfo::exists(trashed.fileName()))
        return fail("The file did not arrive in the trash.");
    return true;
}

bool CopyFiles(const std::vector<std::string>& sources, const std::string& targetFolder, unsigned flags,
               std::vector<std::string>* targets, std::string* error)
{
    const bool move = flags & foMove;
    std::vector<fs::path> written;
    auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        for (const fs::path& target : written)
            fs::remove(target, ignored);
        if (targets)
            targets->clear();
        if (error)
            *error = reason;
        return false;
    };
    const fs::path folder(targetFolder);
    std::error_code status;
    if (!fs::is_directory(folder, status))
        return fail("Cannot copy to " + Quoted(folder) + ". " + std::strerror(ENOENT));

    for (const std::string& source : sources) {
        const fs::path from(source);
        if (!fs::is_regular_file(from, status))
            return fail("Cannot copy " + Quoted(from) + ". " +
                        (fs::exists(from, status) ? "It is not a file." : std::strerror(ENOENT)));
        // Checked before anything is placed: a source that cannot be removed later would
        // leave a move half done.
        if (move && ::access(from.parent_path().empty() ? "." : from.parent_path().c_str(), W_OK) != 0)
            return fail("Cannot move " + Quoted(from) + ". " + std::strerror(errno));
        fs::path name = from.filename();
        for (int number = 2;; ++number) {
            std::error_code placed;
            if (Place(from, folder / name, move, placed)) {
                written.push_back(folder / name);
                break;
            }
            if (placed != std::errc::file_exists || !(flags & foRenameOnCollision) || number > 9999)
                return fail("Cannot copy " + Quoted(from) + " to " + Quoted(folder / name) + ". " + placed.message());
            name = Numbered(from.filename(), number);
        }
    }

    if (move) {
        for (size_t i = 0; i < sources.size(); ++i) {
            if (::unlink(sources[i].c_str()) == 0)
                continue;
            const std::string reason = "Cannot move " + Quoted(sources[i]) + ". " + std::strerror(errno);
            // The sources removed so far come back from their new places; a target that
            // cannot be put back stays where it is rather than being lost.
            for (size_t j = 0; j < i; ++j) {
                std::error_code restored;
                if (!Place(written[j], sources[j], true, restored))
                    written[j].clear();
            }
            return fail(reason);
        }
    }
    if (targets) {
        targets->clear();
        for (const fs::path& target : written)
            targets->push_back(target.string());
    }
    return true;
}

QIcon AssociatedIcon(const std::string& fileName)
{
    // Icons need a GUI application; the command-line tool has none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(fileName), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

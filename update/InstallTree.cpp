#include "update/InstallTree.h"

#include "platform/InstallTreeFs.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool IsPlainFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

} // namespace

QString InstallTree::FolderName()
{
    return QStringLiteral(PHOTO_APP_NAME);
}

InstallTree::Location InstallTree::Locate(const QString &applicationDir, InstallTreeFs &fs)
{
    Location location;
    location.Path = QDir::cleanPath(QDir(applicationDir).absoluteFilePath(QStringLiteral("..")));
    const QString name = FolderName();
    if (QFileInfo(location.Path).fileName() != name || !IsPlainFolder(location.Path)
        || !IsPlainFile(location.Path + QStringLiteral("/bin/") + name)
        || !IsPlainFolder(location.Path + QStringLiteral("/share/") + name)) {
        location.State = Status::NotOwnFolder;
        return location;
    }
    location.State = fs.CanReplace(location.Path) ? Status::Ok : Status::NotWritable;
    return location;
}

bool InstallTree::IsCompleteTree(const QString &tree)
{
    const QString name = FolderName();
    const QString program = tree + QStringLiteral("/bin/") + name;
    const QString productList =
        tree + QStringLiteral("/share/") + name + QLatin1Char('/') + name + QStringLiteral(".plist");
    return IsPlainFolder(tree) && IsPlainFile(program) && QFileInfo(program).isExecutable()
           && IsPlainFile(productList);
}

/*
 * Recognises an installation by its folder layout and reads its version. Locate judges the tree
 * the running program sits in, while IsCompleteTree and VersionOf take any tree by its path. All
 * of them derive their paths from FolderName, and symbolic links are not accepted for the items
 * checked.
 */
#include "update/InstallTree.h"

#include "platform/InstallTreeFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

bool IsPlainFile(const QString &path)
{
    // isFile() follows a link to its target, so links have to be excluded separately.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool IsPlainFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// A product property list is a few KiB; anything far larger is no list.
constexpr qint64 kMaxProductListBytes = 1024 * 1024;

QString ProductListOf(const QString &tree)
{
    const QString name = InstallTree::FolderName();
    return tree + QStringLiteral("/share/") + name + QLatin1Char('/') + name + QStringLiteral(".plist");
}

} // namespace

QString InstallTree::FolderName()
{
    return QStringLiteral(PHOTO_APP_NAME);
}

InstallTree::Location InstallTree::Locate(const QString &applicationDir, InstallTreeFs &fs)
{
    Location location;
    // Resolved as text: "/opt/x/bin/.." becomes "/opt/x". The path is filled in even when the tree
    // is refused, so a caller can show it.
    location.Path = QDir::cleanPath(QDir(applicationDir).absoluteFilePath(QStringLiteral("..")));
    const QString name = FolderName();
    if (QFileInfo(location.Path).fileName() != name || !IsPlainFolder(location.Path)
        || !IsPlainFile(location.Path + QStringLiteral("/bin/") + name)
        || !IsPlainFolder(location.Path + QStringLiteral("/share/") + name)) {
        location.State = Status::NotOwnFolder;
        return location;
    }
    // Asked last, so fs only ever sees a path with the expected layout.
    location.State = fs.CanReplace(location.Path) ? Status::Ok : Status::NotWritable;
    return location;
}

bool InstallTree::IsCompleteTree(const QString &tree)
{
    const QString name = FolderName();
    const QString program = tree + QStringLiteral("/bin/") + name;
    const QString productList = ProductListOf(tree);
    return IsPlainFolder(tree) && IsPlainFile(program) && QFileInfo(program).isExecutable()
           && IsPlainFile(productList);
}

QString InstallTree::VersionOf(const QString &tree)
{
    QFile file(ProductListOf(tree));
    // Type and size are tested before opening, so an oversized file is never parsed.
    if (!IsPlainFile(file.fileName()) || file.size() > kMaxProductListBytes || !file.open(QIODevice::ReadOnly))
        return QString();
    // <plist><dict> ... <key>Version</key><string>12.0.1.0</string> ... </dict></plist>
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist") || !xml.readNextStartElement()
        || xml.name() != QLatin1String("dict"))
        return QString();
    bool versionNext = false;
    // Ends at the closing tag of the dict or at malformed XML; both lead to the empty result.
    while (xml.readNextStartElement()) {
        const bool isKey = xml.name() == QLatin1String("key");
        const bool isString = xml.name() == QLatin1String("string");
        // Moves past the whole element, nested ones included, so a "Version" key inside an inner
        // dict is not taken for this one.
        const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
        // The element right after the key decides: a value that is not a string gives an empty
        // version.
        if (versionNext)
            return isString ? text.trimmed() : QString();
        versionNext = isKey && text == QLatin1String("Version");
    }
    return QString();
}

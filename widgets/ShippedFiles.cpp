/*
 * Holds two paths in function-local statics and reads single values from the product property
 * list. The setters have to run before the readers, which otherwise work with empty paths. The
 * list is opened anew for each value, so a changed path takes effect at the next read.
 */
#include "widgets/ShippedFiles.h"

#include "widgets/PropertyListFormat.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString &StoredPlistPath()
{
    static QString path;
    return path;
}

QString &StoredResourcesPath()
{
    static QString path;
    return path;
}

} // namespace

void ShippedFiles::SetProductPlistPath(const QString &path)
{
    StoredPlistPath() = path;
}

void ShippedFiles::SetOuterResourcesPath(const QString &path)
{
    StoredResourcesPath() = path;
}

QString ShippedFiles::ProductPlistPath()
{
    return StoredPlistPath();
}

QString ShippedFiles::OuterResourcesPath()
{
    return StoredResourcesPath();
}

QString ShippedFiles::OuterResource(const QString &relative)
{
    // The two parts are joined as they stand, with no separator added, so relative brings its own
    // leading slash.
    return OuterResourcesPath() + relative;
}

QUrl ShippedFiles::OuterResourceUrl(const QString &relative)
{
    return QUrl::fromLocalFile(OuterResource(relative));
}

QString ShippedFiles::ProductText(const QString &key)
{
    const QString path = ProductPlistPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    QSettings list(path, PropertyListFormat::Format());
    return list.value(key).toString();
}

int ShippedFiles::ProductInteger(const QString &key)
{
    const QString path = ProductPlistPath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return 0;
    QSettings list(path, PropertyListFormat::Format());
    bool ok = false;
    const int value = list.value(key).toInt(&ok);
    // ok is false for a missing key as well as for text that is no number. A stored 0 cannot be
    // told from either.
    return ok ? value : 0;
}

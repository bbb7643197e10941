#include "widgets/ShippedFiles.h"

#include "widgets/PropertyListFormat.h"
#include "scan/GlobalApp.h"

#include <QFileInfo>
#include <QSettings>

QString ShippedFiles::ProductPlistPath()
{
    return GlobalApp::Instance().ProductPlistPath;
}

QString ShippedFiles::OuterResourcesPath()
{
    return GlobalApp::Instance().OuterResourcesPath;
}

QString ShippedFiles::OuterResource(const QString &relative)
{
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
    return ok ? value : 0;
}

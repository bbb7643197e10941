/*
 * Answers two hook calls that need a result even when the window set no function: a set hook
 * decides alone, otherwise a built-in answer is given.
 */
#include "results/views/ResultsViewHooks.h"

#include <QCoreApplication>
#include <QStringList>

QString ResultsViewHooks::CallGetExtensionName(qint64 typeId) const
{
    if (GetExtensionName)
        return GetExtensionName(typeId);
    return QCoreApplication::translate("ScanResults", "OTHER FILES");
}

bool ResultsViewHooks::CallIsPhotoFileType(const QString &typeName) const
{
    if (IsPhotoFileType)
        return IsPhotoFileType(typeName);
    static const QStringList photos = {QStringLiteral("JPEG"), QStringLiteral("JPG"),  QStringLiteral("TIFF"),
                                       QStringLiteral("TIF"),  QStringLiteral("PNG"),  QStringLiteral("BMP"),
                                       QStringLiteral("GIF"),  QStringLiteral("PSD")};
    // Compared without outer spaces and case: " jpeg " counts as "JPEG".
    return photos.contains(typeName.trimmed(), Qt::CaseInsensitive);
}

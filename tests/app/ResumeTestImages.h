#pragma once

#include "TestDiskImages.h"

#include "Fixtures.h"

#include <QFileInfo>
#include <QSettings>

// Disk images for the resume window's lists: the fixture disks (made by
// sfdisk, sgdisk and mkfs) copied sparsely and closed with one of our
// trailers, and small files for the image checks.
namespace ResumeTestImages {

// A copy of fixture `name` at `path` with a trailer of `kind` behind its data.
inline bool FixtureAsImage(const QString &name, const QString &path, MediaKindCode kind,
                           quint8 byteOrderFlag = 1)
{
    const QString source = fixturePath(name);
    if (!QFileInfo::exists(source) || !TestDiskImages::Run("cp", {"--sparse=always", source, path}))
        return false;
    const qint64 bytes = QFileInfo(path).size();
    QFile f(path);
    return f.open(QIODevice::Append)
           && f.write(MakeTrailer(kind, quint64(bytes) / 512, 512, byteOrderFlag).Encode()) == IMAGETRAILER::Size;
}

// A small image of zeros with a trailer.
inline QString SmallImage(const QString &path, MediaKindCode kind, quint8 byteOrderFlag = 1)
{
    WriteImageFile(path, QByteArray(4096, '\0'), MakeTrailer(kind, 8, 512, byteOrderFlag));
    return path;
}

// Writes paths as the settings array `array` (entry key the array's name),
// as the imaging and the results window store them.
inline void WriteSettingsArray(QSettings &settings, const QString &array, const QStringList &paths)
{
    settings.beginWriteArray(array);
    for (int i = 0; i < paths.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(array, paths[i]);
    }
    settings.endArray();
}

} // namespace ResumeTestImages

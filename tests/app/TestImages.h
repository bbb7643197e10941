#pragma once

#include "device/VOLUMEINFO.h"
#include "device/IMAGETRAILER.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a disk-image file as the imaging subsystem does: the data, then a
// 516-byte trailer of ours.
inline IMAGETRAILER MakeTrailer(MediaKindCode kind, quint64 units, quint32 sectorSize = 512, quint8 flag = 1)
{
    IMAGETRAILER t = IMAGETRAILER::Blank();
    t.UnitCount = units;
    t.ImageType = quint32(kind);
    t.SourceSectorSize = sectorSize;
    t.ByteOrderFlag = flag;
    t.DeviceName = QStringLiteral("Test Disk");
    t.CreatedText = QStringLiteral("Sun Dec 13 2026 , 10:00:00");
    return t;
}

inline bool WriteImageFile(const QString &path, const QByteArray &data, const IMAGETRAILER &trailer)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size() && file.write(trailer.Encode()) == IMAGETRAILER::Size;
}

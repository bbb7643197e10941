#pragma once

#include "device/FormatSizeText.h"
#include "device/PartitionMapWalk.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

// The disk record the walk tests start from: disk number 1, removable, with a
// serial text, read from `path` with `sectorSize`-byte sectors.
inline VOLUMEINFO TestDisk(const QString &path, quint64 sizeBytes, quint32 sectorSize = 512)
{
    VOLUMEINFO disk;
    disk.SetDevicePath(path);
    disk.SectorSize = sectorSize;
    disk.SizeBytes = sizeBytes;
    disk.DeviceNumber = 1;
    disk.SerialText = QStringLiteral("SER-0042");
    disk.Removable = true;
    disk.MediaKind = MediaKindCode::BlockStorage;
    return disk;
}

// Walks `disk` as a device load would: records numbered from 2. What the
// walk tells of a map it could not read whole goes to *told (when given).
inline QList<VOLUMEINFO> WalkDisk(const VOLUMEINFO &disk,
                                  PartitionWalkOptions::Flavor flavor = PartitionWalkOptions::Flavor::Disk,
                                  PartitionMapShortfall *told = nullptr)
{
    PartitionWalkOptions options;
    options.WalkFlavor = flavor;
    if (told)
        options.MapNotReadWhole = [told](const PartitionMapShortfall &s) { *told = s; };
    WalkCounters counters;
    counters.NextDeviceNumber = 2;
    return PartitionMapWalk::Walk(disk, options, counters);
}

// What one volume record of a walk must hold besides the fields every walked
// volume takes from its disk.
struct ExpectedVolume
{
    const char *Name;
    const char *Tag;
    FsClassCode Class;
    PartitionSchemeCode Scheme;
    quint64 Start;
    quint64 Count;
    quint8 TypeCode;
};

// Checks every field the walk sets on `records` against `expected`, in order.
inline void ExpectVolumes(const QList<VOLUMEINFO> &records, const VOLUMEINFO &disk,
                          const QList<ExpectedVolume> &expected)
{
    ASSERT_EQ(records.size(), expected.size());
    for (int i = 0; i < records.size(); ++i) {
        const VOLUMEINFO &r = records[i];
        const ExpectedVolume &e = expected[i];
        SCOPED_TRACE(std::string("volume ") + std::to_string(i) + " " + e.Name);
        EXPECT_EQ(r.DisplayName.toStdString(), e.Name);
        EXPECT_EQ(r.NameLength, quint32(r.DisplayName.size() * 2));
        EXPECT_EQ(r.FsTag.toStdString(), e.Tag);
        EXPECT_EQ(r.FsClass, e.Class);
        EXPECT_EQ(r.PartitionScheme, e.Scheme);
        EXPECT_EQ(r.StartSector, e.Start);
        EXPECT_EQ(r.SectorCount, e.Count);
        EXPECT_EQ(r.PartitionTypeCode, e.TypeCode);
        EXPECT_EQ(r.ParentNumber, disk.DeviceNumber);
        EXPECT_EQ(r.DeviceNumber, quint32(i + 2));
        EXPECT_EQ(r.VolumeIndex, quint32(i + 1));
        EXPECT_EQ(r.SectorSize, disk.SectorSize);
        EXPECT_EQ(r.DevicePath, disk.DevicePath);
        EXPECT_EQ(r.DevicePathLength, disk.DevicePathLength);
        EXPECT_EQ(r.SerialText, disk.SerialText);
        EXPECT_EQ(r.Removable, disk.Removable);
        EXPECT_FALSE(r.IpodMedia);
        EXPECT_TRUE(r.BsdName.isEmpty());
        EXPECT_TRUE(r.MountPoint.isEmpty());
        EXPECT_EQ(r.MediaKind, MediaKindCode::None);
    }
}

// The little-endian number of `bytes` bytes at `offset` of a file.
inline quint64 FileNumberAt(const QString &path, qint64 offset, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return 0;
    QByteArray data = file.read(bytes);
    data.resize(8, '\0');
    return qFromLittleEndian<quint64>(data.constData());
}

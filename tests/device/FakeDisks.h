#pragma once

#include "device/DiskSurvey.h"
#include "device/ScopedSectorSource.h"
#include "platform/DiskServices.h"
#include "platform/fake/FakeDiskArrivalMonitor.h"
#include "platform/fake/FakeDiskEnumerator.h"
#include "platform/fake/FakeDiskToolAnswers.h"
#include "platform/fake/FakeSectorSource.h"
#include "platform/fake/FakeVolumeNameSource.h"

#include "DiskImageBuilder.h"
#include "HeldSectorSource.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// A disk of 4 MiB whose MBR lists one FAT32 partition at sector 2048.
inline QByteArray DiskWithOneVolume()
{
    QByteArray bytes(4 << 20, '\0');
    uchar *entry = reinterpret_cast<uchar *>(bytes.data()) + 446;
    entry[4] = 0x0C;
    qToLittleEndian<quint32>(2048, entry + 8);
    qToLittleEndian<quint32>(4096, entry + 12);
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    return bytes;
}

// Disk services made of fakes, and disks served from memory under their
// device paths, whose reads a test may hold (Held). The disks' listings
// still under way when it goes are let go and waited for.
struct FakeDisks
{
    FakeDisks() = default;
    FakeDisks(const FakeDisks &) = delete;
    FakeDisks &operator=(const FakeDisks &) = delete;
    ~FakeDisks()
    {
        Held->LetGoAll();
        EXPECT_TRUE(DiskSurvey::Instance().WaitUntilIdle(60000)) << "a disk's listing never ended";
    }

    FakeDiskEnumerator *Enumerator = new FakeDiskEnumerator;
    FakeDiskToolAnswers *Tools = new FakeDiskToolAnswers;
    FakeVolumeNameSource *Names = new FakeVolumeNameSource;
    FakeDiskArrivalMonitor *Monitor = new FakeDiskArrivalMonitor;
    std::shared_ptr<DiskServices> Services = std::make_shared<DiskServices>(
        std::unique_ptr<DiskEnumerator>(Enumerator), std::unique_ptr<DiskToolAnswers>(Tools),
        std::unique_ptr<VolumeNameSource>(Names), std::unique_ptr<DiskArrivalMonitor>(Monitor));
    std::shared_ptr<FakeSectorSource> Sectors = std::make_shared<FakeSectorSource>();
    std::shared_ptr<testsupport::HeldSectorSource> Held = std::make_shared<testsupport::HeldSectorSource>(Sectors);
    ScopedSectorSource Scope{Held};

    // A block-storage medium with the given bytes at "/dev/" + name.
    WholeMedium &AddDisk(const QString &name, const QByteArray &bytes, quint32 blockSize = 512,
                         const QString &model = QStringLiteral("ACME Disk"))
    {
        WholeMedium m;
        m.BsdName = name;
        m.RegistryName = model + QLatin1String(" Media");
        m.HasSize = true;
        m.SizeBytes = quint64(bytes.size());
        m.MediaKind = 1;
        m.BlockSize = blockSize;
        Enumerator->Media.append(m);
        Sectors->SetImage(QLatin1String("/dev/") + name, bytes);
        return Enumerator->Media.last();
    }
};

// A disk of `sectors` 512-byte sectors: an MBR with a FAT32 partition at 2048
// (its boot sector names FAT32, no more) and an NTFS partition at 6144 whose
// boot sector says 8 sectors per cluster and MFT cluster 4.
inline QByteArray MbrDiskBytes(quint32 sectors = 8192)
{
    QByteArray bytes(int(sectors) * 512, '\0');
    bytes.replace(0, 512, DiskImageBuilder::PartitionTable({{0x0B, 2048, 4096}, {0x07, 6144, 2048}}));
    std::copy_n("FAT32   ", 8, bytes.data() + 2048 * 512 + 82);
    char *boot = bytes.data() + 6144 * 512;
    std::copy_n("NTFS    ", 8, boot + 3);
    boot[13] = 8;
    qToLittleEndian<quint64>(4, boot + 48);
    return bytes;
}

// A disk with a GUID table of one basic-data partition named CARD at 2048
// (its boot sector names FAT32, no more).
inline QByteArray GptDiskBytes(quint32 sectors = 8192)
{
    QByteArray bytes(int(sectors) * 512, '\0');
    const QByteArray start = DiskImageBuilder::GptStart(
        128, {DiskImageBuilder::GptEntry(DiskImageBuilder::BasicDataType, 2048, 4095, "CARD")});
    bytes.replace(0, start.size(), start);
    std::copy_n("FAT32   ", 8, bytes.data() + 2048 * 512 + 82);
    return bytes;
}

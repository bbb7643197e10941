// The identity that tells one medium from another of its size and format:
// the serial of a volume's file system, read from the volumes the tools made;
// steady while a system mounts the volume; a digest for a disk (its table and
// its volumes' serials) or for what holds no file system; nothing where the
// first sectors do not read.

#include "device/MediumIdentityProbe.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kCard = QStringLiteral("/dev/fake-card");

// The identity of the record as read from bytes served at its path.
MediumIdentity IdentityOf(const QByteArray &bytes, const VOLUMEINFO &record,
                          const std::function<void(FakeSectorSource &)> &damage = {})
{
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(record.DevicePath, bytes);
    if (damage)
        damage(*fake);
    ScopedSectorSource scope(fake);
    return MediumIdentityProbe::Read(record);
}

VOLUMEINFO DiskRecord(quint64 bytes)
{
    VOLUMEINFO r;
    r.MediaKind = MediaKindCode::BlockStorage;
    r.SetDevicePath(kCard);
    r.SectorSize = 512;
    r.SizeBytes = bytes;
    return r;
}

VOLUMEINFO VolumeRecord(quint64 start)
{
    VOLUMEINFO r = DiskRecord(0);
    r.MediaKind = MediaKindCode::None;
    r.ParentNumber = 1;
    r.StartSector = start;
    return r;
}

void Poke(QByteArray &bytes, qint64 offset, quint8 value)
{
    bytes[offset] = char(value);
}

} // namespace

TEST(MediumIdentity, AVolumeIsKnownByItsFileSystemsSerial)
{
    const struct
    {
        const char *image;
        MediumIdentity::Kind kind;
        const char *text;
    } cases[] = {
        {"fat12.img", MediumIdentity::Kind::FatVolumeId, "1212-F00D"},
        {"fat16.img", MediumIdentity::Kind::FatVolumeId, "1616-F00D"},
        {"fat32.img", MediumIdentity::Kind::FatVolumeId, "3232-F00D"},
        {"exfat.img", MediumIdentity::Kind::ExFatSerial, "E4FA-7001"},
        {"exfat_c512.img", MediumIdentity::Kind::ExFatSerial, "E4FA-7002"},
        {"ntfs.img", MediumIdentity::Kind::NtfsSerial, "4E544653F1C7A001"},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = fixtureBytes(QLatin1String(c.image));
        ASSERT_FALSE(bytes.isEmpty()) << c.image;
        const MediumIdentity volume = IdentityOf(bytes, VolumeRecord(0));
        EXPECT_EQ(volume.IdKind, c.kind) << c.image;
        EXPECT_EQ(volume.Text(), QLatin1String(c.text)) << c.image;
        // A card formatted without a partition table is known as its volume.
        EXPECT_EQ(IdentityOf(bytes, DiskRecord(quint64(bytes.size()))), volume) << c.image;
    }
}

// What a system changes as it mounts and writes a volume (the FAT dirty
// flags, the exFAT volume flags and use) leaves its identity as it was: a
// card looked at between the scan and the resume is still that card.
TEST(MediumIdentity, MountingTheVolumeLeavesItsIdentity)
{
    const struct
    {
        const char *image;
        QList<qint64> offsets;
    } cases[] = {
        {"fat16.img", {0x25}},
        {"fat32.img", {0x41}},
        {"exfat.img", {106, 107, 112}},
    };
    for (const auto &c : cases) {
        QByteArray bytes = fixtureBytes(QLatin1String(c.image));
        const MediumIdentity before = IdentityOf(bytes, VolumeRecord(0));
        for (qint64 offset : c.offsets)
            Poke(bytes, offset, quint8(bytes.at(offset)) ^ 0x01);
        EXPECT_EQ(IdentityOf(bytes, VolumeRecord(0)), before) << c.image;
    }
}

// Two cards formatted alike but for their serial differ; a volume without a
// file system is known by what its first sectors hold; one whose first
// sectors do not read is not known.
TEST(MediumIdentity, CardsAlikeButForTheirSerialDiffer)
{
    QByteArray card = fixtureBytes(QStringLiteral("fat16.img"));
    QByteArray twin = card;
    Poke(twin, 0x27, 0x5A); // the volume ID, as another format of the card gives it
    const MediumIdentity one = IdentityOf(card, VolumeRecord(0));
    const MediumIdentity other = IdentityOf(twin, VolumeRecord(0));
    EXPECT_NE(one, other);
    EXPECT_EQ(other.IdKind, MediumIdentity::Kind::FatVolumeId);

    const QByteArray blank(1 << 20, '\0');
    QByteArray written = blank;
    Poke(written, 700, 1);
    const MediumIdentity blankId = IdentityOf(blank, VolumeRecord(0));
    EXPECT_EQ(blankId.IdKind, MediumIdentity::Kind::Digest);
    EXPECT_EQ(blankId.Digest.size(), MediumIdentity::DigestBytes);
    EXPECT_NE(IdentityOf(written, VolumeRecord(0)), blankId);

    const MediumIdentity unread = IdentityOf(card, VolumeRecord(0), [](FakeSectorSource &f) {
        f.AddUnreadable(kCard, 0, 2048);
    });
    EXPECT_FALSE(unread.IsKnown());
}

// A partitioned disk is known by its table and by its volumes' serials: a
// twin whose table is the same but whose volume was formatted apart differs,
// one whose files alone differ does not; a GUID disk by its disk identifier.
TEST(MediumIdentity, ADiskIsKnownByItsTableAndItsVolumes)
{
    const QByteArray mbr = fixtureBytes(QStringLiteral("mbr_disk.img"));
    ASSERT_FALSE(mbr.isEmpty());
    const VOLUMEINFO disk = DiskRecord(quint64(mbr.size()));
    const MediumIdentity id = IdentityOf(mbr, disk);
    EXPECT_EQ(id.IdKind, MediumIdentity::Kind::Digest);

    // The first partition's FAT32 volume ID (its boot sector at 2048).
    QByteArray reformatted = mbr;
    Poke(reformatted, 2048 * 512 + 0x43, quint8(mbr.at(2048 * 512 + 0x43)) ^ 0xFF);
    EXPECT_NE(IdentityOf(reformatted, disk), id);
    QByteArray otherFiles = mbr;
    Poke(otherFiles, mbr.size() - 4096, 0x77);
    EXPECT_EQ(IdentityOf(otherFiles, disk), id);

    const QByteArray gpt = fixtureBytes(QStringLiteral("gpt_disk.img"));
    ASSERT_FALSE(gpt.isEmpty());
    const VOLUMEINFO gptDisk = DiskRecord(quint64(gpt.size()));
    QByteArray otherGuid = gpt;
    Poke(otherGuid, 512 + 56, quint8(gpt.at(512 + 56)) ^ 0xFF);
    EXPECT_NE(IdentityOf(otherGuid, gptDisk), IdentityOf(gpt, gptDisk));
}

// A classic HFS volume made by hformat and hcopy (tests/fixtures/build_70_hfs.sh)
// with one field of its master directory block damaged: the copy of the block
// in the volume's second-to-last sector takes its place and every photo comes
// back; with both blocks damaged the volume is refused and the worker says so,
// with the sectors of its range for a raw scan.

#include "HfsTestSupport.h"

#include <gtest/gtest.h>

using namespace scantest;

namespace {

constexpr int MdbAt = 1024; // sector 2 of the partition

struct MdbDamage
{
    const char *what;
    int offset; // in the block
    QByteArray bytes;
};

class HfsDamage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedLists();
        image = fixtureBytes(QStringLiteral("hfs_classic.img"));
        ASSERT_EQ(image.size(), 4 * 1024 * 1024);
        ASSERT_EQ(image.mid(MdbAt, 2), QByteArray("BD"));
        ASSERT_EQ(image.mid(image.size() - 1024, 2), QByteArray("BD")); // hformat's copy
        firstBlockSector = quint16((quint8(image[MdbAt + 28]) << 8) | quint8(image[MdbAt + 29]));
    }

    VOLUMEINFO Record() const
    {
        return HfsRecord(path, quint64(image.size()), FsClassCode::Hfs, firstBlockSector, 0);
    }

    // Every photo hcopy wrote is found whole at its place.
    void ExpectEveryPhoto(const QHash<qint64, Find> &finds) const
    {
        const FixtureManifest manifest = readFixtureManifest(QStringLiteral("hfs_classic.tsv"));
        ASSERT_TRUE(manifest.error.isEmpty());
        for (const auto &row : manifest.rows) {
            const QByteArray data = MediaBytes(row.value(QStringLiteral("source")));
            const qsizetype at = image.indexOf(data);
            ASSERT_GE(at, 0);
            ASSERT_TRUE(finds.contains(at / 512)) << qPrintable(row.value(QStringLiteral("name")));
            EXPECT_EQ(finds[at / 512].Size, quint64(data.size()));
        }
        EXPECT_EQ(finds.size(), manifest.rows.size());
    }

    const QString path = QStringLiteral("/fake/hfs_damaged.img");
    QByteArray image;
    quint16 firstBlockSector = 0;
};

} // namespace

TEST_F(HfsDamage, ABadMasterDirectoryBlockGivesWayToItsCopyAtTheVolumeEnd)
{
    const MdbDamage cases[] = {
        {"block size 0", 20, QByteArray(4, '\0')},
        {"block size not a multiple of 512", 20, QByteArray::fromHex("00000201")},
        {"signature gone", 0, QByteArray(2, '\0')},
        {"allocation block 0 far past the volume", 28, QByteArray::fromHex("ffff")},
        {"catalog extent far past the volume", 150, QByteArray::fromHex("fff00010")},
    };
    for (const MdbDamage &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = image;
        damaged.replace(MdbAt + c.offset, c.bytes.size(), c.bytes);
        HfsScanRun run;
        run.source->SetImage(path, damaged);
        // The drive window sizes the range by the copy's block size too.
        EXPECT_EQ(QThreadScanVolume::GetSectorsPerBlock(Record()), 1u);
        QStringList refusals;
        QObject::connect(&run.thread, &WorkerThread::VolumeRefused, &run.gui,
                         [&](const QString &reason) { refusals << reason; });
        run.Run(Record());
        EXPECT_EQ(run.thread.LastSetupResult(), HfsSetupResult::Ready);
        EXPECT_TRUE(refusals.isEmpty());
        ExpectEveryPhoto(CollectFinds());
    }
}

TEST_F(HfsDamage, WithBothBlocksDamagedTheVolumeIsRefusedAloud)
{
    QByteArray damaged = image;
    damaged.replace(MdbAt + 20, 4, QByteArray(4, '\0'));
    damaged.replace(image.size() - 1024, 2, QByteArray(2, '\0'));
    HfsScanRun run;
    run.source->SetImage(path, damaged);
    struct Refusal
    {
        QString reason;
        quint64 first, end;
    };
    QList<Refusal> refusals;
    QObject::connect(&run.thread, &WorkerThread::VolumeRefused, &run.gui,
                     [&](const QString &reason, quint64 first, quint64 end) { refusals.append({reason, first, end}); });
    // No block size can be read: the drive window counts blocks of 8 sectors.
    const VOLUMEINFO record = Record();
    EXPECT_EQ(QThreadScanVolume::GetSectorsPerBlock(record), 8u);
    run.Run(record);
    EXPECT_EQ(run.thread.LastSetupResult(), HfsSetupResult::Refused);
    EXPECT_TRUE(CollectFinds().isEmpty());
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].reason,
              QStringLiteral("Neither its master directory block nor the copy at its end can be read."));
    // The whole partition, in the record's sectors, for the raw scan.
    EXPECT_EQ(refusals[0].first, 0u);
    EXPECT_EQ(refusals[0].end, quint64(image.size() / 512));
    // The refusal arrives before the end of the scan.
    EXPECT_EQ(run.events.last(), QStringLiteral("CompleteProcess"));

    // A chosen part of the range is refused as those sectors.
    refusals.clear();
    run.Run(record, 100, 200);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].first, 800u);
    EXPECT_EQ(refusals[0].end, 1600u);
}

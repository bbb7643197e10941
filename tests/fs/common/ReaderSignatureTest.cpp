// The readers' recognition step and the filing of its finds: user-defined
// types grown sector by sector or free cluster by free cluster, folders of
// at most 2500 finds, and the sector arithmetic the result model asks for.
#include "../WorkerTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "fs/exfat/QExFatThread.h"
#include "fs/fat/CDosPartition.h"
#include "fs/fat/QFileSysThread.h"
#include "platform/fake/FakeSectorSource.h"

#include <cstring>

using namespace fstest;

namespace {

const QString kPath = QStringLiteral("/memory/volume.img");
const QByteArray kSignature("USRTSIG!");

USERHEADER UserType(quint32 maxKb = 1)
{
    USERHEADER h;
    h.Name = QStringLiteral("A type of the user");
    h.TypeName = QStringLiteral("USRT");
    h.TypeId = 110;
    h.SetSignature(kSignature);
    h.Enabled = 1;
    h.MaxSizeKb = maxKb;
    return h;
}

struct MemoryScan : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};

    void Mark(QByteArray &image, quint64 offset) { std::memcpy(image.data() + offset, kSignature.constData(), 8); }
    void Run(ScanRun<CDosPartition> &run, const QByteArray &image, quint32 sectorSize, quint32 maxKb = 1)
    {
        source->SetImage(kPath, image);
        run.Run(kPath, sectorSize, 0, quint64(image.size()) / sectorSize, {UserType(maxKb)});
    }
};

} // namespace

TEST_F(MemoryScan, UserTypeGrowsSectorBySectorUpToTheNextSignatureOrItsMaximum)
{
    struct Case
    {
        quint32 sectorSize;
        bool nextMarked;
        quint64 size;
    };
    for (const Case c : {Case{512, true, 512}, Case{512, false, 1024}, Case{4096, false, 4096}}) {
        QByteArray image(64 * int(c.sectorSize), '\0');
        Mark(image, 10 * c.sectorSize);
        if (c.nextMarked)
            Mark(image, 11 * c.sectorSize);
        ScanRun<CDosPartition> run;
        Run(run, image, c.sectorSize);
        ASSERT_FALSE(run.sink.Files().empty());
        const RecordingSink::Entry *first = run.sink.Files()[0];
        EXPECT_EQ(first->Record.Size, c.size) << c.sectorSize;
        EXPECT_EQ(first->Record.Location, 10u);
        EXPECT_EQ(first->Name, QLatin1String("10.USRT"));
    }
}

TEST_F(MemoryScan, AFolderTakesTwoThousandFiveHundredFindsThenANumberedOneFollows)
{
    QByteArray image(2600 * 512, '\0');
    for (int s = 0; s < 2600; ++s)
        Mark(image, quint64(s) * 512);
    ScanRun<CDosPartition> run;
    Run(run, image, 512);
    QHash<qint64, int> perFolder;
    for (const RecordingSink::Entry *e : run.sink.Files())
        ++perFolder[e->Record.ParentId];
    ASSERT_EQ(perFolder.size(), 2);
    QStringList names;
    for (auto it = perFolder.begin(); it != perFolder.end(); ++it)
        names << run.sink.ById(it.key())->Name + QLatin1Char('=') + QString::number(it.value());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("USRT1=100"), QStringLiteral("USRT=2500")}));
    EXPECT_EQ(run.totals.Files.load(), 2600u);
    EXPECT_EQ(run.totals.Folders.load(), 4u); // root, Raw Files, two type folders
}

TEST_F(MemoryScan, UserTypeGrowsOverFreeClustersPassingThoseInUse)
{
    QByteArray image = fixtureBytes(QStringLiteral("fat16.img"));
    source->SetImage(kPath, image);
    ScanRun<CDosPartition> probe;
    probe.Run(kPath, 512, 0, quint64(image.size()) / 512, {UserType()});
    // Far behind every file: a free cluster, one marked in use in both FATs, a free one.
    const FATBOOTINFO &boot = probe.reader.Boot();
    const quint64 c = probe.reader.DataArea().End - 10;
    ASSERT_FALSE(probe.reader.ClusterOccupied(c));
    for (int copy = 0; copy < boot.NumFats; ++copy) {
        const quint64 at = (boot.ReservedSectors + quint64(copy) * boot.FatSize) * 512 + (c + 1) * 2;
        image[qsizetype(at)] = image[qsizetype(at + 1)] = char(0xFF);
    }
    Mark(image, probe.reader.ClusterOffset(c));
    std::memcpy(image.data() + probe.reader.ClusterOffset(c + 2), "SECOND", 6);
    ScanRun<CDosPartition> run;
    Run(run, image, 512, 2);
    ASSERT_TRUE(run.reader.ClusterOccupied(c + 1));
    const RecordingSink::Entry *hit = nullptr;
    for (const RecordingSink::Entry *e : run.sink.Files())
        hit = e->Record.Location == c ? e : hit;
    ASSERT_NE(hit, nullptr);
    const quint64 clusterBytes = run.reader.DataArea().ClusterBytes;
    EXPECT_EQ(hit->Record.Size, 2 * clusterBytes); // c and c + 2, not the cluster in use between
    const QByteArray back = ReadBack(run.reader, hit->Record);
    EXPECT_EQ(back.left(8), kSignature);
    EXPECT_EQ(back.mid(qsizetype(clusterBytes), 6), QByteArray("SECOND"));
}

// A find in a free cluster is the same whether its chunk is read whole or,
// with nearly every cluster around it in use, only its free clusters are.
TEST_F(MemoryScan, FindsAmongClustersInUseAreTheSameAsAmongFreeOnes)
{
    const QByteArray fresh = fixtureBytes(QStringLiteral("fat16.img"));
    source->SetImage(kPath, fresh);
    ScanRun<CDosPartition> probe;
    probe.Run(kPath, 512, 0, quint64(fresh.size()) / 512, {UserType()});
    const FATBOOTINFO &boot = probe.reader.Boot();
    const ClusterArea area = probe.reader.DataArea();
    const quint64 c = area.End - 10;
    const quint64 chunk = qMax<quint64>(1, (quint64(1) << 20) / area.ClusterBytes);
    for (const bool crowded : {false, true}) {
        SCOPED_TRACE(crowded);
        QByteArray image = fresh;
        // Crowded: every free cluster of the last chunks but c and c + 2 in use.
        const quint64 from = crowded ? qMax(area.First, c - qMin(c, 2 * chunk)) : area.End;
        for (quint64 k = from; k < area.End; ++k) {
            if (k == c || k == c + 2 || probe.reader.ClusterOccupied(k))
                continue;
            for (int copy = 0; copy < boot.NumFats; ++copy) {
                const quint64 at = (boot.ReservedSectors + quint64(copy) * boot.FatSize) * 512 + k * 2;
                image[qsizetype(at)] = image[qsizetype(at + 1)] = char(0xFF);
            }
        }
        Mark(image, probe.reader.ClusterOffset(c));
        std::memcpy(image.data() + probe.reader.ClusterOffset(c + 2), "SECOND", 6);
        ScanRun<CDosPartition> run;
        Run(run, image, 512, 2);
        const RecordingSink::Entry *hit = nullptr;
        for (const RecordingSink::Entry *e : run.sink.Files())
            hit = e->Record.Location == c ? e : hit;
        ASSERT_NE(hit, nullptr);
        // Grown over c + 1 when it is free, else over c + 2.
        ASSERT_EQ(hit->Record.Size, 2 * area.ClusterBytes);
        const QByteArray back = ReadBack(run.reader, hit->Record);
        EXPECT_EQ(back.left(8), kSignature);
        EXPECT_EQ(back.mid(qsizetype(area.ClusterBytes), 6) == QByteArray("SECOND"), crowded);
    }
}

// The result model finds a find's first device sector (to look at a deleted
// photo again) through the scan session's worker of its file system.
TEST(ReaderSectorLocator, FirstSectorOfFatAndExFatEntriesThroughTheSessionsWorkers)
{
    // The FAT volume begins at device sector 100.
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope(source);
    const QByteArray volume = fixtureBytes(QStringLiteral("fat16.img"));
    source->SetImage(kPath, QByteArray(100 * 512, '\0') + volume);
    const QString exFatPath = QStringLiteral("/memory/exfat.img");
    source->SetImage(exFatPath, fixtureBytes(QStringLiteral("exfat.img")));
    workertest::SessionRig rig;
    rig.Use(kPath, FsClassCode::Fat, 512, 100, 100 + quint64(volume.size()) / 512);
    auto *fat = qobject_cast<QFileSysThread *>(rig.Worker());
    ASSERT_NE(fat, nullptr);
    ASSERT_TRUE(workertest::ScanToTheEnd(*fat));
    ASSERT_FALSE(fat->Reader()->AbsoluteSectors());
    rig.Use(exFatPath, FsClassCode::ExFat, 512, 0, 8 * 2048);
    auto *exFat = qobject_cast<QExFatThread *>(rig.Worker());
    ASSERT_NE(exFat, nullptr);
    ASSERT_TRUE(workertest::ScanToTheEnd(*exFat));

    tagNTDIR entry;
    entry.Location = 2;
    quint64 sector = 0;
    const std::shared_ptr<const FoundFileSource> fatFiles = rig.session.FilesOf(FsClassCode::Fat);
    ASSERT_TRUE(fatFiles && fatFiles->FirstDeviceSector(entry, &sector));
    EXPECT_EQ(sector, 100 + fat->Reader()->ClusterToSector(2));
    const std::shared_ptr<const FoundFileSource> exFatFiles = rig.session.FilesOf(FsClassCode::ExFat);
    ASSERT_TRUE(exFatFiles && exFatFiles->FirstDeviceSector(entry, &sector));
    EXPECT_EQ(sector, exFat->Reader()->GetClusterHeapStart());
    EXPECT_EQ(rig.session.FilesOf(FsClassCode::Ntfs), nullptr); // no NTFS scan in this session
    // The model was emptied: the readers forgot their scans and locate nothing.
    rig.session.ResetReaders();
    EXPECT_FALSE(fatFiles->FirstDeviceSector(entry, &sector));
}

// FAT12, FAT16 and FAT32 volumes made with mkfs.vfat and mtools whose FAT
// copies cannot be read in places, served from memory with those sectors
// failing every read. The volume is found as the drive window finds it, then
// walked: a sector one copy cannot read is the other copy's, so every file
// comes back with its name, date and bytes; where no copy gives a sector, the
// files whose chains run through it are marked, and no other file is.
#include "../FsTestSupport.h"

#include "FatTableBytes.h"
#include "MtoolsImage.h"

#include "device/PartitionMapWalk.h"
#include "device/ScopedSectorSource.h"
#include "device/VOLUMEINFO.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <QRandomGenerator>

using namespace fstest;

namespace {

const QString kUnreadableFatPath = QStringLiteral("/memory/unreadable-fat.img");

struct Shape
{
    const char *name;
    qint64 bytes;
    QStringList format;
    FatKind kind;
};

void PrintTo(const Shape &shape, std::ostream *out)
{
    *out << shape.name;
}

const Shape kShapes[] = {
    {"FAT12", 3 << 20, {"-F", "12", "-s", "2", "-n", "FLOPPY"}, FatKind::Fat12},
    {"FAT16", 24 << 20, {"-F", "16", "-s", "4", "-n", "CARD16"}, FatKind::Fat16},
    {"FAT32", 40 << 20, {"-F", "32", "-s", "1", "-n", "CARD32"}, FatKind::Fat32},
};

QByteArray NoiseBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, '\0');
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(random.generate() & 0xFF);
    return out;
}

// A volume whose chains run through every sector of its FAT: photos and a
// song in folders at its start, a file of noise over nearly all of the rest,
// and two more photos in the last clusters.
struct FullCard
{
    MtoolsImage image;
    QByteArray bytes;
    FATBOOTINFO boot;
    QHash<QString, QByteArray> files; // by path

    void Make(const Shape &shape)
    {
        ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
        ASSERT_TRUE(image.Format(shape.bytes, shape.format)) << image.Error().toStdString();
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("DCIM"))) << image.Error().toStdString();
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("DCIM/100CAMERA"))) << image.Error().toStdString();
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("Music"))) << image.Error().toStdString();
        Put(MediaBytes(QStringLiteral("photo_exif.jpg")), QStringLiteral("DCIM/100CAMERA/IMG_0001.JPG"));
        Put(MediaBytes(QStringLiteral("picture.png")), QStringLiteral("DCIM/100CAMERA/Holiday picture.png"));
        Put(MediaBytes(QStringLiteral("tune.wav")), QStringLiteral("Music/tune.wav"));
        Put(MediaBytes(QStringLiteral("clip.avi")), QStringLiteral("CLIP.AVI"));
        Put(MediaBytes(QStringLiteral("photo_jfif_exif.jpg")), QStringLiteral("DCIM/100CAMERA/IMG_0002.JPG"));
        const QByteArray last1 = MediaBytes(QStringLiteral("photo_plain.jpg"));
        const QByteArray last2 = MediaBytes(QStringLiteral("picture.gif"));
        bytes = image.Bytes();
        ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
        ASSERT_EQ(boot.Kind, shape.kind);
        const quint64 clusterBytes = boot.ClusterBytes();
        quint64 free = 0;
        for (quint32 c = 2; c < boot.DataClusters() + 2; ++c)
            free += fattest::FatEntry(bytes, boot, c) == 0 ? 1 : 0;
        const quint64 lastClusters = (quint64(last1.size()) + clusterBytes - 1) / clusterBytes
                                     + (quint64(last2.size()) + clusterBytes - 1) / clusterBytes;
        ASSERT_GT(free, lastClusters + 4);
        // The last folder needs a cluster of its own on FAT32.
        const quint64 filler = (free - lastClusters - 2) * clusterBytes;
        Put(NoiseBytes(qsizetype(filler), 7), QStringLiteral("FILLER.MOV"));
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("LAST"))) << image.Error().toStdString();
        Put(last1, QStringLiteral("LAST/IMG_9998.JPG"));
        Put(last2, QStringLiteral("LAST/IMG_9999.GIF"));
        // Deleted once every cluster after it is taken: its bytes stay. The
        // walk shows its 8.3 name without its first letter.
        ASSERT_TRUE(image.Delete(QStringLiteral("DCIM/100CAMERA/IMG_0002.JPG"))) << image.Error().toStdString();
        files.insert(QStringLiteral("/DCIM/100CAMERA/XMG_0002.JPG"), files.take(QStringLiteral("/DCIM/100CAMERA/IMG_0002.JPG")));
        bytes = image.Bytes();
        // The last photo holds the volume's last cluster: its entry lies in
        // the table's last sector.
        quint64 used = 0;
        for (quint32 c = boot.DataClusters() - 4; c < boot.DataClusters() + 2; ++c)
            used += fattest::FatEntry(bytes, boot, c) != 0 ? 1 : 0;
        ASSERT_GE(used, 4u);
    }
    void Put(const QByteArray &data, const QString &path)
    {
        ASSERT_TRUE(image.Put(data, path)) << image.Error().toStdString();
        files.insert(QLatin1Char('/') + path, data);
    }
    // The byte offset of sector k of a FAT copy.
    quint64 FatSector(int copy, quint64 k) const { return fattest::FatTableOffset(boot, copy) + k * 512; }
    // The sectors of a copy that hold entries of the data area's clusters.
    quint64 TableSectors() const
    {
        const quint64 entries = boot.DataClusters() + 2;
        const quint64 bytes = boot.Kind == FatKind::Fat32 ? entries * 4
            : boot.Kind == FatKind::Fat16                 ? entries * 2
                                                          : (entries * 3 + 1) / 2;
        return (bytes + 511) / 512;
    }
    // The table sector holding the entry of cluster c (its first byte).
    quint64 SectorOfEntry(quint32 c) const
    {
        const quint64 at = boot.Kind == FatKind::Fat32 ? quint64(c) * 4
            : boot.Kind == FatKind::Fat16              ? quint64(c) * 2
                                                       : quint64(c) * 3 / 2;
        return at / 512;
    }
};

// The volume found on the medium as the drive window finds it, and walked.
// scanFailedReads, when given, is told the reads that failed in the scan
// (the drive window's look at the medium is its own).
void FindAndScan(FakeSectorSource &source, const QByteArray &bytes, ScanRun<CDosPartition> &run,
                 int *scanFailedReads = nullptr)
{
    source.SetImage(kUnreadableFatPath, bytes);
    VOLUMEINFO card;
    card.SetDevicePath(kUnreadableFatPath);
    card.SectorSize = 512;
    card.SizeBytes = quint64(bytes.size());
    card.DeviceNumber = 1;
    card.MediaKind = MediaKindCode::ImageRemovableDisk;
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    WalkCounters counters;
    counters.NextDeviceNumber = 2;
    const QList<VOLUMEINFO> volumes = PartitionMapWalk::Walk(card, options, counters);
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].FsClass, FsClassCode::Fat);
    ASSERT_EQ(volumes[0].StartSector, 0u);
    const int before = source.FailedReadCount();
    run.Run(kUnreadableFatPath, 512, 0, volumes[0].SectorCount);
    if (scanFailedReads)
        *scanFailedReads = source.FailedReadCount() - before;
    EXPECT_FALSE(run.reader.AbsoluteSectors());
}

struct Listed
{
    quint64 Size = 0;
    quint32 Modified[2] = {0, 0};
    quint32 Created[2] = {0, 0};
};

QHash<QString, Listed> ListedFiles(const ScanRun<CDosPartition> &run)
{
    QHash<QString, Listed> out;
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        if (e->Record.FoundBySignature)
            continue;
        Listed l;
        l.Size = e->Record.Size;
        l.Modified[0] = e->Record.ModifiedDate;
        l.Modified[1] = e->Record.ModifiedTime;
        l.Created[0] = e->Record.CreatedDate;
        l.Created[1] = e->Record.CreatedTime;
        out.insert(run.sink.PathOf(*e, run.reader.RootId()), l);
    }
    return out;
}

class UnreadableFat : public ::testing::TestWithParam<Shape>
{
};

// Sectors of the first copy, and of the second, that fail: every file comes
// back whole, under its name, with its dates, as on the healthy volume, and
// nothing is marked.
TEST_P(UnreadableFat, ASectorOneCopyCannotReadIsTheOtherCopys)
{
    FullCard card;
    card.Make(GetParam());
    if (HasFatalFailure())
        return;
    const quint64 sectors = card.TableSectors();
    ASSERT_GE(sectors, 5u);
    QHash<QString, Listed> healthy;
    {
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope(source);
        ScanRun<CDosPartition> run;
        FindAndScan(*source, card.bytes, run);
        healthy = ListedFiles(run);
        ASSERT_EQ(healthy.size(), card.files.size());
    }
    struct Case
    {
        const char *what;
        std::vector<std::pair<int, quint64>> bad; // copy, sector of that copy
    };
    const quint64 middle = sectors / 2;
    const quint64 last = card.SectorOfEntry(quint32(card.boot.DataClusters() + 1));
    const Case cases[] = {
        {"the first sector of copy 1", {{0, 0}}},
        {"a middle sector of copy 1", {{0, middle}}},
        {"the last sector of copy 1", {{0, last}}},
        {"copy 1's first and last, copy 2's middle", {{0, 0}, {0, last}, {1, middle}}},
        {"copy 1's middle, copy 2's first", {{0, middle}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope(source);
        for (const auto &[copy, sector] : c.bad)
            source->AddUnreadable(kUnreadableFatPath, card.FatSector(copy, sector), 512);
        ScanRun<CDosPartition> run;
        FindAndScan(*source, card.bytes, run);
        EXPECT_NE(run.reader.Mode(), FatMode::None);
        EXPECT_TRUE(run.sink.MarkedIds.empty());
        const QHash<QString, Listed> listed = ListedFiles(run);
        EXPECT_EQ(listed.size(), healthy.size());
        for (const RecordingSink::Entry *e : run.sink.Files()) {
            if (e->Record.FoundBySignature)
                continue;
            const QString path = run.sink.PathOf(*e, run.reader.RootId());
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(card.files.contains(path));
            const Listed want = healthy.value(path);
            EXPECT_EQ(e->Record.Size, want.Size);
            EXPECT_EQ(e->Record.ModifiedDate, want.Modified[0]);
            EXPECT_EQ(e->Record.ModifiedTime, want.Modified[1]);
            EXPECT_EQ(e->Record.CreatedDate, want.Created[0]);
            EXPECT_EQ(e->Record.CreatedTime, want.Created[1]);
            EXPECT_EQ(e->Record.Damaged, 0);
            EXPECT_TRUE(ReadBack(run.reader, e->Record) == card.files.value(path));
        }
    }
}

// A sector of the table that neither copy can read: its entries are not
// known. Every file is still listed under its name; those whose chains run
// through the sector (past their first cluster's link) are marked as files
// whose clusters were guessed (they come back whole: never said to be cut),
// and read on over the clusters that follow, as files are written; so is a
// deleted file whose run reaches over a cluster whose entry lies there;
// every other file is whole and unmarked; and no live file's clusters are
// taken for free space and found again by their content.
TEST_P(UnreadableFat, ASectorNoCopyGivesMarksTheFilesWhoseChainsRunThroughIt)
{
    FullCard card;
    card.Make(GetParam());
    if (HasFatalFailure())
        return;
    // The sector holding the entries of the first photo's clusters.
    const quint64 hole = card.SectorOfEntry(2);
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope(source);
    for (int copy = 0; copy < card.boot.NumFats; ++copy)
        source->AddUnreadable(kUnreadableFatPath, card.FatSector(copy, hole), 512);
    ScanRun<CDosPartition> run;
    FindAndScan(*source, card.bytes, run);
    EXPECT_NE(run.reader.Mode(), FatMode::None);
    const auto files = run.FilesByPath();
    QHash<quint64, QString> listedAt;
    for (auto it = card.files.constBegin(); it != card.files.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const RecordingSink::Entry *e = files.value(it.key(), nullptr);
        ASSERT_NE(e, nullptr);
        listedAt.insert(e->Record.Location, it.key());
        // Whether the file's chain needs an entry of the lost sector (a
        // deleted file's run: whether any of its clusters has its entry there).
        const quint64 clusterBytes = card.boot.ClusterBytes();
        const quint64 need = (quint64(it.value().size()) + clusterBytes - 1) / clusterBytes;
        auto lost = [&card, hole](quint32 c) {
            return card.SectorOfEntry(c) == hole
                   || (card.boot.Kind == FatKind::Fat12 && (quint64(c) * 3 / 2 + 1) / 512 == hole);
        };
        bool through = false;
        quint32 cluster = quint32(e->Record.Location);
        for (quint64 k = 0; k < need; ++k) {
            if (e->Record.Deleted) {
                through = through || lost(cluster + quint32(k));
            } else if (k + 1 < need) {
                through = through || lost(cluster);
                cluster = fattest::FatEntry(card.bytes, card.boot, cluster);
            }
        }
        EXPECT_EQ(e->Record.Damaged, through ? DamageMarks::ClustersGuessed : DamageMarks::None);
        EXPECT_EQ(e->Record.Size, quint64(it.value().size()));
        EXPECT_TRUE(ReadBack(run.reader, e->Record) == it.value());
    }
    for (const RecordingSink::Entry *e : run.sink.Files())
        if (e->Record.FoundBySignature) {
            EXPECT_FALSE(listedAt.contains(e->Record.Location))
                << e->Name.toStdString() << " is " << listedAt.value(e->Record.Location).toStdString() << " again";
        }
    // A saved scan taken back reads every file as the scan did: the table it
    // keeps holds no half-read entry.
    FatReaderState state;
    run.reader.SaveState(&state, 512);
    ScanRun<CDosPartition> again;
    again.reader.SetScanSetup(again.Setup(ScanList()));
    again.reader.SetVolume(0, quint64(card.bytes.size()) / 512, kUnreadableFatPath, 512);
    ASSERT_TRUE(again.reader.RestoreSavedState(state));
    for (auto it = card.files.constBegin(); it != card.files.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(ReadBack(again.reader, files.value(it.key())->Record) == it.value());
    }
}

// Read as a card is read (through a page cache that fails a whole 4 KiB page
// for one bad sector), a copy that cannot be read at all, or in one sector:
// every file comes back whole under its name, and the scan's failed reads
// are few whatever the copy's size (each may be a card reader's time-out of a
// second): a copy that failed is read no further than a few chunks apart,
// its place taken by the other. Before, every sector of a bad copy was
// asked, through the cache and past it: some hundreds of failed reads for
// the FAT32 volume. Where the bad end of the first copy shares a page with
// the start of the second, the second's start is read past the cache: before,
// it was taken for bad too, and each sector was then asked of the first copy
// alone (53 failed reads for the FAT16 volume).
TEST_P(UnreadableFat, ACopyThatCannotBeReadCostsAFewFailedReads)
{
    FullCard card;
    card.Make(GetParam());
    if (HasFatalFailure())
        return;
    const quint64 tail = qMin<quint64>(61, card.boot.FatSize - 2);
    const struct
    {
        const char *what;
        int copy;
        quint64 first, sectors; // of the copy
        int mostFailedReads;
    } cases[] = {
        {"all of copy 1", 0, 0, card.boot.FatSize, 10},
        {"all of copy 2", 1, 0, card.boot.FatSize, 10},
        {"a lone sector of copy 1", 0, card.TableSectors() / 2, 1, 3},
        // Up to the second copy: its first sector shares a page of the
        // cache with them wherever the copies do not meet on a page's edge.
        {"the last sectors of copy 1 but its first two (61 at most)", 0, card.boot.FatSize - tail, tail, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope(source);
        source->SetPageCache(kUnreadableFatPath, true);
        source->AddUnreadable(kUnreadableFatPath, card.FatSector(c.copy, c.first), c.sectors * 512);
        ScanRun<CDosPartition> run;
        int failedReads = 0;
        FindAndScan(*source, card.bytes, run, &failedReads);
        EXPECT_LE(failedReads, c.mostFailedReads);
        EXPECT_NE(run.reader.Mode(), FatMode::None);
        EXPECT_TRUE(run.sink.MarkedIds.empty());
        const auto files = run.FilesByPath();
        for (auto it = card.files.constBegin(); it != card.files.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const RecordingSink::Entry *e = files.value(it.key(), nullptr);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Record.Damaged, 0);
            EXPECT_TRUE(ReadBack(run.reader, e->Record) == it.value());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableFat, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

} // namespace

// A folder of many files, its clusters between theirs as they were written,
// on a volume whose table cannot be read where the entry of its first
// cluster lies, in either copy: the folder's link to its second cluster is
// lost. Its later clusters are found where the volume bears them out (they
// follow, hold nothing but entries that pass every test, and no entry the
// table gives links to them); the folder is marked as not read whole, every
// file is listed under its name with its bytes, and only those whose chains
// run through the lost sector are marked.
TEST(UnreadableFatFolder, AFolderChainThroughASectorNoCopyGivesGoesOnWhereTheVolumeBearsItOut)
{
    const struct
    {
        const char *what;
        QStringList format;
        qint64 bytes;
    } cases[] = {
        {"FAT16", {"-F", "16", "-s", "1", "-n", "CARD16"}, 16 << 20},
        {"FAT32", {"-F", "32", "-s", "1", "-n", "CARD32"}, 40 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
        MtoolsImage image;
        ASSERT_TRUE(image.Format(c.bytes, c.format)) << image.Error().toStdString();
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("DCIM"))) << image.Error().toStdString();
        ASSERT_TRUE(image.MakeFolder(QStringLiteral("DCIM/CAMERA"))) << image.Error().toStdString();
        QList<QPair<QString, QByteArray>> photos;
        for (int i = 1; i <= 200; ++i)
            photos.append({QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), NoiseBytes(700 + i, quint32(i))});
        ASSERT_TRUE(image.PutMany(photos, QStringLiteral("DCIM/CAMERA"))) << image.Error().toStdString();
        const QByteArray bytes = image.Bytes();
        FATBOOTINFO boot;
        ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
        // The folder's first cluster, from its entry in DCIM.
        const qsizetype entry = bytes.indexOf(QByteArray("CAMERA     \x10", 12));
        ASSERT_GT(entry, 0);
        const auto *e = reinterpret_cast<const unsigned char *>(bytes.constData() + entry);
        const quint32 folder = quint32(e[26] | (e[27] << 8) | (boot.Kind == FatKind::Fat32 ? (e[20] << 16) | (e[21] << 24) : 0));
        ASSERT_LT(fattest::FatEntry(bytes, boot, folder), boot.EndOfChain()) << "the folder has one cluster";
        const quint32 width = boot.Kind == FatKind::Fat32 ? 4 : 2;
        const quint64 hole = quint64(folder) * width / 512;
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope(source);
        for (int copy = 0; copy < boot.NumFats; ++copy)
            source->AddUnreadable(kUnreadableFatPath, fattest::FatTableOffset(boot, copy) + hole * 512, 512);
        ScanRun<CDosPartition> run;
        FindAndScan(*source, bytes, run);
        const auto files = run.FilesByPath();
        qint64 folderId = -1;
        int marked = 0;
        for (const auto &[name, data] : photos) {
            SCOPED_TRACE(name.toStdString());
            const RecordingSink::Entry *found = files.value(QStringLiteral("/DCIM/CAMERA/") + name, nullptr);
            ASSERT_NE(found, nullptr);
            folderId = found->Record.ParentId;
            const quint32 first = quint32(found->Record.Location);
            const bool through = quint64(first) * width / 512 == hole;
            EXPECT_EQ(found->Record.Damaged != 0, through);
            marked += through ? 1 : 0;
            EXPECT_TRUE(ReadBack(run.reader, found->Record) == data);
        }
        EXPECT_GT(marked, 0);
        EXPECT_LT(marked, photos.size());
        EXPECT_NE(std::find(run.sink.MarkedIds.begin(), run.sink.MarkedIds.end(), folderId), run.sink.MarkedIds.end());
    }
}

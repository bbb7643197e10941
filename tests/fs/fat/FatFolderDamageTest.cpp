// FAT folders that are damaged or that cannot be read in part, on cards made
// with mkfs.vfat and mtools for each test and served from memory. A folder is
// placed by its entry in its parent, whatever its dot entries say; a sector
// of a folder that cannot be read ends nothing, and the folder is marked
// damaged (its listing could not be read whole); bytes that are no folder's
// list nothing.
#include "../FsTestSupport.h"

#include "FatTableBytes.h"
#include "MtoolsImage.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>

#include <cstring>
#include <memory>

using namespace fstest;

namespace {

const QString kFolderCardPath = QStringLiteral("/memory/fat-folder-card.img");

// A volume to format: its name in traces, its size and mkfs.vfat's options.
struct CardFormat
{
    const char *what;
    qint64 bytes;
    QStringList options;
    FatKind kind;
};

// Clusters of one sector: a folder of a few dozen entries spans several.
const CardFormat kOneSectorClusters[] = {
    {"FAT12", 2 << 20, {"-F", "12", "-s", "1", "-n", "CARD"}, FatKind::Fat12},
    {"FAT16", 8 << 20, {"-F", "16", "-s", "1", "-n", "CARD"}, FatKind::Fat16},
    {"FAT32", 40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"}, FatKind::Fat32},
};

struct FolderCard : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    std::unique_ptr<MtoolsImage> image;
    QByteArray bytes;
    FATBOOTINFO boot;
    QMap<QString, QByteArray> files; // what the card holds, by path ("/DCIM/IMG_0001.JPG")

    void SetUp() override
    {
        ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    }

    void Format(const CardFormat &f)
    {
        image = std::make_unique<MtoolsImage>();
        files.clear();
        ASSERT_TRUE(image->Format(f.bytes, f.options)) << image->Error().toStdString();
    }
    // A photo of its own: photo_plain.jpg followed by its path.
    static QByteArray PhotoFor(const QString &path)
    {
        return MediaBytes(QStringLiteral("photo_plain.jpg")) + path.toUtf8();
    }
    void MakeFolder(const QString &path)
    {
        ASSERT_TRUE(image->MakeFolder(path.mid(1))) << image->Error().toStdString();
    }
    // count photos STEMnnnn.JPG (8.3 names, no long-name entries) into
    // folder ("" for the root), one entry each, in order.
    void PutPhotos(const QString &folder, const QString &stem, int count)
    {
        QList<QPair<QString, QByteArray>> named;
        for (int i = 1; i <= count; ++i) {
            const QString name = stem + QString::number(i).rightJustified(8 - int(stem.size()), QLatin1Char('0'))
                                 + QStringLiteral(".JPG");
            const QString path = folder + QLatin1Char('/') + name;
            named.append({name, PhotoFor(path)});
            files.insert(path, named.back().second);
        }
        ASSERT_TRUE(image->PutMany(named, folder.mid(1))) << image->Error().toStdString();
    }
    void Load(FatKind kind)
    {
        bytes = image->Bytes();
        ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
        ASSERT_EQ(boot.Kind, kind);
    }
    // The walk is what these cases look at: the photos are wanted, and no
    // type has a signature, so no free cluster is read for one (a scan
    // costs a few milliseconds).
    static const QList<USERHEADER> &WalkOnlyList()
    {
        static const QList<USERHEADER> list = [] {
            QList<USERHEADER> out;
            for (USERHEADER h : ScanList())
                if (h.TypeName.contains(QLatin1String("JPG"), Qt::CaseInsensitive)) {
                    h.SignatureLength = 0;
                    out << h;
                }
            return out;
        }();
        return list;
    }
    // The JPEG rows of the shipped list with their signatures: the search by
    // content finds the photos.
    static const QList<USERHEADER> &JpegList()
    {
        static const QList<USERHEADER> list = [] {
            QList<USERHEADER> out;
            for (const USERHEADER &h : ScanList())
                if (h.TypeName.contains(QLatin1String("JPG"), Qt::CaseInsensitive))
                    out << h;
            return out;
        }();
        return list;
    }
    void Scan(ScanRun<CDosPartition> &run)
    {
        source->SetImage(kFolderCardPath, bytes);
        run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, WalkOnlyList());
    }

    // --- Places on the card ---
    quint64 FatOffset(int copy) const { return fattest::FatTableOffset(boot, copy); }
    quint32 Fat(quint32 cluster) const { return fattest::FatEntry(bytes, boot, cluster); }
    void SetFat(quint32 cluster, quint32 value)
    {
        for (int copy = 0; copy < boot.NumFats; ++copy)
            fattest::SetFatEntry(bytes, boot, copy, cluster, value);
    }
    std::vector<quint32> Chain(quint32 first) const
    {
        std::vector<quint32> chain;
        QSet<quint32> seen;
        for (quint32 c = first; c >= 2 && c < boot.DataClusters() + 2 && !seen.contains(c); c = Fat(c)) {
            chain.push_back(c);
            seen.insert(c);
        }
        return chain;
    }
    qsizetype ClusterAt(quint32 cluster) const { return qsizetype(boot.ClusterToSector(cluster) * 512); }
    // The byte ranges [first, second) of the folder at path ("" for the
    // root): the clusters of its chain in order, or the fixed root region.
    QList<QPair<qsizetype, qsizetype>> FolderRegions(const QString &path) const
    {
        QList<QPair<qsizetype, qsizetype>> regions;
        if (path.isEmpty() && boot.Kind != FatKind::Fat32) {
            const qsizetype root = qsizetype((boot.ReservedSectors + quint64(boot.NumFats) * boot.FatSize) * 512);
            regions.append({root, root + qsizetype(boot.RootDirSectors) * 512});
            return regions;
        }
        for (quint32 c : Chain(path.isEmpty() ? boot.RootCluster : FirstClusterOf(path)))
            regions.append({ClusterAt(c), ClusterAt(c) + qsizetype(boot.ClusterBytes())});
        return regions;
    }
    // The byte offset of the live 8.3 entry of path; -1 when there is none.
    qsizetype EntryOffset(const QString &path) const
    {
        const QString base = path.section(QLatin1Char('/'), -1);
        const QByteArray field = base.section(QLatin1Char('.'), 0, 0).toLatin1().leftJustified(8, ' ')
                                 + base.section(QLatin1Char('.'), 1).toLatin1().leftJustified(3, ' ');
        for (const auto &r : FolderRegions(path.section(QLatin1Char('/'), 0, -2)))
            for (qsizetype at = r.first; at + 32 <= r.second; at += 32)
                if (std::memcmp(bytes.constData() + at, field.constData(), 11) == 0)
                    return at;
        return -1;
    }
    quint32 FirstClusterOf(const QString &path) const
    {
        const qsizetype at = EntryOffset(path);
        if (at < 0)
            return 0;
        const auto *e = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        const quint32 high = boot.Kind == FatKind::Fat32 ? quint32(e[20] | (e[21] << 8)) : 0;
        return (high << 16) | quint32(e[26] | (e[27] << 8));
    }
    // The files whose entry, or an entry of a folder above them, lies in
    // bytes [from, to) of the card.
    QStringList ListedIn(qsizetype from, qsizetype to) const
    {
        QStringList out;
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QStringList parts = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (int n = 1; n <= parts.size(); ++n) {
                const qsizetype at = EntryOffset(QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/')));
                if (at >= from && at < to) {
                    out << it.key();
                    break;
                }
            }
        }
        return out;
    }

    // --- What a scan gave ---
    // What is wrong with what the scan listed: a file of the card (but those
    // in lost) not found under its path with its own bytes, or marked
    // damaged; a live file listed that is not on the card.
    QStringList Faults(const ScanRun<CDosPartition> &run, const QStringList &lost = {}) const
    {
        QStringList faults;
        const auto found = run.FilesByPath();
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (lost.contains(it.key()))
                continue;
            const RecordingSink::Entry *e = found.value(it.key(), nullptr);
            if (!e)
                faults << it.key() + QStringLiteral(" not found");
            else if (e->Record.Damaged)
                faults << it.key() + QStringLiteral(" marked damaged");
            else if (e->Record.Deleted || ReadBack(run.reader, e->Record) != it.value())
                faults << it.key() + QStringLiteral(" not read whole");
        }
        for (auto it = found.begin(); it != found.end(); ++it)
            if (it.value()->Kind == 1 && !it.value()->Record.Deleted && !files.contains(it.key()))
                faults << it.key() + QStringLiteral(" listed, not on the card");
        return faults;
    }
    // The folders marked damaged, by path ("/" for the root).
    static QStringList DamagedFolders(const ScanRun<CDosPartition> &run)
    {
        QStringList out;
        for (qint64 id : run.sink.MarkedIds) {
            const RecordingSink::Entry *e = run.sink.ById(id);
            if (id == run.reader.RootId())
                out << QStringLiteral("/");
            else if (e && e->Record.IsFolder())
                out << run.sink.PathOf(*e, run.reader.RootId());
        }
        return out;
    }
};

// A list as the lines of one text, for messages.
std::string Lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// The card of a camera: a photo in the root, DCIM with two photos and the
// folder 100CANON with three.
void MakeCameraCard(FolderCard &card, const CardFormat &f)
{
    ASSERT_NO_FATAL_FAILURE(card.Format(f));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QString(), QStringLiteral("ROOT"), 1));
    ASSERT_NO_FATAL_FAILURE(card.MakeFolder(QStringLiteral("/DCIM")));
    ASSERT_NO_FATAL_FAILURE(card.MakeFolder(QStringLiteral("/DCIM/100CANON")));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QStringLiteral("/DCIM"), QStringLiteral("IMG_"), 2));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QStringLiteral("/DCIM/100CANON"), QStringLiteral("CAN_"), 3));
    ASSERT_NO_FATAL_FAILURE(card.Load(f.kind));
}

// The values one byte of a dot entry is damaged to: the end mark, a dot,
// the deleted mark, the long-name attribute, and the byte with its lowest
// bit or all its bits turned.
QList<quint8> DamageValues(quint8 clean)
{
    QList<quint8> values;
    for (int v : {0x00, 0x2E, 0xE5, 0x0F, clean ^ 0x01, clean ^ 0xFF})
        if (quint8(v) != clean && !values.contains(quint8(v)))
            values << quint8(v);
    return values;
}

// The camera card of each format, one test each.
struct DotEntrySweep : FolderCard, ::testing::WithParamInterface<int>
{
};

// A card whose folders DCIM (30 photos and 100CANON) and DCIM/100CANON (40
// photos) span three clusters each, with 20 photos in the root (on FAT32 two
// clusters of it).
void MakeFullCard(FolderCard &card, const CardFormat &f)
{
    ASSERT_NO_FATAL_FAILURE(card.Format(f));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QString(), QStringLiteral("ROOT"), 20));
    ASSERT_NO_FATAL_FAILURE(card.MakeFolder(QStringLiteral("/DCIM")));
    ASSERT_NO_FATAL_FAILURE(card.MakeFolder(QStringLiteral("/DCIM/100CANON")));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QStringLiteral("/DCIM"), QStringLiteral("IMG_"), 30));
    ASSERT_NO_FATAL_FAILURE(card.PutPhotos(QStringLiteral("/DCIM/100CANON"), QStringLiteral("CAN_"), 40));
    ASSERT_NO_FATAL_FAILURE(card.Load(f.kind));
}

} // namespace

// One byte changed anywhere in the first 64 bytes of a folder's first
// cluster (its "." and ".." entries), of a folder in the root and of one
// below it: every file comes back whole under its own path, nothing is
// marked damaged and nothing else is listed.
TEST_P(DotEntrySweep, NoByteOfAFoldersDotEntriesLosesAFile)
{
    const CardFormat &f = kOneSectorClusters[GetParam()];
    ASSERT_NO_FATAL_FAILURE(MakeCameraCard(*this, f));
    QStringList faults;
    int scans = 0;
    for (const QString &folder : {QStringLiteral("/DCIM"), QStringLiteral("/DCIM/100CANON")}) {
        const qsizetype first = ClusterAt(FirstClusterOf(folder));
        ASSERT_EQ(bytes.mid(first, 2), QByteArray(". "));
        for (int i = 0; i < 64; ++i) {
            const char clean = bytes[first + i];
            for (quint8 v : DamageValues(quint8(clean))) {
                // Patched in place and put back: the card is copied for no scan.
                bytes[first + i] = char(v);
                ScanRun<CDosPartition> run;
                Scan(run);
                ++scans;
                const QString where =
                    QStringLiteral("%1 byte %2 = 0x%3: ").arg(folder).arg(i).arg(v, 2, 16, QLatin1Char('0'));
                for (const QString &fault : Faults(run))
                    faults << where + fault;
                for (const QString &marked : DamagedFolders(run))
                    faults << where + marked + QStringLiteral(" marked damaged");
                source->RemoveImage(kFolderCardPath);
                bytes[first + i] = clean;
            }
        }
    }
    EXPECT_GE(scans, 2 * 64 * 5);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults; the first:\n"
                                  << faults.mid(0, 12).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, DotEntrySweep, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kOneSectorClusters[info.param].what);
                         });

// One sector of a folder that cannot be read (one-sector clusters: a whole
// cluster of its chain, or a sector of the fixed root) ends nothing: every
// file whose entry lies elsewhere comes back whole, and the folder, and no
// other, is marked damaged. A folder's first cluster, which holds its dot
// entries, counts as any other.
TEST_F(FolderCard, AnUnreadableFolderSectorEndsNothingAndMarksItsFolder)
{
    struct Target
    {
        const char *folder; // "" for the root
        int sector;         // of the folder's data, counted from its first
        const char *marked;
    };
    const Target targets[] = {
        {"/DCIM/100CANON", 1, "/DCIM/100CANON"},
        {"/DCIM/100CANON", 0, "/DCIM/100CANON"},
        {"/DCIM/100CANON", 2, "/DCIM/100CANON"},
        // A folder of the root: the entry of 100CANON is lost with it.
        {"/DCIM", 0, "/DCIM"},
        {"/DCIM", 1, "/DCIM"},
        {"", 1, "/"},
        {"", 0, "/"},
    };
    for (const CardFormat &f : kOneSectorClusters) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, f));
        for (const Target &t : targets) {
            SCOPED_TRACE(QStringLiteral("%1 sector %2").arg(QLatin1String(t.folder)).arg(t.sector).toStdString());
            const auto regions = FolderRegions(QLatin1String(t.folder));
            ASSERT_FALSE(regions.isEmpty());
            const qsizetype at = regions.size() == 1 ? regions[0].first + t.sector * 512 : regions[t.sector].first;
            const QStringList lost = ListedIn(at, at + 512);
            ASSERT_FALSE(lost.isEmpty());
            source->AddUnreadable(kFolderCardPath, quint64(at), 512);
            ScanRun<CDosPartition> run;
            Scan(run);
            EXPECT_EQ(Lines(Faults(run, lost)), "");
            EXPECT_EQ(Lines(DamagedFolders(run)), t.marked);
            source->RemoveImage(kFolderCardPath); // and its unreadable range
        }
    }
}

// A folder cluster that rotted to noise whose third entry begins with 0 (the
// end mark), in a folder whose chain goes on, ends nothing: the mark is
// damage, the entries of the later clusters come back whole, nothing is
// made of the noise, and the folder is marked damaged. (In the fixed root of
// FAT12/16 the rest of the root bears the mark out as damage alike; the
// root is one region, so nothing is marked.)
TEST_F(FolderCard, AnEndMarkAmidNoiseInAFolderThatGoesOnEndsNothing)
{
    struct Target
    {
        const char *folder; // "" for the root
        int sector;         // of the folder's data, counted from its first
    };
    const Target targets[] = {{"/DCIM/100CANON", 1}, {"/DCIM/100CANON", 0}, {"/DCIM", 1}, {"", 0}};
    for (const CardFormat &f : kOneSectorClusters) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, f));
        const QByteArray clean = bytes;
        for (const Target &t : targets) {
            SCOPED_TRACE(QStringLiteral("%1 sector %2").arg(QLatin1String(t.folder)).arg(t.sector).toStdString());
            const auto regions = FolderRegions(QLatin1String(t.folder));
            ASSERT_FALSE(regions.isEmpty());
            const qsizetype at = regions.size() == 1 ? regions[0].first + t.sector * 512 : regions[t.sector].first;
            const QStringList lost = ListedIn(at, at + 512);
            ASSERT_FALSE(lost.isEmpty());
            QRandomGenerator noise{quint32(at)};
            for (qsizetype i = 0; i < 512; ++i)
                bytes[at + i] = char(noise.bounded(256));
            bytes[at + 64] = 0;
            ScanRun<CDosPartition> run;
            Scan(run);
            EXPECT_EQ(Lines(Faults(run, lost)), "");
            const bool fixedRoot = !*t.folder && f.kind != FatKind::Fat32;
            EXPECT_EQ(Lines(DamagedFolders(run)), fixedRoot ? "" : *t.folder ? t.folder : "/");
            bytes = clean;
        }
    }
}

// Clusters of four sectors: a sector of a folder's cluster that cannot be
// read loses the entries in it alone; one past the folder's last entry
// loses nothing and marks nothing.
TEST_F(FolderCard, AnUnreadableSectorOfAFolderClusterLosesOnlyItsOwnEntries)
{
    const CardFormat fourSectors{"FAT16", 16 << 20, {"-F", "16", "-s", "4", "-n", "CARD"}, FatKind::Fat16};
    ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, fourSectors));
    const qsizetype first = ClusterAt(FirstClusterOf(QStringLiteral("/DCIM/100CANON")));
    struct Case
    {
        int sector; // of the folder's first cluster
        bool marked;
    };
    for (const Case c : {Case{1, true}, Case{0, true}, Case{3, false}}) {
        SCOPED_TRACE(c.sector);
        const qsizetype at = first + c.sector * 512;
        const QStringList lost = ListedIn(at, at + 512);
        EXPECT_EQ(lost.isEmpty(), !c.marked);
        source->SetImage(kFolderCardPath, bytes);
        source->AddUnreadable(kFolderCardPath, quint64(at), 512);
        ScanRun<CDosPartition> run;
        run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, WalkOnlyList());
        EXPECT_EQ(Lines(Faults(run, lost)), "");
        EXPECT_EQ(Lines(DamagedFolders(run)), c.marked ? "/DCIM/100CANON" : "");
        source->RemoveImage(kFolderCardPath);
    }
}

// A card of 1 KiB clusters read as a disk, through a page cache: one
// unreadable sector of a folder's listing fails the whole 4 KiB page around
// it through the cache, with the listings and files beside it. Read again
// past the cache, the sector alone is lost: every file whose entry lies
// elsewhere comes back whole, and only its folder is marked. Before, the
// folders and files beside it in the page were lost too.
TEST_F(FolderCard, AFolderSectorFailingThroughAPageCacheCostsOnlyItself)
{
    const CardFormat twoSectors{"FAT32", 72 << 20, {"-F", "32", "-s", "2", "-n", "CARD"}, FatKind::Fat32};
    ASSERT_NO_FATAL_FAILURE(Format(twoSectors));
    for (const char *folder : {"/DCIM", "/DCIM/100TRIP", "/Music"})
        ASSERT_NO_FATAL_FAILURE(MakeFolder(QLatin1String(folder)));
    ASSERT_NO_FATAL_FAILURE(PutPhotos(QStringLiteral("/DCIM/100TRIP"), QStringLiteral("TRIP"), 3));
    ASSERT_NO_FATAL_FAILURE(PutPhotos(QString(), QStringLiteral("HOLI"), 1));
    ASSERT_NO_FATAL_FAILURE(PutPhotos(QStringLiteral("/Music"), QStringLiteral("COVR"), 1));
    ASSERT_NO_FATAL_FAILURE(Load(FatKind::Fat32));
    const qsizetype first = ClusterAt(FirstClusterOf(QStringLiteral("/DCIM/100TRIP")));
    // The folder's entries lie in the first sector of its cluster; a bad
    // second sector loses nothing and marks nothing.
    struct Case
    {
        int sector;
        bool marked;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.sector);
        const qsizetype at = first + c.sector * 512;
        const qsizetype page = at / 4096 * 4096;
        const QStringList lost = ListedIn(at, at + 512);
        EXPECT_EQ(lost.isEmpty(), !c.marked);
        // The page holds more than the sector's entries: other listings.
        ASSERT_GT(ListedIn(page, page + 4096).size(), lost.size());
        source->SetImage(kFolderCardPath, bytes);
        source->SetPageCache(kFolderCardPath, true);
        source->AddUnreadable(kFolderCardPath, quint64(at), 512);
        ScanRun<CDosPartition> run;
        run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, WalkOnlyList());
        EXPECT_EQ(Lines(Faults(run, lost)), "");
        EXPECT_EQ(Lines(DamagedFolders(run)), c.marked ? "/DCIM/100TRIP" : "");
        source->RemoveImage(kFolderCardPath);
    }
}

// A folder whose entries run to the end of a cluster whose FAT link is no
// end mark (cleared, bad, or back into the chain) goes on past what the FAT
// gives: it is marked damaged, and every file of the clusters read comes
// back. A link cleared after the cluster that holds the folder's end loses
// nothing and marks nothing.
TEST_F(FolderCard, AFolderWhoseChainTheFatCutsShortIsMarked)
{
    for (const CardFormat &f : kOneSectorClusters) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, f));
        const QByteArray clean = bytes;
        const std::vector<quint32> chain = Chain(FirstClusterOf(QStringLiteral("/DCIM/100CANON")));
        ASSERT_EQ(chain.size(), 3u);
        struct Case
        {
            const char *what;
            size_t link;      // the cluster of the chain whose link is changed
            quint32 value;
            size_t readUpTo;  // clusters of the chain the walk reads
        };
        const QList<Case> cases = {
            {"the first link cleared", 0, 0, 1},
            {"the first link marked bad", 0, boot.BadCluster(), 1},
            {"the second link back to the first", 1, chain[0], 2},
            {"the end mark cleared", 2, 0, 3},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            bytes = clean;
            QStringList lost;
            for (size_t k = c.readUpTo; k < chain.size(); ++k)
                lost += ListedIn(ClusterAt(chain[k]), ClusterAt(chain[k]) + 512);
            SetFat(chain[c.link], c.value);
            ScanRun<CDosPartition> run;
            Scan(run);
            EXPECT_EQ(Lines(Faults(run, lost)), "");
            EXPECT_EQ(Lines(DamagedFolders(run)), lost.isEmpty() ? "" : "/DCIM/100CANON");
        }
        if (f.kind == FatKind::Fat32) {
            SCOPED_TRACE("the root's first link cleared");
            bytes = clean;
            const std::vector<quint32> root = Chain(boot.RootCluster);
            ASSERT_EQ(root.size(), 2u);
            const QStringList lost = ListedIn(ClusterAt(root[1]), ClusterAt(root[1]) + 512);
            SetFat(root[0], 0);
            ScanRun<CDosPartition> run;
            Scan(run);
            EXPECT_EQ(Lines(Faults(run, lost)), "");
            EXPECT_EQ(Lines(DamagedFolders(run)), "/");
        }
    }
}

// Bytes that are no folder's are not listed as one, whatever the FAT says of
// them: a folder entry whose cluster was bent to a photo's first cluster (a
// chain the FAT bears out, no dot entries) lists none of the photo's bytes as
// entries, and the photo comes back whole in its own place.
TEST_F(FolderCard, APhotosBytesTakenForAFolderListNothing)
{
    for (const CardFormat &f : kOneSectorClusters) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(MakeCameraCard(*this, f));
        const qsizetype entry = EntryOffset(QStringLiteral("/DCIM"));
        const quint32 photo = FirstClusterOf(QStringLiteral("/ROOT0001.JPG"));
        ASSERT_GT(entry, 0);
        ASSERT_GT(Chain(photo).size(), 2u);
        qToLittleEndian(quint16(photo & 0xFFFF), bytes.data() + entry + 26);
        qToLittleEndian(quint16(photo >> 16), bytes.data() + entry + 20);
        ScanRun<CDosPartition> run;
        Scan(run);
        QStringList lost;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (it.key().startsWith(QLatin1String("/DCIM/")))
                lost << it.key();
        EXPECT_EQ(Lines(Faults(run, lost)), "");
        EXPECT_EQ(Lines(DamagedFolders(run)), "");
        for (const RecordingSink::Entry *e : run.sink.Files())
            EXPECT_FALSE(e->Record.Deleted) << e->Name.toStdString();
    }
}

// A sector of a folder that cannot be read loses the entries of the photos
// listed there, and of everything below a folder listed there; their
// clusters, in use and read well, are searched by content: each such photo
// comes back under "Raw Files" from its own first cluster with its own
// bytes, and nothing else is found (no listed photo a second time). The
// reader tells that the volume has such a folder, and that its clusters in
// use were searched.
TEST_F(FolderCard, ThePhotosAnUnreadListingNamedAreFoundByContent)
{
    struct Target
    {
        const char *folder; // "" for the root
        int sector;         // of the folder's data, counted from its first
    };
    const Target targets[] = {{"/DCIM/100CANON", 1}, {"/DCIM", 0}, {"", 1}};
    const qsizetype photoBytes = MediaBytes(QStringLiteral("photo_plain.jpg")).size();
    for (const CardFormat &f : kOneSectorClusters) {
        SCOPED_TRACE(f.what);
        ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, f));
        for (const Target &t : targets) {
            SCOPED_TRACE(QStringLiteral("%1 sector %2").arg(QLatin1String(t.folder)).arg(t.sector).toStdString());
            const auto regions = FolderRegions(QLatin1String(t.folder));
            ASSERT_FALSE(regions.isEmpty());
            const qsizetype at = regions.size() == 1 ? regions[0].first + t.sector * 512 : regions[t.sector].first;
            const QStringList lost = ListedIn(at, at + 512);
            ASSERT_FALSE(lost.isEmpty());
            QMap<quint64, QString> expected; // first cluster -> path
            for (const QString &path : lost)
                expected.insert(FirstClusterOf(path), path);
            source->SetImage(kFolderCardPath, bytes);
            source->AddUnreadable(kFolderCardPath, quint64(at), 512);
            ScanRun<CDosPartition> run;
            run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, JpegList());
            EXPECT_EQ(Lines(Faults(run, lost)), "");
            QMap<quint64, const RecordingSink::Entry *> finds;
            for (const RecordingSink::Entry *e : run.sink.Files())
                if (e->Record.FoundBySignature)
                    finds.insert(e->Record.Location, e);
            EXPECT_EQ(finds.keys(), expected.keys());
            for (auto it = finds.cbegin(); it != finds.cend(); ++it) {
                const QByteArray own = files.value(expected.value(it.key()));
                SCOPED_TRACE(expected.value(it.key()).toStdString());
                EXPECT_GE(qsizetype(it.value()->Record.Size), photoBytes);
                EXPECT_TRUE(ReadBack(run.reader, it.value()->Record) == own.left(qsizetype(it.value()->Record.Size)));
            }
            EXPECT_EQ(run.sink.ListingsNotWhole, 1);
            EXPECT_EQ(run.sink.UnlistedSearched, 1);
            source->RemoveImage(kFolderCardPath);
        }
    }
}

// The card read whole finds nothing by content (no photo a second time) and
// tells nothing; where the search by content did not run to its end (no
// enabled type has a signature, or the scan was stopped at the folder's
// mark), the reader does not tell that the clusters were searched.
TEST_F(FolderCard, TheSearchOfUnlistedClustersIsToldOnlyWhereItRan)
{
    const CardFormat &f = kOneSectorClusters[2];
    ASSERT_NO_FATAL_FAILURE(MakeFullCard(*this, f));
    {
        SCOPED_TRACE("read whole");
        ScanRun<CDosPartition> run;
        source->SetImage(kFolderCardPath, bytes);
        run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, JpegList());
        EXPECT_EQ(Lines(Faults(run)), "");
        for (const RecordingSink::Entry *e : run.sink.Files())
            EXPECT_FALSE(e->Record.FoundBySignature) << e->Name.toStdString();
        EXPECT_EQ(run.sink.ListingsNotWhole, 0);
        EXPECT_EQ(run.sink.UnlistedSearched, 0);
        source->RemoveImage(kFolderCardPath);
    }
    const qsizetype at = FolderRegions(QStringLiteral("/DCIM/100CANON")).at(1).first;
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped at the mark" : "no signature to look for");
        source->SetImage(kFolderCardPath, bytes);
        source->AddUnreadable(kFolderCardPath, quint64(at), 512);
        ScanRun<CDosPartition> run;
        if (stop)
            run.sink.OnMarked = [&run](qint64) { run.stop = true; };
        run.Run(kFolderCardPath, 512, 0, quint64(bytes.size()) / 512, stop ? JpegList() : WalkOnlyList());
        EXPECT_EQ(Lines(DamagedFolders(run)), "/DCIM/100CANON");
        EXPECT_EQ(run.sink.ListingsNotWhole, 1);
        EXPECT_EQ(run.sink.UnlistedSearched, 0);
        source->RemoveImage(kFolderCardPath);
    }
}

// Damaged NTFS volumes, each made at test time (mkntfs and ntfscp) with one
// field patched: a file whose $DATA sizes claim 4 GiB or 2^63 - 1 is cut to
// what its runs map and marked damaged, a hole too long for 64-bit positions
// reads as zeros and ends, a bare medium whose boot sector counts no sectors
// takes its size from the backup boot sector, a first boot sector whose MFT
// does not load yields to the backup, and a save through the reader
// reports isolated bad sectors and stops when the source stops answering.

#include "NtfsTestSupport.h"

#include "device/PartitionMapWalk.h"
#include "device/ScopedSectorSource.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFoundFiles.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsStream.h"
#include "platform/fake/FakeDestinationFs.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "TestSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <limits>

using namespace ntfstest;

namespace {

struct Photo
{
    const char *name;   // in the volume's root
    const char *source; // under media/
};

const Photo kPhotos[] = {
    {"IMG_0001.JPG", "photo_exif.jpg"},       {"IMG_0002.JPG", "photo_plain.jpg"},
    {"IMG_0003.JPG", "photo_jfif_exif.jpg"},  {"picture.png", "picture.png"},
    {"picture.bmp", "picture.bmp"},
};

QByteArray PhotoBytes(const Photo &p)
{
    return fixtureBytes(QStringLiteral("media/") + QString::fromLatin1(p.source));
}

// A source that serves an image until it is pulled: then every read fails
// and the path no longer opens, as a card taken out of its reader. With a
// trip offset, the first read that reaches it pulls the card.
class PulledCard : public SectorSource
{
public:
    PulledCard(QString path, QByteArray bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {}

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (path != m_path)
            return -1;
        if (count > 0 && offset + count > TripAt)
            Pulled = true;
        if (Pulled)
            return -1;
        if (offset >= quint64(m_bytes.size()))
            return 0;
        const quint64 n = qMin<quint64>(count, quint64(m_bytes.size()) - offset);
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
        return qint64(n);
    }

    std::atomic<quint64> TripAt{std::numeric_limits<quint64>::max()};
    std::atomic<bool> Pulled{false};

private:
    QString m_path;
    QByteArray m_bytes;
};

class NtfsDamage : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        SetDestinationFs(nullptr);
        testsession::ResetRunState();
    }

    // A bare volume of `bytes` with clusters of clusterBytes, the photos in
    // its root, and with folderFiles > 0 a folder "DCIM" of that many small
    // photos (its index then needs blocks of its own); then the commands of
    // the fixtures' libntfs-3g driver in `edits`; its bytes in `image`.
    void Make(quint64 bytes, quint32 clusterBytes, int folderFiles = 0, const QByteArray &edits = {})
    {
        const QString path = dir.filePath(QStringLiteral("ntfs.img"));
        QFile::remove(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(bytes)));
        f.close();
        QString error;
        ASSERT_TRUE(RunProgram(QStringLiteral("mkntfs"),
                        {"-F", "-f", "-T", "-q", "-s", "512", "-c", QString::number(clusterBytes), "-p", "0", "-H",
                         "255", "-S", "63", path},
                        &error))
            << qPrintable(error);
        for (const Photo &p : kPhotos)
            ASSERT_TRUE(RunProgram(QStringLiteral("ntfscp"),
                            {"-f", path, fixturePath(QStringLiteral("media/") + QString::fromLatin1(p.source)),
                             QStringLiteral("/") + QString::fromLatin1(p.name)},
                            &error))
                << qPrintable(error);
        if (folderFiles > 0 || !edits.isEmpty()) {
            // libntfs-3g through the fixtures' driver: ntfscp makes no folders.
            QByteArray commands = folderFiles > 0 ? "mkdir\t/DCIM\twin\n" : "";
            const QByteArray source = fixturePath(QStringLiteral("media/photo_plain.jpg")).toUtf8();
            for (int i = 0; i < folderFiles; ++i)
                commands += "put\t" + source + "\t/DCIM/P" + QByteArray::number(1000 + i) + ".JPG\twin\t1600000000\n";
            commands += edits;
            Edit(commands);
            return;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        image = std::make_shared<QByteArray>(f.readAll());
    }

    // The commands of the fixtures' libntfs-3g driver run on the volume Make
    // made, as one mount; its bytes then in `image`, what it printed in
    // `edited`.
    void Edit(const QByteArray &commands)
    {
        edited.clear();
        const QString path = dir.filePath(QStringLiteral("ntfs.img"));
        QProcess edit;
        edit.setProcessChannelMode(QProcess::MergedChannels);
        edit.start(QStringLiteral("python3"), {QStringLiteral(PHOTO_TEST_SOURCE_DIR "/fixtures/ntfs_edit.py"), path});
        ASSERT_TRUE(edit.waitForStarted());
        edit.write(commands);
        edit.closeWriteChannel();
        ASSERT_TRUE(edit.waitForFinished(120000));
        edited = edit.readAll();
        ASSERT_EQ(edit.exitCode(), 0) << edited.constData();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        image = std::make_shared<QByteArray>(f.readAll());
    }

    // The image as it is now, opened as the reader opens it: fn gets its
    // record reader and MFT. False when it does not open.
    template <class Fn>
    bool WithRecords(Fn &&fn) const
    {
        NtfsVolume volume(MemoryReader(image, 512), 512, 0, quint64(image->size()) / 512);
        const auto geometry =
            NtfsBootSector::Parse(reinterpret_cast<const unsigned char *>(image->constData()), 512, 512);
        if (!geometry)
            return false;
        volume.SetGeometry(*geometry);
        const auto mft = NtfsMft::Load(volume);
        if (!mft)
            return false;
        NtfsRecordReader records(volume, *mft);
        fn(records, *mft);
        return true;
    }

    // The runs of an attribute of record n of the image as it is now
    // (holes left out); a folder's record found by its name when n is 0 and
    // folder is given.
    std::vector<NtfsRun> AttributeRuns(quint64 n, quint32 type, const QString &name,
                                       const QString &folder = QString()) const
    {
        std::vector<NtfsRun> runs;
        WithRecords([&](NtfsRecordReader &records, const NtfsMft &mft) {
            for (quint64 k = NtfsMft::FirstUserRecord; !folder.isEmpty() && k < mft.RecordCount(); ++k) {
                const NtfsRecord r = records.Read(k);
                const auto longName = r.IsValid() && r.IsDirectory() ? records.LongName(r, k) : std::nullopt;
                if (longName && longName->Name == folder) {
                    n = k;
                    break;
                }
            }
            const NtfsRecord record = records.Read(n);
            for (const NtfsRun &r : records.Gather(record, n, type, name).Runs)
                if (!r.IsSparse())
                    runs.push_back(r);
        });
        return runs;
    }

    // Offset in the image of the unnamed $DATA attribute of the file's MFT
    // record (records of 1 KiB, found by the name they carry).
    qint64 DataAttribute(const QString &name) const
    {
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        for (qint64 at = 0; at + 1024 <= image->size(); at += 1024) {
            if (image->mid(at, 4) != "FILE" || image->mid(at, 1024).indexOf(utf16) < 0)
                continue;
            const NtfsRecord record(reinterpret_cast<const unsigned char *>(image->constData() + at), 1024);
            if (const NtfsAttribute *data = record.FindNamed(NtfsAttr::Data, QString()))
                return at + data->Offset;
        }
        ADD_FAILURE() << "no record of " << qPrintable(name);
        return -1;
    }

    // The first run of the file's data as its record holds it: where its
    // cluster field lies in the image, that field's width, its value and
    // the run's length.
    struct FirstRun
    {
        qint64 LcnAt = -1;
        int LcnBytes = 0;
        quint64 Lcn = 0;
        quint64 Length = 0;
    };
    FirstRun DataRun(const QString &name) const
    {
        FirstRun r;
        const qint64 data = DataAttribute(name);
        if (data < 0)
            return r;
        const qint64 at = data + qFromLittleEndian<quint16>(image->constData() + data + 32);
        const quint8 header = quint8(image->at(at));
        const int lengthBytes = header & 0xF;
        r.LcnBytes = header >> 4;
        for (int i = lengthBytes - 1; i >= 0; --i)
            r.Length = (r.Length << 8) | quint8(image->at(at + 1 + i));
        for (int i = r.LcnBytes - 1; i >= 0; --i)
            r.Lcn = (r.Lcn << 8) | quint8(image->at(at + 1 + lengthBytes + i));
        r.LcnAt = at + 1 + lengthBytes;
        return r;
    }
    // The file's first run set to begin at cluster lcn (same field width).
    void BendRun(const QString &name, quint64 lcn)
    {
        const FirstRun r = DataRun(name);
        ASSERT_GT(r.LcnAt, 0);
        ASSERT_LT(lcn, quint64(1) << (8 * r.LcnBytes - 1)) << "the field cannot hold the cluster";
        QByteArray field(r.LcnBytes, '\0');
        for (int i = 0; i < r.LcnBytes; ++i)
            field[i] = char((lcn >> (8 * i)) & 0xFF);
        Patch(r.LcnAt, field);
    }
    // The volume's free clusters as its bitmap gives them.
    NtfsFreeClusters FreeClusters() const
    {
        NtfsFreeClusters free;
        WithRecords([&](NtfsRecordReader &records, const NtfsMft &) { free = NtfsFreeClusters::Read(records); });
        return free;
    }

    // A field of a record; never one of the two bytes the update sequence keeps.
    void Patch(qint64 at, const QByteArray &bytes)
    {
        for (qint64 i = at; i < at + bytes.size(); ++i)
            ASSERT_LT(i % 512, 510) << "patch over an update-sequence slot";
        image->replace(at, bytes.size(), bytes);
    }
    static QByteArray Le64(quint64 v)
    {
        QByteArray b(8, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }

    // Scans the image from memory.
    void Scan()
    {
        run = std::make_unique<ScanRun>();
        run->Run(QStringLiteral("/memory"), quint64(image->size()) / 512, 512, MemoryReader(image, 512));
        byPath = run->sink.ByPath();
    }

    // Saves every file of the scan's root through the saving thread.
    // The damage lines the save tells the window go to lines (when given).
    // Every root file saved into a destination of 64 MiB, without a failure;
    // the files saved not whole in *damaged.
    std::shared_ptr<FakeDestinationFs> SaveEveryRootFile(QList<DamagedFile> *damaged)
    {
        auto dest = std::make_shared<FakeDestinationFs>();
        dest->SetSpaceLeft(64 << 20);
        EXPECT_EQ(SaveAll(dest, damaged), QSavingFilesThread::Failure::None);
        return dest;
    }
    // The names of the files the save called cut: the ones the walk marked.
    static QStringList CutNames(const QList<DamagedFile> &damaged)
    {
        QStringList names;
        for (const DamagedFile &d : damaged)
            if (d.Cut)
                names << d.Name;
        return names;
    }

    QSavingFilesThread::Failure SaveAll(const std::shared_ptr<FakeDestinationFs> &dest, QList<DamagedFile> *damaged,
                                        QStringList *lines = nullptr)
    {
        testsession::ResetRunState();
        SetDestinationFs(dest);
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (e.Record.ParentId != 5 || !e.Record.IsFile())
                continue;
            tagNTDIR r = e.Record;
            r.CheckState1 = CheckStates::Checked;
            QString name = e.Name;
            auto *item = new TREEITEM(&r, name);
            QMutexLocker lock(&testsession::Store().ModelMutex);
            testsession::Store().ItemHash.insert(r.Id, item);
            testsession::Store().ChildrenHash.insert(5, item);
        }
        VOLUMEINFO volume;
        volume.FsClass = FsClassCode::Ntfs;
        volume.MediaKind = MediaKindCode::ImageRemovableDisk;
        QSavingFilesThread thread(testsession::Session());
        if (lines)
            QObject::connect(&thread, &QSavingFilesThread::FilesDamaged, &thread,
                             [lines](const QStringList &told) { *lines = told; }, Qt::DirectConnection);
        EXPECT_TRUE(thread.StartSaving(QStringLiteral("/fake/ntfs.img"), FakeDestinationFs::RootPath(), &volume,
                                       std::make_shared<NtfsFoundFiles>(run->reader->ReadContext())));
        thread.wait();
        *damaged = thread.DamagedFiles();
        return thread.LastFailure();
    }

    QTemporaryDir dir;
    std::shared_ptr<QByteArray> image;
    QByteArray edited;
    std::unique_ptr<ScanRun> run = std::make_unique<ScanRun>();
    QHash<QString, Entry> byPath;

    // Scans the image through the process's read gate under path.
    void ScanGate(const QString &path)
    {
        run = std::make_unique<ScanRun>();
        run->Run(path, quint64(image->size()) / 512, 512);
        byPath = run->sink.ByPath();
    }
};

} // namespace

// The run of a hole can end past 2^64 bytes with large clusters; a read
// there gives zeros and ends, whatever the cluster size.
TEST(NtfsStreamBounds, AHoleEndingPast64BitPositionsReadsAsZerosAndEnds)
{
    struct Case
    {
        quint32 clusterBytes;
        quint64 holeClusters;
    };
    const Case cases[] = {{65536, NtfsRunList::MaxVcn}, {2u << 20, quint64(1) << 43}, {2u << 20, NtfsRunList::MaxVcn}};
    auto bytes = std::make_shared<QByteArray>(4u << 20, char(0x5A));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clusterBytes);
        const NtfsVolume volume = MemoryVolume(bytes, 512, c.clusterBytes / 512);
        // A hole from the start, and a cluster of data followed by a hole.
        const std::vector<NtfsRun> holeFirst = {{0, c.holeClusters, -1}};
        const std::vector<NtfsRun> dataThenHole = {{0, 1, 1}, {1, c.holeClusters - 1, -1}};
        QByteArray out(8192, char(1));
        const NtfsVolume::ReadResult r = NtfsStream(volume, holeFirst).Read(0, out.data(), 8192);
        EXPECT_EQ(out, QByteArray(8192, '\0'));
        EXPECT_EQ(r.HoleBytes, 8192u);
        EXPECT_EQ(NtfsStream(volume, holeFirst).Bytes(), std::numeric_limits<quint64>::max());
        NtfsStream(volume, dataThenHole).Read(c.clusterBytes - 4096, out.data(), 8192);
        EXPECT_EQ(out, QByteArray(4096, char(0x5A)) + QByteArray(4096, '\0'));
        // Past every position: zeros, at once.
        NtfsStream(volume, dataThenHole).Read(std::numeric_limits<quint64>::max() - 100, out.data(), 8192);
        EXPECT_EQ(out, QByteArray(8192, '\0'));
    }
}

TEST_F(NtfsDamage, AFileWhoseSizesClaimMoreThanItsRunsIsCutToThemAndMarked)
{
    for (quint64 claimed : {quint64(4) << 30, quint64(std::numeric_limits<qint64>::max())}) {
        SCOPED_TRACE(claimed);
        Make(8u << 20, 4096);
        const qint64 data = DataAttribute(QStringLiteral("IMG_0002.JPG"));
        Patch(data + 48, Le64(claimed)); // data size
        Patch(data + 56, Le64(claimed)); // initialized size
        Scan();
        for (const Photo &p : kPhotos) {
            const QString path = QStringLiteral("/") + QString::fromLatin1(p.name);
            SCOPED_TRACE(p.name);
            ASSERT_TRUE(byPath.contains(path));
            const Entry e = byPath.value(path);
            const QByteArray original = PhotoBytes(p);
            const QByteArray bytes = run->Bytes(e);
            if (qstrcmp(p.name, "IMG_0002.JPG") == 0) {
                // As far as its clusters go, and no further.
                const quint64 clusters = (quint64(original.size()) + 4095) / 4096;
                EXPECT_EQ(e.Record.Size, clusters * 4096);
                EXPECT_EQ(e.Record.Damaged, 1);
                EXPECT_EQ(quint64(bytes.size()), clusters * 4096);
                EXPECT_EQ(bytes.left(original.size()), original);
            } else {
                EXPECT_EQ(e.Record.Damaged, 0);
                EXPECT_EQ(bytes, original);
            }
        }
        // Saved into a destination of 64 MiB: every file, the damaged one reported.
        QList<DamagedFile> damaged;
        const auto dest = SaveEveryRootFile(&damaged);
        EXPECT_EQ(g_RecoveredFileCount.load(), 5u);
        for (const Photo &p : kPhotos)
            EXPECT_TRUE(dest->FileData(QStringLiteral("Root/") + QString::fromLatin1(p.name)).startsWith(PhotoBytes(p)))
                << p.name;
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0002.JPG"));
        EXPECT_TRUE(damaged[0].Cut);
        EXPECT_FALSE(damaged[0].MostlyUnread);
    }
}

TEST_F(NtfsDamage, AHoleTooLongForLargeClustersReadsAsZerosAndTheScanEnds)
{
    Make(16u << 20, 65536);
    // The first file's runs become one hole of 2^48 clusters of 64 KiB,
    // which ends 2^64 bytes in: filling the run list's 8 bytes.
    const qint64 data = DataAttribute(QStringLiteral("IMG_0001.JPG"));
    const quint16 runList = qFromLittleEndian<quint16>(image->constData() + data + 32);
    QByteArray hole(1, char(0x07));
    hole += QByteArray::fromHex("00000000000001");
    Patch(data + runList, hole);
    Scan();
    const Photo &first = kPhotos[0];
    ASSERT_TRUE(byPath.contains(QStringLiteral("/IMG_0001.JPG")));
    const Entry e = byPath.value(QStringLiteral("/IMG_0001.JPG"));
    EXPECT_EQ(e.Record.Size, quint64(PhotoBytes(first).size()));
    EXPECT_EQ(run->Bytes(e), QByteArray(PhotoBytes(first).size(), '\0'));
    for (const Photo &p : kPhotos) {
        if (&p != &first) {
            EXPECT_EQ(run->Bytes(byPath.value(QStringLiteral("/") + QString::fromLatin1(p.name))), PhotoBytes(p))
                << p.name;
        }
    }
}

// A hole of 2^40 clusters put before a file's data: its runs map far more
// than its allocated size. The file keeps no more than that size and is
// marked damaged, in the list and in the save; the others are whole.
TEST_F(NtfsDamage, RunsMappingFarMoreThanTheAllocatedSizeMarkTheFileDamaged)
{
    Make(8u << 20, 4096);
    const qint64 data = DataAttribute(QStringLiteral("IMG_0001.JPG"));
    ASSERT_GT(data, 0);
    const qint64 at = data / 1024 * 1024;
    QByteArray rec = image->mid(at, 1024);
    auto u16 = [&rec](qint64 o) { return qFromLittleEndian<quint16>(rec.constData() + o); };
    auto u32 = [&rec](qint64 o) { return qFromLittleEndian<quint32>(rec.constData() + o); };
    // The record as written: its update sequence undone first, done again after.
    const quint16 usa = u16(4);
    const quint16 usaCount = u16(6);
    for (int i = 1; i < usaCount; ++i)
        rec.replace(i * 512 - 2, 2, rec.mid(usa + 2 * i, 2));
    const qint64 attr = data - at;
    const quint32 attrLength = u32(attr + 4);
    const quint16 runList = u16(attr + 32);
    ASSERT_EQ(u32(attr + attrLength), 0xFFFFFFFFu); // $DATA is the record's last attribute
    QByteArray runs = rec.mid(attr + runList, attrLength - runList);
    runs.truncate(runs.indexOf('\0'));
    ASSERT_FALSE(runs.isEmpty());
    // A hole of 2^40 clusters (six length bytes, no position), then the data.
    QByteArray longer = QByteArray::fromHex("06000000000001") + runs + QByteArray(1, '\0');
    longer.append(QByteArray((8 - longer.size() % 8) % 8, '\0'));
    const qint64 grow = runList + longer.size() - attrLength;
    ASSERT_GT(grow, 0);
    ASSERT_LE(u32(0x18) + grow, u32(0x1C));
    QByteArray attribute = rec.mid(attr, runList) + longer;
    qToLittleEndian(quint32(attribute.size()), attribute.data() + 4);
    rec = rec.left(attr) + attribute + rec.mid(attr + attrLength, 1024 - attr - attribute.size());
    qToLittleEndian(quint32(u32(0x18) + grow), rec.data() + 0x18);
    ASSERT_EQ(rec.size(), 1024);
    for (int i = 1; i < usaCount; ++i) {
        rec.replace(usa + 2 * i, 2, rec.mid(i * 512 - 2, 2));
        rec.replace(i * 512 - 2, 2, rec.mid(usa, 2));
    }
    image->replace(at, 1024, rec);

    Scan();
    const QByteArray photo = PhotoBytes(kPhotos[0]);
    ASSERT_TRUE(byPath.contains(QStringLiteral("/IMG_0001.JPG")));
    const Entry e = byPath.value(QStringLiteral("/IMG_0001.JPG"));
    EXPECT_EQ(e.Record.Damaged, 1);
    EXPECT_LE(e.Record.Size, (quint64(photo.size()) + 4095) / 4096 * 4096);
    for (const Photo &p : kPhotos) {
        if (&p == &kPhotos[0])
            continue;
        const Entry other = byPath.value(QStringLiteral("/") + QString::fromLatin1(p.name));
        EXPECT_EQ(other.Record.Damaged, 0) << p.name;
        EXPECT_EQ(run->Bytes(other), PhotoBytes(p)) << p.name;
    }
    QList<DamagedFile> damaged;
    const auto dest = SaveEveryRootFile(&damaged);
    EXPECT_LE(quint64(dest->FileData(QStringLiteral("Root/IMG_0001.JPG")).size()), e.Record.Size);
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0001.JPG"));
    EXPECT_TRUE(damaged[0].Cut);
}

TEST_F(NtfsDamage, ABareMediumWhoseBootSectorCountsNoSectorsTakesTheBackupsCount)
{
    struct Case
    {
        const char *what;
        quint64 mainCount;   // the boot sector's total sectors after the patch
        quint64 backupCount; // the backup's; 0: its signature is gone too
        quint64 expected;    // sectors of the volume listed
    };
    const quint64 medium = (8u << 20) / 512;
    const Case cases[] = {
        {"a count of 0", 0, medium - 1, medium},
        {"a count past the medium", quint64(1) << 40, medium - 1, medium},
        {"a count of 0 beside a smaller backup count", 0, 12000, 12001},
        {"a count of 0 and no backup", 0, 0, medium},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(8u << 20, 4096);
        const qint64 backup = image->size() - 512;
        ASSERT_EQ(image->mid(backup, 8), image->mid(0, 8)); // mkntfs's backup boot sector
        ASSERT_EQ(qFromLittleEndian<quint64>(image->constData() + backup + 40), medium - 1);
        Patch(40, Le64(c.mainCount));
        if (c.backupCount)
            Patch(backup + 40, Le64(c.backupCount));
        else
            Patch(backup + 3, QByteArray(4, '\0'));
        const QString path = dir.filePath(QStringLiteral("medium.img"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(*image);
        f.close();
        VOLUMEINFO disk;
        disk.SetDevicePath(path);
        disk.SectorSize = 512;
        disk.SizeBytes = quint64(image->size());
        disk.DeviceNumber = 1;
        PartitionWalkOptions options;
        options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
        WalkCounters counters;
        const QList<VOLUMEINFO> volumes = PartitionMapWalk::Walk(disk, options, counters);
        ASSERT_EQ(volumes.size(), 1);
        EXPECT_EQ(volumes[0].FsClass, FsClassCode::Ntfs);
        EXPECT_EQ(volumes[0].StartSector, 0u);
        EXPECT_EQ(volumes[0].SectorCount, c.expected);
        if (c.expected != medium)
            continue;
        // The reader finds every photo in that range.
        run = std::make_unique<ScanRun>();
        run->Run(path, volumes[0].SectorCount, 512);
        byPath = run->sink.ByPath();
        for (const Photo &p : kPhotos)
            EXPECT_EQ(run->Bytes(byPath.value(QStringLiteral("/") + QString::fromLatin1(p.name))), PhotoBytes(p))
                << p.name;
    }
}

TEST_F(NtfsDamage, ABootSectorWhoseMftDoesNotLoadYieldsToTheBackup)
{
    // The first sector reads as NTFS, but its cluster size or its MFT's
    // place is wrong; the backup in the volume's last sector is intact.
    struct Case
    {
        const char *what;
        qint64 at;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"sectors per cluster 8 -> 128", 13, QByteArray(1, char(0x80))},
        {"sectors per cluster 8 -> 1", 13, QByteArray(1, char(1))},
        {"MFT cluster set to all ones", 48, Le64(~quint64(0))},
        {"MFT cluster moved on by 32", 48, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(8u << 20, 4096);
        ASSERT_EQ(image->mid(image->size() - 512, 512), image->left(512)); // mkntfs's backup
        const QByteArray bytes =
            c.bytes.isEmpty() ? Le64(qFromLittleEndian<quint64>(image->constData() + 48) + 32) : c.bytes;
        Patch(c.at, bytes);
        Scan();
        for (const Photo &p : kPhotos) {
            const QString path = QStringLiteral("/") + QString::fromLatin1(p.name);
            ASSERT_TRUE(byPath.contains(path)) << p.name;
            EXPECT_EQ(run->Bytes(byPath.value(path)), PhotoBytes(p)) << p.name;
        }
    }
}

TEST_F(NtfsDamage, ABadSectorInAFileIsZerosCountedAndReported)
{
    Make(8u << 20, 4096);
    auto source = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/ntfs.img");
    source->SetImage(path, *image);
    const QByteArray photo = PhotoBytes(kPhotos[2]);
    const qint64 at = image->indexOf(photo);
    ASSERT_GE(at, 0);
    source->AddUnreadable(path, quint64(at) + 1024, 512);
    ScopedSectorSource scoped(source);
    ScanGate(path);
    auto dest = std::make_shared<FakeDestinationFs>();
    QList<DamagedFile> damaged;
    EXPECT_EQ(SaveAll(dest, &damaged), QSavingFilesThread::Failure::None);
    // Every file saved and counted; the sector is zeros in its file.
    EXPECT_EQ(g_RecoveredFileCount.load(), 5u);
    QByteArray expected = photo;
    expected.replace(1024, 512, QByteArray(512, '\0'));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/IMG_0003.JPG")), expected);
    EXPECT_TRUE(dest->FileModified(QStringLiteral("Root/IMG_0003.JPG")).isValid());
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0003.JPG"));
    EXPECT_EQ(damaged[0].BadSectors, 1u);
    EXPECT_FALSE(damaged[0].Cut);
    EXPECT_FALSE(damaged[0].MostlyUnread);
}

TEST_F(NtfsDamage, ACardPulledDuringTheSaveStopsItThereWithNothingFalse)
{
    Make(8u << 20, 4096);
    const QString path = QStringLiteral("/fake/ntfs.img");
    auto card = std::make_shared<PulledCard>(path, *image);
    ScopedSectorSource scoped(card);
    ScanGate(path);
    for (const Photo &p : kPhotos)
        ASSERT_TRUE(byPath.contains(QStringLiteral("/") + QString::fromLatin1(p.name))) << p.name;
    // The card goes once a read reaches the middle of the third photo.
    const QByteArray third = PhotoBytes(kPhotos[2]);
    card->TripAt = quint64(image->indexOf(third)) + 2048;
    auto dest = std::make_shared<FakeDestinationFs>();
    QList<DamagedFile> damaged;
    EXPECT_EQ(SaveAll(dest, &damaged), QSavingFilesThread::Failure::SourceLost);
    ASSERT_TRUE(card->Pulled);
    // What is there is whole and dated; the file being read is gone, and no
    // file is counted that is not there.
    EXPECT_FALSE(dest->HasFile(QStringLiteral("Root/IMG_0003.JPG")));
    EXPECT_LT(dest->Files().size(), 5);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(dest->Files().size()));
    for (const QString &file : dest->Files()) {
        bool known = false;
        for (const Photo &p : kPhotos)
            known = known || (file == QStringLiteral("Root/") + QString::fromLatin1(p.name) && dest->FileData(file) == PhotoBytes(p));
        EXPECT_TRUE(known) << qPrintable(file);
        EXPECT_TRUE(dest->FileModified(file).isValid()) << qPrintable(file);
    }
    EXPECT_TRUE(damaged.isEmpty());
}

// A live file's run bent in range: onto clusters the bitmap calls free, or
// onto another live file's clusters, whether that file is walked before or
// after it. The file is marked damaged; so is the file whose clusters it
// lands on (which of the two run lists is damaged the volume does not tell),
// which keeps its own bytes. The other files are intact and not marked.
TEST_F(NtfsDamage, ARunBentOntoFreeOrAnotherFilesClustersMarksTheFilesThatClaimThem)
{
    Make(8u << 20, 4096);
    const QByteArray clean = *image;
    const NtfsFreeClusters free = FreeClusters();
    ASSERT_FALSE(free.Ranges().empty());
    const FirstRun second = DataRun(QStringLiteral("IMG_0002.JPG"));
    ASSERT_GT(second.Length, 0u);
    quint64 freeAt = 0;
    for (const NtfsFreeRange &r : free.Ranges())
        if (r.Count >= second.Length && r.First < (quint64(1) << (8 * second.LcnBytes - 1)) - r.Count)
            freeAt = r.First + (r.Count - second.Length) / 2;
    ASSERT_GT(freeAt, 0u);
    const FirstRun first = DataRun(QStringLiteral("IMG_0001.JPG"));
    const FirstRun third = DataRun(QStringLiteral("IMG_0003.JPG"));
    // A file walked after IMG_0001.JPG that holds as many clusters: the bent
    // run lies on it alone.
    QString later;
    quint64 laterAt = 0;
    for (const char *name : {"IMG_0002.JPG", "IMG_0003.JPG", "picture.bmp", "picture.png"}) {
        const FirstRun r = DataRun(QString::fromLatin1(name));
        if (later.isEmpty() && r.Length >= first.Length) {
            later = QString::fromLatin1(name);
            laterAt = r.Lcn;
        }
    }
    ASSERT_FALSE(later.isEmpty());
    ASSERT_LE(third.Length, first.Length);
    struct Case
    {
        const char *what;
        const char *bent;
        quint64 to;
        QStringList marked;
    };
    const Case cases[] = {
        {"onto free clusters", "IMG_0002.JPG", freeAt, {"IMG_0002.JPG"}},
        {"onto a file walked before it", "IMG_0003.JPG", first.Lcn, {"IMG_0001.JPG", "IMG_0003.JPG"}},
        {"onto a file walked after it", "IMG_0001.JPG", laterAt, {"IMG_0001.JPG", later}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *image = clean;
        BendRun(QString::fromLatin1(c.bent), c.to);
        Scan();
        for (const Photo &p : kPhotos) {
            const QString name = QString::fromLatin1(p.name);
            SCOPED_TRACE(p.name);
            ASSERT_TRUE(byPath.contains(QLatin1Char('/') + name));
            const Entry e = byPath.value(QLatin1Char('/') + name);
            EXPECT_EQ(e.Record.Damaged != 0, c.marked.contains(name));
            if (name != QLatin1String(c.bent)) {
                EXPECT_EQ(run->Bytes(e), PhotoBytes(p));
            }
        }
        QList<DamagedFile> damaged;
        const auto dest = SaveEveryRootFile(&damaged);
        QStringList lines;
        for (const DamagedFile &d : damaged) {
            lines << d.Name;
            // Free clusters of a fresh volume hold zeros: the file's own
            // bytes show its start is gone.
            if (c.to == freeAt && d.Name == QLatin1String(c.bent)) {
                EXPECT_TRUE(d.ZeroStart);
            }
        }
        lines.sort();
        EXPECT_EQ(lines, c.marked);
    }
}

// A live file's run bent onto clusters the volume's own metadata holds: a
// system file's (the MFT, the log, the security descriptors, a file below
// $Extend), the root folder's index, or a folder's index blocks. The file is
// marked damaged in the list and in the save; the system file or folder is
// no find and is not named; every other file keeps its bytes and is not
// marked.
TEST_F(NtfsDamage, ARunBentOntoTheMetadatasClustersMarksTheFile)
{
    // A journal-like system file below $Extend, as later systems add them.
    const QByteArray journal = "put\t" + fixturePath(QStringLiteral("media/picture.png")).toUtf8()
        + "\t/$Extend/$Journal\tposix\t1600000000\n";
    Make(16u << 20, 4096, 60, journal);
    const QByteArray clean = *image;
    quint64 journalRecord = 0;
    ASSERT_TRUE(WithRecords([&](NtfsRecordReader &records, const NtfsMft &mft) {
        for (quint64 k = NtfsMft::FirstUserRecord; k < mft.RecordCount() && !journalRecord; ++k) {
            const NtfsRecord r = records.Read(k);
            const auto longName = r.IsValid() ? records.LongName(r, k) : std::nullopt;
            if (longName && longName->Name == QLatin1String("$Journal")
                && longName->ParentRecord == NtfsMft::ExtendRecord)
                journalRecord = k;
        }
    }));
    ASSERT_NE(journalRecord, 0u);
    struct Case
    {
        const char *what;
        std::vector<NtfsRun> runs; // the metadata's runs the file is bent onto
    };
    const Case cases[] = {
        {"onto the MFT", AttributeRuns(0, NtfsAttr::Data, QString())},
        {"onto the log", AttributeRuns(2, NtfsAttr::Data, QString())},
        {"onto the security descriptors", AttributeRuns(9, NtfsAttr::Data, QStringLiteral("$SDS"))},
        {"onto a file below $Extend", AttributeRuns(journalRecord, NtfsAttr::Data, QString())},
        {"onto the root folder's index", AttributeRuns(5, NtfsAttr::IndexAllocation, QStringLiteral("$I30"))},
        {"onto a folder's index", AttributeRuns(0, NtfsAttr::IndexAllocation, QStringLiteral("$I30"),
                                                QStringLiteral("DCIM"))},
    };
    const QString bent = QStringLiteral("IMG_0002.JPG");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.runs.empty());
        *image = clean;
        // Into the metadata's last run, its last cluster on the file's first one.
        BendRun(bent, quint64(c.runs.back().Lcn) + c.runs.back().Length - 1);
        Scan();
        int folderFiles = 0;
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (!e.Record.IsFile())
                continue;
            const QString path = run->sink.PathOf(e.Record.Id);
            SCOPED_TRACE(qPrintable(path));
            EXPECT_EQ(e.Record.Damaged != 0, path == QLatin1Char('/') + bent);
            folderFiles += path.startsWith(QLatin1String("/DCIM/")) ? 1 : 0;
        }
        EXPECT_EQ(folderFiles, 60);
        for (const Photo &p : kPhotos) {
            SCOPED_TRACE(p.name);
            const QString path = QLatin1Char('/') + QString::fromLatin1(p.name);
            ASSERT_TRUE(byPath.contains(path));
            if (path != QLatin1Char('/') + bent) {
                EXPECT_EQ(run->Bytes(byPath.value(path)), PhotoBytes(p));
            }
        }
        QList<DamagedFile> damaged;
        const auto dest = SaveEveryRootFile(&damaged);
        QStringList lines;
        for (const DamagedFile &d : damaged)
            lines << d.Name;
        EXPECT_EQ(lines, QStringList{bent});
    }
}

// A deleted photo whose run was bent: onto a live file's clusters or onto
// the metadata's (the MFT, the security descriptors), or onto those of a
// deleted file written after it, those clusters hold other bytes now, and
// the deleted file is marked damaged in the list and in the save. Left where
// it was, or bent onto free clusters, it is not marked. No other file is
// marked, and the live files keep their bytes.
TEST_F(NtfsDamage, ADeletedFilesRunOnALiveFilesOrTheMetadatasClustersMarksIt)
{
    Make(8u << 20, 4096, 0, "rm\t/IMG_0002.JPG\nrm\t/IMG_0003.JPG\n");
    const QByteArray clean = *image;
    const QString bent = QStringLiteral("IMG_0002.JPG");
    const FirstRun own = DataRun(bent);
    const FirstRun other = DataRun(QStringLiteral("IMG_0003.JPG"));
    const FirstRun live = DataRun(QStringLiteral("IMG_0001.JPG"));
    ASSERT_GT(own.Length, 0u);
    ASSERT_GT(other.Length, 0u);
    ASSERT_GT(live.Length, 0u);
    // Free clusters away from both deleted files'.
    quint64 freeAt = 0;
    const NtfsFreeClusters free = FreeClusters();
    for (const NtfsFreeRange &r : free.Ranges())
        if (r.Count >= own.Length + 2 && r.First > other.Lcn + other.Length && r.First > own.Lcn + own.Length
            && r.First + r.Count < (quint64(1) << (8 * own.LcnBytes - 1)))
            freeAt = r.First + 1;
    ASSERT_GT(freeAt, 0u);
    const std::vector<NtfsRun> mft = AttributeRuns(0, NtfsAttr::Data, QString());
    const std::vector<NtfsRun> sds = AttributeRuns(9, NtfsAttr::Data, QStringLiteral("$SDS"));
    ASSERT_FALSE(mft.empty());
    ASSERT_FALSE(sds.empty());
    struct Case
    {
        const char *what;
        quint64 to; // 0: left where it was
        bool marked;
    };
    const Case cases[] = {
        {"left where it was", 0, false},
        {"onto a live file's clusters", live.Lcn, true},
        {"onto the MFT", quint64(mft.back().Lcn) + mft.back().Length - 1, true},
        {"onto the security descriptors", quint64(sds.back().Lcn) + sds.back().Length - 1, true},
        {"onto a later deleted file's clusters", other.Lcn, true},
        {"onto free clusters", freeAt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *image = clean;
        if (c.to)
            BendRun(bent, c.to);
        Scan();
        int deleted = 0;
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (!e.Record.IsFile())
                continue;
            SCOPED_TRACE(qPrintable(e.Name));
            const bool subject = e.Record.Deleted && e.Name == bent;
            deleted += subject ? 1 : 0;
            EXPECT_EQ(e.Record.Damaged != 0, subject && c.marked);
            if (!e.Record.Deleted) {
                for (const Photo &p : kPhotos) {
                    if (e.Name == QLatin1String(p.name)) {
                        EXPECT_EQ(run->Bytes(e), PhotoBytes(p));
                    }
                }
            }
        }
        EXPECT_EQ(deleted, 1);
        QList<DamagedFile> damaged;
        const auto dest = SaveEveryRootFile(&damaged);
        // The mark makes the save call the file cut; what its bytes show
        // besides (a start of zeros, a JPEG without its end) is told apart.
        QStringList lines = CutNames(damaged);
        EXPECT_EQ(lines, c.marked ? QStringList{bent} : QStringList());
        if (!c.to) {
            EXPECT_EQ(dest->FileData(QStringLiteral("Root/") + bent), PhotoBytes(kPhotos[1]));
        }
    }
}

// Two photos deleted through libntfs-3g, then a later photo written, big
// enough that the allocator wraps round onto the freed clusters. A deleted
// photo whose record survives and whose clusters the later file now holds
// is marked damaged; the later file, the other live files and a deleted
// photo whose clusters are still free are not.
TEST_F(NtfsDamage, ADeletedPhotoWhoseClustersALaterFileTookIsMarked)
{
    Make(8u << 20, 4096, 0, "rm\t/IMG_0001.JPG\nrm\t/IMG_0002.JPG\n");
    quint64 freeClusters = 0;
    const NtfsFreeClusters free = FreeClusters();
    for (const NtfsFreeRange &r : free.Ranges())
        freeClusters += r.Count;
    ASSERT_GT(freeClusters, 16u);
    QByteArray later = PhotoBytes(kPhotos[1]);
    later.append(QByteArray(int((freeClusters - 8) * 4096) - later.size(), '\0'));
    const QString laterPath = dir.filePath(QStringLiteral("later.jpg"));
    {
        QFile f(laterPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(later), later.size());
    }
    Edit("put\t" + laterPath.toUtf8() + "\t/LATER.JPG\twin\t1600000000\n");
    const QList<QByteArray> printed = edited.trimmed().split('\t');
    ASSERT_EQ(printed.size(), 3) << edited.constData();
    const std::vector<NtfsRun> laterRuns = AttributeRuns(printed[1].toULongLong(), NtfsAttr::Data, QString());
    ASSERT_FALSE(laterRuns.empty());
    const auto taken = [&](quint64 first, quint64 length) {
        for (const NtfsRun &r : laterRuns)
            if (quint64(r.Lcn) < first + length && first < quint64(r.Lcn) + r.Length)
                return true;
        return false;
    };
    Scan();
    int deletedFound = 0;
    int deletedTaken = 0;
    QStringList expected;
    for (const Entry &e : std::as_const(run->sink.entries)) {
        if (!e.Record.IsFile())
            continue;
        SCOPED_TRACE(qPrintable(e.Name));
        if (!e.Record.Deleted) {
            EXPECT_EQ(e.Record.Damaged, 0);
            if (e.Name == QLatin1String("LATER.JPG")) {
                EXPECT_EQ(run->Bytes(e), later);
            }
            continue;
        }
        ++deletedFound;
        const FirstRun own = DataRun(e.Name);
        ASSERT_GT(own.Length, 0u);
        const bool isTaken = taken(own.Lcn, own.Length);
        deletedTaken += isTaken ? 1 : 0;
        EXPECT_EQ(e.Record.Damaged != 0, isTaken);
        if (isTaken)
            expected << e.Name;
    }
    // The allocator reused a deleted photo's clusters, and its record is left.
    ASSERT_GE(deletedFound, 1);
    ASSERT_GE(deletedTaken, 1);
    QList<DamagedFile> damaged;
    const auto dest = SaveEveryRootFile(&damaged);
    // The mark makes the save call the file cut (LATER.JPG's zeros after its
    // end marker get a line of their own).
    QStringList lines = CutNames(damaged);
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
}

// Clean volumes of several shapes, made by mkntfs and libntfs-3g (small and
// large clusters, folders whose index needs blocks, 4,096-byte sectors,
// compressed, sparse and fragmented files, long attribute lists, written
// through FUSE): the metadata's clusters and the files' never meet, no
// file, live or deleted, is marked damaged, and no folder (nor the root) is
// marked as not read whole.
TEST_F(NtfsDamage, NoFileOfACleanVolumeIsMarkedDamaged)
{
    struct Case
    {
        const char *what;
        quint64 bytes = 0;        // made here when not 0
        quint32 clusterBytes = 0;
        int folderFiles = 0;
        const char *fixture = nullptr; // else a fixture image
        quint32 sectorBytes = 512;
    };
    const Case cases[] = {
        {"512-byte clusters", 8u << 20, 512, 200},
        {"64 KiB clusters", 48u << 20, 65536, 200},
        {"fixture ntfs.img", 0, 0, 0, "ntfs.img"},
        {"fixture ntfs_c512.img", 0, 0, 0, "ntfs_c512.img"},
        {"fixture ntfs_4kn.img", 0, 0, 0, "ntfs_4kn.img", 4096},
        {"fixture ntfs_fuse.img", 0, 0, 0, "ntfs_fuse.img"},
        {"fixture dated_ntfs.img", 0, 0, 0, "dated_ntfs.img"},
        {"fixture photo_card_ntfs.img", 0, 0, 0, "photo_card_ntfs.img"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) {
            Make(c.bytes, c.clusterBytes, c.folderFiles);
        } else {
            if (!QFile::exists(fixturePath(QString::fromLatin1(c.fixture))) && !FuseSkipReason().isEmpty())
                continue; // the FUSE-built images could not be made here
            image = std::make_shared<QByteArray>(fixtureBytes(QString::fromLatin1(c.fixture)));
        }
        ASSERT_FALSE(image->isEmpty());
        run = std::make_unique<ScanRun>();
        run->Run(QStringLiteral("/memory"), quint64(image->size()) / c.sectorBytes, c.sectorBytes,
                 MemoryReader(image, c.sectorBytes));
        int files = 0;
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (!e.Record.IsFile())
                continue;
            // The fixtures' deleted files keep their bytes (their clusters
            // were never reused): not marked either.
            files += e.Record.Deleted ? 0 : 1;
            EXPECT_EQ(e.Record.Damaged, 0) << qPrintable(run->sink.PathOf(e.Record.Id));
        }
        for (qint64 id : std::as_const(run->sink.marked))
            ADD_FAILURE() << "marked: " << (id == 5 ? "the root" : qPrintable(run->sink.PathOf(id)));
        EXPECT_GE(files, c.folderFiles + 5);
    }
}

// A file's data size lowered by damage, within its last cluster or by a
// cluster: nothing but its initialized size, now past the data size, shows
// it. The file is listed and saved at the size its record gives, and marked
// damaged in the list and in the save; the other files are not marked.
TEST_F(NtfsDamage, ADataSizeBelowTheInitializedSizeMarksTheFileDamaged)
{
    struct Case
    {
        const char *what;
        quint64 lowerBy; // 0: the low byte cleared
    };
    const Case cases[] = {{"low byte cleared", 0}, {"one cluster less", 4096}};
    const QByteArray photo = PhotoBytes(kPhotos[0]);
    ASSERT_NE(photo.size() % 256, 0);
    ASSERT_GT(photo.size(), 8192);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make(8u << 20, 4096);
        const qint64 data = DataAttribute(QStringLiteral("IMG_0001.JPG"));
        ASSERT_GT(data, 0);
        ASSERT_EQ(qFromLittleEndian<quint64>(image->constData() + data + 48), quint64(photo.size()));
        ASSERT_EQ(qFromLittleEndian<quint64>(image->constData() + data + 56), quint64(photo.size()));
        const quint64 size = c.lowerBy ? quint64(photo.size()) - c.lowerBy : quint64(photo.size()) & ~quint64(0xFF);
        Patch(data + 48, Le64(size));
        Scan();
        for (const Photo &p : kPhotos) {
            SCOPED_TRACE(p.name);
            const QString path = QStringLiteral("/") + QString::fromLatin1(p.name);
            ASSERT_TRUE(byPath.contains(path));
            const Entry e = byPath.value(path);
            if (&p == &kPhotos[0]) {
                EXPECT_EQ(e.Record.Damaged, 1);
                EXPECT_EQ(e.Record.Size, size);
                EXPECT_EQ(run->Bytes(e), photo.left(qsizetype(size)));
            } else {
                EXPECT_EQ(e.Record.Damaged, 0);
                EXPECT_EQ(run->Bytes(e), PhotoBytes(p));
            }
        }
        QList<DamagedFile> damaged;
        const auto dest = SaveEveryRootFile(&damaged);
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0001.JPG"));
        EXPECT_TRUE(damaged[0].Cut);
    }
}

// A file's initialized size lowered by damage (or a write that never ended),
// within its last cluster and by more than a cluster: NTFS reads the bytes
// past it as zeros, and so does the reader. The file is listed, saved whole
// at its data size and counted, and its save says how many bytes at its end
// the volume never wrote; nothing of it counts as unreadable. The other
// files, and every file of the unpatched volume, get no line.
TEST_F(NtfsDamage, AnInitializedSizeBelowTheDataSizeIsSavedWholeAndReportedAsNeverWritten)
{
    const QByteArray photo = PhotoBytes(kPhotos[0]);
    ASSERT_GT(photo.size() % 4096, 122);
    ASSERT_GT(photo.size(), 3 * 4096);
    const quint64 unwrittenCases[] = {0, 122, 4096 + 300};
    for (const quint64 unwritten : unwrittenCases) {
        SCOPED_TRACE(unwritten);
        Make(8u << 20, 4096);
        const qint64 data = DataAttribute(QStringLiteral("IMG_0001.JPG"));
        ASSERT_GT(data, 0);
        ASSERT_EQ(qFromLittleEndian<quint64>(image->constData() + data + 56), quint64(photo.size()));
        const qsizetype written = photo.size() - qsizetype(unwritten);
        Patch(data + 56, Le64(quint64(written)));
        Scan();
        const QByteArray expected = photo.left(written) + QByteArray(qsizetype(unwritten), '\0');
        ASSERT_TRUE(byPath.contains(QStringLiteral("/IMG_0001.JPG")));
        const Entry e = byPath.value(QStringLiteral("/IMG_0001.JPG"));
        EXPECT_EQ(e.Record.Size, quint64(photo.size()));
        EXPECT_EQ(run->Bytes(e), expected);

        auto dest = std::make_shared<FakeDestinationFs>();
        QList<DamagedFile> damaged;
        QStringList lines;
        EXPECT_EQ(SaveAll(dest, &damaged, &lines), QSavingFilesThread::Failure::None);
        EXPECT_EQ(g_RecoveredFileCount.load(), 5u);
        EXPECT_EQ(dest->FileData(QStringLiteral("Root/IMG_0001.JPG")), expected);
        for (const Photo &p : kPhotos) {
            if (&p == &kPhotos[0])
                continue;
            EXPECT_EQ(dest->FileData(QStringLiteral("Root/") + QString::fromLatin1(p.name)), PhotoBytes(p)) << p.name;
        }
        if (unwritten == 0) {
            EXPECT_TRUE(damaged.isEmpty());
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(damaged[0].Name, QStringLiteral("IMG_0001.JPG"));
        EXPECT_EQ(damaged[0].UnwrittenBytes, unwritten);
        EXPECT_EQ(damaged[0].BadSectors, 0u);
        EXPECT_FALSE(damaged[0].Cut);
        EXPECT_FALSE(damaged[0].MostlyUnread);
        ASSERT_EQ(lines.size(), 1);
        // The photo's own end is gone under the zeros: its missing end
        // marker is told too.
        EXPECT_TRUE(lines[0].endsWith(
            QStringLiteral("/Root/IMG_0001.JPG: the last %1 bytes were never written on the volume: zeros, "
                           "ends before its end-of-image marker")
                .arg(unwritten)))
            << qPrintable(lines[0]);
    }
}

// A volume read through the kernel's page cache, where one bad sector fails
// its whole 4 KiB page: a bad sector of $Boot beside the boot sector (the
// backup boot sector's page bad as well), or of one MFT record beside record
// 0 (its mirror's page bad as well), made the boot sector or the MFT
// unreadable, and every file of the volume was found by its bytes only. Each
// is read again sector by sector: every photo comes back by name.
TEST_F(NtfsDamage, ABadSectorBesideTheBootSectorOrTheMftsFirstRecordCostsNoNameThroughAPageCache)
{
    Make(8u << 20, 4096);
    const auto g = NtfsBootSector::Parse(reinterpret_cast<const unsigned char *>(image->constData()), 512, 512);
    ASSERT_TRUE(g);
    const quint64 mft = g->MftCluster * g->ClusterBytes;
    const quint64 mirror = g->MftMirrorCluster * g->ClusterBytes;
    const struct
    {
        const char *What;
        QList<quint64> Bad;
    } cases[] = {
        {"the second sector of $Boot", {512}},
        {"the last sector of the boot sector's page", {7 * 512}},
        {"the second sector of $Boot, the backup boot sector's page too",
         {512, quint64(image->size()) - 4096}},
        {"record 1's second sector, the mirror's record 3 too", {mft + 1024 + 512, mirror + 3 * 1024}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        auto source = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/fake/page-cached-ntfs.img");
        source->SetImage(path, *image);
        source->SetPageCache(path, true);
        for (const quint64 bad : c.Bad)
            source->AddUnreadable(path, bad, 512);
        ScopedSectorSource scoped(source);
        ScanGate(path);
        const auto context = run->reader->ReadContext();
        ASSERT_TRUE(context && context->Mft);
        for (const Photo &p : kPhotos)
            EXPECT_TRUE(byPath.contains(QStringLiteral("/") + QString::fromLatin1(p.name))) << p.name;
    }
}

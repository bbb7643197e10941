// The bounds of the walk over one folder's index, on a volume made at test
// time (mkntfs, then a folder of 400 photos with long names through
// libntfs-3g: an index of some 130 blocks) and damaged in memory. A long
// stretch of index blocks that are no index nodes ends the walk of that
// folder's blocks (its size or runs are wrong, not a few bad sectors), and an
// index bitmap larger than any folder's is not read. Either way the folder
// is said not read whole, and every photo still comes back at its place from
// its own record.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsDirectoryWalk.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <mutex>

using namespace ntfstest;

namespace indexlimits {

constexpr int kPhotos = 400;
constexpr qint64 kBlockBytes = 4096; // the index block and the cluster

// The volume, made once for every test of the file: the folder BIG, whose
// photos have names of 211 characters, so that few fit an index block.
class BigFolderVolume
{
public:
    static const BigFolderVolume &Get()
    {
        static const BigFolderVolume volume;
        return volume;
    }

    QString error;
    QByteArray bytes;
    QStringList paths; // "/BIG/P0000_AAA...A.JPG"

private:
    BigFolderVolume()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ntfs.img"));
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || !f.resize(8 << 20)) {
            error = QStringLiteral("cannot make ") + path;
            return;
        }
        f.close();
        if (!RunProgram(QStringLiteral("mkntfs"),
                        {"-F", "-f", "-T", "-q", "-s", "512", "-c", "4096", "-p", "0", "-H", "255", "-S", "63", path},
                        &error))
            return;
        QByteArray commands = "mkdir\t/BIG\twin\n";
        for (int i = 0; i < kPhotos; ++i) {
            const QString name = QStringLiteral("/BIG/P%1_%2.JPG").arg(i, 4, 10, QLatin1Char('0')).arg(QString(200, 'A'));
            // A few bytes of its own, kept in its record.
            const QString source = dir.filePath(QString::number(i));
            QFile s(source);
            const QByteArray data = "\xFF\xD8\xFF\xE0 photo " + QByteArray::number(i);
            if (!s.open(QIODevice::WriteOnly) || s.write(data) != data.size()) {
                error = QStringLiteral("cannot write ") + source;
                return;
            }
            commands += "put\t" + source.toUtf8() + "\t" + name.toUtf8() + "\tposix\t1600000000\n";
            paths << name;
        }
        QProcess edit;
        edit.setProcessChannelMode(QProcess::MergedChannels);
        edit.start(QStringLiteral("python3"), {QStringLiteral(PHOTO_TEST_SOURCE_DIR "/fixtures/ntfs_edit.py"), path});
        edit.write(commands);
        edit.closeWriteChannel();
        if (!edit.waitForFinished(120000) || edit.exitCode() != 0) {
            error = QStringLiteral("ntfs_edit.py: ") + QString::fromUtf8(edit.readAll());
            return;
        }
        if (!f.open(QIODevice::ReadOnly))
            error = QStringLiteral("cannot read ") + path;
        bytes = f.readAll();
    }
};

// The JPEG rows of the built-in header list without their signatures: the
// walk and the record passes are what is held here, not a sweep of free
// clusters.
const QList<USERHEADER> &JpegRows()
{
    static const QList<USERHEADER> rows = [] {
        QList<USERHEADER> all = Headers();
        for (USERHEADER &h : all) {
            h.Enabled = h.TypeName.contains(QLatin1String("JPG")) ? 1 : 0;
            h.SetSignature(QByteArray());
        }
        return all;
    }();
    return rows;
}

using Ranges = QList<QPair<qint64, qint64>>; // [start, end) bytes of the image

// What a scan lists, and which bytes of the image it asked for.
struct Listing
{
    QStringList Files; // paths, sorted
    QStringList MarkedFolders;
    int Duplicates = 0;
    Ranges Asked;

    bool AskedFor(qint64 from, qint64 to) const
    {
        for (const auto &r : Asked)
            if (r.first < to && from < r.second)
                return true;
        return false;
    }
};

class NtfsIndexLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const BigFolderVolume &v = BigFolderVolume::Get();
        ASSERT_TRUE(v.error.isEmpty()) << qPrintable(v.error);
        image = std::make_shared<QByteArray>(v.bytes);
    }

    // Scans the image in memory; a read touching a byte of `failed` fails,
    // as on a medium with bad sectors.
    Listing Scan(const Ranges &failed = {}) const
    {
        struct Asked
        {
            std::mutex mutex;
            Ranges ranges;
        };
        auto asked = std::make_shared<Asked>();
        const std::shared_ptr<QByteArray> bytes = image;
        SectorReadFn reader = [bytes, failed, asked](quint64 sector, void *buffer, quint32 count) -> int {
            const qint64 from = qint64(sector) * 512;
            {
                std::lock_guard<std::mutex> lock(asked->mutex);
                asked->ranges.append({from, from + qint64(count)});
            }
            for (const auto &f : failed)
                if (from < f.second && f.first < from + qint64(count))
                    return -1;
            if (from >= bytes->size())
                return 0;
            const qint64 n = qMin<qint64>(count, bytes->size() - from);
            std::memcpy(buffer, bytes->constData() + from, size_t(n));
            return int(n);
        };
        ScanRun run;
        NtfsScanEnvironment env;
        env.Sink = &run.sink;
        env.Headers = JpegRows();
        run.reader->SetEnvironment(env);
        VOLUMEINFO volume;
        volume.SectorSize = 512;
        volume.SectorCount = quint64(image->size()) / 512;
        run.reader->SetVolume(0, volume.SectorCount, &volume, QStringLiteral("/memory"));
        run.reader->SetSectorReader(reader);
        run.reader->StartScan();

        Listing out;
        for (const Entry &e : std::as_const(run.sink.entries))
            if (!e.Record.IsFolder())
                out.Files << run.sink.PathOf(e.Record.Id);
        out.Files.sort();
        for (qint64 id : std::as_const(run.sink.marked))
            if (id == 5 || run.sink.entries.value(id).Record.IsFolder())
                out.MarkedFolders << (id == 5 ? QStringLiteral("/") : run.sink.PathOf(id));
        out.MarkedFolders.sort();
        out.Duplicates = run.sink.duplicates;
        std::lock_guard<std::mutex> lock(asked->mutex);
        out.Asked = asked->ranges;
        return out;
    }

    // The offset of BIG's MFT record in the image.
    qint64 FolderRecord() const
    {
        const QByteArray big("B\0I\0G\0", 6);
        for (qint64 at = 0; at + 1024 <= image->size(); at += 1024) {
            if (image->mid(at, 4) != "FILE")
                continue;
            const NtfsRecord r = Record(at);
            const NtfsAttribute *a = r.IsValid() && r.InUse() ? r.Find(NtfsAttr::FileName) : nullptr;
            const QByteArray value = a ? r.Value(*a) : QByteArray();
            if (value.size() == 66 + 6 && quint8(value.at(64)) == 3 && value.mid(66) == big)
                return at;
        }
        ADD_FAILURE() << "no record of BIG";
        return -1;
    }
    NtfsRecord Record(qint64 at) const
    {
        return NtfsRecord(reinterpret_cast<const unsigned char *>(image->constData() + at), 1024);
    }
    // Where each of BIG's index blocks lies in the image, in the index's order.
    QList<qint64> IndexBlocks() const
    {
        const NtfsRecord r = Record(FolderRecord());
        const NtfsAttribute *a = r.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
        EXPECT_TRUE(a && a->NonResident);
        QList<qint64> out;
        if (!a)
            return out;
        const NtfsRunList::Decoded runs =
            NtfsRunList::Decode(r.Data() + a->RunListOffset, a->RunListEnd - a->RunListOffset, 0, 2048);
        for (const NtfsRun &run : runs.Runs)
            for (quint64 c = 0; c < run.Length && !run.IsSparse(); ++c)
                out << (run.Lcn + qint64(c)) * kBlockBytes;
        EXPECT_EQ(quint64(out.size()) * kBlockBytes, a->DataSize);
        return out;
    }

    // Writes a repaired record (as NtfsRecord holds it) back at `at`, with
    // its update-sequence protection.
    void PutRecord(qint64 at, QByteArray record) const
    {
        const quint16 usa = qFromLittleEndian<quint16>(record.constData() + 4);
        const quint16 count = qFromLittleEndian<quint16>(record.constData() + 6);
        ASSERT_EQ(count, 3);
        const QByteArray number = image->mid(at + usa, 2);
        record.replace(usa, 2, number);
        for (int stride = 1; stride < count; ++stride) {
            const int tail = stride * 512 - 2;
            record.replace(usa + 2 * stride, 2, record.mid(tail, 2));
            record.replace(tail, 2, number);
        }
        image->replace(at, 1024, record);
    }

    std::shared_ptr<QByteArray> image;
};

// A little-endian field of `bytes` bytes.
QByteArray Le(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// The run of a hole of `clusters` clusters, in a run list.
QByteArray HoleRun(quint64 clusters)
{
    return Le(0x08, 1) + Le(clusters, 8); // a length of 8 bytes, no position
}

// A non-resident attribute named $I30, its run list following its header.
QByteArray NonResidentI30(quint32 type, quint16 id, quint64 clusters, quint64 dataSize, const QByteArray &runs)
{
    QByteArray list = runs + QByteArray(1, '\0');
    while (list.size() % 8)
        list += '\0';
    QByteArray a;
    a += Le(type, 4) + Le(0x48 + list.size(), 4);
    a += Le(1, 1) + Le(4, 1) + Le(0x40, 2) + Le(0, 2) + Le(id, 2); // non-resident, name of 4 at 0x40
    a += Le(0, 8) + Le(clusters - 1, 8);                           // first and last virtual cluster
    a += Le(0x48, 2) + Le(0, 2) + Le(0, 4);                        // run list at 0x48, not compressed
    a += Le(clusters * kBlockBytes, 8) + Le(dataSize, 8) + Le(dataSize, 8);
    a += QByteArray("$\0I\0003\0000\0", 8);
    return a + list;
}

TEST_F(NtfsIndexLimits, TheVolumeAsMadeListsEveryPhotoAndMarksNothing)
{
    const QList<qint64> blocks = IndexBlocks();
    ASSERT_GE(blocks.size(), 100) << "too few index blocks for the limits to be reached";
    const Listing clean = Scan();
    QStringList paths = BigFolderVolume::Get().paths;
    paths.sort();
    EXPECT_EQ(clean.Files, paths);
    EXPECT_EQ(clean.Duplicates, 0);
    EXPECT_EQ(clean.MarkedFolders, QStringList());
}

// Index blocks of BIG in a row that cannot be read, from its eighth on: past
// 64 of them (as many as 256 KiB of blocks), the walk of BIG's blocks ends
// there and its last block is never asked for; 64 are passed over, and the
// walk reads on to the last. BIG is said not read whole either way, and
// every photo comes back at its place from its own record.
TEST_F(NtfsIndexLimits, MoreThan64IndexBlocksInARowThatAreNoNodesEndTheWalkOfTheFolder)
{
    static_assert(NtfsDirectoryWalk::MaxBadBlocksInARow == 64);
    const QList<qint64> blocks = IndexBlocks();
    ASSERT_GE(blocks.size(), 100);
    const Listing clean = Scan();
    const qint64 last = blocks.last();
    ASSERT_TRUE(clean.AskedFor(last, last + kBlockBytes));
    for (const int bad : {64, 65}) {
        SCOPED_TRACE(bad);
        Ranges failed;
        for (int k = 7; k < 7 + bad; ++k)
            failed.append({blocks[k], blocks[k] + kBlockBytes});
        const Listing now = Scan(failed);
        EXPECT_EQ(now.Files, clean.Files);
        EXPECT_EQ(now.Duplicates, 0);
        EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/BIG")});
        EXPECT_EQ(now.AskedFor(last, last + kBlockBytes), bad == 64) << "the index's last block";
    }
}

// BIG's index bitmap said to be 1 TiB long, in a hole of its own, and its
// index blocks followed by a hole of 2^44 clusters: such a bitmap is not
// read (every block counts as used), the blocks that are there are walked,
// and the walk of the hole ends after 64 blocks that are no nodes. BIG is
// said not read whole, and every photo comes back at its place.
TEST_F(NtfsIndexLimits, AnIndexBitmapLargerThan8MiBIsNotRead)
{
    static_assert(NtfsDirectoryWalk::MaxBitmapBytes == 8u << 20);
    const Listing clean = Scan();
    const qint64 at = FolderRecord();
    ASSERT_GE(at, 0);
    const NtfsRecord r = Record(at);
    const NtfsAttribute *allocation = r.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
    const NtfsAttribute *bitmap = r.FindNamed(NtfsAttr::Bitmap, QStringLiteral("$I30"));
    ASSERT_TRUE(allocation && bitmap);
    ASSERT_TRUE(allocation->NonResident);
    // The bitmap is the record's last attribute, after the allocation.
    ASSERT_EQ(bitmap->Offset, allocation->Offset + allocation->Length);
    ASSERT_EQ(qFromLittleEndian<quint32>(r.Data() + bitmap->Offset + bitmap->Length), NtfsAttr::End);

    const QByteArray record(reinterpret_cast<const char *>(r.Data()), 1024);
    // The allocation's runs without their end, then the hole.
    const NtfsRunList::Decoded runs = NtfsRunList::Decode(
        r.Data() + allocation->RunListOffset, allocation->RunListEnd - allocation->RunListOffset, 0, 2048);
    ASSERT_TRUE(runs.Ok);
    QByteArray runBytes = record.mid(allocation->RunListOffset, allocation->RunListEnd - allocation->RunListOffset);
    qsizetype end = 0;
    while (end < runBytes.size() && runBytes.at(end) != 0)
        end += 1 + (quint8(runBytes.at(end)) & 0x0F) + (quint8(runBytes.at(end)) >> 4);
    ASSERT_LT(end, runBytes.size());
    runBytes.truncate(end);
    const quint64 hole = quint64(1) << 44;
    const quint64 allocationClusters = runs.Clusters + hole;
    const quint16 allocationId = qFromLittleEndian<quint16>(r.Data() + allocation->Offset + 14);
    const quint16 bitmapId = qFromLittleEndian<quint16>(r.Data() + bitmap->Offset + 14);
    const quint64 bitmapBytes = quint64(1) << 40;
    const QByteArray attributes =
        NonResidentI30(NtfsAttr::IndexAllocation, allocationId, allocationClusters, allocationClusters * kBlockBytes,
                       runBytes + HoleRun(hole))
        + NonResidentI30(NtfsAttr::Bitmap, bitmapId, bitmapBytes / kBlockBytes, bitmapBytes,
                         HoleRun(bitmapBytes / kBlockBytes))
        + Le(NtfsAttr::End, 4) + Le(0, 4);
    QByteArray changed = record.left(allocation->Offset) + attributes;
    ASSERT_LE(changed.size(), 1024);
    changed.replace(24, 4, Le(quint64(changed.size()), 4)); // bytes in use
    changed += QByteArray(1024 - changed.size(), '\0');
    PutRecord(at, changed);
    const NtfsRecord now = Record(at);
    ASSERT_TRUE(now.IsValid());
    const NtfsAttribute *newBitmap = now.FindNamed(NtfsAttr::Bitmap, QStringLiteral("$I30"));
    ASSERT_TRUE(newBitmap && newBitmap->NonResident);
    ASSERT_EQ(newBitmap->DataSize, bitmapBytes);

    const Listing damaged = Scan();
    EXPECT_EQ(damaged.Files, clean.Files);
    EXPECT_EQ(damaged.Duplicates, 0);
    EXPECT_EQ(damaged.MarkedFolders, QStringList{QStringLiteral("/BIG")});
}

} // namespace indexlimits

// A copy of a volume that ends before its MFT does (a failing drive copied
// part of the way): the files whose records, folders and data lie inside the
// copy come back as from the whole volume; those whose records lie past its
// end are missing, and the folders that named them say they were not read
// whole.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordReader.h"

#include <algorithm>

using namespace ntfstest;

namespace {

class NtfsShortCopy : public FuseImageTest
{
protected:
    void SetUp() override
    {
        FuseImageTest::SetUp();
        if (IsSkipped())
            return;
        whole.Run("/memory", Sectors(), 512, MemoryReader(image, 512));
        const auto context = whole.reader->ReadContext();
        ASSERT_TRUE(context && context->Mft);
        runs = context->Mft->Runs();
        clusterBytes = context->Volume.ClusterBytes();
        recordBytes = context->Mft->RecordBytes();
        ASSERT_NE(clusterBytes, 0u);
        ASSERT_NE(recordBytes, 0u);
    }

    // The volume byte just past record n, through the MFT's runs; 0 when
    // no run holds it.
    quint64 RecordEnd(quint64 n) const
    {
        const quint64 at = n * recordBytes;
        const int i = NtfsRunList::FindRun(runs, at / clusterBytes);
        if (i < 0 || runs[size_t(i)].IsSparse())
            return 0;
        const NtfsRun &r = runs[size_t(i)];
        return quint64(r.Lcn) * clusterBytes + (at - r.Vcn * clusterBytes) + recordBytes;
    }
    bool RecordInside(quint64 n, quint64 cut) const
    {
        const quint64 end = RecordEnd(n);
        return end != 0 && end <= cut;
    }
    // The path's record and those of its folders lie inside the copy.
    bool PlacedInside(const QString &path, quint64 cut) const
    {
        for (QString p = path; p.size() > 1; p = p.left(p.lastIndexOf(QLatin1Char('/')))) {
            if (!rows.contains(p) || !RecordInside(Record(p), cut))
                return false;
        }
        return true;
    }
    // Every cluster of the file's data (read from the whole volume) lies
    // before the cut; resident data lies in its record.
    bool DataInside(quint64 n, quint64 cut) const
    {
        const auto context = whole.reader->ReadContext();
        NtfsRecordReader records(context->Volume, *context->Mft);
        const NtfsRecord base = records.Read(n);
        const NtfsGatheredAttribute data = records.Gather(base, n, NtfsAttr::Data, QString());
        for (const NtfsRun &r : data.Runs)
            if (!r.IsSparse() && (quint64(r.Lcn) + r.Length) * clusterBytes > cut)
                return false;
        return true;
    }

    ScanRun whole;
    std::vector<NtfsRun> runs;
    quint32 clusterBytes = 0;
    quint32 recordBytes = 0;
};

TEST_F(NtfsShortCopy, FilesInsideComeBackAndThosePastTheEndAreSaidLost)
{
    // The runs of the MFT by where they lie on the volume: the copies end
    // at the start of the last one, and of the one before it.
    std::vector<quint64> starts;
    for (const NtfsRun &r : runs)
        if (!r.IsSparse() && r.Vcn != 0)
            starts.push_back(quint64(r.Lcn));
    std::sort(starts.begin(), starts.end());
    ASSERT_GE(starts.size(), 2u) << "the fixture's MFT is expected in at least three pieces";
    const QHash<QString, Entry> wholeFiles = whole.sink.ByPath();

    struct Case
    {
        const char *what;
        quint64 cut;         // bytes of the copy
        bool volumeIsTheCopy; // else the volume is as long as the file system, as a partition entry gives it
    };
    const Case cases[] = {
        {"copy ending at the MFT's furthest run", starts.back() * clusterBytes, true},
        {"copy ending at the MFT's second furthest run", starts[starts.size() - 2] * clusterBytes, true},
        {"partition entry reaching past the copy's end", starts.back() * clusterBytes, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = std::make_shared<QByteArray>(image->left(qsizetype(c.cut)));
        ScanRun run;
        run.Run("/memory", c.volumeIsTheCopy ? c.cut / 512 : Sectors(), 512, MemoryReader(copy, 512));
        ASSERT_TRUE(run.reader->Mft()) << "the MFT's first runs lie on the copy";
        EXPECT_FALSE(run.reader->RawMode());
        const QHash<QString, Entry> got = run.sink.ByPath();
        int inside = 0;
        int lost = 0;
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            const QString &path = row.key();
            // Live files of wanted types (the whole volume's walk lists them).
            if (row->value("kind") != "file" || row->value("deleted") != "no" || !wholeFiles.contains(path))
                continue;
            const quint64 n = Record(path);
            if (!RecordInside(n, c.cut)) {
                ++lost;
                EXPECT_FALSE(got.contains(path)) << path.toStdString() << ": its record lies past the copy";
                // Its folder, when that is inside, says its listing was not read whole.
                const qint64 parent = wholeFiles.value(path).Record.ParentId;
                if (RecordInside(quint64(parent), c.cut)) {
                    EXPECT_TRUE(run.sink.marked.contains(parent)) << path.toStdString();
                }
                continue;
            }
            if (!PlacedInside(path, c.cut))
                continue;
            ASSERT_TRUE(got.contains(path)) << path.toStdString() << ": its record lies inside the copy";
            const Entry &mine = got.value(path);
            if (DataInside(n, c.cut)) {
                ++inside;
                EXPECT_EQ(Sha256(run.Bytes(mine)), Sha256(whole.Bytes(wholeFiles.value(path)))) << path.toStdString();
                EXPECT_EQ(mine.Record.Damaged, wholeFiles.value(path).Record.Damaged) << path.toStdString();
            } else {
                // Data past the copy's end: never silently other bytes.
                EXPECT_TRUE(mine.Record.Damaged != 0
                            || Sha256(run.Bytes(mine)) == Sha256(whole.Bytes(wholeFiles.value(path))))
                    << path.toStdString();
            }
        }
        EXPECT_GT(inside, 0) << "files whose record and data lie inside the copy";
        EXPECT_GT(lost, 0) << "files whose record lies past the copy";
        EXPECT_GT(run.sink.listingsNotWhole, 0);
        EXPECT_EQ(run.sink.duplicates, 0);
        EXPECT_EQ(run.sink.orphans, 0);
    }
}

// A copy that ends inside a file's data: the file comes back with its bytes
// from its start up to the first one the copy does not hold, marked; of a
// compressed file, the compression units before the one the copy's end cuts
// (that one cannot be expanded). Its runs may lie in extension records (an
// attribute list): they count as the base record's. Before, such a file was
// listed as 0 bytes and not saved at all.
TEST_F(NtfsShortCopy, AFileTheCopysEndCutsKeepsItsHeadWholeUnitsOfCompressedOnes)
{
    const auto context = whole.reader->ReadContext();
    NtfsRecordReader records(context->Volume, *context->Mft);
    const QHash<QString, Entry> wholeFiles = whole.sink.ByPath();
    for (const char *name : {"/Compressed/words.tif", "/Compressed/mixed.jpg", "/Fragmented/long.avi"}) {
        const QString path = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(wholeFiles.contains(path));
        const QByteArray bytes = whole.Bytes(wholeFiles.value(path));
        ASSERT_EQ(Sha256(bytes), rows.value(path).value("sha256"));
        const quint64 n = Record(path);
        const NtfsGatheredAttribute data = records.Gather(records.Read(n), n, NtfsAttr::Data, QString());
        ASSERT_TRUE(data.First.NonResident);
        const quint64 unit = data.First.IsCompressed() ? (quint64(1) << data.First.CompressionUnit) * clusterBytes : 1;
        // The copy ends a sector into the cluster that holds the middle of
        // the data, wherever that lies.
        const quint64 middle = quint64(bytes.size()) / 2 / clusterBytes;
        const int i = NtfsRunList::FindRun(data.Runs, middle);
        ASSERT_GE(i, 0);
        const NtfsRun &mid = data.Runs[size_t(i)];
        ASSERT_FALSE(mid.IsSparse());
        const quint64 cut = (quint64(mid.Lcn) + middle - mid.Vcn) * clusterBytes + 512;
        // The data's bytes before the first one past the cut, in whole units.
        quint64 held = quint64(bytes.size());
        for (const NtfsRun &r : data.Runs) {
            if (!r.IsSparse() && (quint64(r.Lcn) + r.Length) * clusterBytes > cut) {
                const quint64 inside = cut > quint64(r.Lcn) * clusterBytes ? cut - quint64(r.Lcn) * clusterBytes : 0;
                held = qMin(held, (r.Vcn * clusterBytes + inside) / unit * unit);
                break;
            }
        }
        ASSERT_LT(held, quint64(bytes.size()));
        ASSERT_TRUE(PlacedInside(path, cut)) << "its record and its folders' lie inside the copy";
        auto copy = std::make_shared<QByteArray>(image->left(qsizetype(cut)));
        ScanRun run;
        run.Run("/memory", cut / 512, 512, MemoryReader(copy, 512));
        const QHash<QString, Entry> got = run.sink.ByPath();
        ASSERT_TRUE(got.contains(path));
        const Entry &mine = got.value(path);
        EXPECT_EQ(mine.Record.Size, held);
        EXPECT_NE(mine.Record.Damaged, 0);
        EXPECT_EQ(Sha256(run.Bytes(mine)), Sha256(bytes.left(qsizetype(held))));
    }
}

// The MFT's runs may reach past a short copy's end, as far as the boot
// sector's count: a count past the copy is on-disk data, believed up to twice
// the copy, so that no bad count makes record maps of any size.
TEST(NtfsShortCopyLimit, AStatedSizePastTheCopyIsBelievedUpToTwiceTheCopy)
{
    const quint64 copySectors = 2048; // 1 MiB of 512-byte sectors
    struct Case
    {
        quint64 statedSectors;
        quint64 limitBytes;
    };
    const Case cases[] = {
        {1024, 1024 * 512},                  // a file system shorter than its volume
        {3 * 1024, 3 * 1024 * 512},          // past the copy, under twice it
        {64 * 1024, 2 * copySectors * 512},  // far past it
        {quint64(1) << 60, 2 * copySectors * 512},
    };
    auto image = std::make_shared<QByteArray>(qsizetype(copySectors * 512), '\0');
    for (const Case &c : cases) {
        NtfsVolume volume(MemoryReader(image, 512), 512, 0, copySectors);
        NtfsGeometry g;
        g.BytesPerSector = 512;
        g.SectorsPerCluster = 8;
        g.ClusterBytes = 4096;
        g.TotalSectors = c.statedSectors;
        volume.SetGeometry(g);
        EXPECT_EQ(NtfsMft::MftBytesLimit(volume), c.limitBytes) << c.statedSectors;
        // A run list reaching that far maps no more records than the limit holds.
        const NtfsMft mft({{0, quint64(1) << 40, 4}}, 1024, 4096, NtfsMft::MftBytesLimit(volume));
        EXPECT_EQ(mft.RecordCount(), c.limitBytes / 1024) << c.statedSectors;
    }
}

// Records past the copy's end read as zeros and are told as unread.
TEST(NtfsShortCopyLimit, RecordsPastTheCopyAreToldUnread)
{
    auto image = std::make_shared<QByteArray>(qsizetype(64 * 1024), '\x5a');
    NtfsVolume volume(MemoryReader(image, 512), 512, 0, quint64(image->size()) / 512);
    NtfsGeometry g;
    g.BytesPerSector = 512;
    g.SectorsPerCluster = 2;
    g.ClusterBytes = 1024;
    g.TotalSectors = 512; // 256 KiB stated, 64 KiB copied
    volume.SetGeometry(g);
    // Records 0-15 at cluster 48 (inside), records 16-31 at cluster 200 (past the end).
    const NtfsMft mft({{0, 16, 48}, {16, 16, 200}}, 1024, 1024, NtfsMft::MftBytesLimit(volume));
    ASSERT_EQ(mft.RecordCount(), 32u);
    std::vector<unsigned char> out;
    QSet<quint64> unread;
    mft.ReadRaw(volume, 12, 8, &out, [&unread](quint64 n) { unread.insert(n); });
    ASSERT_EQ(out.size(), 8u * 1024);
    EXPECT_EQ(unread, (QSet<quint64>{16, 17, 18, 19}));
    EXPECT_EQ(out[0], 0x5a);
    EXPECT_EQ(out[4 * 1024], 0);
}

} // namespace

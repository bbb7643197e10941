// Hostile volumes: the FUSE-built image with chosen bytes made hostile in
// memory (over-long names, run lists past the volume's end, parents that
// loop, an attribute list entry of length 0, a folder index naming its own
// ancestor, unreadable sectors through the fake read gate). Every scan ends,
// files no damage touches still come back whole, and nothing is filed twice
// or without its folder.

#include "NtfsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsRecordReader.h"

#include <QFileInfo>
#include <QtEndian>

using namespace ntfstest;

namespace {

class NtfsHostile : public FuseImageTest
{
protected:
    void SetUp() override
    {
        FuseImageTest::SetUp();
        if (IsSkipped())
            return;
        volume = NtfsVolume(MemoryReader(image, 512), 512, 0, quint64(image->size()) / 512);
        std::vector<unsigned char> boot(512);
        volume.Read(0, boot.data(), 512);
        volume.SetGeometry(*NtfsBootSector::Parse(boot.data(), boot.size(), 512));
        mft = *NtfsMft::Load(volume);
    }

    // Byte offset of record n in the image (the MFT's runs, one run per record here).
    qint64 RecordOffset(quint64 n) const
    {
        const quint64 pos = n * mft.RecordBytes();
        const quint64 cb = volume.ClusterBytes();
        const int i = NtfsRunList::FindRun(mft.Runs(), pos / cb);
        const NtfsRun &r = mft.Runs()[size_t(i)];
        return qint64(quint64(r.Lcn) * cb + (pos - r.Vcn * cb));
    }

    // Offset in the image of the first attribute of the type in record n.
    qint64 AttributeOffset(quint64 n, quint32 type) const
    {
        const NtfsRecord record = mft.Read(volume, n);
        const NtfsAttribute *a = record.Find(type);
        return a ? RecordOffset(n) + a->Offset : -1;
    }

    // Every place the UTF-16 name is stored (file-name attributes and index keys).
    QList<qint64> NameOffsets(const QString &name) const
    {
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        QList<qint64> out;
        for (qint64 at = image->indexOf(utf16); at >= 0; at = image->indexOf(utf16, at + 1))
            if (quint8(image->at(at - 2)) == name.size())
                out << at;
        return out;
    }

    void Put16(qint64 at, quint16 v) { qToLittleEndian(v, image->data() + at); }
    void Put64(qint64 at, quint64 v) { qToLittleEndian(v, image->data() + at); }

    // Sets 8 bytes of every index entry of the file at path, at `delta` from
    // the entry's key (0: the key's parent reference; -16: the entry's file
    // reference); the number of entries set.
    int PatchIndexEntries(const QString &path, qint64 delta, quint64 value)
    {
        int patched = 0;
        for (qint64 at : NameOffsets(QFileInfo(path).fileName())) {
            const qint64 key = at - 66;
            // An index entry: the file's reference 16 bytes before its key.
            if (qFromLittleEndian<quint64>(image->constData() + key - 16) % (quint64(1) << 48) == Record(path)) {
                Put64(key + delta, value);
                ++patched;
            }
        }
        return patched;
    }

    // Scans the (patched) image with `with`: nothing filed twice or without
    // its folder; the entries by path. gate: read through the process's gate
    // (the fake source) instead of memory.
    QHash<QString, Entry> ScanWith(ScanRun &with, bool gate = false)
    {
        if (gate)
            with.Run(QStringLiteral("/fake/ntfs.img"), Sectors(), 512);
        else
            with.Run(QStringLiteral("/memory"), Sectors(), 512, MemoryReader(image, 512));
        EXPECT_EQ(with.sink.duplicates, 0);
        EXPECT_EQ(with.sink.orphans, 0);
        return with.sink.ByPath();
    }

    // Scans the (patched) image with a run of its own, as ScanWith, and
    // nothing in a "REF-" stand-in.
    QHash<QString, Entry> ScanAnew(ScanRun &scan)
    {
        const QHash<QString, Entry> paths = ScanWith(scan);
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            EXPECT_FALSE(it.key().contains(QStringLiteral("REF-"))) << it.key().toStdString();
        return paths;
    }

    // The entry at path is a file, with its bytes when it is not deleted.
    void ExpectFile(ScanRun &scan, const QHash<QString, Entry> &paths, const QString &path)
    {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(paths.contains(path));
        EXPECT_FALSE(paths.value(path).Record.IsFolder());
        if (rows.value(path).value("deleted") == "no") {
            EXPECT_EQ(Sha256(scan.Bytes(paths.value(path))), rows.value(path).value("sha256"));
        }
    }

    // Scans the (patched) image with the test's own run.
    void Scan(bool gate = false) { byPath = ScanWith(run, gate); }

    // The file at path came back whole.
    void ExpectWhole(const QString &path)
    {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(byPath.contains(path));
        EXPECT_EQ(Sha256(run.Bytes(byPath.value(path))), rows.value(path).value("sha256"));
    }

    NtfsVolume volume;
    NtfsMft mft;
    ScanRun run;
    QHash<QString, Entry> byPath;
};

TEST_F(NtfsHostile, OverLongNamesAreRefusedWhereverTheyStand)
{
    for (const QString &name : {QStringLiteral("tune.mp3"), QStringLiteral("gone.wav")})
        for (qint64 at : NameOffsets(name))
            (*image)[at - 2] = char(0xFF); // 255 units, far past the value and the entry
    Scan();
    EXPECT_FALSE(byPath.contains("/Music/tune.mp3"));
    EXPECT_FALSE(byPath.contains("/Music/gone.wav"));
    ExpectWhole("/Music/Ünïcödé tune.ogg");
    ExpectWhole("/DCIM/100CAMERA/IMG_0002.JPG");
}

TEST_F(NtfsHostile, ARunListPastTheVolumeEndReadsNothingFromBeyondIt)
{
    const QString path = "/DCIM/100CAMERA/IMG_0002.JPG";
    const NtfsRecord record = mft.Read(volume, Record(path));
    const NtfsAttribute *data = record.Find(NtfsAttr::Data);
    ASSERT_TRUE(data && data->NonResident);
    const qint64 runs = RecordOffset(Record(path)) + data->RunListOffset;
    // One run of 1 cluster whose 4-byte LCN points far past the volume.
    (*image)[runs] = char(0x41);
    (*image)[runs + 1] = 1;
    qToLittleEndian<quint32>(0x7FFFFFF0, image->data() + runs + 2);
    (*image)[runs + 6] = 0;
    Scan();
    // Nothing of it lies on the volume: it is listed cut to nothing and
    // marked damaged, never padded with zeros to its recorded size.
    ASSERT_TRUE(byPath.contains(path));
    EXPECT_EQ(byPath.value(path).Record.Size, 0u);
    EXPECT_EQ(byPath.value(path).Record.Damaged, 1);
    EXPECT_TRUE(run.Bytes(byPath.value(path)).isEmpty());
    ExpectWhole("/DCIM/100CAMERA/Holiday photo with a long name.jpg");
}

TEST_F(NtfsHostile, ParentsThatLoopEndUnderLostFolders)
{
    // "Old trip" and "Old trip/Day 2" (both deleted) name each other as parent.
    const quint64 oldTrip = Record("/Old trip");
    const quint64 day2 = Record("/Old trip/Day 2");
    for (qint64 at : NameOffsets("Old trip"))
        Put64(at - 66, day2);
    Scan();
    const QString lost = QStringLiteral("/Lost Folder(s)");
    ASSERT_TRUE(byPath.contains(lost));
    bool clip = false, beach = false;
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        clip = clip || (it.key().startsWith(lost) && it.key().endsWith("/Day 2/clip.mov"));
        beach = beach || (it.key().startsWith(lost) && it.key().endsWith("/beach.jpg"));
    }
    EXPECT_TRUE(clip);
    EXPECT_TRUE(beach);
    EXPECT_TRUE(run.sink.entries.contains(qint64(oldTrip)));
    ExpectWhole("/Music/tune.mp3");
}

// A lost file whose parent reference names a file's record (a live file the
// walk filed, or another deleted file filed before or after it) goes under
// "Lost Folder(s)": no stand-in folder takes that file's id, and the file
// keeps its own place.
TEST_F(NtfsHostile, AParentThatIsAFileIsNoFolder)
{
    const QByteArray original = *image;
    const struct
    {
        const char *child;
        const char *parent;
    } cases[] = {
        {"/Music/gone.wav", "/Music/tune.mp3"},
        {"/Music/gone.wav", "/DCIM/100CAMERA/IMG_0009.JPG"},
        {"/DCIM/100CAMERA/IMG_0009.JPG", "/Music/gone.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.child) + " under " + c.parent);
        *image = original;
        const QString child = QString::fromUtf8(c.child);
        const QString parent = QString::fromUtf8(c.parent);
        const QString name = QFileInfo(child).fileName();
        for (qint64 at : NameOffsets(name))
            Put64(at - 66, Record(parent));
        ScanRun scan;
        const QHash<QString, Entry> paths = ScanAnew(scan);
        EXPECT_TRUE(paths.contains(QStringLiteral("/Lost Folder(s)/") + name));
        EXPECT_FALSE(paths.contains(child));
        ExpectFile(scan, paths, parent);
    }
}

// A folder's index entry whose parent reference names a file's record: a
// deleted file the lost pass files after the walk, or a live file the walk
// files before or after the entry (the two orders of a pair). No stand-in
// folder takes the file's id; the entry stays in the folder whose index holds
// it, and both files come back.
TEST_F(NtfsHostile, AnIndexEntryNamingAFileAsItsParentStaysInItsFolder)
{
    const QByteArray original = *image;
    const struct
    {
        const char *child;
        const char *parent;
    } cases[] = {
        {"/Music/tune.mp3", "/DCIM/100CAMERA/IMG_0009.JPG"},
        {"/Music/tune.mp3", "/Compressed/words.tif"},
        {"/Compressed/words.tif", "/Music/tune.mp3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.child) + " under " + c.parent);
        *image = original;
        const QString child = QString::fromUtf8(c.child);
        const QString parent = QString::fromUtf8(c.parent);
        EXPECT_GT(PatchIndexEntries(child, 0, Record(parent) | (quint64(1) << 48)), 0);
        ScanRun scan;
        const QHash<QString, Entry> paths = ScanAnew(scan);
        ExpectFile(scan, paths, child);
        ExpectFile(scan, paths, parent);
    }
}

// Index entries whose parent is a folder the walk never reaches (a record
// of the MFT that holds nothing), as the files' own records say too: the
// files stand under one "REF-" folder named by that number, under the root,
// and come back whole.
TEST_F(NtfsHostile, EntriesOfAFolderNeverReachedStandUnderItsReferenceFolder)
{
    quint64 missing = mft.RecordCount();
    while (missing > 24 && mft.Read(volume, missing - 1).IsValid())
        --missing;
    ASSERT_GT(missing, 24u) << "no unused record in the MFT";
    --missing;
    const QStringList files = {QStringLiteral("/Music/tune.mp3"), QStringLiteral("/Compressed/words.tif")};
    for (const QString &path : files) {
        EXPECT_GT(PatchIndexEntries(path, 0, missing | (quint64(1) << 48)), 0) << qPrintable(path);
        // The file names in its record: where only the index entry named
        // that folder, the folder whose index holds it would place it.
        for (qint64 at : NameOffsets(QFileInfo(path).fileName()))
            Put64(at - 66, missing | (quint64(1) << 48));
    }
    ScanRun scan;
    const QHash<QString, Entry> paths = ScanWith(scan);
    const QString folder = QStringLiteral("/REF-%1").arg(missing);
    ASSERT_TRUE(paths.contains(folder));
    EXPECT_TRUE(paths.value(folder).Record.IsFolder());
    EXPECT_EQ(paths.value(folder).Record.Id, qint64(missing));
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QString moved = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        ASSERT_TRUE(paths.contains(moved));
        EXPECT_FALSE(paths.contains(path));
        EXPECT_EQ(Sha256(scan.Bytes(paths.value(moved))), rows.value(path).value("sha256"));
    }
    int referenceFolders = 0;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        referenceFolders += it.key().startsWith(QStringLiteral("/REF-")) && !it.key().mid(1).contains(QLatin1Char('/'));
    EXPECT_EQ(referenceFolders, 1);
}

// Index entries naming record numbers past the MFT: as a parent (the number
// "Lost Folder(s)" takes, while a lost file needs that folder) and as the
// entry's own record. Neither takes an id; the file stays in its folder.
TEST_F(NtfsHostile, RecordNumbersPastTheMftNameNoEntry)
{
    const QByteArray original = *image;
    const quint64 pastTheMft = 0xFFFFFF;
    const QString path = "/Music/tune.mp3";
    for (const bool asParent : {true, false}) {
        SCOPED_TRACE(asParent ? "as the parent" : "as the entry's record");
        *image = original;
        // A lost file for "Lost Folder(s)": a deleted file whose parent is a file.
        for (qint64 at : NameOffsets("gone.wav"))
            Put64(at - 66, Record(path));
        EXPECT_GT(PatchIndexEntries(path, asParent ? 0 : -16, pastTheMft | (quint64(1) << 48)), 0);
        ScanRun scan;
        const QHash<QString, Entry> paths = ScanAnew(scan);
        EXPECT_TRUE(paths.contains(QStringLiteral("/Lost Folder(s)/gone.wav")));
        ExpectFile(scan, paths, path);
    }
}

TEST_F(NtfsHostile, AnAttributeListEntryOfLengthZeroEndsTheList)
{
    const QString path = "/Fragmented/long.avi";
    const NtfsRecord record = mft.Read(volume, Record(path));
    const NtfsAttribute *list = record.Find(NtfsAttr::AttributeList);
    ASSERT_TRUE(list);
    qint64 first;
    if (list->NonResident) {
        const NtfsRunList::Decoded runs = NtfsRunList::Decode(record.Data() + list->RunListOffset,
                                                              list->RunListEnd - list->RunListOffset, 0,
                                                              volume.ClusterCount());
        ASSERT_FALSE(runs.Runs.empty());
        first = qint64(quint64(runs.Runs.front().Lcn) * volume.ClusterBytes());
    } else {
        first = RecordOffset(Record(path)) + list->ValueOffset;
    }
    Put16(first + 4, 0);
    Scan();
    ASSERT_TRUE(byPath.contains(path)); // listed by its folder; its data only as far as its base record maps it
    const Entry &e = byPath.value(path);
    const QByteArray bytes = run.Bytes(e);
    EXPECT_LT(quint64(bytes.size()), rows.value(path).value("size").toULongLong());
    EXPECT_EQ(quint64(bytes.size()), e.Record.Size);
    EXPECT_EQ(e.Record.Damaged, 1);
    ExpectWhole("/Compressed/words.tif");
}

TEST_F(NtfsHostile, AnIndexNamingAnAncestorIsNotWalkedTwice)
{
    // In "deep/er", the entry of "and deeper" now names "DCIM" (walked already).
    PatchIndexEntries("/DCIM/100CAMERA/deep/er/and deeper", -16, Record("/DCIM") | (quint64(1) << 48));
    Scan();
    ExpectWhole("/DCIM/100CAMERA/IMG_0002.JPG");
    // The walk did not reach "and deeper"; the lost pass rebuilds its folder
    // chain from the records and files its file where it belongs.
    ExpectWhole("/DCIM/100CAMERA/deep/er/and deeper/nested.gif");
}

TEST_F(NtfsHostile, UnreadableSectorsCostOnlyWhatTheyHold)
{
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage(QStringLiteral("/fake/ntfs.img"), *image);
    // The first sector of the record of "/Music".
    source->AddUnreadable(QStringLiteral("/fake/ntfs.img"), quint64(RecordOffset(Record("/Music"))), 512);
    // A sector in the middle of a file's data.
    const NtfsRecord words = mft.Read(volume, Record("/DCIM/100CAMERA/Holiday photo with a long name.jpg"));
    const NtfsRunList::Decoded runs =
        NtfsRunList::Decode(words.Data() + words.Find(NtfsAttr::Data)->RunListOffset,
                            words.Find(NtfsAttr::Data)->RunListEnd - words.Find(NtfsAttr::Data)->RunListOffset, 0,
                            volume.ClusterCount());
    const quint64 fileStart = quint64(runs.Runs.front().Lcn) * volume.ClusterBytes();
    source->AddUnreadable(QStringLiteral("/fake/ntfs.img"), fileStart + 1024, 512);
    ScopedSectorSource scoped(source);
    Scan(true);
    ExpectWhole("/DCIM/100CAMERA/IMG_0002.JPG");
    // Its folder's record cannot be read: the root's index names the folder,
    // which keeps its place and its file, and is marked as not read whole.
    ExpectWhole("/Music/tune.mp3");
    ASSERT_TRUE(byPath.contains("/Music"));
    EXPECT_EQ(byPath.value("/Music").Record.Damaged, 1);
    const QString holiday = "/DCIM/100CAMERA/Holiday photo with a long name.jpg";
    ASSERT_TRUE(byPath.contains(holiday));
    const QByteArray bytes = run.Bytes(byPath.value(holiday));
    ASSERT_EQ(quint64(bytes.size()), rows.value(holiday).value("size").toULongLong());
    EXPECT_EQ(bytes.mid(1024, 512), QByteArray(512, '\0'));
    // The bytes before and after the bad sector are the file's.
    QFile media(fixturePath("media/photo_jfif_exif.jpg"));
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    const QByteArray original = media.readAll();
    EXPECT_EQ(bytes.left(1024), original.left(1024));
    EXPECT_EQ(bytes.mid(1536), original.mid(1536));
}

} // namespace

// NTFS folders whose index is damaged or cannot be read, and MFT records that
// cannot be read, on one volume made at test time (mkntfs, then folders and
// photos through libntfs-3g) and damaged in memory: one byte changed in a
// folder's index root or index block, or chosen bytes made unreadable. No
// intact file is lost or given another's bytes, every file keeps its folder,
// and a folder whose listing could not be read whole is marked damaged.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ntfstest;

namespace folderdamage {

// The volume, made once for every test of the file: three photos in the
// root; DCIM holding 100CAM (120 photos and CLIP.DAT, whose bytes begin as
// a photo's: an index of seven blocks, with a folder SUB in it) and 101CAM;
// and OTHER, whose few photos fit in the index root of its record. Every
// file's bytes are its own.
class CameraVolume
{
public:
    static const CameraVolume &Get()
    {
        static const CameraVolume volume;
        return volume;
    }

    QString error;
    QByteArray bytes;

private:
    CameraVolume()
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
        QByteArray commands;
        for (const char *folder : {"/DCIM", "/DCIM/100CAM", "/DCIM/101CAM", "/DCIM/100CAM/SUB", "/OTHER"})
            commands += QByteArray("mkdir\t") + folder + "\twin\n";
        QStringList files;
        for (int i = 1; i <= 3; ++i)
            files << QStringLiteral("/IMG_000%1.JPG").arg(i);
        for (int i = 0; i < 120; ++i)
            files << QStringLiteral("/DCIM/100CAM/P%1.JPG").arg(1000 + i);
        for (int i = 1; i <= 4; ++i)
            files << QStringLiteral("/DCIM/100CAM/SUB/S0%1.JPG").arg(i) << QStringLiteral("/DCIM/101CAM/Q0%1.JPG").arg(i)
                  << QStringLiteral("/OTHER/O0%1.JPG").arg(i);
        // A file of no wanted name whose bytes begin as a photo's: never
        // listed, and never found by content (its record holds its clusters).
        files << QStringLiteral("/DCIM/100CAM/CLIP.DAT");
        const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_plain.jpg"));
        for (int i = 0; i < files.size(); ++i) {
            // The photo, then bytes of this file's own: two clusters.
            QByteArray data = photo;
            while (data.size() < 6000)
                data += files[i].toUtf8();
            const QString source = dir.filePath(QString::number(i));
            QFile s(source);
            if (!s.open(QIODevice::WriteOnly) || s.write(data) != data.size()) {
                error = QStringLiteral("cannot write ") + source;
                return;
            }
            commands += "put\t" + source.toUtf8() + "\t" + files[i].toUtf8() + "\twin\t1600000000\n";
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

// The JPEG rows of the built-in header list, without their signatures: the
// reader wants ".JPG" names, and has nothing to look for in free clusters
// (the walk and the lost-record pass are what these tests are about).
const QList<USERHEADER> &JpegHeaders()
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

// The JPEG rows of the built-in header list with their signatures: the
// search by content finds photos.
const QList<USERHEADER> &JpegSignatureHeaders()
{
    static const QList<USERHEADER> rows = [] {
        QList<USERHEADER> all = Headers();
        for (USERHEADER &h : all)
            h.Enabled = h.TypeName.contains(QLatin1String("JPG")) ? 1 : 0;
        return all;
    }();
    return rows;
}

// What a scan lists: every file's path with its bytes, and what it marked.
struct Listing
{
    QHash<QString, QByteArray> Files;
    QStringList MarkedFolders; // paths; "/" for the root
    QStringList MarkedFiles;
    int FileEntries = 0;
    int Duplicates = 0;
};

// Where a structure of the volume lies in its image.
struct Place
{
    qint64 At = -1;    // the structure's first byte (a record, an index block)
    qint64 From = 0;   // the bytes of it in question: [From, To)
    qint64 To = 0;
    QList<qint64> Spared; // bytes of it left alone
};

} // namespace folderdamage

using namespace folderdamage;

namespace {

class NtfsFolderDamage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CameraVolume &v = CameraVolume::Get();
        ASSERT_TRUE(v.error.isEmpty()) << qPrintable(v.error);
        image = std::make_shared<QByteArray>(v.bytes);
    }

    // A reader of the image in memory that fails every read touching a byte
    // of `failed` (start, end pairs), as a medium with bad sectors does.
    SectorReadFn FailingReader(const QList<QPair<qint64, qint64>> &failed) const
    {
        const std::shared_ptr<QByteArray> bytes = image;
        return [bytes, failed](quint64 sector, void *buffer, quint32 count) -> int {
            const qint64 from = qint64(sector) * 512;
            for (const auto &f : failed)
                if (from < f.second && f.first < from + qint64(count))
                    return -1;
            if (from >= bytes->size())
                return 0;
            const qint64 n = qMin<qint64>(count, bytes->size() - from);
            std::memcpy(buffer, bytes->constData() + from, size_t(n));
            return int(n);
        };
    }

    Listing Scan(const QList<QPair<qint64, qint64>> &failed = {}, const QList<USERHEADER> &headers = JpegHeaders())
    {
        run = std::make_unique<ScanRun>();
        NtfsScanEnvironment env;
        env.Sink = &run->sink;
        env.Headers = headers;
        run->reader->SetEnvironment(env);
        VOLUMEINFO volume;
        volume.SectorSize = 512;
        volume.SectorCount = quint64(image->size()) / 512;
        run->reader->SetVolume(0, volume.SectorCount, &volume, QStringLiteral("/memory"));
        run->reader->SetSectorReader(FailingReader(failed));
        run->reader->StartScan();
        Listing out;
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (e.Record.IsFolder())
                continue;
            const QString path = run->sink.PathOf(e.Record.Id);
            ++out.FileEntries;
            if (e.Record.Damaged)
                out.MarkedFiles << path;
            out.Files.insert(path, run->Bytes(e));
        }
        for (qint64 id : std::as_const(run->sink.marked))
            if (id == 5 || run->sink.entries.value(id).Record.IsFolder())
                out.MarkedFolders << (id == 5 ? QStringLiteral("/") : run->sink.PathOf(id));
        out.MarkedFolders.sort();
        out.Duplicates = run->sink.duplicates;
        return out;
    }

    // The MFT record of the file or folder of that name: its offset in the
    // image and its number.
    qint64 RecordOf(const QString &name, quint64 *number = nullptr) const
    {
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        for (qint64 at = 0; at + 1024 <= image->size(); at += 1024) {
            if (image->mid(at, 4) != "FILE")
                continue;
            const NtfsRecord r(reinterpret_cast<const unsigned char *>(image->constData() + at), 1024);
            const NtfsAttribute *a = r.IsValid() && r.InUse() ? r.Find(NtfsAttr::FileName) : nullptr;
            const QByteArray value = a ? r.Value(*a) : QByteArray();
            if (value.size() > 66 && quint8(value.at(64)) == name.size() && value.mid(66, utf16.size()) == utf16) {
                if (number)
                    *number = qFromLittleEndian<quint32>(image->constData() + at + 44);
                return at;
            }
        }
        ADD_FAILURE() << "no record of " << qPrintable(name);
        return -1;
    }
    // Every in-use record of the MFT by the name it carries (the names of
    // this volume are unique): its number and its offset in the image.
    struct Held
    {
        quint64 Number = 0;
        qint64 At = -1;
    };
    QHash<QString, Held> Records() const
    {
        QHash<QString, Held> out;
        for (qint64 at = 0; at + 1024 <= image->size(); at += 1024) {
            if (image->mid(at, 4) != "FILE")
                continue;
            const NtfsRecord r = Record(at);
            const NtfsAttribute *a = r.IsValid() && r.InUse() ? r.Find(NtfsAttr::FileName) : nullptr;
            const QByteArray value = a ? r.Value(*a) : QByteArray();
            if (value.size() <= 66)
                continue;
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(value.constData() + 66),
                                                    quint8(value.at(64)));
            if (!out.contains(name))
                out.insert(name, {qFromLittleEndian<quint32>(image->constData() + at + 44), at});
        }
        return out;
    }
    NtfsRecord Record(qint64 at) const
    {
        return NtfsRecord(reinterpret_cast<const unsigned char *>(image->constData() + at), 1024);
    }

    // The folder's $INDEX_ROOT attribute: its header, the value's header,
    // the node header and the node's first entry.
    Place IndexRoot(const QString &folder) const
    {
        Place p;
        p.At = RecordOf(folder);
        const NtfsRecord r = Record(p.At);
        const NtfsAttribute *root = r.FindNamed(NtfsAttr::IndexRoot, QStringLiteral("$I30"));
        EXPECT_TRUE(root);
        if (!root)
            return p;
        const qint64 node = root->ValueOffset + 16;
        p.From = root->Offset;
        p.To = FirstEntryEnd(r.Data(), node, &p.Spared);
        return p;
    }
    // The folder's first index block: its header, the node header and the
    // node's first entry.
    Place FirstIndexBlock(const QString &folder) const
    {
        Place p;
        const NtfsRecord r = Record(RecordOf(folder));
        const NtfsAttribute *a = r.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
        EXPECT_TRUE(a && a->NonResident);
        if (!a)
            return p;
        const NtfsRunList::Decoded runs =
            NtfsRunList::Decode(r.Data() + a->RunListOffset, a->RunListEnd - a->RunListOffset, 0, 2048);
        p.At = runs.Runs.front().Lcn * 4096;
        p.To = FirstEntryEnd(reinterpret_cast<const unsigned char *>(image->constData() + p.At), 24, &p.Spared);
        return p;
    }
    // The end of the first entry of the node whose header is at node. A
    // file's name length and its name's extension are spared: a damaged
    // name that no longer names a wanted type is passed over (the walk reads
    // the records of wanted files only).
    static qint64 FirstEntryEnd(const unsigned char *bytes, qint64 node, QList<qint64> *spared)
    {
        const qint64 entry = node + qFromLittleEndian<quint32>(bytes + node);
        const qint64 end = entry + qFromLittleEndian<quint16>(bytes + entry + 8);
        const qint64 key = entry + 16;
        if (end - entry > 16 + 66 && !(qFromLittleEndian<quint32>(bytes + key + 56) & 0x10000000)) {
            const qint64 units = bytes[key + 64];
            *spared << key + 64;
            for (qint64 i = 2 * (units - 4); i < 2 * units; ++i)
                *spared << key + 66 + i;
        }
        return end;
    }

    // Changes logical byte `offset` of the structure at `at` (a record or an
    // index block): the last two bytes of each 512-byte stride live in its
    // update-sequence array.
    void Damage(qint64 at, qint64 offset, quint8 bits)
    {
        qint64 where = at + offset;
        if (offset % 512 >= 510)
            where = at + qFromLittleEndian<quint16>(image->constData() + at + 4) + 2 * (offset / 512 + 1)
                + offset % 512 - 510;
        (*image)[where] = char(quint8(image->at(where)) ^ bits);
    }

    // Every file the clean volume lists is listed at its path with its own
    // bytes, once, and none is marked damaged.
    void ExpectEveryFile(const Listing &clean, const Listing &now) const
    {
        for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
            SCOPED_TRACE(qPrintable(it.key()));
            ASSERT_TRUE(now.Files.contains(it.key()));
            EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << "not its own bytes";
        }
        EXPECT_EQ(now.FileEntries, clean.Files.size());
        EXPECT_EQ(now.Duplicates, 0);
        EXPECT_EQ(now.MarkedFiles, QStringList());
    }

    // Damages each byte of the place in turn (each back as it was before
    // the next), and scans: every file of the clean volume comes back.
    void SweepEveryByte(const Place &place)
    {
        ASSERT_GE(place.At, 0);
        ASSERT_GT(place.To - place.From, 32);
        const Listing clean = Scan();
        ASSERT_EQ(clean.Files.size(), 3 + 120 + 12);
        for (qint64 offset = place.From; offset < place.To; ++offset) {
            if (place.Spared.contains(offset))
                continue;
            for (const quint8 bits : {quint8(0xFF), quint8(0x01)}) {
                SCOPED_TRACE(QStringLiteral("byte %1 ^ %2").arg(offset).arg(bits).toStdString());
                Damage(place.At, offset, bits);
                ExpectEveryFile(clean, Scan());
                Damage(place.At, offset, bits);
                if (HasFailure())
                    return;
            }
        }
    }

    std::shared_ptr<QByteArray> image;
    std::unique_ptr<ScanRun> run;
};

} // namespace

TEST_F(NtfsFolderDamage, TheVolumeAsMadeListsEveryPhotoAndMarksNothing)
{
    const Listing clean = Scan();
    EXPECT_EQ(clean.Files.size(), 3 + 120 + 12);
    EXPECT_TRUE(clean.Files.contains(QStringLiteral("/DCIM/100CAM/SUB/S04.JPG")));
    EXPECT_EQ(clean.MarkedFolders, QStringList());
    EXPECT_EQ(clean.MarkedFiles, QStringList());
}

// Every byte of a folder's index root (the attribute's header, the value's
// header, the node header and the first entry) or of an index block (its
// header, the node header, the first entry), each in turn with all its bits
// or its lowest bit flipped. Whatever the byte, every file comes back at its
// place with its own bytes: the walk passes what it cannot use, and the
// files it did not list come from their own records.
TEST_F(NtfsFolderDamage, NoByteOfAnIndexRootHoldingItsEntriesLosesAFile)
{
    SweepEveryByte(IndexRoot(QStringLiteral("OTHER")));
}

TEST_F(NtfsFolderDamage, NoByteOfAnIndexRootLeadingToBlocksLosesAFile)
{
    SweepEveryByte(IndexRoot(QStringLiteral("100CAM")));
}

TEST_F(NtfsFolderDamage, NoByteOfAnIndexBlocksHeadersLosesAFile)
{
    SweepEveryByte(FirstIndexBlock(QStringLiteral("100CAM")));
}

// DCIM's first entry is a folder's (100CAM, with a folder in it).
TEST_F(NtfsFolderDamage, NoByteOfAnIndexRootWhoseFirstEntryIsAFoldersLosesAFile)
{
    SweepEveryByte(IndexRoot(QStringLiteral("DCIM")));
}

// Damage that keeps a folder's listing from being read whole marks that
// folder, and only it: an index root that is not found or whose node does
// not lie in it, a node whose entries do not reach its end mark, index
// blocks read at a wrong size, a block that is no index block, a root whose
// entries lead to blocks it no longer has. Damage the walk needs nothing of
// (a sequence number, flags it does not read) marks nothing. Every file
// comes back at its place with its own bytes either way.
TEST_F(NtfsFolderDamage, AFolderWhoseIndexIsNotReadWholeIsMarked)
{
    const Listing clean = Scan();
    const Place other = IndexRoot(QStringLiteral("OTHER"));
    const Place cam = IndexRoot(QStringLiteral("100CAM"));
    const Place block = FirstIndexBlock(QStringLiteral("100CAM"));
    const NtfsRecord otherRecord = Record(other.At);
    const NtfsRecord camRecord = Record(cam.At);
    const NtfsAttribute *otherRoot = otherRecord.FindNamed(NtfsAttr::IndexRoot, QStringLiteral("$I30"));
    const NtfsAttribute *camRoot = camRecord.FindNamed(NtfsAttr::IndexRoot, QStringLiteral("$I30"));
    const NtfsAttribute *camBlocks = camRecord.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
    ASSERT_TRUE(otherRoot && camRoot && camBlocks);
    const qint64 otherNode = otherRoot->ValueOffset + 16;
    const qint64 otherFirst = otherNode + qFromLittleEndian<quint32>(otherRecord.Data() + otherNode);
    const QString otherPath = QStringLiteral("/OTHER");
    const QString camPath = QStringLiteral("/DCIM/100CAM");
    const struct
    {
        const char *what;
        qint64 at;     // the structure
        qint64 offset; // the byte in it
        quint8 bits;
        QString marked; // empty: none
    } cases[] = {
        {"the index root's type", other.At, otherRoot->Offset, 0x01, otherPath},
        {"the index root's name", other.At,
         otherRoot->Offset + qFromLittleEndian<quint16>(otherRecord.Data() + otherRoot->Offset + 10), 0x01, otherPath},
        {"the node's entries placed past the value", other.At, otherNode + 1, 0x10, otherPath},
        {"the first entry's length", other.At, otherFirst + 8, 0xFF, otherPath},
        {"the index root's flags", other.At, otherRoot->Offset + 12, 0x80, QString()},
        {"the index root's block size halved", cam.At, camRoot->ValueOffset + 9, 0x18, camPath},
        {"the block allocation's type", cam.At, camBlocks->Offset, 0x01, camPath},
        {"the index block's signature", block.At, 3, 0x01, camPath},
        {"the index block's entries placed past it", block.At, 24 + 1, 0x20, camPath},
        {"the index block's log sequence number", block.At, 8, 0xFF, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Damage(c.at, c.offset, c.bits);
        const Listing now = Scan();
        Damage(c.at, c.offset, c.bits);
        ExpectEveryFile(clean, now);
        EXPECT_EQ(now.MarkedFolders, c.marked.isEmpty() ? QStringList() : QStringList{c.marked});
    }
}

// An index block of 100CAM that cannot be read (its second; then its first
// two): the walk goes on with the blocks after it, every photo comes back
// whole, and 100CAM, alone, is marked as not read whole.
TEST_F(NtfsFolderDamage, AnIndexBlockThatCannotBeReadMarksItsFolder)
{
    const Listing clean = Scan();
    const Place block = FirstIndexBlock(QStringLiteral("100CAM"));
    const NtfsRecord cam = Record(RecordOf(QStringLiteral("100CAM")));
    const NtfsAttribute *a = cam.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
    ASSERT_TRUE(a);
    const NtfsRunList::Decoded runs =
        NtfsRunList::Decode(cam.Data() + a->RunListOffset, a->RunListEnd - a->RunListOffset, 0, 2048);
    ASSERT_GE(runs.Runs.size(), 2u);
    const qint64 second = runs.Runs[1].Lcn * 4096;
    for (const auto &failed : {QList<QPair<qint64, qint64>>{{second + 512, second + 1024}},
                               QList<QPair<qint64, qint64>>{{block.At, block.At + 4096}, {second, second + 4096}}}) {
        SCOPED_TRACE(failed.size());
        const Listing now = Scan(failed);
        ExpectEveryFile(clean, now);
        EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/DCIM/100CAM")});
    }
}

// The MFT records of four photos of 100CAM cannot be read: nothing of
// those photos can be read back, so they are not listed, and 100CAM, whose
// index names them, is marked as not read whole. Every other photo comes
// back whole at its place.
TEST_F(NtfsFolderDamage, FileRecordsThatCannotBeReadMarkTheFolderNamingThem)
{
    const Listing clean = Scan();
    const QHash<QString, Held> records = Records();
    QStringList gone;
    QList<QPair<qint64, qint64>> failed;
    for (int i = 10; i < 14; ++i) {
        const QString name = QStringLiteral("P%1.JPG").arg(1000 + i);
        ASSERT_TRUE(records.contains(name));
        gone << QStringLiteral("/DCIM/100CAM/") + name;
        failed.append({records.value(name).At, records.value(name).At + 1024});
    }
    const Listing now = Scan(failed);
    for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
        SCOPED_TRACE(qPrintable(it.key()));
        if (gone.contains(it.key())) {
            EXPECT_FALSE(now.Files.contains(it.key()));
            continue;
        }
        ASSERT_TRUE(now.Files.contains(it.key()));
        EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << "not its own bytes";
    }
    EXPECT_EQ(now.FileEntries, clean.Files.size() - gone.size());
    EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/DCIM/100CAM")});
    EXPECT_EQ(now.MarkedFiles, QStringList());
}

// The MFT record of 100CAM cannot be read: DCIM's index names it, so it
// keeps its name and place; its photos, and SUB with its own, come from
// their records into it; it is marked as not read whole, and nothing else.
TEST_F(NtfsFolderDamage, AFolderRecordThatCannotBeReadKeepsItsPlaceAndIsMarked)
{
    const Listing clean = Scan();
    const qint64 at = RecordOf(QStringLiteral("100CAM"));
    const Listing now = Scan({{at, at + 512}});
    ExpectEveryFile(clean, now);
    EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/DCIM/100CAM")});
}

// MFT records that no folder's index names cannot be read: records 16 to
// 23, kept free for the volume's own later use, and then the MFT's first
// 64 KiB (the volume's own records, the root folder's among them). What
// they held is not known; the root is marked as not read whole, and every
// photo comes back at its place: the folders come from their own records.
TEST_F(NtfsFolderDamage, RecordsNoIndexNamesThatCannotBeReadMarkTheRoot)
{
    const Listing clean = Scan();
    const QHash<QString, Held> records = Records();
    // The MFT's first records lie together at its start.
    const qint64 first = records.value(QStringLiteral("$MFT")).At;
    ASSERT_GT(first, 0);
    for (quint64 n = 16; n < 24; ++n)
        ASSERT_FALSE(Record(first + qint64(n) * 1024).InUse()) << n;
    for (const auto &failed : {QList<QPair<qint64, qint64>>{{first + 16 * 1024, first + 24 * 1024}},
                               QList<QPair<qint64, qint64>>{{first, first + 65536}}}) {
        SCOPED_TRACE(failed.first().second - failed.first().first);
        const Listing now = Scan(failed);
        ExpectEveryFile(clean, now);
        EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/")});
    }
}

// A stretch of the MFT cannot be read: the records of every folder but the
// root, of the root's photos and of the first photos of 100CAM. Each mark
// stands at the level that is known: the root (its index names photos
// whose records failed, and records no readable index names failed too),
// DCIM and OTHER (their records failed; the root's index names them, so
// they keep their names and place), and a stand-in under "Lost Folder(s)"
// for each folder whose name lay only in DCIM's record. Every photo whose
// record reads comes back with its own bytes; OTHER's keep their folder.
TEST_F(NtfsFolderDamage, AStretchOfTheMftThatCannotBeReadIsToldAtEachLevelKnown)
{
    const Listing clean = Scan();
    const QHash<QString, Held> records = Records();
    const qint64 mft = records.value(QStringLiteral("$MFT")).At;
    const quint64 dcim = records.value(QStringLiteral("DCIM")).Number;
    ASSERT_EQ(records.value(QStringLiteral("OTHER")).Number, dcim + 4) << "the folders' records lie together";
    ASSERT_EQ(records.value(QStringLiteral("IMG_0001.JPG")).Number, dcim + 5);
    const quint64 end = dcim + 16; // past the first photos of 100CAM
    ASSERT_GT(records.value(QStringLiteral("P1001.JPG")).Number, dcim);
    ASSERT_LT(records.value(QStringLiteral("P1001.JPG")).Number, end);
    const Listing now = Scan({{mft + qint64(dcim) * 1024, mft + qint64(end) * 1024}});

    QHash<QString, QByteArray> byName; // the photos now listed, by name
    for (auto it = now.Files.cbegin(); it != now.Files.cend(); ++it)
        byName.insert(it.key().section(QLatin1Char('/'), -1), it.value());
    for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
        const QString name = it.key().section(QLatin1Char('/'), -1);
        SCOPED_TRACE(qPrintable(it.key()));
        if (records.value(name).Number >= dcim && records.value(name).Number < end) {
            EXPECT_FALSE(byName.contains(name));
            continue;
        }
        ASSERT_TRUE(byName.contains(name));
        EXPECT_TRUE(byName.value(name) == it.value()) << "not its own bytes";
        if (it.key().startsWith(QLatin1String("/OTHER/"))) {
            EXPECT_TRUE(now.Files.contains(it.key()));
        }
    }
    EXPECT_EQ(now.Duplicates, 0);
    EXPECT_EQ(now.MarkedFiles, QStringList());
    QStringList marked = {QStringLiteral("/"), QStringLiteral("/DCIM"), QStringLiteral("/OTHER")};
    for (const char *folder : {"100CAM", "101CAM", "SUB"})
        marked << QStringLiteral("/Lost Folder(s)/Folder %1").arg(records.value(QString::fromLatin1(folder)).Number);
    marked.sort();
    EXPECT_EQ(now.MarkedFolders, marked);
}

// The MFT records of four photos of 100CAM cannot be read, so their index
// entries lead nowhere; their clusters, in use and read well, are searched
// by content: each of the four comes back under "Raw Files" from its own
// first cluster with its own bytes, and nothing else is found (no listed
// photo a second time, nothing of the volume's own files, nothing inside
// CLIP.DAT, whose name is not wanted but whose record reads). The volume
// read whole finds nothing by content.
TEST_F(NtfsFolderDamage, ThePhotosWhoseRecordsCannotBeReadAreFoundByContent)
{
    const auto finds = [this] {
        QMap<quint64, Entry> out;
        for (const Entry &e : std::as_const(run->sink.entries))
            if (e.Record.FoundBySignature && !e.Record.IsFolder())
                out.insert(e.Record.Location, e);
        return out;
    };
    const Listing clean = Scan({}, JpegSignatureHeaders());
    ASSERT_EQ(clean.Files.size(), 3 + 120 + 12);
    EXPECT_TRUE(finds().isEmpty());
    EXPECT_EQ(run->sink.listingsNotWhole, 0);

    const QHash<QString, Held> records = Records();
    QMap<quint64, QString> gone; // first cluster -> path
    QList<QPair<qint64, qint64>> failed;
    for (int i = 10; i < 14; ++i) {
        const QString name = QStringLiteral("P%1.JPG").arg(1000 + i);
        ASSERT_TRUE(records.contains(name));
        const qint64 at = records.value(name).At;
        const NtfsRecord r = Record(at);
        const NtfsAttribute *data = r.Find(NtfsAttr::Data);
        ASSERT_TRUE(data && data->NonResident);
        const NtfsRunList::Decoded runs =
            NtfsRunList::Decode(r.Data() + data->RunListOffset, data->RunListEnd - data->RunListOffset, 0, 2048);
        ASSERT_FALSE(runs.Runs.empty());
        gone.insert(quint64(runs.Runs.front().Lcn), QStringLiteral("/DCIM/100CAM/") + name);
        failed.append({at, at + 1024});
    }
    const Listing now = Scan(failed, JpegSignatureHeaders());
    EXPECT_EQ(now.MarkedFolders, QStringList{QStringLiteral("/DCIM/100CAM")});
    EXPECT_EQ(run->sink.listingsNotWhole, 1);
    EXPECT_EQ(run->sink.unlistedSearched, 1);
    const QMap<quint64, Entry> found = finds();
    EXPECT_EQ(found.keys(), gone.keys());
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        SCOPED_TRACE(qPrintable(gone.value(it.key())));
        const QByteArray own = clean.Files.value(gone.value(it.key()));
        EXPECT_GE(it->Record.Size, quint64(fixtureBytes(QStringLiteral("media/photo_plain.jpg")).size()));
        EXPECT_TRUE(run->Bytes(*it) == own.left(qsizetype(it->Record.Size))) << "not its own bytes";
    }
    for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
        if (gone.values().contains(it.key()))
            continue;
        SCOPED_TRACE(qPrintable(it.key()));
        ASSERT_TRUE(now.Files.contains(it.key()));
        EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << "not its own bytes";
    }
}

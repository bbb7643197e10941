// Folders whose index is read in part: one 512-byte sector of an index
// block, or of the folder's own MFT record holding its index root, cannot be
// read, or reads as zeros (a copy of a failing disk fills what it could not
// read with zeros). The volume is made at test time (mkntfs with 512-byte
// clusters, so that a 4 KiB index block spans eight clusters; photos with
// long names through libntfs-3g, so that entries straddle the sectors). An
// entry that lies partly in such a sector is no entry to trust: its name is
// cut. Every photo still comes back by name in its folder, from its own
// record, nothing comes back that the volume does not hold, and the folder
// is said not to have been read whole.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRunList.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ntfstest;

namespace partlyread {

constexpr qint64 kSector = 512;
constexpr qint64 kBlockBytes = 4096;

// A name so long that its $FILE_NAME in the photo's record runs on into
// the record's second sector, and its data's runs lie there.
QString LongName()
{
    return QStringLiteral("Sunset over the bay, taken from the hill behind the harbour ").repeated(3)
        + QStringLiteral(".jpg");
}

// DCIM: 24 photos with long names and one with a longer one (an index of
// two blocks), and two photos deleted again; FEW: two photos, whose entries
// lie in the index root of its record, the first across the record's two
// sectors.
class SectorVolume
{
public:
    static const SectorVolume &Get()
    {
        static const SectorVolume volume;
        return volume;
    }

    QString error;
    QByteArray bytes;

private:
    SectorVolume()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ntfs.img"));
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            error = QStringLiteral("cannot make ") + path;
            return;
        }
        f.close();
        if (!RunProgram(QStringLiteral("mkntfs"),
                        {"-F", "-f", "-T", "-q", "-s", "512", "-c", "512", "-p", "0", "-H", "255", "-S", "63", path},
                        &error))
            return;
        QStringList files;
        for (int i = 1; i <= 24; ++i)
            files << QStringLiteral("/DCIM/Holiday picture number %1 of the summer.jpg").arg(i);
        files << QStringLiteral("/DCIM/") + LongName();
        for (int i = 1; i <= 2; ++i)
            files << QStringLiteral("/FEW/Holiday picture number %1 of the autumn.jpg").arg(i)
                  << QStringLiteral("/DCIM/Deleted picture number %1 of the summer.jpg").arg(i);
        QByteArray commands = "mkdir\t/DCIM\twin\nmkdir\t/FEW\twin\n";
        const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_plain.jpg"));
        for (int i = 0; i < files.size(); ++i) {
            QByteArray data = photo;
            while (data.size() < 6000)
                data += files[i].toUtf8();
            const QString source = dir.filePath(QString::number(i));
            QFile s(source);
            if (!s.open(QIODevice::WriteOnly) || s.write(data) != data.size()) {
                error = QStringLiteral("cannot write ") + source;
                return;
            }
            commands += "put\t" + source.toUtf8() + "\t" + files[i].toUtf8() + "\tposix\t1600000000\n";
        }
        for (int i = 1; i <= 2; ++i)
            commands += QStringLiteral("rm\t/DCIM/Deleted picture number %1 of the summer.jpg\n").arg(i).toUtf8();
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
// names are what is held here, not a search by content.
const QList<USERHEADER> &JpegNameRows()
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

// What a scan lists: every file's path with its bytes, the deleted ones,
// and the folders said not read whole.
struct Listing
{
    QHash<QString, QByteArray> Files;
    QStringList Deleted;
    QStringList MarkedFolders; // "/" for the root
    int FileEntries = 0;
    int Duplicates = 0;
};

// How the sector in question reads.
enum class Fault { Fails, Zeros };

class NtfsPartlyReadIndex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SectorVolume &v = SectorVolume::Get();
        ASSERT_TRUE(v.error.isEmpty()) << qPrintable(v.error);
        image = std::make_shared<QByteArray>(v.bytes);
    }

    // Scans the image with the sector at byte `at` failing or reading as
    // zeros (none when at is negative).
    Listing Scan(qint64 at = -1, Fault fault = Fault::Fails) const
    {
        auto bytes = std::make_shared<QByteArray>(*image);
        if (at >= 0 && fault == Fault::Zeros)
            bytes->replace(at, kSector, QByteArray(kSector, '\0'));
        const qint64 failed = at >= 0 && fault == Fault::Fails ? at : -1;
        const SectorReadFn reader = [bytes, failed](quint64 sector, void *buffer, quint32 count) -> int {
            const qint64 from = qint64(sector) * kSector;
            if (failed >= 0 && from < failed + kSector && failed < from + qint64(count))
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
        env.Headers = JpegNameRows();
        run.reader->SetEnvironment(env);
        VOLUMEINFO volume;
        volume.SectorSize = kSector;
        volume.SectorCount = quint64(bytes->size()) / kSector;
        run.reader->SetVolume(0, volume.SectorCount, &volume, QStringLiteral("/memory"));
        run.reader->SetSectorReader(reader);
        run.reader->StartScan();
        Listing out;
        for (const Entry &e : std::as_const(run.sink.entries)) {
            if (e.Record.IsFolder())
                continue;
            const QString path = run.sink.PathOf(e.Record.Id);
            ++out.FileEntries;
            if (e.Record.Deleted)
                out.Deleted << path;
            out.Files.insert(path, run.Bytes(e));
        }
        out.Deleted.sort();
        for (qint64 id : std::as_const(run.sink.marked))
            if (id == 5 || run.sink.entries.value(id).Record.IsFolder())
                out.MarkedFolders << (id == 5 ? QStringLiteral("/") : run.sink.PathOf(id));
        out.MarkedFolders.sort();
        out.Duplicates = run.sink.duplicates;
        return out;
    }

    NtfsRecord Record(qint64 at) const
    {
        return NtfsRecord(reinterpret_cast<const unsigned char *>(image->constData() + at), 1024);
    }
    // The offset in the image of the in-use MFT record whose first name is
    // `name`.
    qint64 RecordOf(const QString &name) const
    {
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        for (qint64 at = 0; at + 1024 <= image->size(); at += 1024) {
            if (image->mid(at, 4) != "FILE")
                continue;
            const NtfsRecord r = Record(at);
            const NtfsAttribute *a = r.IsValid() && r.InUse() ? r.Find(NtfsAttr::FileName) : nullptr;
            const QByteArray value = a ? r.Value(*a) : QByteArray();
            if (value.size() == 66 + utf16.size() && quint8(value.at(64)) == name.size() && value.mid(66) == utf16)
                return at;
        }
        ADD_FAILURE() << "no record of " << qPrintable(name);
        return -1;
    }
    // Where each of the folder's index blocks lies in the image.
    QList<qint64> IndexBlocks(const QString &folder) const
    {
        const NtfsRecord r = Record(RecordOf(folder));
        const NtfsAttribute *a = r.FindNamed(NtfsAttr::IndexAllocation, QStringLiteral("$I30"));
        EXPECT_TRUE(a && a->NonResident);
        QList<qint64> clusters;
        if (!a)
            return {};
        const NtfsRunList::Decoded runs =
            NtfsRunList::Decode(r.Data() + a->RunListOffset, a->RunListEnd - a->RunListOffset, 0, 1 << 15);
        for (const NtfsRun &run : runs.Runs)
            for (quint64 c = 0; c < run.Length && !run.IsSparse(); ++c)
                clusters << (run.Lcn + qint64(c)) * kSector;
        QList<qint64> blocks;
        for (qsizetype i = 0; i + kBlockBytes / kSector <= clusters.size(); i += kBlockBytes / kSector)
            blocks << clusters[i];
        EXPECT_EQ(quint64(blocks.size()) * kBlockBytes, a->DataSize);
        return blocks;
    }

    // Every file of the clean volume but those gone, and nothing else,
    // comes back at its path with its own bytes and its state, once.
    static void ExpectTheSameFiles(const Listing &clean, const Listing &now, const QStringList &gone = {})
    {
        for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
            SCOPED_TRACE(qPrintable(it.key()));
            ASSERT_EQ(now.Files.contains(it.key()), !gone.contains(it.key()));
            if (gone.contains(it.key()))
                continue;
            EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << "not its own bytes";
        }
        QStringList extra;
        for (auto it = now.Files.cbegin(); it != now.Files.cend(); ++it)
            if (!clean.Files.contains(it.key()))
                extra << it.key();
        EXPECT_EQ(extra, QStringList());
        EXPECT_EQ(now.FileEntries, clean.Files.size() - gone.size());
        EXPECT_EQ(now.Deleted, clean.Deleted);
        EXPECT_EQ(now.Duplicates, 0);
    }

    std::shared_ptr<QByteArray> image;
};

TEST_F(NtfsPartlyReadIndex, TheVolumeAsMadeListsEveryPhotoAndMarksNothing)
{
    const Listing clean = Scan();
    EXPECT_EQ(clean.Files.size(), 24 + 1 + 2 + 2);
    EXPECT_EQ(clean.Deleted, (QStringList{QStringLiteral("/DCIM/Deleted picture number 1 of the summer.jpg"),
                                          QStringLiteral("/DCIM/Deleted picture number 2 of the summer.jpg")}));
    EXPECT_TRUE(clean.Files.contains(QStringLiteral("/FEW/Holiday picture number 2 of the autumn.jpg")));
    EXPECT_EQ(clean.MarkedFolders, QStringList());
}

// Each sector of DCIM's index blocks in turn fails, or reads as zeros. The
// photos whose entries lay in it or across its edges come from their own
// records into DCIM; no cut name is listed. DCIM is said not read whole
// where a sector failed, and where the zeros lie among its entries.
TEST_F(NtfsPartlyReadIndex, NoSectorOfAnIndexBlockLosesAPhoto)
{
    const Listing clean = Scan();
    const QList<qint64> blocks = IndexBlocks(QStringLiteral("DCIM"));
    ASSERT_GE(blocks.size(), 2);
    const QStringList dcim{QStringLiteral("/DCIM")};
    for (const qint64 block : blocks) {
        // The bytes of the block its entries use, from its start.
        const qint64 used = 24 + qFromLittleEndian<quint32>(image->constData() + block + 24 + 4);
        for (qint64 at = block; at < block + kBlockBytes; at += kSector) {
            for (const Fault fault : {Fault::Fails, Fault::Zeros}) {
                SCOPED_TRACE(QStringLiteral("block at %1, sector %2 %3")
                                 .arg(block)
                                 .arg((at - block) / kSector)
                                 .arg(fault == Fault::Fails ? QStringLiteral("fails") : QStringLiteral("zeros"))
                                 .toStdString());
                const Listing now = Scan(at, fault);
                ExpectTheSameFiles(clean, now);
                const bool told = fault == Fault::Fails || at - block < used;
                EXPECT_EQ(now.MarkedFolders, told ? dcim : QStringList());
                if (HasFailure())
                    return;
            }
        }
    }
}

// A sector of an MFT record fails or reads as zeros. FEW's entries lie in
// the index root of its record, the first across the record's two sectors:
// whichever of them it is, both photos come back in FEW, and FEW is said
// not read whole. A photo's own record whose second sector is lost loses
// nothing (its names and runs lie in the first) and is no fault of its
// folder's listing. The long-named photo's name and runs run on into its
// record's second sector: nothing of it can be read back, so it is not
// listed, and DCIM, whose index names it, is said not read whole.
TEST_F(NtfsPartlyReadIndex, ASectorOfAnMftRecordLosesOnlyWhatItHeld)
{
    const Listing clean = Scan();
    const qint64 few = RecordOf(QStringLiteral("FEW"));
    const qint64 photo = RecordOf(QStringLiteral("Holiday picture number 7 of the summer.jpg"));
    const qint64 longNamed = RecordOf(LongName());
    ASSERT_GE(few, 0);
    ASSERT_GE(photo, 0);
    ASSERT_GE(longNamed, 0);
    const struct
    {
        const char *what;
        qint64 at;
        QStringList marked;
        QStringList gone;
    } cases[] = {
        {"FEW's first sector", few, {QStringLiteral("/FEW")}, {}},
        {"FEW's second sector", few + kSector, {QStringLiteral("/FEW")}, {}},
        {"a photo's second sector", photo + kSector, {}, {}},
        {"the long-named photo's second sector", longNamed + kSector, {QStringLiteral("/DCIM")},
         {QStringLiteral("/DCIM/") + LongName()}},
    };
    for (const auto &c : cases) {
        for (const Fault fault : {Fault::Fails, Fault::Zeros}) {
            SCOPED_TRACE(std::string(c.what) + (fault == Fault::Fails ? " fails" : " zeros"));
            const Listing now = Scan(c.at, fault);
            ExpectTheSameFiles(clean, now, c.gone);
            EXPECT_EQ(now.MarkedFolders, c.marked);
        }
    }
}

} // namespace partlyread

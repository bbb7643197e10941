// Files and folders whose own MFT record is read in part: one 512-byte
// sector of it cannot be read, or reads as zeros (a copy of a failing disk
// fills what it could not read with zeros), so that it fails its
// update-sequence check. The volume is made at test time (mkntfs, then
// libntfs-3g through the fixtures' driver; the smallest photos by
// ImageMagick). A file whose bytes, size or place lay in the lost sector is
// still listed, marked damaged, and the save says so; a file whose record
// lost only bytes it does not use is listed as it is, and nothing is said.
// A folder whose name ran on into the lost sector never comes back under
// that name cut: it takes its name whole from its parent's listing, or from
// another name of its record that reads whole, or a name that is plainly
// not its own.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFoundFiles.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "platform/fake/FakeDestinationFs.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "TestSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ntfstest;

namespace partlyrecord {

constexpr qint64 kSector = 512;
constexpr qint64 kRecordBytes = 1024;

// A name of exactly `length` characters from a sentence, ending in tail.
QString NameOf(int length, const QString &tail = QString())
{
    const QString sentence = QStringLiteral("Summer at the sea with the whole family and our friends from the north ");
    QString name;
    while (name.size() < length)
        name += sentence;
    name = name.left(length - tail.size());
    if (name.endsWith(QLatin1Char(' ')))
        name[name.size() - 1] = QLatin1Char('s');
    return name + tail;
}

// A photo whose $FILE_NAME in its record is so long that its data's
// header, after it, runs on into the record's second sector.
QString HeaderAcrossName()
{
    return NameOf(80, QStringLiteral(".jpg"));
}
// Folders whose one name (LongA, LongB) or whose long name beside a DOS
// name (LongC) runs on into their record's second sector.
QString LongA()
{
    return NameOf(150, QStringLiteral(" A"));
}
QString LongB()
{
    return NameOf(150, QStringLiteral(" B"));
}
QString LongC()
{
    return NameOf(150, QStringLiteral(" C"));
}

// In the root: tiny.jpg (a photo of a few hundred bytes kept in its record,
// its value running on into the record's second sector), dot.gif (kept in
// its record's first sector), photo.jpg (in clusters; its record ends in
// its first sector) and a photo with a long name (in clusters; its data's
// header runs on into the second sector). LongA holds two photos; P holds
// LongB and LongC, with a photo each.
class RecordVolume
{
public:
    static const RecordVolume &Get()
    {
        static const RecordVolume volume;
        return volume;
    }

    QString error;
    QByteArray bytes;
    QHash<QString, QByteArray> originals; // path in the volume -> bytes
    QHash<QString, quint64> records;      // path in the volume -> MFT record

    // Where record n lies in the image (mkntfs lays the MFT out in one run).
    qint64 RecordAt(quint64 n) const { return m_mftAt + qint64(n) * kRecordBytes; }

private:
    qint64 m_mftAt = 0;

    RecordVolume()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ntfs.img"));
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || !f.resize(16 << 20)) {
            error = QStringLiteral("cannot make ") + path;
            return;
        }
        f.close();
        const QString tiny = dir.filePath(QStringLiteral("tiny.jpg"));
        const QString dot = dir.filePath(QStringLiteral("dot.gif"));
        if (!RunProgram(QStringLiteral("mkntfs"),
                        {"-F", "-f", "-T", "-q", "-s", "512", "-c", "512", "-p", "0", "-H", "255", "-S", "63", path},
                        &error)
            || !RunProgram(QStringLiteral("convert"),
                           {"-size", "16x12", "-seed", "3", "plasma:red-blue", "-strip", "-quality", "60", tiny},
                           &error)
            || !RunProgram(QStringLiteral("convert"), {"-size", "1x1", "xc:red", "-strip", dot}, &error))
            return;
        const QString plain = fixturePath(QStringLiteral("media/photo_plain.jpg"));
        const struct
        {
            QString source;
            QString path;
        } files[] = {
            {tiny, QStringLiteral("/tiny.jpg")},
            {dot, QStringLiteral("/dot.gif")},
            {plain, QStringLiteral("/photo.jpg")},
            {plain, QStringLiteral("/") + HeaderAcrossName()},
            {plain, QStringLiteral("/") + LongA() + QStringLiteral("/inside 1.jpg")},
            {tiny, QStringLiteral("/") + LongA() + QStringLiteral("/inside 2.jpg")},
            {plain, QStringLiteral("/P/") + LongB() + QStringLiteral("/deep 1.jpg")},
            {tiny, QStringLiteral("/P/") + LongC() + QStringLiteral("/deep 2.jpg")},
        };
        QByteArray commands = "mkdir\t/" + LongA().toUtf8() + "\tposix\nmkdir\t/P\twin\nmkdir\t/P/"
            + LongB().toUtf8() + "\tposix\nmkdir\t/P/" + LongC().toUtf8() + "\twin\n";
        for (const auto &file : files) {
            QFile source(file.source);
            if (!source.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read ") + file.source;
                return;
            }
            originals.insert(file.path, source.readAll());
            commands += "put\t" + file.source.toUtf8() + "\t" + file.path.toUtf8() + "\tposix\t1600000000\n";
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
        // "PATH <tab> RECORD <tab> FORM" for every object made.
        for (const QByteArray &line : edit.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 3)
                records.insert(QString::fromUtf8(fields[0]), fields[1].toULongLong());
        }
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read ") + path;
            return;
        }
        bytes = f.readAll();
        const auto geometry =
            NtfsBootSector::Parse(reinterpret_cast<const unsigned char *>(bytes.constData()), 512, 512);
        if (!geometry) {
            error = QStringLiteral("no boot sector");
            return;
        }
        m_mftAt = qint64(geometry->MftCluster * geometry->ClusterBytes);
    }
};

// What a scan lists: every file's path with its bytes and damage mark, and
// the folders said not read whole.
struct Listing
{
    QHash<QString, QByteArray> Files;
    QSet<QString> Marked; // files marked damaged
    QStringList MarkedFolders; // "/" for the root
    int FileEntries = 0;
    int Duplicates = 0;
};

// How a sector in question reads.
enum class Fault { Fails, Zeros };

class NtfsPartlyReadRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RecordVolume &v = RecordVolume::Get();
        ASSERT_TRUE(v.error.isEmpty()) << qPrintable(v.error);
        volume = &v;
    }
    void TearDown() override
    {
        SetDestinationFs(nullptr);
        testsession::ResetRunState();
    }

    // The offset in the image of the record of the object at path.
    qint64 RecordAt(const QString &path) const
    {
        EXPECT_TRUE(volume->records.contains(path)) << qPrintable(path);
        const qint64 at = volume->RecordAt(volume->records.value(path));
        EXPECT_EQ(volume->bytes.mid(at, 4), QByteArray("FILE"));
        return at;
    }
    NtfsRecord RecordOf(const QString &path) const
    {
        return NtfsRecord(reinterpret_cast<const unsigned char *>(volume->bytes.constData() + RecordAt(path)),
                          kRecordBytes);
    }

    // Scans the image with the sectors at the byte offsets given failing or
    // reading as zeros.
    Listing Scan(const QList<qint64> &sectors = {}, Fault fault = Fault::Fails)
    {
        auto bytes = std::make_shared<QByteArray>(volume->bytes);
        QList<qint64> failed;
        for (const qint64 at : sectors) {
            if (fault == Fault::Zeros)
                bytes->replace(at, kSector, QByteArray(kSector, '\0'));
            else
                failed << at;
        }
        const SectorReadFn reader = [bytes, failed](quint64 sector, void *buffer, quint32 count) -> int {
            const qint64 from = qint64(sector) * kSector;
            for (const qint64 at : failed)
                if (from < at + kSector && at < from + qint64(count))
                    return -1;
            if (from >= bytes->size())
                return 0;
            const qint64 n = qMin<qint64>(count, bytes->size() - from);
            std::memcpy(buffer, bytes->constData() + from, size_t(n));
            return int(n);
        };
        run = std::make_unique<ScanRun>();
        run->Run(QStringLiteral("/memory"), quint64(bytes->size()) / kSector, kSector, reader);
        Listing out;
        for (const Entry &e : std::as_const(run->sink.entries)) {
            if (e.Record.IsFolder())
                continue;
            const QString path = run->sink.PathOf(e.Record.Id);
            ++out.FileEntries;
            out.Files.insert(path, run->Bytes(e));
            if (e.Record.Damaged)
                out.Marked.insert(path);
        }
        for (qint64 id : std::as_const(run->sink.marked))
            if (id == 5 || run->sink.entries.value(id).Record.IsFolder())
                out.MarkedFolders << (id == 5 ? QStringLiteral("/") : run->sink.PathOf(id));
        out.MarkedFolders.sort();
        out.Duplicates = run->sink.duplicates;
        return out;
    }

    // Saves every file of the last scan's root through the saving thread:
    // the files the save told as damaged, by name.
    QHash<QString, DamagedFile> SaveRootFiles(const std::shared_ptr<FakeDestinationFs> &dest)
    {
        testsession::ResetRunState();
        dest->SetSpaceLeft(64 << 20);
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
        VOLUMEINFO info;
        info.FsClass = FsClassCode::Ntfs;
        info.MediaKind = MediaKindCode::ImageRemovableDisk;
        QSavingFilesThread thread(testsession::Session());
        EXPECT_TRUE(thread.StartSaving(QStringLiteral("/fake/ntfs.img"), FakeDestinationFs::RootPath(), &info,
                                       std::make_shared<NtfsFoundFiles>(run->reader->ReadContext())));
        thread.wait();
        EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
        QHash<QString, DamagedFile> damaged;
        for (const DamagedFile &d : thread.DamagedFiles())
            damaged.insert(d.Name, d);
        return damaged;
    }

    const RecordVolume *volume = nullptr;
    std::unique_ptr<ScanRun> run;
};

TEST_F(NtfsPartlyReadRecord, TheVolumeAsMadeListsEveryPhotoWholeAndMarksNothing)
{
    const Listing clean = Scan();
    EXPECT_EQ(clean.FileEntries, volume->originals.size());
    for (auto it = volume->originals.cbegin(); it != volume->originals.cend(); ++it)
        EXPECT_TRUE(clean.Files.value(it.key()) == it.value()) << qPrintable(it.key());
    EXPECT_EQ(clean.Marked, QSet<QString>());
    EXPECT_EQ(clean.MarkedFolders, QStringList());
    EXPECT_EQ(clean.Duplicates, 0);
}

// The second sector of one root photo's record fails, or reads as zeros.
// Every photo is still listed; the one whose value, or whose data's header
// and runs, lay there is marked damaged and the save says so; one whose
// record used only its first sector is listed and saved whole, unmarked,
// and nothing is said of it.
TEST_F(NtfsPartlyReadRecord, AFileIsMarkedWhenTheLostSectorHeldWhatItsBytesComeFrom)
{
    const QString across = QStringLiteral("/") + HeaderAcrossName();
    // What the case rests on: where each record keeps the data.
    const auto dataSpan = [this](const QString &path) {
        const NtfsRecord r = RecordOf(path);
        const NtfsAttribute *data = r.FindNamed(NtfsAttr::Data, QString());
        EXPECT_TRUE(data) << qPrintable(path);
        return data ? std::make_pair(qint64(data->Offset), qint64(data->Offset + data->Length))
                    : std::make_pair(qint64(0), qint64(0));
    };
    ASSERT_FALSE(RecordOf(QStringLiteral("/tiny.jpg")).FindNamed(NtfsAttr::Data, QString())->NonResident);
    ASSERT_LT(dataSpan(QStringLiteral("/tiny.jpg")).first, kSector);
    ASSERT_GT(dataSpan(QStringLiteral("/tiny.jpg")).second, kSector);
    ASSERT_LT(dataSpan(QStringLiteral("/dot.gif")).second, kSector - 8);
    ASSERT_LT(dataSpan(QStringLiteral("/photo.jpg")).second, kSector - 8);
    // Its data's header begins in the first sector; its sizes (from 40
    // bytes in) and runs lie in the second.
    ASSERT_LT(dataSpan(across).first, kSector);
    ASSERT_GE(dataSpan(across).first + 40, kSector);

    const Listing clean = Scan();
    const struct
    {
        QString path;
        bool marked;
    } cases[] = {
        {QStringLiteral("/tiny.jpg"), true},
        {QStringLiteral("/dot.gif"), false},
        {QStringLiteral("/photo.jpg"), false},
        {across, true},
    };
    for (const auto &c : cases) {
        for (const Fault fault : {Fault::Fails, Fault::Zeros}) {
            SCOPED_TRACE(c.path.toStdString() + (fault == Fault::Fails ? ": fails" : ": zeros"));
            const Listing now = Scan({RecordAt(c.path) + kSector}, fault);
            EXPECT_EQ(now.FileEntries, clean.FileEntries);
            EXPECT_EQ(now.Duplicates, 0);
            for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it) {
                ASSERT_TRUE(now.Files.contains(it.key())) << qPrintable(it.key());
                if (it.key() != c.path || !c.marked) {
                    EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << qPrintable(it.key());
                }
            }
            EXPECT_EQ(now.Marked, c.marked ? QSet<QString>{c.path} : QSet<QString>());
            EXPECT_EQ(now.MarkedFolders, QStringList());

            const auto dest = std::make_shared<FakeDestinationFs>();
            const QHash<QString, DamagedFile> damaged = SaveRootFiles(dest);
            const QString name = c.path.mid(1);
            ASSERT_EQ(damaged.contains(name), c.marked);
            if (!c.marked) {
                EXPECT_EQ(damaged.size(), 0);
                EXPECT_TRUE(dest->FileData(QStringLiteral("Root/") + name) == volume->originals.value(c.path));
            } else if (c.path == QStringLiteral("/tiny.jpg")) {
                // Saved as far as its record reads, and called cut.
                const QByteArray original = volume->originals.value(c.path);
                const QByteArray saved = dest->FileData(QStringLiteral("Root/") + name);
                const qint64 firstSectorPart = kSector - RecordOf(c.path).Find(NtfsAttr::Data)->ValueOffset;
                EXPECT_EQ(saved.size(), original.size());
                EXPECT_TRUE(saved.left(firstSectorPart) == original.left(firstSectorPart));
                EXPECT_TRUE(damaged.value(name).Cut);
                EXPECT_FALSE(damaged.value(name).MostlyUnread);
            } else {
                // Where its data lies is lost: nothing of it is saved under its name.
                EXPECT_TRUE(damaged.value(name).MostlyUnread);
            }
            if (HasFailure())
                return;
        }
    }
}

// A folder whose name runs on into its record's second sector, which fails
// or reads as zeros. LongA is reached through the root's listing: it keeps
// the name the listing holds whole, and is said not read whole (its
// listing lay in that sector too); its photos come from their own records
// into it. LongB and LongC lie in P, whose record cannot be read at all:
// they are known from their own records only. LongB has no other name and
// stands in as a folder without a name does, said not read whole. LongC
// takes its DOS name where that reads whole (libntfs-3g stores the two
// names in either order: the DOS name may lie in the first sector or the
// second), else it stands in as LongB does. No photo comes back under a
// cut name.
TEST_F(NtfsPartlyReadRecord, AFolderWhoseNameWasCutKeepsAWholeNameOrAPlainStandIn)
{
    const QString a = QStringLiteral("/") + LongA();
    const QString b = QStringLiteral("/P/") + LongB();
    const QString c = QStringLiteral("/P/") + LongC();
    // Where a folder lands when it is known from its own record alone: P
    // and the DOS name that reads whole, or its stand-in, then said not
    // read whole.
    QHash<QString, QString> landing;
    QStringList standIns;
    for (const QString &folder : {a, b, c}) {
        const NtfsRecord r = RecordOf(folder);
        QString dos;
        bool longAcross = false;
        for (const NtfsAttribute &attribute : r.Attributes()) {
            const QByteArray value = r.Value(attribute);
            const auto name = attribute.Type == NtfsAttr::FileName
                ? NtfsFileName::Parse(reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()))
                : std::nullopt;
            const qint64 end = qint64(attribute.ValueOffset) + attribute.ValueLength;
            if (name && name->IsDosOnly() && end <= kSector)
                dos = name->Name;
            else if (name && !name->IsDosOnly())
                longAcross = attribute.ValueOffset < kSector && end > kSector;
        }
        ASSERT_TRUE(longAcross) << qPrintable(folder);
        if (folder == a)
            continue;
        const QString standIn = QStringLiteral("/Lost Folder(s)/Folder %1").arg(volume->records.value(folder));
        landing.insert(folder, dos.isEmpty() ? standIn : QStringLiteral("/P/") + dos);
        if (dos.isEmpty())
            standIns << standIn;
    }
    ASSERT_TRUE(standIns.contains(landing.value(b)));

    const struct
    {
        const char *what;
        QList<qint64> sectors;
        QHash<QString, QString> moved; // path as made -> path listed
        QStringList marked;
    } cases[] = {
        {"LongA's second sector",
         {RecordAt(a) + kSector},
         {},
         {a}},
        {"P's record and the second sectors of LongB and LongC",
         {RecordAt(QStringLiteral("/P")), RecordAt(QStringLiteral("/P")) + kSector, RecordAt(b) + kSector,
          RecordAt(c) + kSector},
         {{b + QStringLiteral("/deep 1.jpg"), landing.value(b) + QStringLiteral("/deep 1.jpg")},
          {c + QStringLiteral("/deep 2.jpg"), landing.value(c) + QStringLiteral("/deep 2.jpg")}},
         QStringList{QStringLiteral("/P")} + standIns},
    };
    const Listing clean = Scan();
    for (const auto &k : cases) {
        for (const Fault fault : {Fault::Fails, Fault::Zeros}) {
            SCOPED_TRACE(std::string(k.what) + (fault == Fault::Fails ? " fail" : " read as zeros"));
            const Listing now = Scan(k.sectors, fault);
            QHash<QString, QByteArray> expected;
            for (auto it = clean.Files.cbegin(); it != clean.Files.cend(); ++it)
                expected.insert(k.moved.value(it.key(), it.key()), it.value());
            QStringList missing, extra;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (!now.Files.contains(it.key())) {
                    missing << it.key();
                    continue;
                }
                EXPECT_TRUE(now.Files.value(it.key()) == it.value()) << qPrintable(it.key());
            }
            for (auto it = now.Files.cbegin(); it != now.Files.cend(); ++it)
                if (!expected.contains(it.key()))
                    extra << it.key();
            EXPECT_EQ(missing, QStringList());
            EXPECT_EQ(extra, QStringList());
            EXPECT_EQ(now.FileEntries, clean.FileEntries);
            EXPECT_EQ(now.Duplicates, 0);
            EXPECT_EQ(now.Marked, QSet<QString>());
            // The root too where a record no folder's listing reached failed.
            QStringList marked = k.marked;
            if (fault == Fault::Fails && !k.moved.isEmpty())
                marked << QStringLiteral("/");
            marked.sort();
            EXPECT_EQ(now.MarkedFolders, marked);
        }
    }
}

} // namespace partlyrecord

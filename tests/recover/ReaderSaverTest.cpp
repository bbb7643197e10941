// Saving the finds of a file-system reader: the bytes come through the
// reader of the scan (here a fake one), names and dates from the entry, and
// a source whose reader is missing is refused instead of skipped.

#include "recover/QSavingFilesThread.h"
#include "recover/SaveEveryFind.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "TestSession.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

namespace {

const QString kDevice = QStringLiteral("/fake/card.img");

// Hands each entry's bytes (by entry id) in pieces of 700 bytes, as a reader
// following a cluster chain does.
class FakeFiles final : public FoundFileSource
{
public:
    QHash<qint64, QByteArray> Data;
    // Bytes of an entry handed over as zeros for sectors that failed.
    QHash<qint64, quint64> Unread;
    // Bytes at an entry's end its volume never wrote (zeros as they read).
    QHash<qint64, quint64> Unwritten;
    mutable int Reads = 0;

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override
    {
        ++Reads;
        if (report) {
            report->UnreadBytes = Unread.value(entry.Id);
            report->BadSectors = (report->UnreadBytes + 511) / 512;
            report->UnwrittenBytes = Unwritten.value(entry.Id);
        }
        const QByteArray data = Data.value(entry.Id).left(qint64(entry.Size));
        for (qint64 at = 0; at < data.size(); at += 700) {
            if (stop && stop())
                return Outcome::Stopped;
            if (!write(data.constData() + at, qMin<qint64>(700, data.size() - at)))
                return Outcome::Stopped;
        }
        return Outcome::Done;
    }
    // Every find begins at sector 2 of the device.
    bool FirstDeviceSector(const tagNTDIR &, quint64 *sector) const override
    {
        *sector = 2;
        return true;
    }
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &) const override { return nullptr; }
};

struct DateCase
{
    const char *what;
    FsClassCode fileSystem;
    bool bySignature;
    quint32 modifiedDate;
    quint32 modifiedTime;
    QByteArray captureText;
    std::optional<FileStamp> expected;
};

FileStamp Stamp(qint64 seconds, quint32 nanoseconds = 0)
{
    FileStamp s;
    s.Seconds = seconds;
    s.Nanoseconds = nanoseconds;
    return s;
}

// Seconds since 1970 of a local date and time.
qint64 Local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

class ReaderSaver : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    std::shared_ptr<FakeDestinationFs> dest = std::make_shared<FakeDestinationFs>();
    std::unique_ptr<ScopedSectorSource> scoped;
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    VOLUMEINFO volume;

    void SetUp() override
    {
        testsession::ResetRunState();
        g_SectorSize = 512;
        source->SetImage(kDevice, QByteArray(512 * 16, '\0'));
        scoped = std::make_unique<ScopedSectorSource>(source);
        SetDestinationFs(dest);
        volume.MediaKind = MediaKindCode::ImageRemovableDisk;
        volume.FsClass = FsClassCode::Fat;
    }
    void TearDown() override
    {
        SetDestinationFs(nullptr);
        scoped.reset();
        testsession::ResetRunState();
    }

    tagNTDIR *Add(qint64 id, qint64 parent, QString name, quint8 flags, const QByteArray &data = QByteArray(),
                  quint8 state = CheckStates::Checked)
    {
        tagNTDIR r;
        r.Id = id;
        r.ParentId = parent;
        r.Flags = flags;
        r.Size = quint64(data.size());
        r.CheckState1 = state;
        files->Data.insert(id, data);
        auto *item = new TREEITEM(&r, name);
        QMutexLocker lock(&testsession::Store().ModelMutex);
        testsession::Store().ItemHash.insert(id, item);
        testsession::Store().ChildrenHash.insert(parent, item);
        return item->Record.get();
    }

    bool Save(std::shared_ptr<const FoundFileSource> with, QSavingFilesThread::Failure *failure)
    {
        QSavingFilesThread thread(testsession::Session());
        const bool started = thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume, std::move(with));
        thread.wait();
        *failure = thread.LastFailure();
        return started;
    }

    // Saves every checked file of the store through the thread and returns
    // the damage lines its end told; true in *ok when it started and ended
    // without a failure.
    QStringList SaveTakingDamageLines(QSavingFilesThread &thread, bool *ok)
    {
        QStringList lines;
        QObject::connect(&thread, &QSavingFilesThread::FilesDamaged, &thread,
                         [&lines](const QStringList &told) { lines = told; }, Qt::DirectConnection);
        const bool started = thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume, files);
        thread.wait();
        *ok = started && thread.LastFailure() == QSavingFilesThread::Failure::None;
        return lines;
    }

    static QByteArray Pattern(int size, int seed)
    {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char((i * 31 + seed) & 0xff);
        return b;
    }
};

} // namespace

// How a failed expectation shows a date.
static void PrintTo(const FileStamp &s, std::ostream *os)
{
    *os << s.Seconds << " s + " << s.Nanoseconds << " ns";
}

TEST_F(ReaderSaver, WritesEachCheckedFileThroughTheReaderInItsFolderWithItsName)
{
    const QByteArray photo = Pattern(5000, 1), movie = Pattern(1401, 2), hidden = Pattern(10, 3);
    Add(1, 0, QStringLiteral("CARD"), EntryFlags::Folder, {}, CheckStates::Partly);
    Add(10, 1, QStringLiteral("DCIM"), EntryFlags::Folder, {}, CheckStates::Partly);
    tagNTDIR *r = Add(11, 10, QStringLiteral("IMG_0001.JPG"), EntryFlags::File, photo);
    r->ModifiedDate = (44u << 9) | (7u << 5) | 14u; // 2024-07-14
    r->ModifiedTime = (9u << 11) | (30u << 5);      // 09:30
    Add(12, 10, QStringLiteral(".hidden.mov"), EntryFlags::File, movie);
    Add(13, 10, QStringLiteral("._.DS_Store"), EntryFlags::File, hidden);
    Add(14, 10, QStringLiteral("unchecked.jpg"), EntryFlags::File, photo, CheckStates::Unchecked);
    Add(15, 1, QStringLiteral("empty.jpg"), 0, QByteArray());

    QSavingFilesThread::Failure failure;
    ASSERT_TRUE(Save(files, &failure));
    EXPECT_EQ(failure, QSavingFilesThread::Failure::None);
    const QString dcim = QStringLiteral("Root/DCIM/");
    EXPECT_EQ(dest->FileData(dcim + QStringLiteral("IMG_0001.JPG")), photo);
    EXPECT_EQ(dest->FileModified(dcim + QStringLiteral("IMG_0001.JPG")),
              QDateTime(QDate(2024, 7, 14), QTime(9, 30)));
    // A leading dot would hide the file: it becomes "-".
    EXPECT_EQ(dest->FileData(dcim + QStringLiteral("-hidden.mov")), movie);
    // Finder files are not recovered from FAT; unchecked files stay behind.
    EXPECT_FALSE(dest->HasFile(dcim + QStringLiteral("._.DS_Store")));
    EXPECT_FALSE(dest->HasFile(dcim + QStringLiteral("unchecked.jpg")));
    // A file without flags is still a file; an empty one is made empty.
    EXPECT_TRUE(dest->HasFile(QStringLiteral("Root/empty.jpg")));
    EXPECT_EQ(g_RecoveredFileCount.load(), 3u);
    EXPECT_EQ(g_RecoveredByteCount.load(), quint64(photo.size() + movie.size()));
}

TEST_F(ReaderSaver, ASourceWithoutItsReaderIsRefusedAndKeepsItsMarks)
{
    for (FsClassCode fs : {FsClassCode::Fat, FsClassCode::ExFat, FsClassCode::Ntfs}) {
        volume.FsClass = fs;
        tagNTDIR *r = Add(21, 1, QStringLiteral("a.jpg"), EntryFlags::File, Pattern(100, 4));
        QSavingFilesThread::Failure failure;
        EXPECT_FALSE(Save(nullptr, &failure));
        EXPECT_EQ(failure, QSavingFilesThread::Failure::NoReader);
        EXPECT_EQ(r->CheckState1, CheckStates::Checked);
        EXPECT_TRUE(dest->Files().isEmpty());
        testsession::ResetRunState();
    }
}

TEST_F(ReaderSaver, EntriesGetTheirFileSystemsDateAndFindsTheirCaptureDate)
{
    // FAT: DOS date and time words, local time; exFAT: DOS date high, time
    // low in one word, local time without an offset; NTFS: a FILETIME in UTC.
    const quint32 dosDate = (44u << 9) | (7u << 5) | 14u, dosTime = (9u << 11) | (30u << 5) | 7u; // 09:30:14
    const quint64 fileTime = (quint64(1700000000) + 11644473600ull) * 10000000ull + 1234567;
    const std::optional<FileStamp> captured = Stamp(Local(2019, 5, 11, 10, 10, 21));
    const DateCase cases[] = {
        {"FAT entry", FsClassCode::Fat, false, dosDate, dosTime, {}, Stamp(Local(2024, 7, 14, 9, 30, 14))},
        {"exFAT entry", FsClassCode::ExFat, false, (dosDate << 16) | dosTime, 0, {},
         Stamp(Local(2024, 7, 14, 9, 30, 14))},
        {"NTFS entry", FsClassCode::Ntfs, false, quint32(fileTime >> 32), quint32(fileTime), {},
         Stamp(1700000000, 123456700)},
        // Finds of the sweeps have no date words: their capture date.
        {"FAT find", FsClassCode::Fat, true, 0, 0, "20190511101021", captured},
        {"exFAT find", FsClassCode::ExFat, true, 0, 0, "20190511101021", captured},
        {"NTFS find", FsClassCode::Ntfs, true, 0, 0, "20190511101021", captured},
        // A find without one keeps the time it was written.
        {"NTFS find without a capture date", FsClassCode::Ntfs, true, 0, 0, {}, std::nullopt},
    };
    for (const DateCase &c : cases) {
        volume.FsClass = c.fileSystem;
        const qint64 root = c.fileSystem == FsClassCode::Ntfs ? 5 : (c.fileSystem == FsClassCode::Fat ? 1 : 0);
        tagNTDIR *r = Add(31, root, QStringLiteral("dated.jpg"), EntryFlags::File, Pattern(2000, 5));
        r->ModifiedDate = c.modifiedDate;
        r->ModifiedTime = c.modifiedTime;
        r->FoundBySignature = c.bySignature;
        r->SetDateText(c.captureText);
        QSavingFilesThread::Failure failure;
        ASSERT_TRUE(Save(files, &failure));
        const QString path = QStringLiteral("Root/dated.jpg");
        EXPECT_EQ(dest->FileStampOf(path), c.expected) << c.what;
        EXPECT_EQ(dest->FileData(path), Pattern(2000, 5));
        testsession::ResetRunState();
        dest = std::make_shared<FakeDestinationFs>();
        SetDestinationFs(dest);
    }
}

TEST_F(ReaderSaver, PreviewsOfADeletedFileWithoutCaptureDateTakeTheFilesDate)
{
    volume.FsClass = FsClassCode::Fat;
    const quint32 dosDate = (39u << 9) | (5u << 5) | 11u, dosTime = (10u << 11) | (10u << 5) | 10u; // 10:10:20
    tagNTDIR *undated = Add(51, 1, QStringLiteral("a.cr2"), EntryFlags::File, Pattern(2000, 7));
    tagNTDIR *dated = Add(52, 1, QStringLiteral("b.cr2"), EntryFlags::File, Pattern(2000, 8));
    for (tagNTDIR *r : {undated, dated}) {
        r->Deleted = 1;
        r->ModifiedDate = dosDate;
        r->ModifiedTime = dosTime;
        r->Preview1Offset = 100;
        r->Preview1Length = 200;
    }
    dated->SetDateText("20180102030405");
    QSavingFilesThread::Failure failure;
    ASSERT_TRUE(Save(files, &failure));
    const std::optional<FileStamp> fileDate = Stamp(Local(2019, 5, 11, 10, 10, 20));
    EXPECT_EQ(dest->FileStampOf(QStringLiteral("Root/a.cr2")), fileDate);
    EXPECT_EQ(dest->FileStampOf(QStringLiteral("Root/T1-a.cr2")), fileDate);
    // The capture date, where there is one, dates the previews.
    EXPECT_EQ(dest->FileStampOf(QStringLiteral("Root/b.cr2")), fileDate);
    EXPECT_EQ(dest->FileStampOf(QStringLiteral("Root/T1-b.cr2")), Stamp(Local(2018, 1, 2, 3, 4, 5)));
}

TEST_F(ReaderSaver, AFullDestinationStopsTheSaveWithoutAPartialFile)
{
    Add(1, 0, QStringLiteral("CARD"), EntryFlags::Folder, {}, CheckStates::Partly);
    Add(41, 1, QStringLiteral("a.jpg"), EntryFlags::File, Pattern(3000, 6));
    dest->SetSpaceLeft(1000);
    QSavingFilesThread::Failure failure;
    ASSERT_TRUE(Save(files, &failure));
    EXPECT_EQ(failure, QSavingFilesThread::Failure::NoSpace);
    EXPECT_TRUE(dest->Files().isEmpty());
    EXPECT_EQ(g_RecoveredFileCount.load(), 0u);
}

// A file the source could mostly not give, or gave nothing of (a partition
// entry cut short of its file system), is not left under its name and not
// counted as saved, and is named to stay checked; a file with a few zeros
// stays, dated and counted.
TEST_F(ReaderSaver, AFileMostlyOrWhollyUnreadIsRemovedNotCountedAndStaysChecked)
{
    Add(1, 0, QStringLiteral("CARD"), EntryFlags::Folder, {}, CheckStates::Partly);
    Add(51, 1, QStringLiteral("zeros.jpg"), EntryFlags::File, QByteArray(4096, '\0'));
    files->Unread.insert(51, 3072);
    tagNTDIR *cut = Add(52, 1, QStringLiteral("past-the-entry.jpg"), EntryFlags::File, QByteArray());
    cut->Size = 300000; // the reader has no byte of it
    // A size the reader cut to nothing: its runs lie past the partition's end.
    Add(54, 1, QStringLiteral("cut-to-nothing.jpg"), EntryFlags::File, QByteArray())->Damaged = 1;
    const QByteArray fewZeros = Pattern(4096, 7);
    Add(53, 1, QStringLiteral("few-zeros.jpg"), EntryFlags::File, fewZeros);
    files->Unread.insert(53, 512);

    QSavingFilesThread thread(testsession::Session());
    QList<qint64> unread;
    QObject::connect(&thread, &QSavingFilesThread::UnreadFilesLeft, &thread,
                     [&unread](const QList<qint64> &keys) { unread = keys; }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume, files));
    thread.wait();
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
    EXPECT_EQ(dest->Files(), QStringList{QStringLiteral("Root/few-zeros.jpg")});
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/few-zeros.jpg")), fewZeros);
    EXPECT_EQ(g_RecoveredFileCount.load(), 1u);
    EXPECT_EQ(g_RecoveredByteCount.load(), quint64(fewZeros.size()));
    std::sort(unread.begin(), unread.end());
    EXPECT_EQ(unread, QList<qint64>({51, 52, 54}));
    QStringList removed;
    for (const DamagedFile &f : thread.DamagedFiles())
        if (f.MostlyUnread)
            removed << f.Name;
    removed.sort();
    EXPECT_EQ(removed, QStringList({QStringLiteral("cut-to-nothing.jpg"), QStringLiteral("past-the-entry.jpg"),
                                    QStringLiteral("zeros.jpg")}));
}

// A file's own bytes can show what no volume structure shows: a file of a
// built-in type whose first sector is all zeros (its first cluster moved onto
// wiped space), and a JPEG that ends before its end-of-image marker (its size
// lowered inside its last cluster). Either gets a damage line; the file is
// still saved whole as read, and counted.
TEST_F(ReaderSaver, AFilesOwnBytesShowAStartOfZerosOrAJpegWithoutItsEnd)
{
    QFile photo(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_exif.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray jpeg = photo.readAll();
    // The EXIF thumbnail's end marker comes first; it is not the file's end.
    const qsizetype thumbEnd = jpeg.indexOf(QByteArrayLiteral("\xFF\xD9"));
    ASSERT_GT(thumbEnd, 0);
    ASSERT_LT(thumbEnd + 100, jpeg.size() - 2);
    ASSERT_GT(jpeg.size(), 1024);
    const QByteArray zeros(4096, '\0');
    // A JPEG with a segment the recogniser's walk stops at (APP11, as content
    // credentials use) behind its JFIF segment: it finds no end marker.
    QFile plainFile(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_plain.jpg"));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray plain = plainFile.readAll();
    ASSERT_EQ(plain.mid(2, 2), QByteArrayLiteral("\xFF\xE0"));
    const int app0End = 4 + (quint8(plain[4]) << 8 | quint8(plain[5]));
    const QByteArray app11 = plain.left(app0End) + QByteArrayLiteral("\xFF\xEB\x00\x06JUMB")
                             + plain.mid(app0End);

    const struct
    {
        const char *name;
        QByteArray data;
        bool bySignature;
        bool zeroStart;
        bool endMissing;
    } cases[] = {
        {"wiped.jpg", zeros, false, true, false},
        {"wiped-start.JPG", QByteArray(512, '\0') + jpeg.mid(512), false, true, false},
        {"wiped.mov", QByteArray(512, '\0') + Pattern(3000, 1), false, true, false},
        {"short.wav", QByteArray(100, '\0'), false, true, false},
        {"late-byte.jpg", QByteArray(511, '\0') + '\x01' + zeros, false, false, false},
        {"zeros.txt", zeros, false, false, false},
        {"no-extension", zeros, false, false, false},
        // A picture whose first 512 bytes are an application header of zeros.
        {"picture.pct", QByteArray(512, '\0') + Pattern(600, 2), false, false, false},
        {"cut.jpg", jpeg.left(jpeg.size() - 4), false, false, true},
        {"CUT.JPEG", jpeg.left(jpeg.size() - 1), false, false, true},
        {"past-thumbnail.jpg", jpeg.left(thumbEnd + 100), false, false, true},
        {"whole.jpg", jpeg, false, false, false},
        {"trailer.jpg", jpeg + Pattern(3000, 3), false, false, false},
        {"not-a-jpeg.jpg", Pattern(3000, 4), false, false, false},
        // Its end marker lies behind where the walk stopped: whole.
        {"app11-trailer.jpg", app11 + Pattern(3000, 5), false, false, false},
        {"app11-cut.jpg", app11.left(app11.size() - 4), false, false, true},
        // A find by content is checked as well: its recogniser may have had to
        // end it where the volume or the device ended.
        {"found.jpg", jpeg.left(jpeg.size() - 4), true, false, true},
        {"found-whole.jpg", jpeg, true, false, false},
    };
    Add(1, 0, QStringLiteral("CARD"), EntryFlags::Folder, {}, CheckStates::Partly);
    qint64 id = 100;
    quint64 bytes = 0;
    for (const auto &c : cases) {
        tagNTDIR *r = Add(id++, 1, QString::fromLatin1(c.name), EntryFlags::File, c.data);
        r->FoundBySignature = c.bySignature ? 1 : 0;
        bytes += quint64(c.data.size());
    }

    QSavingFilesThread thread(testsession::Session());
    bool saved = false;
    QStringList lines = SaveTakingDamageLines(thread, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(std::size(cases)));
    EXPECT_EQ(g_RecoveredByteCount.load(), bytes);
    QHash<QString, DamagedFile> damaged;
    for (const DamagedFile &f : thread.DamagedFiles())
        damaged.insert(f.Name, f);
    // What the results window lists.
    for (const char *line : {"/Root/wiped.jpg: starts with zeros where its header belongs",
                             "/Root/cut.jpg: ends before its end-of-image marker"})
        EXPECT_TRUE(lines.contains(FakeDestinationFs::RootPath() + QString::fromLatin1(line)))
            << line << "\n" << qPrintable(lines.join(QLatin1Char('\n')));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(dest->FileData(QStringLiteral("Root/") + name), c.data);
        const DamagedFile f = damaged.value(name);
        EXPECT_EQ(damaged.contains(name), c.zeroStart || c.endMissing);
        EXPECT_EQ(f.ZeroStart, c.zeroStart);
        EXPECT_EQ(f.EndMissing, c.endMissing);
        EXPECT_FALSE(f.Cut);
        EXPECT_FALSE(f.MostlyUnread);
    }
}

// Zeros at a file's end that its volume never wrote are what the file system
// says the file holds there: the file is kept and counted, however much of it
// they are, and its line tells how many bytes they are. Unreadable sectors
// besides still count as such.
TEST_F(ReaderSaver, AnEndTheVolumeNeverWroteIsKeptCountedAndToldApart)
{
    struct Case
    {
        const char *name;
        quint64 unwritten;
        quint64 unread;
        const char *line;
    };
    const Case cases[] = {
        {"a.mp4", 4000, 0, "a.mp4: the last 4000 bytes were never written on the volume: zeros"},
        {"b.mp4", 96, 0, "b.mp4: the last 96 bytes were never written on the volume: zeros"},
        {"c.mp4", 1000, 512,
         "c.mp4: 1 unreadable sector(s), the last 1000 bytes were never written on the volume: zeros"},
        {"d.jpg", 0, 0, nullptr},
    };
    Add(1, 0, QStringLiteral("CARD"), EntryFlags::Folder, {}, CheckStates::Partly);
    qint64 id = 60;
    quint64 bytes = 0;
    for (const Case &c : cases) {
        const QByteArray data = Pattern(4096, int(id));
        Add(id, 1, QString::fromLatin1(c.name), EntryFlags::File, data);
        files->Unwritten.insert(id, c.unwritten);
        files->Unread.insert(id, c.unread);
        bytes += quint64(data.size());
        ++id;
    }

    QSavingFilesThread thread(testsession::Session());
    bool saved = false;
    QStringList lines = SaveTakingDamageLines(thread, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint64(std::size(cases)));
    EXPECT_EQ(g_RecoveredByteCount.load(), bytes);
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dest->FileData(QStringLiteral("Root/") + QString::fromLatin1(c.name)).size(), 4096);
        if (c.line)
            expected << QString::fromLatin1(c.line);
    }
    for (QString &line : lines)
        line = line.section(QLatin1Char('/'), -1);
    lines.sort();
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// A folder whose listing could not be read whole (the reader marked its
// record) gets a line of its own where the save made it, when files were
// written into it or it was checked whole: the part before ": " is the
// folder's path. A save of everything (the benchmarks' road) says the same.
// The save's tally counts the checked files it came to (not a Finder file it
// leaves alone), those it saved, and what it could not write whole, each
// apart.
TEST_F(ReaderSaver, AFolderNotListedWholeIsToldWhereTheSaveMadeIt)
{
    const auto folder = [this](qint64 id, qint64 parent, const char *name, quint8 state, bool unread) {
        Add(id, parent, QString::fromLatin1(name), EntryFlags::Folder, {}, state)->Damaged = unread ? 1 : 0;
    };
    const auto file = [this](qint64 id, qint64 parent, const char *name, quint8 state = CheckStates::Checked) {
        return Add(id, parent, QString::fromLatin1(name), EntryFlags::File, Pattern(3000, int(id)), state);
    };
    folder(1, 0, "CARD", CheckStates::Partly, true);
    file(2, 1, "a.jpg");
    folder(10, 1, "DCIM", CheckStates::Partly, true);
    file(11, 10, "b.jpg");
    folder(20, 10, "100CANON", CheckStates::Checked, true); // checked whole, nothing left to list
    folder(21, 10, "101CANON", CheckStates::Partly, true);  // files only in a folder below it
    file(22, 21, "c.jpg", CheckStates::Unchecked);
    folder(23, 21, "SUB", CheckStates::Partly, false);
    file(24, 23, "d.jpg");
    folder(30, 1, "MISC", CheckStates::Partly, false);
    file(31, 30, "e.jpg");
    file(32, 30, "unreadable.jpg");
    files->Unread.insert(32, 3000);
    file(33, 30, "cut.jpg")->Damaged = 1;
    file(34, 30, "._.DS_Store"); // left alone on purpose: not counted
    folder(40, 1, "OTHER", CheckStates::Unchecked, true);
    file(41, 40, "f.jpg", CheckStates::Unchecked);

    QSavingFilesThread thread(testsession::Session());
    bool saved = false;
    QStringList lines = SaveTakingDamageLines(thread, &saved);
    ASSERT_TRUE(saved);
    const QString root = FakeDestinationFs::RootPath() + QStringLiteral("/Root");
    const QString words = QStringLiteral(": this folder's listing could not be read whole: files listed in the part "
                                         "that could not be read are missing");
    QStringList folders;
    for (const QString &line : std::as_const(lines))
        if (line.endsWith(words))
            folders << line.section(QStringLiteral(": "), 0, 0);
    EXPECT_EQ(folders, QStringList({root, root + QStringLiteral("/DCIM"), root + QStringLiteral("/DCIM/100CANON")}))
        << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(dest->HasFolder(QStringLiteral("Root/DCIM/100CANON")));
    const SaveTally tally = thread.LastTally();
    EXPECT_EQ(tally.Destination, FakeDestinationFs::RootPath());
    EXPECT_EQ(tally.Checked, 6u);
    EXPECT_EQ(tally.Saved, 5u);
    EXPECT_EQ(tally.MostlyUnread, 1u);
    EXPECT_EQ(tally.NotWhole, 1u);
    EXPECT_EQ(tally.ListingsUnread, 3u);

    // Everything checked and saved again: OTHER, checked whole now, too.
    const SaveEveryFind::Outcome every =
        SaveEveryFind::Run(testsession::Session(), kDevice, FakeDestinationFs::RootPath(), volume, files);
    QStringList named;
    for (const QString &line : every.Damaged)
        if (line.contains(QStringLiteral("folder listing not read whole")))
            named << line.section(QStringLiteral(": "), 0, 0).section(QLatin1Char('/'), -1);
    named.sort();
    EXPECT_EQ(named, QStringList({"100CANON", "101CANON", "DCIM", "OTHER", "Root"}))
        << qPrintable(every.Damaged.join(QLatin1Char('\n')));
}

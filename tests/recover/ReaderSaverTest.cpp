// Saving the finds of a file-system reader: the bytes come through the
// reader of the scan (here a fake one), names and dates from the entry, and
// a source whose reader is missing is refused instead of skipped.

#include "recover/QSavingFilesThread.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "scan/GlobalApp.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

const QString kDevice = QStringLiteral("/fake/card.img");

// Hands each entry's bytes (by entry id) in pieces of 700 bytes, as a reader
// following a cluster chain does.
class FakeFiles final : public FoundFileSource
{
public:
    QHash<qint64, QByteArray> Data;
    mutable int Reads = 0;

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport * = nullptr) const override
    {
        ++Reads;
        const QByteArray data = Data.value(entry.Id).left(qint64(entry.Size));
        for (qint64 at = 0; at < data.size(); at += 700) {
            if (stop && stop())
                return Outcome::Stopped;
            if (!write(data.constData() + at, qMin<qint64>(700, data.size() - at)))
                return Outcome::Stopped;
        }
        return Outcome::Done;
    }
    bool FirstDeviceSector(const tagNTDIR &, quint64 *) const override { return false; }
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &) const override { return nullptr; }
};

struct DateCase
{
    FsClassCode fileSystem;
    quint32 modifiedDate;
    quint32 modifiedTime;
    QDateTime expected;
};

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
        GlobalApp::Instance().ResetRunState();
        GlobalApp::Instance().LeftTreeMode = 1;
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
        GlobalApp::Instance().ResetRunState();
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
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        app.ItemHash.insert(id, item);
        app.ChildrenHash.insert(parent, item);
        return item->Record.get();
    }

    bool Save(std::shared_ptr<const FoundFileSource> with, QSavingFilesThread::Failure *failure)
    {
        QSavingFilesThread thread;
        const bool started = thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume, std::move(with));
        thread.wait();
        *failure = thread.LastFailure();
        return started;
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
        GlobalApp::Instance().ResetRunState();
    }
}

TEST_F(ReaderSaver, EachFileSystemsDateWordsGiveTheSavedDate)
{
    // exFAT: DOS date high, time low in one word; NTFS: a FILETIME in UTC.
    const quint64 fileTime = (quint64(1700000000) + 11644473600ull) * 10000000ull + 1234567;
    const DateCase cases[] = {
        {FsClassCode::ExFat, (((44u << 9) | (7u << 5) | 14u) << 16) | ((9u << 11) | (30u << 5) | 7u), 0,
         QDateTime(QDate(2024, 7, 14), QTime(9, 30))},
        {FsClassCode::Ntfs, quint32(fileTime >> 32), quint32(fileTime), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
    };
    for (const DateCase &c : cases) {
        volume.FsClass = c.fileSystem;
        const qint64 root = c.fileSystem == FsClassCode::Ntfs ? 5 : 0;
        tagNTDIR *r = Add(31, root, QStringLiteral("dated.jpg"), EntryFlags::File, Pattern(2000, 5));
        r->ModifiedDate = c.modifiedDate;
        r->ModifiedTime = c.modifiedTime;
        QSavingFilesThread::Failure failure;
        ASSERT_TRUE(Save(files, &failure));
        const QString path = QStringLiteral("Root/dated.jpg");
        EXPECT_EQ(dest->FileModified(path), c.expected) << int(c.fileSystem);
        EXPECT_EQ(dest->FileData(path), Pattern(2000, 5));
        GlobalApp::Instance().ResetRunState();
        GlobalApp::Instance().LeftTreeMode = 1;
        dest = std::make_shared<FakeDestinationFs>();
        SetDestinationFs(dest);
    }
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

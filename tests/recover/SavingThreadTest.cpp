#include "recover/QSavingFilesThread.h"

#include "PhotoTestPaths.h"
#include "TestSession.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/model/TREEITEM.h"
#include "recover/RecoveredFile.h"
#include "recover/SectorRunSaver.h"
#include "recover/SourceReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kDevice = QStringLiteral("/fake/card.img");

// A card that is pulled once a read reaches its byte tripAt: from then on
// every read fails and the path no longer opens.
class PulledCard : public SectorSource
{
public:
    PulledCard(std::shared_ptr<SectorSource> inner, quint64 tripAt) : m_inner(std::move(inner)), m_tripAt(tripAt) {}
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (count > 0 && offset + count > m_tripAt)
            Pulled = true;
        return Pulled ? -1 : m_inner->ReadAt(path, offset, buffer, count);
    }
    std::atomic<bool> Pulled{false};

private:
    std::shared_ptr<SectorSource> m_inner;
    quint64 m_tripAt;
};

// A small result model of a signature scan: root 2, one folder, files.
class SavingFixture : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    std::shared_ptr<FakeDestinationFs> dest = std::make_shared<FakeDestinationFs>();
    std::unique_ptr<ScopedSectorSource> scoped;
    QByteArray image;
    VOLUMEINFO volume;

    void SetUp() override
    {
        testsession::ResetRunState();
        g_SectorSize = 512;
        image.resize(512 * 200);
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 7 + i / 512) & 0xff);
        source->SetImage(kDevice, image);
        scoped = std::make_unique<ScopedSectorSource>(source);
        SetDestinationFs(dest);
        volume.MediaKind = MediaKindCode::ImageFixedDisk;
        Add(2, 0, QStringLiteral("root"), EntryFlags::Folder, 0, 0, CheckStates::Partly);
        Add(100, 2, QStringLiteral("JPEG"), EntryFlags::Folder, 0, 0, CheckStates::Partly);
    }
    void TearDown() override
    {
        SetDestinationFs(nullptr);
        scoped.reset();
        testsession::ResetRunState();
    }

    tagNTDIR *Add(qint64 id, qint64 parent, QString name, quint8 flags, quint64 sector, quint64 size,
                  quint8 state = CheckStates::Checked, const QByteArray &date = QByteArray())
    {
        tagNTDIR r;
        r.Id = id;
        r.ParentId = parent;
        r.Flags = flags;
        r.Location = sector;
        r.Size = size;
        r.CheckState1 = state;
        r.FoundBySignature = 1;
        r.SetDateText(date);
        auto *item = new TREEITEM(&r, name);
        QMutexLocker lock(&testsession::Store().ModelMutex);
        testsession::Store().ItemHash.insert(id, item);
        testsession::Store().ChildrenHash.insert(parent, item);
        return item->Record.get();
    }

    QByteArray Bytes(quint64 sector, quint64 size) const { return image.mid(int(sector * 512), int(size)); }

    QSavingFilesThread::Failure Save(QList<DamagedFile> *damaged = nullptr)
    {
        QSavingFilesThread thread(testsession::Session());
        EXPECT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
        thread.wait();
        if (damaged)
            *damaged = thread.DamagedFiles();
        return thread.LastFailure();
    }
};

} // namespace

TEST_F(SavingFixture, WritesCheckedFindsByteForByteWithTheirDates)
{
    Add(200, 100, QStringLiteral("IMG_0001.JPG"), EntryFlags::File, 3, 5000, CheckStates::Checked,
        "20150712153022");
    Add(201, 100, QStringLiteral("IMG_0002.JPG"), EntryFlags::File, 20, 1024);
    Add(202, 100, QStringLiteral("skipped.JPG"), EntryFlags::File, 30, 100, CheckStates::Unchecked);
    // A find at the very first sector has the id 0.
    Add(0, 100, QStringLiteral("first.JPG"), EntryFlags::File, 0, 600);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);

    EXPECT_EQ(dest->Files(), QStringList({QStringLiteral("Root/JPEG/IMG_0001.JPG"), QStringLiteral("Root/JPEG/IMG_0002.JPG"),
                                          QStringLiteral("Root/JPEG/first.JPG")}));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/first.JPG")), Bytes(0, 600));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/IMG_0001.JPG")), Bytes(3, 5000));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/IMG_0002.JPG")), Bytes(20, 1024));
    // The capture date to the second, in local time.
    EXPECT_EQ(dest->FileModified(QStringLiteral("Root/JPEG/IMG_0001.JPG")),
              QDateTime(QDate(2015, 7, 12), QTime(15, 30, 22)));
    EXPECT_EQ(g_RecoveredFileCount.load(), 3u);
    for (TREEITEM *item : testsession::Store().ItemHash)
        EXPECT_EQ(item->Record->CheckState1, CheckStates::Unchecked);
    EXPECT_EQ(dest->OpenHandles(), 0);
}

TEST_F(SavingFixture, KeepsBothWhenTheDestinationHoldsTheSameNames)
{
    dest->AddFile(QStringLiteral("Root/JPEG/a.jpg"), "old");
    dest->AddFile(QStringLiteral("Root/JPEG/a@10.jpg"), "older");
    dest->AddFile(QStringLiteral("Root/JPEG/a10.jpg"), "the find at 10 of another name");
    dest->AddFile(QStringLiteral("Root/JPEG/README"), "x");
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 10, 700);
    Add(201, 100, QStringLiteral("README"), EntryFlags::File, 12, 10);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a.jpg")), QByteArray("old"));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a@10.jpg")), QByteArray("older"));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a10.jpg")), QByteArray("the find at 10 of another name"));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a@10-2.jpg")), Bytes(10, 700));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/README@12")), Bytes(12, 10));
}

TEST_F(SavingFixture, AFullDestinationIsReportedOnceAndLeavesNoPartialFile)
{
    Add(200, 100, QStringLiteral("first.jpg"), EntryFlags::File, 1, 3000);
    Add(201, 100, QStringLiteral("second.jpg"), EntryFlags::File, 10, 3000);
    Add(202, 100, QStringLiteral("third.jpg"), EntryFlags::File, 20, 3000);
    dest->SetSpaceLeft(4000);
    QSavingFilesThread thread(testsession::Session());
    QList<int> failed;
    QObject::connect(&thread, &QSavingFilesThread::SaveFailed, &thread,
                     [&failed](int f) { failed.append(f); }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::NoSpace);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0), int(QSavingFilesThread::Failure::NoSpace));
    // Exactly one file fits; it is whole, nothing else is left.
    ASSERT_EQ(dest->Files().size(), 1);
    EXPECT_EQ(dest->FileData(dest->Files().first()).size(), 3000);
    EXPECT_EQ(g_RecoveredFileCount.load(), 1u);
    EXPECT_FALSE(WorkerList::Busy());
}

TEST_F(SavingFixture, AFailedWriteIsReportedToo)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 1, 3000);
    dest->FailWriteNumber(0);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::WriteFailed);
    EXPECT_TRUE(dest->Files().isEmpty());
    EXPECT_EQ(g_RecoveredFileCount.load(), 0u);
}

TEST_F(SavingFixture, OneFileTheDestinationRefusesNeverEndsTheSave)
{
    Add(200, 100, QStringLiteral("first.jpg"), EntryFlags::File, 1, 3000);
    Add(201, 100, QStringLiteral("big.jpg"), EntryFlags::File, 10, 3000);
    Add(202, 100, QStringLiteral("small.jpg"), EntryFlags::File, 20, 500);
    // Room for one of the two large files and the small one, in any order.
    dest->SetSpaceLeft(3600);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::NoSpace);
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/small.jpg")), Bytes(20, 500));
    EXPECT_FALSE(dest->HasFile(QStringLiteral("Root/JPEG/big.jpg")) && dest->HasFile(QStringLiteral("Root/JPEG/first.jpg")));
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(dest->Files().size()));
    EXPECT_EQ(dest->Files().size(), 2);
}

TEST_F(SavingFixture, ABadSectorCostsOnlyItselfAndIsReported)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 40, 8 * 512, CheckStates::Checked, "20150712153022");
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 60, 4 * 512);
    source->AddUnreadable(kDevice, 43 * 512, 512);
    QList<DamagedFile> damaged;
    EXPECT_EQ(Save(&damaged), QSavingFilesThread::Failure::None);
    QByteArray expected = Bytes(40, 8 * 512);
    expected.replace(3 * 512, 512, QByteArray(512, '\0'));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a.jpg")), expected);
    // Saved, dated and counted, and named at the end with its bad sector.
    EXPECT_EQ(dest->FileModified(QStringLiteral("Root/JPEG/a.jpg")), QDateTime(QDate(2015, 7, 12), QTime(15, 30, 22)));
    EXPECT_EQ(g_RecoveredFileCount.load(), 2u);
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].Name, QStringLiteral("a.jpg"));
    EXPECT_EQ(damaged[0].Folder, FakeDestinationFs::RootPath() + QStringLiteral("/Root/JPEG"));
    EXPECT_EQ(damaged[0].BadSectors, 1u);
    EXPECT_FALSE(damaged[0].MostlyUnread);
}

// One copy buffer serves every find of a save: an unreadable stretch of a
// later find is zeros, never bytes of the find before it.
TEST_F(SavingFixture, TheSharedCopyBufferCarriesNothingFromOneFindToTheNext)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 40, 8 * 512);
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 60, 8 * 512);
    Add(202, 100, QStringLiteral("c.jpg"), EntryFlags::File, 80, 8 * 512);
    source->AddUnreadable(kDevice, 62 * 512, 512);
    source->AddUnreadable(kDevice, 85 * 512, 512);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    const QByteArray zeros(512, '\0');
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a.jpg")), Bytes(40, 8 * 512));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/b.jpg")), Bytes(60, 8 * 512).replace(2 * 512, 512, zeros));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/c.jpg")), Bytes(80, 8 * 512).replace(5 * 512, 512, zeros));
}

// What the dialog shows last is the save's own end: every file counted, the
// last one whole, every entry's mark cleared.
TEST_F(SavingFixture, TheStatusASaveLeavesIsExact)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 1, 1000);
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 10, 3000);
    Add(202, 100, QStringLiteral("c.jpg"), EntryFlags::File, 20, 700);
    QSavingFilesThread thread(testsession::Session());
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    const SaveStatus::Snapshot end = thread.Status().Take();
    EXPECT_EQ(end.Saved, 3u);
    EXPECT_EQ(end.Percent, 100);
    EXPECT_TRUE(QStringList({"a.jpg", "b.jpg", "c.jpg"}).contains(end.Name)) << end.Name.toStdString();
    EXPECT_EQ(end.Folder, FakeDestinationFs::RootPath() + QStringLiteral("/Root/JPEG"));
    EXPECT_EQ(end.Now, SaveStatus::Stage::Updating);
    EXPECT_EQ(end.EntriesToUpdate, quint64(testsession::Store().ItemHash.size()));
    EXPECT_EQ(end.EntriesUpdated, end.EntriesToUpdate);

    // The next save starts from nothing.
    for (TREEITEM *item : testsession::Store().ItemHash)
        item->Record->CheckState1 = CheckStates::Unchecked;
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    EXPECT_EQ(thread.Status().Take().Saved, 0u);
    EXPECT_TRUE(thread.Status().Take().Name.isEmpty());
}

// A find that could mostly not be read leaves no file of zeros under its
// name: it is removed again, not counted, reported, and its entry is named
// to stay checked (the only one: the find saved beside it is done). Saved
// again once the source reads, it takes its own name.
TEST_F(SavingFixture, AFileMostlyUnreadableIsRemovedStaysCheckedAndTakesItsNameOnRetry)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 40, 8 * 512, CheckStates::Checked, "20150712153022");
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 60, 8 * 512);
    source->AddUnreadable(kDevice, 41 * 512, 6 * 512);
    QList<qint64> unread;
    quint32 stops = 0;
    {
        QSavingFilesThread thread(testsession::Session());
        QObject::connect(&thread, &QSavingFilesThread::UnreadFilesLeft, &thread,
                         [&unread](const QList<qint64> &keys) { unread = keys; }, Qt::DirectConnection);
        QObject::connect(&thread, &QSavingFilesThread::SaveStopped, &thread, [&stops] { ++stops; },
                         Qt::DirectConnection);
        ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
        thread.wait();
        EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
        const QList<DamagedFile> damaged = thread.DamagedFiles();
        ASSERT_EQ(damaged.size(), 1);
        EXPECT_EQ(damaged[0].Name, QStringLiteral("a.jpg"));
        EXPECT_EQ(damaged[0].BadSectors, 6u);
        EXPECT_TRUE(damaged[0].MostlyUnread);
    }
    EXPECT_EQ(dest->Files(), QStringList{QStringLiteral("Root/JPEG/b.jpg")});
    EXPECT_EQ(g_RecoveredFileCount.load(), 1u);
    EXPECT_EQ(unread, QList<qint64>{200});
    EXPECT_EQ(stops, 0u) << "a save that ran to its end is no stopped save";

    // The source reads again; the entry is checked again (as the window does).
    scoped.reset();
    auto whole = std::make_shared<FakeSectorSource>();
    whole->SetImage(kDevice, image);
    scoped = std::make_unique<ScopedSectorSource>(whole);
    testsession::Store().ItemHash.value(200)->Record->CheckState1 = CheckStates::Checked;
    testsession::Store().ItemHash.value(100)->Record->CheckState1 = CheckStates::Partly;
    testsession::Store().ItemHash.value(2)->Record->CheckState1 = CheckStates::Partly;
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    QStringList files = dest->Files();
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("Root/JPEG/a.jpg"), QStringLiteral("Root/JPEG/b.jpg")}));
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/a.jpg")), Bytes(40, 8 * 512));
    EXPECT_EQ(dest->FileModified(QStringLiteral("Root/JPEG/a.jpg")), QDateTime(QDate(2015, 7, 12), QTime(15, 30, 22)));
}

TEST_F(SavingFixture, ASourceThatStopsAnsweringEndsTheSaveWithNothingFalse)
{
    // Three finds; the card is pulled once a read reaches sector 25.
    Add(200, 100, QStringLiteral("first.jpg"), EntryFlags::File, 1, 3000);
    Add(201, 100, QStringLiteral("second.jpg"), EntryFlags::File, 20, 4000);
    Add(202, 100, QStringLiteral("third.jpg"), EntryFlags::File, 40, 3000, CheckStates::Checked, "20150712153022");
    auto card = std::make_shared<PulledCard>(source, 25 * 512);
    ScopedSectorSource pulled(card);
    QSavingFilesThread thread(testsession::Session());
    QList<int> failed;
    QObject::connect(&thread, &QSavingFilesThread::SaveFailed, &thread, [&failed](int f) { failed.append(f); },
                     Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    ASSERT_TRUE(card->Pulled);
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::SourceLost);
    EXPECT_EQ(failed, QList<int>{int(QSavingFilesThread::Failure::SourceLost)});
    // The file being read and every one after it are not written at all;
    // a file that is there is whole and counted.
    EXPECT_FALSE(dest->HasFile(QStringLiteral("Root/JPEG/second.jpg")));
    EXPECT_FALSE(dest->HasFile(QStringLiteral("Root/JPEG/third.jpg")));
    for (const QString &f : dest->Files())
        EXPECT_EQ(dest->FileData(f), Bytes(1, 3000)) << qPrintable(f);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(dest->Files().size()));
    EXPECT_TRUE(thread.DamagedFiles().isEmpty());
}

// A source that dies during the save (reads past the cache fail, what was
// cached still answers, the path still opens): the save ends within a few
// reads of the death, not after the chunk was read again sector by sector,
// and says the source was lost; the file written before is whole.
TEST_F(SavingFixture, ASourceDyingDuringTheSaveEndsItWithinAFewReads)
{
    QByteArray big(4 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 13 + i / 512) & 0xff);
    source->SetImage(kDevice, big);
    const quint64 mib = (1 << 20) / 512;
    Add(200, 100, QStringLiteral("first.mov"), EntryFlags::File, 0, 1 << 20);
    Add(201, 100, QStringLiteral("second.mov"), EntryFlags::File, 2 * mib, 1 << 20);
    Add(202, 100, QStringLiteral("third.mov"), EntryFlags::File, 3 * mib, 1 << 20);
    source->DieAfterReads(kDevice, 1); // the first file's one read
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::SourceLost);
    ASSERT_TRUE(source->Died(kDevice));
    EXPECT_LE(source->ReadsSinceDeath(kDevice), 24);
    // The file read before the death, whichever the save took first.
    const QHash<QString, quint64> at = {{QStringLiteral("Root/JPEG/first.mov"), 0},
                                        {QStringLiteral("Root/JPEG/second.mov"), 2 * mib},
                                        {QStringLiteral("Root/JPEG/third.mov"), 3 * mib}};
    ASSERT_EQ(dest->Files().size(), 1);
    const QString saved = dest->Files().first();
    ASSERT_TRUE(at.contains(saved)) << qPrintable(saved);
    EXPECT_EQ(dest->FileData(saved), big.mid(qsizetype(at.value(saved) * 512), 1 << 20));
    EXPECT_EQ(g_RecoveredFileCount.load(), 1u);
}

TEST_F(SavingFixture, NamesFromTheDiskStayInsideTheDestination)
{
    Add(300, 2, QStringLiteral("../.."), EntryFlags::Folder, 0, 0, CheckStates::Partly);
    Add(301, 300, QStringLiteral("../../../etc/passwd"), EntryFlags::File, 5, 100);
    Add(302, 300, QStringLiteral("a:b?c@d,e.jpg"), EntryFlags::File, 6, 100);
    // A folder that names an ancestor as its child must not loop.
    Add(2, 300, QStringLiteral("loop"), EntryFlags::Folder, 0, 0, CheckStates::Partly);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    for (const QString &f : dest->Files())
        EXPECT_TRUE(f.startsWith(QStringLiteral("Root/")) && !f.contains(QStringLiteral("/../"))) << f.toStdString();
    EXPECT_TRUE(dest->HasFile(QStringLiteral("Root/-.-../......etcpasswd")));
    EXPECT_TRUE(dest->HasFile(QStringLiteral("Root/-.-../abcde.jpg")));
}

TEST_F(SavingFixture, AStopRemovesTheFileBeingWritten)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 0, quint64(image.size()));
    g_AbortRequested = false;
    QSavingFilesThread thread(testsession::Session());
    // Stop as soon as the file has started.
    QObject::connect(&thread, &QSavingFilesThread::FileSavingStart, &thread,
                     [] { g_AbortRequested = true; }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    EXPECT_TRUE(dest->Files().isEmpty());
    EXPECT_EQ(g_RecoveredFileCount.load(), 0u);
    EXPECT_FALSE(g_AbortRequested);
}

// A stop after the first file: the save says how many files it wrote where,
// and names exactly the checked files it did not write.
TEST_F(SavingFixture, AStopTellsWhatWasSavedAndWhatWasNot)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 1, 1000);
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 10, 1000);
    Add(202, 100, QStringLiteral("c.jpg"), EntryFlags::File, 20, 1000);
    Add(203, 100, QStringLiteral("left out.jpg"), EntryFlags::File, 30, 1000, CheckStates::Unchecked);
    QSavingFilesThread thread(testsession::Session());
    QObject::connect(&thread, &QSavingFilesThread::SavingFinish, &thread,
                     [] { g_AbortRequested = true; }, Qt::DirectConnection);
    struct Report
    {
        quint32 saved = 0;
        QString folder;
        QList<qint64> unsaved;
        int count = 0;
    } report;
    QObject::connect(&thread, &QSavingFilesThread::SaveStopped, &thread,
                     [&report](quint32 saved, const QString &folder, QList<qint64> unsaved) {
                         std::sort(unsaved.begin(), unsaved.end());
                         report = {saved, folder, unsaved, report.count + 1};
                     },
                     Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    ASSERT_EQ(dest->Files().size(), 1);
    ASSERT_EQ(report.count, 1);
    EXPECT_EQ(report.saved, 1u);
    EXPECT_EQ(report.folder, FakeDestinationFs::RootPath());
    const qint64 written = dest->Files().first().contains(QLatin1String("a.jpg")) ? 200
                           : dest->Files().first().contains(QLatin1String("b.jpg")) ? 201 : 202;
    QList<qint64> expected = {200, 201, 202};
    expected.removeOne(written);
    EXPECT_EQ(report.unsaved, expected);

    // A save that ends normally reports no stop.
    report = {};
    g_AbortRequested = false;
    QSavingFilesThread again(testsession::Session());
    QObject::connect(&again, &QSavingFilesThread::SaveStopped, &again, [&report] { ++report.count; },
                     Qt::DirectConnection);
    ASSERT_TRUE(again.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
    again.wait();
    EXPECT_EQ(report.count, 0);
}

// A paused save writes nothing until it is resumed, and a stop ends the pause.
TEST_F(SavingFixture, APausedSaveWaitsForResumeOrStop)
{
    Add(200, 100, QStringLiteral("a.jpg"), EntryFlags::File, 1, 1000);
    Add(201, 100, QStringLiteral("b.jpg"), EntryFlags::File, 10, 1000);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped while paused" : "resumed");
        for (TREEITEM *item : testsession::Store().ItemHash)
            item->Record->CheckState1 = item->Record->IsFile() ? CheckStates::Checked : CheckStates::Partly;
        const QStringList before = dest->Files();
        QSavingFilesThread thread(testsession::Session());
        thread.Pause();
        ASSERT_TRUE(thread.StartSaving(kDevice, FakeDestinationFs::RootPath(), &volume));
        EXPECT_FALSE(thread.wait(300));
        EXPECT_EQ(dest->Files(), before);
        if (stop)
            g_AbortRequested = true;
        else
            thread.Resume();
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_EQ(dest->Files().size() - before.size(), stop ? 0 : 2);
    }
}

TEST_F(SavingFixture, EmbeddedPreviewsAreWrittenBesideTheFind)
{
    tagNTDIR *raw = Add(200, 100, QStringLiteral("a.ERF"), EntryFlags::File, 50, 4000);
    raw->Preview1Offset = 300;
    raw->Preview1Length = 100;
    image[50 * 512 + 300] = char(0xEE);
    source->SetImage(kDevice, image);
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    const QByteArray preview = dest->FileData(QStringLiteral("Root/JPEG/T1-a.ERF"));
    ASSERT_EQ(preview.size(), 724); // 1024 bytes read, from byte 300 on
    EXPECT_EQ(uchar(preview[0]), 0xFF);
    EXPECT_EQ(preview.mid(1), Bytes(50, 1024).mid(301));
}

// A find is saved up to the source's last byte and no further (never with
// zeros past it), and said cut where the source ended inside it or the scan
// marked it cut; a JPEG without its end marker is said so, as a reader's
// find is. A whole find is said nothing of.
TEST_F(SavingFixture, AFindIsSavedUpToTheSourcesEndAndSaidAsNotWhole)
{
    QFile photo(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_exif.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray jpeg = photo.readAll();
    ASSERT_GT(jpeg.size(), 8000);
    image.replace(10 * 512, jpeg.size(), jpeg);
    image.replace(60 * 512, 5000, jpeg.left(5000));
    image.chop(100); // the source ends 412 bytes into its sector 199
    source->SetImage(kDevice, image);
    const struct
    {
        const char *Name;
        quint64 Sector, Size;
        quint8 Mark; // the scan's
        QByteArray Saved;
        bool Cut, EndMissing;
    } cases[] = {
        {"past_the_end.bin", 190, 10 * 512, DamageMarks::None, Bytes(190, 9 * 512 + 412), true, false},
        {"cut_by_the_scan.bin", 100, 3000, DamageMarks::Doubted, Bytes(100, 3000), true, false},
        {"whole.jpg", 10, quint64(jpeg.size()), DamageMarks::None, jpeg, false, false},
        {"no_end_marker.jpg", 60, 5000, DamageMarks::None, jpeg.left(5000), false, true},
        {"whole.bin", 120, 3000, DamageMarks::None, Bytes(120, 3000), false, false},
    };
    qint64 id = 200;
    for (const auto &c : cases)
        Add(id++, 100, QString::fromLatin1(c.Name), EntryFlags::File, c.Sector, c.Size)->Damaged = c.Mark;
    QList<DamagedFile> damaged;
    EXPECT_EQ(Save(&damaged), QSavingFilesThread::Failure::None);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/") + QLatin1String(c.Name)), c.Saved);
        const auto said = std::find_if(damaged.begin(), damaged.end(),
                                       [&](const DamagedFile &f) { return f.Name == QLatin1String(c.Name); });
        ASSERT_EQ(said != damaged.end(), c.Cut || c.EndMissing);
        if (said == damaged.end())
            continue;
        EXPECT_EQ(said->Cut, c.Cut);
        EXPECT_EQ(said->EndMissing, c.EndMissing);
        EXPECT_EQ(said->BadSectors, 0u);
        EXPECT_FALSE(said->MostlyUnread);
    }
}

TEST(RecoveredFileNames, NumberedNamesKeepTheExtension)
{
    EXPECT_EQ(RecoveredFile::NumberedName(QStringLiteral("a.b.jpg"), QStringLiteral("77"), 1), QStringLiteral("a.b@77.jpg"));
    EXPECT_EQ(RecoveredFile::NumberedName(QStringLiteral("README"), QStringLiteral("77"), 1), QStringLiteral("README@77"));
    EXPECT_EQ(RecoveredFile::NumberedName(QStringLiteral("x.jpg"), QStringLiteral("5"), 3), QStringLiteral("x@5-3.jpg"));
    EXPECT_EQ(RecoveredFile::NumberedName(QStringLiteral("T1-x.jpg"), QString(), 1), QStringLiteral("T1-x@1.jpg"));
    // A name of the longest kind gives up its end, never the retry's tail.
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".jpg");
    const QString retry = RecoveredFile::NumberedName(longest, QStringLiteral("123"), 2);
    EXPECT_TRUE(retry.endsWith(QStringLiteral("@123-2.jpg"))) << qPrintable(retry);
    EXPECT_LE(retry.toUtf8().size(), 255);
    // The retry of the find at sector 2 is not the name of the find at 22.
    EXPECT_NE(RecoveredFile::NumberedName(QStringLiteral("2.JPEG"), QStringLiteral("2"), 1), QStringLiteral("22.JPEG"));
}

TEST(RecoveredFileNames, ARetryOfALongestNameEndingInItsOwnTailIsAnotherName)
{
    // A name of 255 bytes whose base already ends in the retry's tail: cut to
    // make room for that tail, it would come back as the name it replaces,
    // and the attempt is spent on the same taken name.
    const struct {
        QString number;
        int attempt;
        QString tail;
    } cases[] = {
        {QString(), 1, QStringLiteral("@1.jpg")},
        {QStringLiteral("123"), 1, QStringLiteral("@123.jpg")},
        {QStringLiteral("123"), 2, QStringLiteral("@123-2.jpg")},
        {QString(), 3, QStringLiteral("@3")},
    };
    for (const auto &c : cases) {
        const QString name = QString(255 - c.tail.size(), QLatin1Char('n')) + c.tail;
        const QString retry = RecoveredFile::NumberedName(name, c.number, c.attempt);
        EXPECT_NE(retry, name) << qPrintable(c.tail);
        EXPECT_TRUE(retry.endsWith(c.tail)) << qPrintable(retry);
        EXPECT_LE(retry.toUtf8().size(), 255) << qPrintable(retry);
    }
}

TEST(RecoveredFileNames, CopyNamesDropColonCommaQuestionMarkAndAtOfTheFirst255Characters)
{
    // A name read from a disk may hold a broken UTF-16 unit: it is no
    // reason to keep the unwanted characters around it.
    const QChar lone(0xD800);
    const struct {
        QString find;
        QString copy;
    } cases[] = {
        {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0001.JPG")},
        {QStringLiteral("a:b?c@d,e.jpg"), QStringLiteral("abcde.jpg")},
        {QStringLiteral(":,?@"), QString()},
        {QString(254, QLatin1Char('n')) + QStringLiteral(":tail"), QString(254, QLatin1Char('n'))},
        {QStringLiteral("a:b") + lone + QStringLiteral("c,d.jpg"), QStringLiteral("ab") + lone + QStringLiteral("cd.jpg")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SectorRunSaver::CopyName(c.find), c.copy) << qPrintable(c.find);
}

TEST_F(SavingFixture, ACameraMovieOnACardIsRebuiltFromItsMediaDataBeforeTheHeader)
{
    // The movie's header at sector 120, its media data 24 sectors (three
    // units of 8) before it, with a "skip" atom right behind the media data.
    const int header = 120 * 512;
    const int media = (120 - 24) * 512;
    auto put32 = [&](int at, quint32 v) {
        image[at] = char(v >> 24);
        image[at + 1] = char(v >> 16);
        image[at + 2] = char(v >> 8);
        image[at + 3] = char(v);
    };
    put32(header + 24, 1000);                  // the atom after "ftyp": header part 1024 bytes
    const quint32 pointer = 3 * 4096 + 17;     // the camera's pointer to its media data
    for (int i = 0; i < 4; ++i)
        image[header + 1886 + i] = char(pointer >> (8 * i));
    put32(media, 5000);
    image.replace(media + 4, 4, "mdat");
    put32(media + 5000, 100);
    image.replace(media + 5004, 4, "skip");
    source->SetImage(kDevice, image);
    tagNTDIR *movie = Add(200, 100, QStringLiteral("MVI_0001.MOV"), EntryFlags::File, 120, 8000);
    movie->SpecialSave = 1;
    movie->MovieKind = 1;
    volume.Removable = true;
    EXPECT_EQ(Save(), QSavingFilesThread::Failure::None);
    EXPECT_EQ(dest->FileData(QStringLiteral("Root/JPEG/MVI_0001.MOV")),
              image.mid(header, 1024) + image.mid(media, 5100));
}

TEST_F(SavingFixture, MoviesOfTwoGigabytesAndMoreAreSavedWhole)
{
    // A sparse image file of a little over 2 GiB, read through the real
    // file backend; the fake destination only counts the bytes.
    scoped.reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.img"));
    const qint64 size = (qint64(1) << 31) + 3 * 1024 * 1024 + 123;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size + 4096));
    }
    dest->SetKeepData(false);
    tagNTDIR *movie = Add(200, 100, QStringLiteral("clip.MOV"), EntryFlags::File, 1, quint64(size));
    movie->SpecialSave = 1;
    volume.Removable = false;
    QSavingFilesThread thread(testsession::Session());
    ASSERT_TRUE(thread.StartSaving(path, FakeDestinationFs::RootPath(), &volume));
    thread.wait();
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
    EXPECT_EQ(dest->FileSize(QStringLiteral("Root/JPEG/clip.MOV")), size);
    EXPECT_EQ(g_RecoveredFileCount.load(), 1u);
}

// A preview near 2 GiB is read and written in chunks with 64-bit sizes (its
// buffer was once sized with an int and overflowed).
TEST_F(SavingFixture, PreviewsNearTwoGigabytesAreWrittenWhole)
{
    scoped.reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.img"));
    const qint64 length = qint64(1) << 31;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(length + (qint64(4) << 20)));
    }
    dest->SetKeepData(false);
    DestinationFs::Result r = DestinationFs::Result::Failed;
    const int folder = dest->OpenFolder(FakeDestinationFs::RootPath(), &r);
    ASSERT_GE(folder, 0);
    const SourceReader reader(path, 512);
    EXPECT_EQ(SectorRunSaver::WritePreview(*dest, folder, reader, 1, length, 100, QStringLiteral("T1-big.JPEG"), {}),
              QSavingFilesThread::SaveOutcome::Saved);
    // Its bytes, the rest of its last 512 bytes and 512 more, from byte 100.
    EXPECT_EQ(dest->FileSize(QStringLiteral("T1-big.JPEG")), length + 1024 - 100);
}

/*
 * Drives a ScanSession through a file-system scan and a raw scan, with a fake reader and a fake
 * device in place of real ones. The volume and range are set on the session first; the worker that
 * the registry's factory makes then reads them back, files into the session's model and counts in
 * its counters. The ends of the runs arrive as signals, which the tests receive by running the
 * event loop. The registry, the sector size and the abort flag are shared by all sessions, so
 * tests set or restore what they rely on.
 */
#include "FakeScanDevice.h"

#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "results/model/EntryIds.h"
#include "TestSession.h"
#include "scan/QRawRecoveryThread.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "scan/VolumeScannerRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace scantest;

namespace {

bool WaitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    // Signals sent from a worker thread to an object of this thread are queued, and only
    // processing events delivers them; sleeping here would wait until the time ran out.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

VolumeRef Volume(FsClassCode fs, quint32 sectorSize)
{
    auto v = std::make_shared<VOLUMEINFO>();
    v->FsClass = fs;
    v->SectorSize = sectorSize;
    v->SetDevicePath(QStringLiteral("/fake/dev"));
    v->SetDisplayName(QStringLiteral("CARD"));
    return v;
}

// A reader's worker as the file-system readers write theirs: it reads the
// session's volume and range, files a root and one file into the session's
// model and counts the file.
class FakeReaderScanner : public VolumeScanner
{
public:
    using VolumeScanner::VolumeScanner;
    // The worker is stopped here and not left to the base destructor, where this class's DoWork
    // would already be gone while the thread might still be in it.
    ~FakeReaderScanner() override { StopAndWait(); }

    void StartScan() override { RequestStart([] {}); }

    // Static, so the test can read them through a plain VolumeScanner pointer. Made is reset by
    // RegisteredFakeReader; the Seen values keep what the last run wrote.
    static inline int Made = 0;
    static inline quint64 SeenFirst = 0;
    static inline quint64 SeenEnd = 0;
    static inline QString SeenPath;

protected:
    void DoWork() override
    {
        ScanSession &s = Session();
        SeenFirst = s.ScanRange[0];
        SeenEnd = s.ScanRange[1];
        SeenPath = s.Volume() ? s.Volume()->DevicePath : QString();
        emit ScanStarted();
        // The root goes in before the file, whose ParentId refers to it.
        s.Model().CreateRootEntry(ResultModel::FsFat);
        tagNTDIR file;
        // The test looks the file up in the store's ItemHash by this id.
        file.Id = 77;
        file.ParentId = EntryIds::FatRoot;
        file.Flags = EntryFlags::File;
        file.Size = 4096;
        QString name = QStringLiteral("IMG_0001.JPG");
        s.Model().AddEntryToTree(&file, name, ResultModel::FsFat, ResultModel::KindDirectory);
        ++s.Counters().FoundFileCount;
        s.Counters().FoundBytes += file.Size;
        emit ScanFinished(QString());
    }
};

// Registers the fake for FAT as long as it lives. The factory counts its calls, which shows
// whether a session makes its worker more than once; the destructor puts null back so that later
// tests find no reader for FAT.
struct RegisteredFakeReader
{
    RegisteredFakeReader()
    {
        FakeReaderScanner::Made = 0;
        VolumeScannerRegistry::Register(FsClassCode::Fat, [](ScanSession &session) {
            ++FakeReaderScanner::Made;
            return std::make_unique<FakeReaderScanner>(session);
        });
    }
    ~RegisteredFakeReader() { VolumeScannerRegistry::Register(FsClassCode::Fat, nullptr); }
};

} // namespace

TEST(ScanSession, AReaderPlugsInThroughTheRegistryAndFilesIntoTheSessionsModel)
{
    testsession::ResetRunState();
    RegisteredFakeReader reader;
    ScanSession session;
    session.SetVolume(Volume(FsClassCode::Fat, 512));
    // The low 32 bits of this end are all zero, so an end cut to 32 bits anywhere on the way would
    // reach the reader as 0.
    session.SetRange(8, quint64(3) << 33); // beyond 32 bits
    session.Model().ResetForScan();

    bool finished = false;
    // Fetched before the start so that the signal is connected before the worker can finish. It
    // works only because the session starts this same worker and does not make a second one.
    VolumeScanner *scanner = session.VolumeScannerFor(FsClassCode::Fat);
    ASSERT_NE(scanner, nullptr);
    QObject gui;
    // gui belongs to the test's thread, so the lambda runs there, inside WaitFor, and the plain
    // bool needs no lock.
    QObject::connect(scanner, &WorkerThread::CompleteProcess, &gui, [&] { finished = true; });
    ASSERT_TRUE(session.StartVolumeScan(FsClassCode::Fat));
    ASSERT_TRUE(WaitFor([&] { return finished; }));

    EXPECT_EQ(FakeReaderScanner::Made, 1) << "one worker per session, made on first use";
    EXPECT_EQ(session.VolumeScannerFor(FsClassCode::Fat), scanner);
    EXPECT_EQ(FakeReaderScanner::SeenFirst, 8u);
    EXPECT_EQ(FakeReaderScanner::SeenEnd, quint64(3) << 33);
    EXPECT_EQ(FakeReaderScanner::SeenPath, QStringLiteral("/fake/dev"));
    EXPECT_EQ(session.Store().ItemHash.count(77), 1);
    EXPECT_EQ(session.Counters().FoundFileCount.load(), 1u);
    EXPECT_EQ(testsession::Session().Counters().FoundFileCount.load(), 0u) << "another session counts on its own";
}

TEST(ScanSession, AClassWithoutAReaderStartsNothing)
{
    // A null factory takes a class out of the registry, so the test does not depend on what was
    // registered before it.
    VolumeScannerRegistry::Register(FsClassCode::ExFat, nullptr);
    ScanSession session;
    EXPECT_FALSE(session.StartVolumeScan(FsClassCode::ExFat)) << "no volume yet";
    session.SetVolume(Volume(FsClassCode::ExFat, 512));
    EXPECT_FALSE(VolumeScannerRegistry::Has(FsClassCode::ExFat));
    EXPECT_EQ(session.VolumeScannerFor(FsClassCode::ExFat), nullptr);
    EXPECT_FALSE(session.StartVolumeScan(FsClassCode::ExFat));
}

TEST(ScanSession, TheVolumeGivesTheSectorSizeOfReadsAndTheRawScanItsWholeRange)
{
    // The device has 64 MiB, while the range set below starts at sector 2^32: the test is about
    // the numbers passed on and the stop, not about finds.
    auto device = std::make_shared<FakeScanDevice>(quint64(64) << 20);
    ScopedSectorSource scoped(device);
    SetScanList({FakeRow(16, "JPEG, JPG", "FAKE")});
    ScanSession session;
    session.SetVolume(Volume(FsClassCode::HfsPlusOrNone, 4096));
    EXPECT_EQ(g_SectorSize.load(), 4096u);
    // This second volume also puts the global sector size back to 512 before the raw scan starts.
    session.SetVolume(Volume(FsClassCode::HfsPlusOrNone, 0));
    EXPECT_EQ(g_SectorSize.load(), 512u) << "a volume without a sector size reads 512-byte sectors";

    // Cut to 32 bits, the range would become 0 to 3, so the checks of StartSector and EndSector
    // would fail.
    const quint64 end = (quint64(5) << 32) + 3;
    session.SetRange(quint64(1) << 32, end);
    bool finished = false;
    QObject gui;
    // The run may be stopped or may end by itself before the stop reaches it, so either signal
    // counts as its end.
    QObject::connect(&session.RawScanThread(), &WorkerThread::AbortProcess, &gui, [&] { finished = true; });
    QObject::connect(&session.RawScanThread(), &WorkerThread::CompleteProcess, &gui, [&] { finished = true; });
    ASSERT_TRUE(session.StartRawScan());
    EXPECT_EQ(session.RawScanThread().StartSector(), quint64(1) << 32);
    EXPECT_EQ(session.RawScanThread().EndSector(), end);
    session.StopWorkers();
    EXPECT_FALSE(session.RawScanThread().isRunning());
    // StopWorkers returns with the thread ended, but its last signal may still be queued. Events
    // are processed here so that the handling of the end is over before the abort flag is checked.
    WaitFor([&] { return finished; }, 30000);
    EXPECT_FALSE(g_AbortRequested.load()) << "the stop ends with the run";
}


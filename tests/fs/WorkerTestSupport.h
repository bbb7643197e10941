#pragma once

// The file-system workers as the program runs them: a scan session over an
// image file with the shipped types switched on, the worker the session
// makes for the volume's class, waiting with the event loop running (the
// workers' relays are queued to this thread), the files the model holds,
// and a sector source that reads slowly so that a scan can be caught while
// it runs.

#include "FsTestSupport.h"
#include "WaitFor.h"

#include "device/ScopedSectorSource.h"
#include "platform/SectorSource.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "TestSession.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace workertest {

// The shared wait, with time for a whole scan under the sanitizers; then
// what the scan's relays still queued is delivered.
inline bool WaitFor(const std::function<bool()> &done, int ms = 120000)
{
    testsupport::WaitFor(done, ms);
    QCoreApplication::processEvents();
    return done();
}

// A session scanning one volume of an image file, as the results window sets
// it up before a scan.
struct SessionRig
{
    ScanSession session;

    explicit SessionRig(const QList<USERHEADER> &types = fstest::ScanList())
    {
        g_AbortRequested = false;
        for (const USERHEADER &h : types)
            session.Store().CheckedHeaderList << std::make_shared<USERHEADER>(h);
    }
    ~SessionRig() { session.ReleaseWorkers(); }

    // The volume at path, sectors [first, end) (end 0: to the end of the file).
    VolumeRef Use(const QString &path, FsClassCode fileSystem, quint32 sectorSize = 512, quint64 first = 0,
                  quint64 end = 0)
    {
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->FsClass = fileSystem;
        volume->SetDevicePath(path);
        volume->SectorSize = sectorSize;
        session.SetVolume(volume);
        session.SetRange(first, end ? end : quint64(QFileInfo(path).size()) / sectorSize);
        Reset();
        return volume;
    }
    // A fresh model and counters, as before each scan of the window.
    void Reset()
    {
        session.Model().ClearResultModel();
        session.Model().ResetForScan();
        session.Counters().Reset();
    }
    VolumeScanner *Worker() { return session.VolumeScannerFor(session.Volume()->FsClass); }

    // The files (not folders) of the model.
    QList<tagNTDIR> FileList() const
    {
        QList<tagNTDIR> out;
        const ResultStore &store = const_cast<ScanSession &>(session).Store();
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : store.ItemHash.values())
            if (!item->Record->IsFolder())
                out.append(*item->Record);
        return out;
    }
    // The same by name (one of several files of a name).
    QHash<QString, tagNTDIR> Files() const
    {
        QHash<QString, tagNTDIR> out;
        for (const tagNTDIR &r : FileList())
            out.insert(r.Name, r);
        return out;
    }
    QByteArray ReadBack(const tagNTDIR &entry) const
    {
        const std::shared_ptr<const FoundFileSource> files =
            const_cast<ScanSession &>(session).FilesOf(session.Volume()->FsClass);
        QByteArray out;
        if (files)
            files->Read(entry, [&](const char *data, qint64 n) { out.append(data, n); return true; }, {});
        return out;
    }
};

// Runs one scan of the worker to its end.
inline bool ScanToTheEnd(VolumeScanner &worker)
{
    QObject gui;
    bool done = false;
    QObject::connect(&worker, &QThread::finished, &gui, [&done] { done = true; });
    worker.StartScan();
    return WaitFor([&] { return done; });
}

// Reads through another source, waiting delayUs before each read.
class SlowSectorSource : public SectorSource
{
public:
    SlowSectorSource(std::shared_ptr<SectorSource> inner, int delayUs) : m_inner(std::move(inner)), m_delay(delayUs)
    {
    }
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        QThread::usleep(m_delay);
        return m_inner->ReadAt(path, offset, buffer, count);
    }

private:
    std::shared_ptr<SectorSource> m_inner;
    int m_delay;
};

} // namespace workertest

namespace workertest {

// A start request while the worker's scan runs returns at once and stops that
// scan (the abort group, no completion); the caller then empties the model
// and the counters straight away, as the results window does before its next
// scan, while the stopped scan winds down: the scan writes only into what the
// worker and its session own, so nothing it still uses is freed under it.
// Reads are slowed by delayUs so that the scan is caught while it runs.
inline void RestartDuringScan(SessionRig &rig, VolumeScanner &worker)
{
    QObject gui;
    QStringList ends;
    bool finished = false;
    auto note = [&ends](const char *name) { return [&ends, name] { ends.append(QLatin1String(name)); }; };
    QObject::connect(&worker, &WorkerThread::AbortProcess, &gui, note("AbortProcess"));
    QObject::connect(&worker, &WorkerThread::CompleteProcess, &gui, note("CompleteProcess"));
    QObject::connect(&worker, &WorkerThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
    QObject::connect(&worker, &QThread::finished, &gui, [&finished] { finished = true; });
    worker.StartScan();
    ASSERT_TRUE(WaitFor([&] { return worker.isRunning() && rig.session.Counters().FoundEntryCount.load() > 0; }));
    QElapsedTimer t;
    t.start();
    worker.StartScan();
    EXPECT_LT(t.elapsed(), 500);
    rig.Reset();
    ASSERT_TRUE(WaitFor([&] { return finished && ends.contains(QLatin1String("ShowRootDirChild")); }));
    EXPECT_TRUE(ends.contains(QLatin1String("AbortProcess")));
    EXPECT_FALSE(ends.contains(QLatin1String("CompleteProcess")));
    EXPECT_FALSE(g_AbortRequested.load());
    EXPECT_FALSE(WorkerList::Busy().load());
}

} // namespace workertest

#pragma once

// A fixture image served as a card through the platform's fake sector
// source, whose medium can die at a chosen read (FakeSectorSource::
// DieAfterReads: reads past the cache fail from then on, pages read before
// still answer), with a log of the reads made; and one scan of a worker over
// it, the signals that ended it recorded as they reach the GUI thread.

#include "WorkerTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace dyingcard {

inline const QString kCardPath = QStringLiteral("/dev/dying-card");

// The most reads a scan or save may ask of a card after its death: the read
// that met it, a few of its units, the probes past the cache, and what
// another thread of the scan had under way.
constexpr int MaxReadsAfterDeath = 24;

// Passes reads on to the fake and logs them, in order.
class ReadLog : public SectorSource
{
public:
    struct Read
    {
        quint64 Offset = 0;
        size_t Count = 0;
    };
    explicit ReadLog(std::shared_ptr<SectorSource> inner) : m_inner(std::move(inner)) {}
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        Note(offset, count);
        return m_inner->ReadAt(path, offset, buffer, count);
    }
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override
    {
        Note(offset, count);
        return m_inner->ReadUpToFailure(path, offset, buffer, count, readWell);
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        return m_inner->ReadUncached(path, offset, buffer, count);
    }
    bool ReadsThroughCache(const QString &path) override { return m_inner->ReadsThroughCache(path); }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        return m_inner->IdentifyMedium(path, medium);
    }
    QList<Read> Reads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_reads;
    }

private:
    void Note(quint64 offset, size_t count)
    {
        if (count > 0) {
            QMutexLocker lock(&m_mutex);
            m_reads.append(Read{offset, count});
        }
    }

    std::shared_ptr<SectorSource> m_inner;
    mutable QMutex m_mutex;
    QList<Read> m_reads;
};

// A fixture image as the card at kCardPath, for the card's lifetime.
struct DyingCard
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>(source);
    ScopedSectorSource scope{log};
    QByteArray bytes;

    explicit DyingCard(const QString &fixture) : bytes(FixtureOnce(fixture)) { source->SetImage(kCardPath, bytes); }

    // The fixture's bytes, read from the disk once for every card made of it.
    static QByteArray FixtureOnce(const QString &fixture)
    {
        static QMutex mutex;
        static QHash<QString, QByteArray> read;
        QMutexLocker lock(&mutex);
        if (!read.contains(fixture))
            read.insert(fixture, fixtureBytes(fixture));
        return read.value(fixture);
    }
};

// The end group of a scan that ran to its end.
inline QStringList CompletionGroup()
{
    return {QStringLiteral("HideRawFilesWidget"), QStringLiteral("ShowRootDirChild"),
            QStringLiteral("CheckIfNoDataFound"), QStringLiteral("CompleteProcess")};
}

// How a scan ended: its end signals in order (SourceStoppedResponding among
// them), and the reads it asked of the card after the card's death.
struct ScanEnd
{
    QStringList Signals;
    int ReadsAfterDeath = 0;
    int ReadsBefore = 0; // reads of the card made before the scan began
};

// One scan of worker, started by start, to its end.
inline ScanEnd RunWorker(WorkerThread &worker, const std::function<void()> &start, const FakeSectorSource &source)
{
    QObject gui;
    ScanEnd end;
    bool finished = false;
    auto note = [&end](const char *name) { return [&end, name] { end.Signals.append(QLatin1String(name)); }; };
    QObject::connect(&worker, &WorkerThread::SourceStoppedResponding, &gui, note("SourceStoppedResponding"));
    QObject::connect(&worker, &WorkerThread::AbortProcess, &gui, note("AbortProcess"));
    QObject::connect(&worker, &WorkerThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
    QObject::connect(&worker, &WorkerThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
    QObject::connect(&worker, &WorkerThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
    QObject::connect(&worker, &WorkerThread::CompleteProcess, &gui, note("CompleteProcess"));
    QObject::connect(&worker, &QThread::finished, &gui, [&finished] { finished = true; });
    end.ReadsBefore = source.ReadCount();
    start();
    EXPECT_TRUE(
        workertest::WaitFor([&] { return finished && end.Signals.contains(QLatin1String("ShowRootDirChild")); }));
    worker.wait();
    end.ReadsAfterDeath = source.ReadsSinceDeath(kCardPath);
    return end;
}

// The scan of the whole card as a volume of fileSystem, as "Scan Now" runs it.
inline ScanEnd ScanCard(workertest::SessionRig &rig, DyingCard &card, FsClassCode fileSystem)
{
    rig.Use(kCardPath, fileSystem, 512, 0, quint64(card.bytes.size()) / 512);
    VolumeScanner *worker = rig.Worker();
    EXPECT_NE(worker, nullptr);
    if (!worker)
        return ScanEnd();
    return RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source);
}

} // namespace dyingcard

/*
 * Drives a volume reader through a scan and keeps its finds readable afterwards. DoWork fills a
 * setup from the session, points the reader at the volume and calls the Scan hook;
 * RestoreReaderState takes the same path with saved state in place of a scan. Both end in one
 * shared flag, Valid, which ReaderFiles tests before it asks the reader anything. ResetReader
 * lowers that flag, and saving or resetting is refused while the worker runs.
 */
#include "fs/common/ClusterReaderScanner.h"

#include "fs/common/FsVolumeReader.h"
#include "fs/common/PlannedFileSource.h"
#include "formats/tagNTDIR.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"

#include <atomic>

// The finds of a FAT or exFAT scan read back through its reader, from the
// start of a scan until the reader lets go of it (its geometry is gone then,
// and nothing is read).
class ClusterReaderScanner::ReaderFiles final : public FoundFileSource
{
public:
    explicit ReaderFiles(std::shared_ptr<const FsVolumeReader> reader) : m_reader(std::move(reader)) {}

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override
    {
        if (!Valid)
            return Outcome::Stopped;
        return PlannedFileSource::OutcomeOf(m_reader->CopyFile(entry, write, stop, {}, report));
    }
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override
    {
        return Valid && m_reader->FirstDeviceSector(entry, sector);
    }
    // On the scan's thread: the chain or run of the entry is followed now.
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &entry) const override
    {
        // The plan is worked out here and handed over with the reader's Io. The new source is
        // given no link to Valid, so a later ResetReader does not switch it off. An entry without
        // a first sector passes nullopt, which keeps it apart from sector 0.
        if (!Valid)
            return nullptr;
        quint64 first = 0;
        const bool hasFirst = m_reader->FirstDeviceSector(entry, &first);
        return std::make_shared<PlannedFileSource>(entry.Id, m_reader->Io(), m_reader->FilePlan(entry),
                                                   hasFirst ? std::optional<quint64>(first) : std::nullopt);
    }

    // Atomic because DoWork raises it on the worker thread while finds may be read from another.
    std::atomic<bool> Valid{false};

private:
    std::shared_ptr<const FsVolumeReader> m_reader;
};

// m_files is built from the member m_reader, since the parameter has been moved from by then. This
// relies on m_reader being declared before m_files.
ClusterReaderScanner::ClusterReaderScanner(ScanSession &session, std::shared_ptr<FsVolumeReader> reader,
                                           Hooks hooks)
    : VolumeScanner(session)
    , m_reader(std::move(reader))
    , m_hooks(std::move(hooks))
    , m_files(std::make_shared<ReaderFiles>(m_reader))
    , m_sink(session.Model())
{
    FsVolumeReader *r = m_reader.get();
    connect(r, &FsVolumeReader::SetMaxProgressValue, this, &VolumeScanner::ProgressMaximum);
    connect(r, &FsVolumeReader::SetProgressValue, this, &VolumeScanner::ProgressValue);
    connect(r, qOverload<const QString &>(&FsVolumeReader::ProcessInfo), this, &VolumeScanner::StatusText);
    connect(r, qOverload<const QString &, const QString &, const QString &>(&FsVolumeReader::ProcessInfo), this,
            &VolumeScanner::StatusTimes);
    connect(r, &FsVolumeReader::SetStatusMsg, this, &VolumeScanner::TotalsChanged);
    connect(r, &FsVolumeReader::StepProgressBar, this, &VolumeScanner::ProgressStep);
    connect(r, &FsVolumeReader::StepProgressBarBy, this, &VolumeScanner::ProgressSteps);
}

ClusterReaderScanner::~ClusterReaderScanner()
{
    // DoWork uses this class's members, so the worker must have ended before they are destroyed;
    // the base destructor would be too late.
    StopAndWait();
}

void ClusterReaderScanner::StartScan()
{
    // Volume and range are taken from the session now, so later changes there do not reach this
    // run; DoWork reads the copies under ParamsMutex.
    const VolumeRef volume = Session().Volume();
    const quint64 first = Session().ScanRange[0];
    const quint64 end = Session().ScanRange[1];
    RequestStart([&] {
        m_volume = volume;
        m_first = first;
        m_end = end;
    });
}

std::shared_ptr<const FoundFileSource> ClusterReaderScanner::Files() const
{
    return m_files;
}

void ClusterReaderScanner::ResetReader()
{
    if (isRunning())
        return;
    // Reads are refused before the tables are freed; the other order would let a read start on a
    // reader already emptied.
    m_files->Valid = false;
    if (m_hooks.Clear)
        m_hooks.Clear();
}

bool ClusterReaderScanner::SaveReaderState(ScanReaderState *state, quint32 sectorSize) const
{
    // The running test comes first, so the Save hook is not called while the worker is still
    // changing the reader.
    return !isRunning() && m_files->Valid && m_hooks.Save && m_hooks.Save(state, sectorSize);
}

// The saved scan's volume and range become the reader's; the reader then
// takes its tables back and reads the saved finds as after its own scan.
bool ClusterReaderScanner::RestoreReaderState(const ScanReaderState &state, quint32 sectorSize)
{
    const VolumeRef volume = Session().Volume();
    if (isRunning() || !volume || !m_hooks.Restore)
        return false;
    ScanSession &session = Session();
    ReaderScanSetup setup;
    setup.Sink = &m_sink;
    // Capturing this reference by reference binds the lambda to the session's own flag, not to a
    // local, so it stays usable after the function returns for as long as the session lives.
    std::atomic<bool> &abort = session.AbortRequested();
    setup.Aborted = [&abort] { return abort.load(); };
    setup.WorkFolder = session.WorkFolder();
    m_reader->SetScanSetup(setup);
    m_reader->SetVolume(session.ScanRange[0], session.ScanRange[1], volume->DevicePath, sectorSize);
    const bool ok = m_hooks.Restore(state, sectorSize);
    // A failed restore also lowers the flag, since the reader has already been pointed at another
    // volume and range.
    m_files->Valid = ok;
    return ok;
}

void ClusterReaderScanner::TakeBackEntry(const tagNTDIR &entry)
{
    if (!isRunning())
        m_reader->ClaimListedFile(entry);
}

void ClusterReaderScanner::DoWork()
{
    emit ScanStarted();
    VolumeRef volume;
    quint64 first = 0, end = 0;
    {
        QMutexLocker lock(&ParamsMutex);
        volume = m_volume;
        first = m_first;
        end = m_end;
    }
    // ScanStarted has gone out by now, but Valid keeps its earlier value when there is nothing to
    // scan.
    if (!volume || !m_hooks.Scan)
        return;
    ScanSession &session = Session();
    ReaderScanSetup setup;
    setup.Sink = &m_sink;
    ScanCounters &c = session.Counters();
    // Addresses are passed, so the reader counts straight into the session's totals, the same ones
    // BeforeEndSignals reads.
    setup.Counters = {&c.FoundBytes, &c.FoundFileCount, &c.FoundFolderCount, &c.FoundEntryCount};
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(session.Store().CheckedHeaderList))
        setup.ScanList.append(*h);
    std::atomic<bool> &abort = session.AbortRequested();
    setup.Aborted = [&abort] { return abort.load(); };
    setup.WorkFolder = session.WorkFolder();
    m_reader->SetScanSetup(setup);
    // Raised before the scan begins, so finds can be read back while it is still running.
    m_files->Valid = true;
    // A volume that reports sector size 0 is read with 512-byte sectors.
    m_reader->SetVolume(first, end, volume->DevicePath, volume->SectorSize ? volume->SectorSize : 512);
    m_hooks.Scan();
}

void ClusterReaderScanner::BeforeEndSignals()
{
    const ScanCounters &c = Session().Counters();
    emit ScanFinished(GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load()));
}

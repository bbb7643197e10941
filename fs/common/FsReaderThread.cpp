#include "fs/common/FsReaderThread.h"

#include "fs/common/FsVolumeReader.h"
#include "fs/common/PlannedFileSource.h"
#include "formats/tagNTDIR.h"
#include "results/model/ResultModel.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"

#include <atomic>

// The finds of a FAT or exFAT scan read back through its reader, from the
// start of a scan until the reader lets go of it (its geometry is gone then,
// and nothing is read).
class FsReaderThread::ReaderFiles final : public FoundFileSource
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
        if (!Valid)
            return nullptr;
        quint64 first = 0;
        const bool hasFirst = m_reader->FirstDeviceSector(entry, &first);
        return std::make_shared<PlannedFileSource>(entry.Id, m_reader->Io(), m_reader->FilePlan(entry),
                                                   hasFirst ? std::optional<quint64>(first) : std::nullopt);
    }

    std::atomic<bool> Valid{false};

private:
    std::shared_ptr<const FsVolumeReader> m_reader;
};

FsReaderThread::FsReaderThread(ScanSession &session, std::shared_ptr<FsVolumeReader> reader, QObject *parent)
    : VolumeScanner(session, parent)
    , m_reader(std::move(reader))
    , m_files(std::make_shared<ReaderFiles>(m_reader))
    , m_sink(session.Model(), &session.Store())
{
    RelayReaderSignals();
    RelayToVolumeScannerSignals();
}

FsReaderThread::~FsReaderThread()
{
    // The scan writes into this object's sink: it ends before the sink goes.
    StopAndWait();
}

// Made once: each emission of the reader reaches the window once, however
// many scans this thread runs. The reader emits on the worker thread; the
// relays cross to this object's thread queued.
void FsReaderThread::RelayReaderSignals()
{
    FsVolumeReader *r = m_reader.get();
    connect(r, &FsVolumeReader::SetMaxProgressValue, this, &FsReaderThread::SetProgressMaxValueForFile);
    connect(r, &FsVolumeReader::SetProgressValue, this, &FsReaderThread::SetProgressValueForSearching);
    connect(r, qOverload<const QString &>(&FsVolumeReader::ProcessInfo), this,
            qOverload<const QString &>(&FsReaderThread::ShowProcessInfo));
    connect(r, qOverload<const QString &, const QString &, const QString &>(&FsVolumeReader::ProcessInfo), this,
            qOverload<const QString &, const QString &, const QString &>(&FsReaderThread::ShowProcessInfo));
    connect(r, &FsVolumeReader::SetStatusMsg, this, &FsReaderThread::OnSetStatusMsg);
    connect(r, &FsVolumeReader::StepProgressBar, this, &FsReaderThread::OnStepProgressBar);
    // Steps taken together by a paced walk reach the window as one news.
    connect(r, &FsVolumeReader::StepProgressBarBy, this, &VolumeScanner::ProgressSteps);
}

// The thread's own signals are also sent as the VolumeScanner signals the
// results window listens to, in the same order and on the same thread.
void FsReaderThread::RelayToVolumeScannerSignals()
{
    const auto direct = Qt::DirectConnection;
    connect(this, &FsReaderThread::SetProgressMaxValueForFile, this, &VolumeScanner::ProgressMaximum, direct);
    connect(this, &FsReaderThread::SetProgressValueForSearching, this, &VolumeScanner::ProgressValue, direct);
    connect(this, qOverload<const QString &>(&FsReaderThread::ShowProcessInfo), this, &VolumeScanner::StatusText,
            direct);
    connect(this, qOverload<const QString &, const QString &, const QString &>(&FsReaderThread::ShowProcessInfo),
            this, &VolumeScanner::StatusTimes, direct);
    connect(this, &FsReaderThread::OnSetStatusMsg, this, &VolumeScanner::TotalsChanged, direct);
    connect(this, &FsReaderThread::OnStepProgressBar, this, &VolumeScanner::ProgressStep, direct);
    connect(this, &FsReaderThread::HideMacFileSysWidget, this, &VolumeScanner::ScanFinished, direct);
}

void FsReaderThread::StartScan()
{
    ScanSession &session = Session();
    RequestScan(session.Volume(), session.ScanRange[0], session.ScanRange[1]);
}

quint64 FsReaderThread::StartSector() const
{
    return LastRequest().First;
}

quint64 FsReaderThread::EndSector() const
{
    return LastRequest().End;
}

std::shared_ptr<const FoundFileSource> FsReaderThread::Files() const
{
    return m_files;
}

void FsReaderThread::ResetReader()
{
    if (isRunning())
        return;
    m_files->Valid = false;
    ClearReader();
}

bool FsReaderThread::SaveReaderState(ScanReaderState *state, quint32 sectorSize) const
{
    if (isRunning() || !m_files->Valid)
        return false;
    SaveState(state, sectorSize);
    return true;
}

// The saved scan's volume and range become the reader's; the reader then
// takes its tables back and reads the saved finds as after its own scan.
bool FsReaderThread::RestoreReaderState(const ScanReaderState &state, quint32 sectorSize)
{
    ScanSession &session = Session();
    const VolumeRef volume = session.Volume();
    if (isRunning() || !volume)
        return false;
    ReaderScanSetup setup;
    setup.Sink = &m_sink;
    setup.Aborted = session.StopTest();
    setup.WorkFolder = session.WorkFolder();
    m_reader->SetScanSetup(setup);
    m_reader->SetVolume(session.ScanRange[0], session.ScanRange[1], volume->DevicePath, sectorSize);
    const bool ok = RestoreState(state, sectorSize);
    m_files->Valid = ok;
    return ok;
}

void FsReaderThread::TakeBackEntry(const tagNTDIR &entry)
{
    if (!isRunning())
        m_reader->ClaimListedFile(entry);
}

quint64 FsReaderThread::SectorSearchUnreadBytes() const
{
    return isRunning() ? 0 : m_reader->SectorSweepUnreadBytes();
}

void FsReaderThread::DoWork()
{
    ScanVolume();
    if (m_reader->SourceLost()) {
        NoteSourceLost(); // the scan ended there: that is what the window says
        return;
    }
    if (Session().AbortRequested().load())
        return;
    // A volume whose boot sector and its backup both failed was searched by
    // its sectors: the window says so, and why.
    if (m_reader->LastSetupResult() == VolumeSetupResult::Refused)
        emit VolumeSearchedBySectors(RefusalReason(m_reader->FileSystem() == ResultModel::FsExFat,
                                                   m_reader->MainBootFound(), m_reader->BackupBootFound()));
    else if (m_reader->CopyEndsEarly())
        emit VolumeEndsEarly(CopyEndsEarlyText());
}

QString FsReaderThread::RefusalReason(bool exFat, BootFound main, BootFound backup)
{
    using B = BootFound;
    if (exFat) {
        if (main == B::Unreadable && backup == B::Unreadable)
            return tr("Neither its boot region nor the backup boot region can be read.");
        if (main == B::Unreadable && backup == B::Absent)
            return tr("Its boot region cannot be read, and the volume keeps no backup of it.");
        if (main == B::Unreadable)
            return tr("Its boot region cannot be read, and the backup boot region is damaged.");
        if (backup == B::Unreadable)
            return tr("Its boot region is damaged, and the backup boot region cannot be read.");
        if (backup == B::Absent)
            return tr("Its boot region is damaged, and the volume keeps no backup of it.");
        return tr("Neither its boot region nor the backup boot region can be used.");
    }
    // FAT12 and FAT16 keep no backup of their boot sector.
    if (main == B::Unreadable && backup == B::Unreadable)
        return tr("Neither its boot sector nor the backup boot sector can be read.");
    if (main == B::Unreadable && backup == B::Absent)
        return tr("Its boot sector cannot be read, and the volume keeps no backup of it.");
    if (main == B::Unreadable)
        return tr("Its boot sector cannot be read, and the backup boot sector is damaged.");
    if (backup == B::Unreadable)
        return tr("Its boot sector is damaged, and the backup boot sector cannot be read.");
    if (backup == B::Absent)
        return tr("Its boot sector is damaged, and the volume keeps no backup of it.");
    return tr("Neither its boot sector nor the backup boot sector can be used.");
}

bool FsReaderThread::PrepareReader()
{
    const ScanRequest request = LastRequest();
    if (!request.Volume)
        return false;
    ScanSession &session = Session();
    ReaderScanSetup setup;
    setup.Sink = &m_sink;
    ScanCounters &c = session.Counters();
    setup.Counters = {&c.FoundBytes, &c.FoundFileCount, &c.FoundFolderCount, &c.FoundEntryCount};
    setup.ScanList = session.ScanList();
    setup.Aborted = session.StopTest();
    setup.WorkFolder = session.WorkFolder();
    m_reader->SetScanSetup(setup);
    m_files->Valid = true;
    const VOLUMEINFO &volume = *request.Volume;
    m_reader->SetVolume(request.First, request.End, volume.DevicePath, volume.SectorSize ? volume.SectorSize : 512);
    return true;
}

void FsReaderThread::BeforeEndSignals()
{
    emit HideMacFileSysWidget(Session().TotalsText());
}

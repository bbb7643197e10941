#include "fs/common/FsReaderThread.h"

#include "fs/common/FsVolumeReader.h"
#include "fs/common/PlannedFileSource.h"
#include "formats/tagNTDIR.h"
#include "results/model/ResultModel.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>

// The finds of a FAT or exFAT scan read back through its reader, from the
// start of a scan until the reader lets go of it. The reader's tables belong
// to the reads of them: a read holds them while it runs (a preview, a save,
// on their own threads), and they are freed only once no read holds them.
// Closing refuses new reads and stops those under way at their next chunk;
// the last of them to end frees the tables (Close frees them at once when
// none runs), so the thread that closes never waits for a device.
class FsReaderThread::ReaderFiles final : public FoundFileSource
{
public:
    explicit ReaderFiles(std::shared_ptr<FsVolumeReader> reader) : m_reader(std::move(reader)) {}

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override
    {
        const Use use(*this);
        if (!use.Held())
            return Outcome::Stopped;
        const auto stopOrClosed = [this, &stop] { return !m_open.load() || (stop && stop()); };
        return PlannedFileSource::OutcomeOf(m_reader->CopyFile(entry, write, stopOrClosed, {}, report));
    }
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override
    {
        const Use use(*this);
        return use.Held() && m_reader->FirstDeviceSector(entry, sector);
    }
    // On the scan's thread: the chain or run of the entry is followed now.
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &entry) const override
    {
        const Use use(*this);
        if (!use.Held())
            return nullptr;
        quint64 first = 0;
        const bool hasFirst = m_reader->FirstDeviceSector(entry, &first);
        return std::make_shared<PlannedFileSource>(entry.Id, m_reader->Io(), m_reader->FilePlan(entry),
                                                   hasFirst ? std::optional<quint64>(first) : std::nullopt);
    }

    bool IsOpen() const { return m_open.load(); }

    // The reader's tables may be read from now on (a scan or a restored
    // scan fills them). Reads of an earlier scan end first: call it before
    // the reader is changed.
    void Open()
    {
        WaitUntilIdle();
        m_open = true;
    }
    // Reads are refused from now on; the tables are freed as the last read
    // under way ends, at once when none runs. Never waits.
    void Close()
    {
        m_open = false;
        QMutexLocker lock(&m_mutex);
        if (m_inUse > 0) {
            m_clearWhenIdle = true;
            return;
        }
        m_clearWhenIdle = false;
        m_reader->Clear();
    }
    // New reads are refused and those under way are told to stop; returns
    // once none runs (and the tables a Close left are freed).
    void WaitUntilIdle()
    {
        m_open = false;
        QMutexLocker lock(&m_mutex);
        while (m_inUse > 0)
            m_idle.wait(&m_mutex);
    }

private:
    // One read's hold on the tables.
    class Use
    {
    public:
        explicit Use(const ReaderFiles &files) : m_files(files)
        {
            QMutexLocker lock(&m_files.m_mutex);
            m_held = m_files.m_open.load();
            if (m_held)
                ++m_files.m_inUse;
        }
        ~Use()
        {
            if (!m_held)
                return;
            QMutexLocker lock(&m_files.m_mutex);
            if (--m_files.m_inUse > 0)
                return;
            if (m_files.m_clearWhenIdle) {
                m_files.m_clearWhenIdle = false;
                m_files.m_reader->Clear();
            }
            m_files.m_idle.wakeAll();
        }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        bool Held() const { return m_held; }

    private:
        const ReaderFiles &m_files;
        bool m_held = false;
    };

    std::shared_ptr<FsVolumeReader> m_reader;
    std::atomic<bool> m_open{false};
    mutable QMutex m_mutex;
    mutable QWaitCondition m_idle;
    mutable int m_inUse = 0;           // reads under way
    mutable bool m_clearWhenIdle = false; // Close came while reads were under way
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
    // The scan writes into this object's sink: it ends before the sink goes;
    // so do reads of the finds, whose end may free the tables (and zero the
    // session's counters).
    StopAndWait();
    m_files->WaitUntilIdle();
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
    m_files->Close();
}

bool FsReaderThread::SaveReaderState(ScanReaderState *state, quint32 sectorSize) const
{
    if (isRunning() || !m_files->IsOpen())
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
    m_files->WaitUntilIdle();
    ReaderScanSetup setup;
    setup.Sink = &m_sink;
    setup.Aborted = session.StopTest();
    setup.WorkFolder = session.WorkFolder();
    m_reader->SetScanSetup(setup);
    m_reader->SetVolume(session.ScanRange[0], session.ScanRange[1], volume->DevicePath, sectorSize);
    const bool ok = RestoreState(state, sectorSize);
    if (ok)
        m_files->Open();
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
    Session().TakeMediumIdentity();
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
    m_files->WaitUntilIdle();
    m_reader->SetScanSetup(setup);
    m_files->Open();
    const VOLUMEINFO &volume = *request.Volume;
    m_reader->SetVolume(request.First, request.End, volume.DevicePath, volume.SectorSize ? volume.SectorSize : 512);
    return true;
}

void FsReaderThread::BeforeEndSignals()
{
    emit HideMacFileSysWidget(Session().TotalsText());
}

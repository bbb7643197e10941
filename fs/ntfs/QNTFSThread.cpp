#include "fs/ntfs/QNTFSThread.h"

#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsFileReader.h"
#include "fs/ntfs/NtfsSectorLocator.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScannerRegistry.h"

#include <QMutexLocker>

#include <functional>

namespace {

// The finds of an NTFS scan read back through the read context of the scan
// that made them. The context is immutable once published: a detached source
// keeps the one of its moment and reads on while the scan goes on.
class NtfsFiles final : public FoundFileSource
{
public:
    using ContextFn = std::function<std::shared_ptr<const NtfsReadContext>()>;

    explicit NtfsFiles(ContextFn context) : m_context(std::move(context)) {}

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override
    {
        std::shared_ptr<const NtfsReadContext> context = m_context();
        if (!context)
            return Outcome::Stopped;
        const NtfsFileReader::Outcome out = NtfsFileReader(std::move(context)).Read(entry, write, stop);
        if (report) {
            report->BadSectors += out.BadSectors;
            report->UnreadBytes += out.UnreadBytes;
        }
        if (out.SourceLost)
            return Outcome::SourceLost;
        return out.Stopped ? Outcome::Stopped : Outcome::Done;
    }
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override
    {
        return NtfsSectorLocator::Locate(m_context(), entry, sector);
    }
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &) const override
    {
        std::shared_ptr<const NtfsReadContext> context = m_context();
        if (!context)
            return nullptr;
        return std::make_shared<NtfsFiles>([context] { return context; });
    }

private:
    ContextFn m_context;
};

[[maybe_unused]] const bool registered = VolumeScannerRegistry::Register(
    FsClassCode::Ntfs, [](ScanSession &session) { return std::make_unique<QNTFSThread>(session); });

} // namespace

QNTFSThread::QNTFSThread(ScanSession &session, QObject *parent)
    : VolumeScanner(session, parent)
    , m_reader(std::make_shared<NTFileSys>())
    , m_files(std::make_shared<NtfsFiles>(
          [reader = std::shared_ptr<const NTFileSys>(m_reader)] { return reader->ReadContext(); }))
    , m_sink(session.Model())
{
    RelayReaderSignals();
    RelayToVolumeScannerSignals();
}

QNTFSThread::~QNTFSThread()
{
    // The scan writes into this object's sink: it ends before the sink goes.
    StopAndWait();
}

// Made once: each emission of the reader reaches the window once, however
// many scans this thread runs. The reader emits on the worker thread; the
// relays cross to this object's thread queued.
void QNTFSThread::RelayReaderSignals()
{
    NTFileSys *r = m_reader.get();
    connect(r, &NTFileSys::SetMaxProgressValue, this, &QNTFSThread::SetProgressMaxValueForFile);
    connect(r, &NTFileSys::SetProgressValue, this, &QNTFSThread::SetProgressValueForSearching);
    connect(r, qOverload<QString>(&NTFileSys::ProcessInfo), this,
            qOverload<const QString &>(&QNTFSThread::ShowProcessInfo));
    connect(r, qOverload<QString, QString, QString>(&NTFileSys::ProcessInfo), this,
            qOverload<const QString &, const QString &, const QString &>(&QNTFSThread::ShowProcessInfo));
    connect(r, &NTFileSys::SetStatusMsg, this, &QNTFSThread::OnSetStatusMsg);
    connect(r, &NTFileSys::StepProgressBar, this, &QNTFSThread::OnStepProgressBar);
    connect(r, &NTFileSys::StepProgressBarBy, this, &VolumeScanner::ProgressSteps);
}

// The thread's own signals are also sent as the VolumeScanner signals the
// results window listens to, in the same order and on the same thread.
void QNTFSThread::RelayToVolumeScannerSignals()
{
    const auto direct = Qt::DirectConnection;
    connect(this, &QNTFSThread::initialToolBarSettingsForNTFileSys, this, &VolumeScanner::ScanStarted, direct);
    connect(this, &QNTFSThread::SetProgressMaxValueForFile, this, &VolumeScanner::ProgressMaximum, direct);
    connect(this, &QNTFSThread::SetProgressValueForSearching, this, &VolumeScanner::ProgressValue, direct);
    connect(this, qOverload<const QString &>(&QNTFSThread::ShowProcessInfo), this, &VolumeScanner::StatusText,
            direct);
    connect(this, qOverload<const QString &, const QString &, const QString &>(&QNTFSThread::ShowProcessInfo), this,
            &VolumeScanner::StatusTimes, direct);
    connect(this, &QNTFSThread::OnSetStatusMsg, this, &VolumeScanner::TotalsChanged, direct);
    connect(this, &QNTFSThread::OnStepProgressBar, this, &VolumeScanner::ProgressStep, direct);
    connect(this, &QNTFSThread::HideMacFileSysWidget, this, &VolumeScanner::ScanFinished, direct);
}

void QNTFSThread::StartScan()
{
    ScanSession &session = Session();
    const VolumeRef volume = session.Volume();
    const quint64 first = session.ScanRange[0];
    const quint64 end = session.ScanRange[1];
    RequestStart([&] {
        m_volume = volume;
        m_first = first;
        m_end = end;
    });
}

quint64 QNTFSThread::StartSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_first;
}

quint64 QNTFSThread::EndSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_end;
}

std::shared_ptr<const FoundFileSource> QNTFSThread::Files() const
{
    return m_files;
}

void QNTFSThread::ResetReader()
{
    if (!isRunning())
        m_reader->Clear();
}

bool QNTFSThread::SaveReaderState(ScanReaderState *state, quint32) const
{
    if (isRunning() || (!m_reader->ReadContext() && !m_reader->RawMode()))
        return false;
    m_reader->SaveState(&state->Ntfs);
    return true;
}

bool QNTFSThread::RestoreReaderState(const ScanReaderState &state, quint32)
{
    const VolumeRef volume = Session().Volume();
    if (isRunning() || !volume)
        return false;
    m_reader->SetVolume(Session().ScanRange[0], Session().ScanRange[1], volume.get(), volume->DevicePath);
    return m_reader->RestoreSavedState(state.Ntfs);
}

void QNTFSThread::DoWork()
{
    ScanNTFSVolume();
}

void QNTFSThread::ScanNTFSVolume()
{
    emit initialToolBarSettingsForNTFileSys();
    emit SetInitialText();
    VolumeRef volume;
    quint64 first = 0, end = 0;
    {
        QMutexLocker lock(&ParamsMutex);
        volume = m_volume;
        first = m_first;
        end = m_end;
    }
    if (!volume)
        return;
    ScanSession &session = Session();
    NtfsScanEnvironment env;
    env.Sink = &m_sink;
    std::atomic<bool> &abort = session.AbortRequested();
    env.Aborted = [&abort] { return abort.load(); };
    ScanCounters &c = session.Counters();
    env.Counters = {&c.FoundEntryCount, &c.FoundFolderCount, &c.FoundFileCount, &c.FoundBytes};
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(session.Store().CheckedHeaderList))
        env.Headers.append(*h);
    m_reader->SetEnvironment(std::move(env));
    m_reader->SetVolume(first, end, volume.get(), volume->DevicePath);
    m_reader->StartScan();
    if (m_reader->RawMode() && !abort.load())
        emit VolumeSearchedBySectors(m_reader->LastRawCause() == NTFileSys::RawCause::NoMft
                                         ? tr("Its master file table cannot be read.")
                                         : tr("Neither its boot sector nor the copy at its end can be read."));
}

void QNTFSThread::BeforeEndSignals()
{
    const ScanCounters &c = Session().Counters();
    emit HideMacFileSysWidget(
        GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load()));
}

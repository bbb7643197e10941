/*
 * Runs the NTFS reader as the worker of a scan session and passes its progress on to the window. A
 * scan request is kept until DoWork picks it up on the worker thread, fills the reader's
 * environment from the session, sets the volume and starts the scan. Progress travels in two hops,
 * from the reader's signals to this class's own and from there to those of VolumeScanner. The
 * reader outlives a single scan, so its finds stay readable afterwards and its state can be saved,
 * restored or cleared, but only while the thread is not running.
 */
#include "fs/ntfs/QNTFSThread.h"

#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsFoundFiles.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScannerRegistry.h"

namespace {

// Nothing reads this constant; its initializer exists for the side effect of registering the
// factory for the NTFS class code.
[[maybe_unused]] const bool ntfsReaderRegistered = VolumeScannerRegistry::Register(
    FsClassCode::Ntfs, [](ScanSession &session) { return std::make_unique<QNTFSThread>(session); });

} // namespace

// The lambda shares ownership of the reader and asks for the read context at each call, so no
// context needs to exist yet.
QNTFSThread::QNTFSThread(ScanSession &session, QObject *parent)
    : VolumeScanner(session, parent)
    , m_reader(std::make_shared<NTFileSys>())
    , m_files(std::make_shared<NtfsFoundFiles>(
          [reader = std::shared_ptr<const NTFileSys>(m_reader)] { return reader->ReadContext(); }))
    , m_sink(session.Model(), &session.Store())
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
    // ProcessInfo and ShowProcessInfo both come with one text or three, so qOverload has to pick
    // the matching pair.
    connect(r, qOverload<QString>(&NTFileSys::ProcessInfo), this,
            qOverload<const QString &>(&QNTFSThread::ShowProcessInfo));
    connect(r, qOverload<QString, QString, QString>(&NTFileSys::ProcessInfo), this,
            qOverload<const QString &, const QString &, const QString &>(&QNTFSThread::ShowProcessInfo));
    connect(r, &NTFileSys::SetStatusMsg, this, &QNTFSThread::OnSetStatusMsg);
    connect(r, &NTFileSys::StepProgressBar, this, &QNTFSThread::OnStepProgressBar);
    // Goes straight to the VolumeScanner signal, with no second hop.
    connect(r, &NTFileSys::StepProgressBarBy, this, &VolumeScanner::ProgressSteps);
}

// The thread's own signals are also sent as the VolumeScanner signals the
// results window listens to, in the same order and on the same thread.
void QNTFSThread::RelayToVolumeScannerSignals()
{
    // DoWork emits some of these from the worker thread, where the default connection type would
    // queue them to this object's thread instead.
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
    RequestScan(session.Volume(), session.ScanRange[0], session.ScanRange[1]);
}

quint64 QNTFSThread::StartSector() const
{
    return LastRequest().First;
}

quint64 QNTFSThread::EndSector() const
{
    return LastRequest().End;
}

std::shared_ptr<const FoundFileSource> QNTFSThread::Files() const
{
    return m_files;
}

// Does nothing during a scan, which is still using the reader.
void QNTFSThread::ResetReader()
{
    if (!isRunning())
        m_reader->Clear();
}

// There is state to save only once a scan has left a read context or ended in raw mode; otherwise
// the state is left untouched.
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
    // The volume and range are set first, as in a scan, and then the saved state is restored.
    m_reader->SetVolume(Session().ScanRange[0], Session().ScanRange[1], volume.get(), volume->DevicePath);
    return m_reader->RestoreSavedState(state.Ntfs);
}

// Gives 0 while a scan runs and for a scan that did not end in raw mode.
quint64 QNTFSThread::SectorSearchUnreadBytes() const
{
    return isRunning() || !m_reader->RawMode() ? 0 : m_reader->RawRoadUnreadBytes();
}

void QNTFSThread::DoWork()
{
    Session().TakeMediumIdentity();
    ScanNTFSVolume();
}

void QNTFSThread::ScanNTFSVolume()
{
    // Sent before the volume is checked, so the start is announced even when the request holds no
    // volume.
    emit initialToolBarSettingsForNTFileSys();
    emit SetInitialText();
    const ScanRequest request = LastRequest();
    if (!request.Volume)
        return;
    ScanSession &session = Session();
    NtfsScanEnvironment env;
    env.Sink = &m_sink;
    env.Aborted = session.StopTest();
    ScanCounters &c = session.Counters();
    // These are pointers into the session's own counters, so the reader's counts land there
    // directly.
    env.Counters = {&c.FoundEntryCount, &c.FoundFolderCount, &c.FoundFileCount, &c.FoundBytes};
    env.Headers = session.ScanList();
    m_reader->SetEnvironment(std::move(env));
    m_reader->SetVolume(request.First, request.End, request.Volume.get(), request.Volume->DevicePath);
    m_reader->StartScan();
    // Tested first, so a lost source is reported in place of the raw mode and early end messages
    // below.
    if (m_reader->SourceLost()) {
        NoteSourceLost(); // the scan ended there: that is what the window says
        return;
    }
    // A stopped scan reports neither of the two outcomes below.
    if (session.AbortRequested().load())
        return;
    // Raw mode takes precedence over the early end. That one needs a boot sector stating more
    // clusters than fit: with 1200 stated and room for 1000, the counts are 1200 and 1000 and the
    // signal is sent; with 900 stated both are 900 and it is not.
    if (m_reader->RawMode())
        emit VolumeSearchedBySectors(m_reader->LastRawCause() == NTFileSys::RawCause::NoMft
                                         ? tr("Its master file table cannot be read.")
                                         : tr("Neither its boot sector nor the copy at its end can be read."));
    else if (m_reader->Volume().FileSystemClusters() > m_reader->Volume().ClusterCount())
        emit VolumeEndsEarly(CopyEndsEarlyText());
}

void QNTFSThread::BeforeEndSignals()
{
    // The direct relay turns this into ScanFinished, carrying the session's totals.
    emit HideMacFileSysWidget(Session().TotalsText());
}

/*
 * Ties one scan's volume, settings, counters and result store to the workers that use them.
 * Workers are made on first request and kept for later scans, and they receive the shared state
 * through Parts or the session itself. The result model calls back into the session to locate
 * entries and prepare previews, which it answers from the readers of the volume scanners. One
 * mutex guards the volume, identity, settings and work folder, another the scanner map, because
 * scan threads ask for these too.
 */
#include "scan/ScanSession.h"

#include "device/MediumIdentityProbe.h"
#include "device/ReadDeviceSectors.h"
#include "scan/DeletedPhotoReparser.h"
#include "scan/FoundFileSource.h"
#include "scan/QRawRecoveryThread.h"
#include "scan/VolumeScanner.h"
#include "scan/VolumeScannerRegistry.h"
#include "scan/WorkerThread.h"

#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

ScanSession::ScanSession(QObject *parent)
    : QObject(parent), m_model(m_store), m_reparser(std::make_unique<DeletedPhotoReparser>(Parts()))
{
    m_model.SetPhotoReparser([this](const QString &devicePath, quint64 sector, quint64 scan, tagNTDIR *previews) {
        return m_reparser->Reparse(devicePath, sector, scan, previews);
    });
    m_model.SetSectorLocator([this](const tagNTDIR &entry, int fileSystem, quint64 *sector) {
        return LocateEntry(entry, fileSystem, sector);
    });
    // A direct connection runs the slot in the emitting thread, while the reader still stands at
    // this find; a queued one would run it later on the session's thread.
    connect(&m_model, &ResultModel::PreviewRequested, this, &ScanSession::OnPreviewRequested,
            Qt::DirectConnection);
}

ScanSession::~ScanSession()
{
    // The workers hold references to the session's store and counters, so they must have ended
    // before the members go.
    ReleaseWorkers();
}

void ScanSession::SetVolume(const VolumeRef &volume)
{
    {
        QMutexLocker lock(&m_volumeMutex);
        m_volume = volume;
        // An identity describes one medium, so the old one is dropped in the same locked step that
        // changes the volume.
        m_identity = MediumIdentity();
    }
    if (volume)
        g_SectorSize = volume->SectorSize ? volume->SectorSize : 512;
    m_model.SetScanVolume(volume.get());
}

void ScanSession::TakeMediumIdentity()
{
    const VolumeRef volume = Volume();
    if (!volume)
        return;
    // The medium is read without the lock, so Volume() and Settings() do not block on a slow
    // device. The volume may change meanwhile, hence the comparison below: an identity read from
    // the former volume is discarded.
    const MediumIdentity identity = MediumIdentityProbe::Read(*volume);
    QMutexLocker lock(&m_volumeMutex);
    if (m_volume == volume)
        m_identity = identity;
}

void ScanSession::SetMediumIdentity(const MediumIdentity &identity)
{
    QMutexLocker lock(&m_volumeMutex);
    m_identity = identity;
}

MediumIdentity ScanSession::ScannedMediumIdentity() const
{
    QMutexLocker lock(&m_volumeMutex);
    return m_identity;
}

VolumeRef ScanSession::Volume() const
{
    QMutexLocker lock(&m_volumeMutex);
    return m_volume;
}

void ScanSession::SetSettings(const ScanSettings &settings)
{
    {
        QMutexLocker lock(&m_volumeMutex);
        m_settings = settings;
    }
    m_model.SetShowPreview(settings.ShowPreview);
}

ScanSettings ScanSession::Settings() const
{
    QMutexLocker lock(&m_volumeMutex);
    return m_settings;
}

ScanSessionParts ScanSession::Parts()
{
    // The parts refer to the session instead of copying it, so whoever holds them must not outlive
    // it. Settings are fetched at each call, so a later SetSettings reaches parts handed out
    // before.
    return {m_store, m_counters, [this] { return Settings(); }, ScanInfoInUse, ScanInfoSaved,
            [this] { TakeMediumIdentity(); }};
}

void ScanSession::SetRange(quint64 first, quint64 end)
{
    ScanRange[0] = first;
    ScanRange[1] = end;
}

void ScanSession::SetWorkFolder(const QString &folder)
{
    QMutexLocker lock(&m_volumeMutex);
    m_workFolder = folder;
}

QString ScanSession::WorkFolder() const
{
    QMutexLocker lock(&m_volumeMutex);
    return m_workFolder;
}

std::atomic<bool> &ScanSession::AbortRequested()
{
    return g_AbortRequested;
}

QList<USERHEADER> ScanSession::ScanList() const
{
    QList<USERHEADER> list;
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(m_store.CheckedHeaderList))
        list.append(*h);
    return list;
}

std::function<bool()> ScanSession::StopTest()
{
    std::atomic<bool> &abort = AbortRequested();
    // Captures the flag and not the session, so the test does not depend on the session's
    // lifetime.
    return [&abort] { return abort.load(); };
}

QString ScanSession::TotalsText() const
{
    const ScanCounters &c = m_counters;
    // The three counters are loaded one after another, so during a scan the text may mix values
    // from slightly different moments.
    return WorkerThread::GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load());
}

QRawRecoveryThread &ScanSession::RawScanThread()
{
    if (!m_rawScan) {
        m_rawScan = std::make_unique<QRawRecoveryThread>(Parts());
        m_rawScan->SetResultModel(&m_model);
    }
    return *m_rawScan;
}

VolumeScanner *ScanSession::VolumeScannerFor(FsClassCode fileSystem)
{
    {
        // The lock ends with this block. MakeScannerOnOwnThread waits for the session's thread,
        // which takes the same mutex in its own call here; holding it across that wait would block
        // both.
        QMutexLocker lock(&m_scannersMutex);
        const auto it = m_scanners.find(fileSystem);
        if (it != m_scanners.end())
            return it->second.get();
    }
    // A worker and its reader live on the session's thread, whichever thread
    // first asks for them (the resume thread, for a saved scan): their queued
    // progress signals are delivered there, also after the asking thread has
    // ended.
    if (QThread::currentThread() != thread())
        return MakeScannerOnOwnThread(fileSystem);
    std::unique_ptr<VolumeScanner> scanner = VolumeScannerRegistry::Create(fileSystem, *this);
    VolumeScanner *made = scanner.get();
    if (made) {
        // Only the session's thread gets this far, so two askers cannot both insert a scanner for
        // one file system. A null from the registry is not stored, and the next request tries
        // again.
        QMutexLocker lock(&m_scannersMutex);
        m_scanners.emplace(fileSystem, std::move(scanner));
    }
    return made;
}

// The session's thread makes the worker; the asking thread waits for it,
// and gives up (null) when the stop flag rises: whoever waits for the asking
// thread raises the flag first (WorkerThread::StopAndWait), so neither
// thread waits for the other for ever.
VolumeScanner *ScanSession::MakeScannerOnOwnThread(FsClassCode fileSystem)
{
    struct Handoff
    {
        QMutex Mutex;
        QWaitCondition Done;
        bool Finished = false;
        VolumeScanner *Made = nullptr;
    };
    // Shared by both threads because the asker may give up before the queued call runs; the call
    // then still has a valid place to write its result.
    const auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(
        this,
        [this, fileSystem, handoff] {
            // Made before the handoff is locked: a timed wait must take the mutex again to return,
            // so holding it here would keep the asker from seeing the stop flag.
            VolumeScanner *made = VolumeScannerFor(fileSystem);
            QMutexLocker lock(&handoff->Mutex);
            handoff->Made = made;
            handoff->Finished = true;
            handoff->Done.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&handoff->Mutex);
    // Raising the stop flag does not wake the condition, so the wait is cut into 50 ms slices and
    // the flag is looked at after each. A scanner finished after that stays in the map for the
    // next request.
    while (!handoff->Finished && !AbortRequested().load())
        handoff->Done.wait(&handoff->Mutex, 50);
    return handoff->Made;
}

std::shared_ptr<const FoundFileSource> ScanSession::FilesOf(FsClassCode fileSystem) const
{
    QMutexLocker lock(&m_scannersMutex);
    const auto it = m_scanners.find(fileSystem);
    return it == m_scanners.end() ? nullptr : it->second->Files();
}

void ScanSession::ResetReaders()
{
    m_reparser->Release();
    QMutexLocker lock(&m_scannersMutex);
    for (auto &entry : m_scanners)
        entry.second->ResetReader();
}

std::shared_ptr<const FoundFileSource> ScanSession::FilesOfModelCode(int fileSystem) const
{
    switch (fileSystem) {
    case ResultModel::FsFat:
        return FilesOf(FsClassCode::Fat);
    case ResultModel::FsExFat:
        return FilesOf(FsClassCode::ExFat);
    case ResultModel::FsNtfs:
        return FilesOf(FsClassCode::Ntfs);
    default:
        return nullptr;
    }
}

bool ScanSession::LocateEntry(const tagNTDIR &entry, int fileSystem, quint64 *sector) const
{
    const std::shared_ptr<const FoundFileSource> files = FilesOfModelCode(fileSystem);
    return files && files->FirstDeviceSector(entry, sector);
}

// On the scan's thread, which owns the reader: the find's reading is worked
// out here, so the preview worker never reads the reader during its walk.
void ScanSession::OnPreviewRequested(const tagNTDIR &record, int fileSystem)
{
    const std::shared_ptr<const FoundFileSource> files = FilesOfModelCode(fileSystem);
    // Without a scanner for this file system, or when the reader yields nothing for the record, no
    // preview is asked for.
    std::shared_ptr<const FoundFileSource> detached = files ? files->Detach(record) : nullptr;
    if (detached)
        emit RunningPreviewWanted(record, std::move(detached));
}

bool ScanSession::StartRawScan()
{
    const VolumeRef volume = Volume();
    if (!volume)
        return false;
    QRawRecoveryThread &raw = RawScanThread();
    // The range must be set before the thread starts, since the scan works from it.
    raw.SetSectorRange(ScanRange[0], ScanRange[1]);
    raw.StartScan(volume.get(), volume->DevicePath);
    return true;
}

bool ScanSession::StartVolumeScan(FsClassCode fileSystem)
{
    if (!Volume())
        return false;
    VolumeScanner *scanner = VolumeScannerFor(fileSystem);
    if (!scanner)
        return false;
    scanner->StartScan();
    return true;
}

void ScanSession::StopWorkers()
{
    if (m_rawScan)
        m_rawScan->StopAndWait();
    for (auto &entry : m_scanners)
        entry.second->StopAndWait();
}

void ScanSession::ReleaseWorkers()
{
    // The workers are stopped first, then the map is emptied under the lock and the scanners are
    // destroyed outside it. A lookup in between finds no scanner instead of a dying one, and no
    // destructor runs with the mutex held.
    StopWorkers();
    std::map<FsClassCode, std::unique_ptr<VolumeScanner>> scanners;
    {
        QMutexLocker lock(&m_scannersMutex);
        scanners.swap(m_scanners);
    }
    scanners.clear();
    m_rawScan.reset();
}

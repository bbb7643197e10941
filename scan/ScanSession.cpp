#include "scan/ScanSession.h"

#include "device/ReadDeviceSectors.h"
#include "scan/DeletedPhotoReparser.h"
#include "scan/QRawRecoveryThread.h"
#include "scan/VolumeScanner.h"
#include "scan/VolumeScannerRegistry.h"

#include <QMutexLocker>

void ScanCounters::Reset()
{
    FoundBytes = 0;
    FoundFileCount = 0;
    FoundFolderCount = 0;
    FoundEntryCount = 0;
    FoundDeletedCount = 0;
    NextRawFolderId = 0;
    PreviewCountdown = 0;
}

ScanSession::ScanSession(QObject *parent)
    : QObject(parent), m_model(m_store)
{
    m_model.SetPhotoReparser(&DeletedPhotoReparser::Reparse);
}

ScanSession::~ScanSession()
{
    ReleaseWorkers();
}

void ScanSession::SetVolume(const VolumeRef &volume)
{
    {
        QMutexLocker lock(&m_volumeMutex);
        m_volume = volume;
    }
    if (volume)
        g_SectorSize = volume->SectorSize ? volume->SectorSize : 512;
    m_model.SetScanVolume(volume.get());
}

VolumeRef ScanSession::Volume() const
{
    QMutexLocker lock(&m_volumeMutex);
    return m_volume;
}

void ScanSession::SetRange(quint64 first, quint64 end)
{
    ScanRange[0] = first;
    ScanRange[1] = end;
}

std::atomic<bool> &ScanSession::AbortRequested()
{
    return g_AbortRequested;
}

QRawRecoveryThread &ScanSession::RawScanThread()
{
    if (!m_rawScan) {
        m_rawScan = std::make_unique<QRawRecoveryThread>();
        m_rawScan->SetResultModel(&m_model);
    }
    return *m_rawScan;
}

VolumeScanner *ScanSession::VolumeScannerFor(FsClassCode fileSystem)
{
    const auto it = m_scanners.find(fileSystem);
    if (it != m_scanners.end())
        return it->second.get();
    std::unique_ptr<VolumeScanner> scanner = VolumeScannerRegistry::Create(fileSystem, *this);
    VolumeScanner *made = scanner.get();
    if (made)
        m_scanners.emplace(fileSystem, std::move(scanner));
    return made;
}

bool ScanSession::StartRawScan()
{
    const VolumeRef volume = Volume();
    if (!volume)
        return false;
    QRawRecoveryThread &raw = RawScanThread();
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
    StopWorkers();
    m_scanners.clear();
    m_rawScan.reset();
}

#include "fs/hfs/QThreadScanVolume.h"

#include "device/ReadDeviceSectors.h"
#include "fs/hfs/HfsBlockScan.h"
#include "fs/hfs/HfsSectorReader.h"
#include "fs/hfs/HfsVolumeGeometry.h"
#include "fs/hfs/HfsVolumePlace.h"
#include "results/model/ResultStore.h"
#include "scan/RawFileSys.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScannerRegistry.h"

#include <QMutexLocker>

QThreadScanVolume::QThreadScanVolume(ScanSession &session, QObject *parent) : VolumeScanner(session, parent)
{
    RelayToVolumeScannerSignals();
}

QThreadScanVolume::~QThreadScanVolume()
{
    // The scan reads this object's members: it ends before they go.
    StopAndWait();
}

void QThreadScanVolume::RelayToVolumeScannerSignals()
{
    // Direct: the relayed signal leaves from the scan thread in the order of
    // the original, and reaches the window queued.
    const auto direct = Qt::DirectConnection;
    connect(this, &QThreadScanVolume::initialToolBarSettingsForMacFileSys, this, &VolumeScanner::ScanStarted,
            direct);
    connect(this, &QThreadScanVolume::DeletedScanMaxProgress, this, &VolumeScanner::ProgressMaximum, direct);
    connect(this, &QThreadScanVolume::DeletedScanSectorRead, this, &VolumeScanner::ProgressText, direct);
    connect(this, &QThreadScanVolume::FileFoundForPID, this, &VolumeScanner::FoundTotals, direct);
    connect(this, &QThreadScanVolume::HideRawRecoverWidget, this, &VolumeScanner::ScanFinished, direct);
    connect(this, &QThreadScanVolume::GetPreview, this, &VolumeScanner::PreviewWanted, direct);
}

void QThreadScanVolume::StartScan()
{
    if (isRunning()) {
        WakeCondition.wakeOne();
        return;
    }
    ScanSession &session = Session();
    const VolumeRef volume = session.Volume();
    session.Model().ClearResultModel();
    session.Model().ResetForScan();
    RequestStart([&] {
        m_volume = volume ? *volume : VOLUMEINFO();
        m_firstBlock = session.ScanRange[0];
        m_endBlock = session.ScanRange[1];
        m_source = CurrentSectorSource();
        m_lastSetup = HfsSetupResult::Refused;
    });
}

quint64 QThreadScanVolume::FirstBlock() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_firstBlock;
}

quint64 QThreadScanVolume::EndBlock() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_endBlock;
}

HfsSetupResult QThreadScanVolume::LastSetupResult() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_lastSetup;
}

quint32 QThreadScanVolume::GetSectorsPerBlock(const VOLUMEINFO &volume)
{
    const HfsVolumePlace place = HfsVolumePlace::FromRecord(volume);
    const HfsSectorReader reader(place.DevicePath, CurrentSectorSource());
    static const std::atomic<bool> never{false};
    return HfsVolumeGeometry(place, reader, never).GetSectorsPerBlock();
}

void QThreadScanVolume::DoWork()
{
    Session().TakeMediumIdentity();
    VOLUMEINFO volume;
    quint64 first, end;
    std::shared_ptr<SectorSource> source;
    {
        QMutexLocker lock(&ParamsMutex);
        volume = m_volume;
        first = m_firstBlock;
        end = m_endBlock;
        source = m_source;
    }
    // The recognisers count 512-byte sectors during this scan, as its finds do.
    g_SectorSize = HfsSectorReader::SectorBytes;
    emit initialToolBarSettingsForMacFileSys();
    emit ShowRawRecoveryFiles();
    ScanVolume(volume, first, end, std::move(source));
}

void QThreadScanVolume::ScanVolume(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock,
                                   std::shared_ptr<SectorSource> source)
{
    const std::atomic<bool> &abort = StopFlag();
    ResultModel *model = &Session().Model();
    // The totals start at zero even when the volume is refused.
    RawFileSys scanner(Session().Parts());
    scanner.SetResultModel(model);
    scanner.BeginFiling();
    const HfsVolumePlace place = HfsVolumePlace::FromRecord(volume);
    const HfsSectorReader reader(place.DevicePath, std::move(source));
    HfsVolumeGeometry geometry(place, reader, abort);
    HfsVolumeGeometry::EstimateProgress progress;
    progress.Started = [this] { emit GetCatalogFileNode_BadHeader(); };
    progress.SectorsToRead = [this](quint64 n) { emit SetMaxProgressForCatalogNodeSize(ulong(n)); };
    progress.Progress = [this](quint64 n) { emit GetCatalogFileNodeSize_BadHeaderProgress(ulong(n)); };
    const HfsSetupResult setup = geometry.ReadVolumeGeometry(progress);
    {
        QMutexLocker lock(&ParamsMutex);
        m_lastSetup = setup;
    }
    if (reader.SourceLost()) {
        NoteSourceLost(); // a source that read well and stopped: not a volume it cannot read
        return;
    }
    if (setup == HfsSetupResult::Refused)
        ReportRefusal(volume, place, reader, firstBlock, endBlock, geometry.BlockSize() != 0);
    if (setup != HfsSetupResult::Ready)
        return;

    // Folders are made here, on the scan thread, before their first file.
    connect(&scanner, &RawFileSys::AddDirToTree, model, &ResultModel::GetDirRawRecovery, Qt::DirectConnection);
    connect(&scanner, &RawFileSys::CreateDirTreeRootItem, model, qOverload<>(&ResultModel::SetDirTreeItem),
            Qt::DirectConnection);
    connect(&scanner, &RawFileSys::GetPreview, this, &QThreadScanVolume::GetPreview);
    connect(&scanner, &RawFileSys::FileFoundForPID, this, &QThreadScanVolume::FileFoundForPID);
    HfsBlockScan scan(scanner, reader, abort);
    connect(&scan, &HfsBlockScan::DeletedScanMaxProgress, this, &QThreadScanVolume::DeletedScanMaxProgress);
    connect(&scan, &HfsBlockScan::DeletedScanSectorRead, this, &QThreadScanVolume::DeletedScanSectorRead);
    const HfsBlockScan::Blocks blocks{geometry.BlockOrigin(), geometry.SectorsPerBlock(), geometry.BlockCount()};
    scan.ScanHfsVolume(blocks, firstBlock, endBlock);
    if (reader.SourceLost() || scanner.SourceLost())
        NoteSourceLost();
    // Blocks that could not be read mark no folder: the scan goes by content
    // and lists no folder of the volume, and its finds are grouped by type,
    // so no folder's listing was cut short by them.
}

// The volume cannot be scanned by block: the window is told why, with the
// device sectors that the chosen block range covers, as the drive window
// counted its blocks (the record's sector size, the block size read before
// the scan or 8 sectors of 512 bytes), for a raw scan of them.
void QThreadScanVolume::ReportRefusal(const VOLUMEINFO &volume, const HfsVolumePlace &place,
                                      const HfsSectorReader &reader, quint64 firstBlock, quint64 endBlock,
                                      bool headerRead)
{
    static const std::atomic<bool> never{false};
    const quint64 blockBytes = quint64(HfsVolumeGeometry(place, reader, never).GetSectorsPerBlock()) * 512;
    const quint32 sectorSize = (volume.SectorSize >= 512 && volume.SectorSize % 512 == 0) ? volume.SectorSize : 512;
    const quint64 perBlock = qMax<quint64>(1, blockBytes / sectorSize);
    const quint64 base = volume.FsClass == FsClassCode::HfsPlusOrNone ? volume.StartSector : volume.HfsStartSector;
    const quint64 sectors = volume.SectorCount ? volume.SectorCount : volume.SizeBytes / sectorSize;
    const auto at = [&](quint64 block) {
        quint64 offset = 0;
        if (__builtin_mul_overflow(block, perBlock, &offset) || offset > sectors)
            offset = sectors;
        return base + offset;
    };
    // The last whole block ends the range: the sectors after it are the volume's too.
    const quint64 end = endBlock >= sectors / perBlock ? base + sectors : at(endBlock);
    QString reason;
    if (headerRead)
        reason = tr("Its catalog could not be found.");
    else if (place.MasterDirectoryBlock)
        reason = tr("Neither its master directory block nor the copy at its end can be read.");
    else
        reason = tr("Neither its volume header nor the copy at its end can be read.");
    emit VolumeRefused(reason, at(firstBlock), end);
}

void QThreadScanVolume::BeforeEndSignals()
{
    emit SetEndingToolBarSetting();
    emit SetEndingInformation();
}

void QThreadScanVolume::AfterEndSignals()
{
    emit HideRawRecoverWidget(Session().TotalsText());
    emit FileFoundForPID(QString());
}

namespace {

// "Scan Now" on an HFS Plus, HFSX or HFS volume runs the block scan.
std::unique_ptr<VolumeScanner> MakeHfsScanner(ScanSession &session)
{
    return std::make_unique<QThreadScanVolume>(session);
}

[[maybe_unused]] const bool hfsPlusRegistered =
    VolumeScannerRegistry::Register(FsClassCode::HfsPlusOrNone, &MakeHfsScanner);
[[maybe_unused]] const bool hfsRegistered = VolumeScannerRegistry::Register(FsClassCode::Hfs, &MakeHfsScanner);

} // namespace

/*
 * Runs the scan of an HFS-family volume in two stages on the worker thread: it first works out the
 * block geometry, then hands that to a block scan which files its finds through a RawFileSys.
 * StartScan clears the model and takes copies of the volume record and sector source; DoWork
 * copies all parameters under ParamsMutex and works without the lock. The set-up result is stored
 * between the stages, and anything but Ready ends the scan there.
 */
#include "scan/QThreadScanVolume.h"

#include "device/ReadDeviceSectors.h"
#include "results/model/ResultModel.h"
#include "scan/HfsBlockScan.h"
#include "scan/HfsSectorReader.h"
#include "scan/HfsVolumeGeometry.h"
#include "scan/HfsVolumePlace.h"
#include "scan/RawFileSys.h"

#include <QMutexLocker>

QThreadScanVolume::QThreadScanVolume(QObject *parent) : WorkerThread(parent)
{
    // GetPreview is relayed queued with a tagNTDIR by value, which Qt can copy between threads
    // only for a registered type.
    qRegisterMetaType<tagNTDIR>();
}

QThreadScanVolume::~QThreadScanVolume()
{
    // The scan reads this object's members: it ends before they go.
    StopAndWait();
}

// Each text is parsed alone, so "100" with "abc" gives first block 100 and end block 0. Both are
// stored under one lock, so DoWork can't pick up the start of one range with the end of another.
void QThreadScanVolume::SetSectorRange(const QString &firstBlock, const QString &endBlock)
{
    bool ok = false;
    const quint64 f = firstBlock.trimmed().toULongLong(&ok);
    const quint64 first = ok ? f : 0;
    const quint64 e = endBlock.trimmed().toULongLong(&ok);
    QMutexLocker lock(&ParamsMutex);
    m_firstBlock = first;
    m_endBlock = ok ? e : 0;
}

void QThreadScanVolume::StartScan(const VOLUMEINFO *volume)
{
    // This check comes before the model is cleared, since a running scan is still filing its finds
    // there.
    if (isRunning()) {
        WakeCondition.wakeOne();
        return;
    }
    ResultModel *model;
    {
        // Only the pointer is read under the lock; the model is emptied after it is released.
        QMutexLocker lock(&ParamsMutex);
        model = m_model;
    }
    if (model) {
        model->ClearResultModel();
        model->ResetForScan();
    }
    RequestStart([&] {
        m_volume = volume ? *volume : VOLUMEINFO();
        m_source = CurrentSectorSource();
        // Back to Refused, so a scan that ends before its set-up is done doesn't show the result
        // of the one before.
        m_lastSetup = HfsSetupResult::Refused;
    });
}

void QThreadScanVolume::SetResultModel(ResultModel *model)
{
    QMutexLocker lock(&ParamsMutex);
    m_model = model;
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
    // The geometry wants a stop flag, but this call belongs to no scan: the flag stays false, so a
    // running scan's stop request doesn't reach it.
    static const std::atomic<bool> never{false};
    return HfsVolumeGeometry(place, reader, never).GetSectorsPerBlock();
}

void QThreadScanVolume::DoWork()
{
    VOLUMEINFO volume;
    quint64 first, end;
    ResultModel *model;
    std::shared_ptr<SectorSource> source;
    {
        QMutexLocker lock(&ParamsMutex);
        volume = m_volume;
        first = m_firstBlock;
        end = m_endBlock;
        model = m_model;
        source = m_source;
    }
    // The recognisers count 512-byte sectors during this scan, as its finds do.
    g_SectorSize = HfsSectorReader::SectorBytes;
    emit initialToolBarSettingsForMacFileSys();
    emit ShowRawRecoveryFiles();
    // Comes after g_SectorSize is set, because the RawFileSys made in there takes its sector size
    // from it in its constructor.
    ScanVolume(volume, first, end, model, std::move(source));
}

void QThreadScanVolume::ScanVolume(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock,
                                   ResultModel *model, std::shared_ptr<SectorSource> source)
{
    const std::atomic<bool> &abort = StopFlag();
    // The totals start at zero even when the volume is refused.
    RawFileSys scanner;
    scanner.SetResultModel(model);
    scanner.BeginFiling();
    const HfsVolumePlace place = HfsVolumePlace::FromRecord(volume);
    const HfsSectorReader reader(place.DevicePath, std::move(source));
    HfsVolumeGeometry geometry(place, reader, abort);
    HfsVolumeGeometry::EstimateProgress progress;
    // These callbacks run on the scan thread and only emit signals, so the geometry code needs no
    // knowledge of this class.
    progress.Started = [this] { emit GetCatalogFileNode_BadHeader(); };
    progress.SectorsToRead = [this](quint64 n) { emit SetMaxProgressForCatalogNodeSize(ulong(n)); };
    progress.Progress = [this](quint64 n) { emit GetCatalogFileNodeSize_BadHeaderProgress(ulong(n)); };
    const HfsSetupResult setup = geometry.ReadVolumeGeometry(progress);
    {
        // Stored before the blocks are scanned, so LastSetupResult already answers for this scan
        // while it runs.
        QMutexLocker lock(&ParamsMutex);
        m_lastSetup = setup;
    }
    if (setup != HfsSetupResult::Ready)
        return;

    connect(&scanner, &RawFileSys::AddDirToTree, this, &QThreadScanVolume::AddDirToTree, Qt::DirectConnection);
    connect(&scanner, &RawFileSys::CreateDirTreeRootItem, this, &QThreadScanVolume::CreateDirTreeRootItem,
            Qt::DirectConnection);
    connect(&scanner, &RawFileSys::GetPreview, this, &QThreadScanVolume::GetPreview);
    connect(&scanner, &RawFileSys::FileFoundForPID, this, &QThreadScanVolume::FileFoundForPID);
    // Declared after the scanner and reader it works with, so it is destroyed before them.
    HfsBlockScan scan(scanner, reader, abort);
    connect(&scan, &HfsBlockScan::DeletedScanMaxProgress, this, &QThreadScanVolume::DeletedScanMaxProgress);
    connect(&scan, &HfsBlockScan::DeletedScanSectorRead, this, &QThreadScanVolume::DeletedScanSectorRead);
    const HfsBlockScan::Blocks blocks{geometry.BlockOrigin(), geometry.SectorsPerBlock(), geometry.BlockCount()};
    scan.ScanHfsVolume(blocks, firstBlock, endBlock);
}

void QThreadScanVolume::BeforeEndSignals()
{
    emit SetEndingToolBarSetting();
    emit SetEndingInformation();
}

void QThreadScanVolume::AfterEndSignals()
{
    // The scanner of ScanVolume is gone by now; the text comes from counters kept outside it,
    // which BeginFiling zeroed even for a refused volume.
    emit HideRawRecoverWidget(RawFileSys::GetTotalFoundText());
    emit FileFoundForPID(QString());
}

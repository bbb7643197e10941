#pragma once

#include "device/VOLUMEINFO.h"
#include "results/model/tagNTDIR.h"
#include "scan/HfsRecords.h"
#include "scan/WorkerThread.h"

#include <QString>

#include <memory>

class ResultModel;
class SectorSource;

// The worker thread of the scan of an HFS Plus, HFSX or HFS volume: sets up
// the volume's geometry and runs its block scan on its own thread for the
// results window, which owns one such object and connects its signals once.
// The folder signals (CreateDirTreeRootItem, AddDirToTree) are relayed on the
// scan thread, so a folder exists before its first file is filed; all other
// signals reach the window queued.
//
// Every read of a scan goes through the sector source that was current when
// the scan was requested; block numbers count allocation blocks of the volume.
class QThreadScanVolume : public WorkerThread
{
    Q_OBJECT

public:
    explicit QThreadScanVolume(QObject *parent = nullptr);
    ~QThreadScanVolume() override;

    // The block range, first block and end block (not included), as decimal
    // texts; a text that is not a number gives 0.
    void SetSectorRange(const QString &firstBlock, const QString &endBlock);
    // The start request. While a scan of this object runs nothing changes
    // (that scan goes on). Otherwise the result model is emptied, the volume
    // record copied and the scan started.
    void StartScan(const VOLUMEINFO *volume);
    // The model the scan files its finds into (kept for every later scan).
    void SetResultModel(ResultModel *model);

    // Sectors (512 bytes) per allocation block of a volume, for sizing the
    // block range before a scan: from its volume header or master directory
    // block, 8 when it has no usable one.
    static quint32 GetSectorsPerBlock(const VOLUMEINFO &volume);

    quint64 FirstBlock() const;
    quint64 EndBlock() const;
    // How the set-up of the last scan ended.
    HfsSetupResult LastSetupResult() const;

signals:
    void GetPreview(const tagNTDIR &record, const QString &typeName);
    void initialToolBarSettingsForMacFileSys();
    void ShowRawRecoveryFiles();
    void AddDirToTree(tagNTDIR *folder, const QString &name, char category);
    void HideRawRecoverWidget(const QString &totals);
    void FileFoundForPID(const QString &totals);
    void GetCatalogFileNode_BadHeader();
    void SetMaxProgressForCatalogNodeSize(ulong sectors);
    void GetCatalogFileNodeSize_BadHeaderProgress(ulong sectors);
    void DeletedScanMaxProgress(ulong blocks);
    void DeletedScanSectorRead(const QString &label, const QString &sectorText, ulong done, const QString &elapsed,
                               const QString &remaining);
    void CreateMacFileSysLog(const QString &, const QString &, const QString &);         // never emitted
    void TotalFilesAndFolderCountLog(const QString &, const QString &, const QString &); // never emitted
    void SetEndingToolBarSetting();
    void SetEndingInformation();
    void CreateDirTreeRootItem();

protected:
    void DoWork() override;
    void BeforeEndSignals() override;
    void AfterEndSignals() override;

private:
    void ScanVolume(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock, ResultModel *model,
                    std::shared_ptr<SectorSource> source);

    // Parameters of the requests (ParamsMutex).
    VOLUMEINFO m_volume;
    quint64 m_firstBlock = 0;
    quint64 m_endBlock = 0;
    ResultModel *m_model = nullptr;
    std::shared_ptr<SectorSource> m_source;
    HfsSetupResult m_lastSetup = HfsSetupResult::Refused;
};

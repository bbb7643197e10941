#pragma once

#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "fs/hfs/HfsRecords.h"
#include "scan/VolumeScanner.h"

#include <QString>

#include <memory>

class HfsSectorReader;
class ResultModel;
class SectorSource;
struct HfsVolumePlace;

// The worker of the scan of an HFS Plus, HFSX or HFS volume: sets up the
// volume's geometry and runs its block scan on its own thread, over the
// volume and range of its scan session (the range counts allocation blocks
// of the volume). It files its folders and finds into the session's model on
// the scan thread, so a folder exists before its first file; every signal
// reaches the window queued. The signals under this scan's own names are
// also sent as the VolumeScanner signals the results window listens to.
//
// Every read of a scan goes through the sector source that was current when
// the scan was requested. Blocks that cannot be read are scanned as zeros
// and the scan goes on; they mark no folder damaged: the scan goes by
// content and lists no folder of the volume, so no listing is cut short by
// them. A catalog that cannot be read does not refuse the volume (see
// HfsVolumeGeometry).
class QThreadScanVolume : public VolumeScanner
{
    Q_OBJECT

public:
    explicit QThreadScanVolume(ScanSession &session, QObject *parent = nullptr);
    ~QThreadScanVolume() override;

    // The start request over the session's volume and block range. While a
    // scan of this object runs nothing changes (that scan goes on).
    // Otherwise the session's model is emptied, the volume record and range
    // copied and the scan started.
    void StartScan() override;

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

protected:
    void DoWork() override;
    void BeforeEndSignals() override;
    void AfterEndSignals() override;

private:
    void RelayToVolumeScannerSignals();
    void ReportRefusal(const VOLUMEINFO &volume, const HfsVolumePlace &place, const HfsSectorReader &reader,
                       quint64 firstBlock, quint64 endBlock, bool headerRead);
    void ScanVolume(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock,
                    std::shared_ptr<SectorSource> source);

    // Parameters of the requests (ParamsMutex).
    VOLUMEINFO m_volume;
    quint64 m_firstBlock = 0;
    quint64 m_endBlock = 0;
    std::shared_ptr<SectorSource> m_source;
    HfsSetupResult m_lastSetup = HfsSetupResult::Refused;
};

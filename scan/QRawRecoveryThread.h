#pragma once

#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "scan/ScanSessionParts.h"
#include "scan/WorkerThread.h"

#include <QString>

class ResultModel;

// Runs the raw signature scan of a sector range on its own thread for the
// results window, which owns one such object and connects its signals once.
// The scanner is made afresh on the thread for every scan; its signals are
// relayed under this object's names: the two folder relays (CreateDirTree,
// SetDirToTree) directly on the scan thread, so the folder exists before its
// first file is filed; all others queued to the thread that owns this object.
class QRawRecoveryThread : public WorkerThread
{
    Q_OBJECT

public:
    // The scans count into the session's counters and read its settings.
    explicit QRawRecoveryThread(const ScanSessionParts &parts, QObject *parent = nullptr);
    ~QRawRecoveryThread() override;

    // The range: first sector and end sector (not included).
    void SetSectorRange(quint64 start, quint64 end);
    // The same from decimal texts (a text that is not a number gives 0).
    void SetSectorRange(const QString &start, const QString &end);
    // The start request: keeps the volume and device path and starts the
    // scan, or raises the stop flag when a scan runs.
    void StartScan(VOLUMEINFO *volume, const QString &devicePath);
    // The model the scan files its finds into (kept for every later scan).
    void SetResultModel(ResultModel *model);

    quint64 StartSector() const;
    quint64 EndSector() const;
    QString DevicePath() const;

signals:
    void OnFileFoundForPID(const QString &totals);
    void GetFilePreview(const tagNTDIR &record, const QString &typeName);
    void CreateDirTree();
    void SetDirToTree(tagNTDIR *folder, const QString &name, char category);
    void initialToolBarOptionForRawRecovery();
    void CreateRawRecoveryLog(const QString &, const QString &, const QString &); // never emitted
    void SetSectorReadText(const QString &label, const QString &sectorText, ulong done, const QString &elapsed,
                           const QString &remaining);
    void SetMaximumProgressRange(ulong sectors);
    void SetRawRecoverWidgetVisibility(const QString &totals);
    void ShowRawFileProgressValue();
    void ShowRawRecoveryFiles();   // never emitted
    void HideRawRecoveryWidget();  // never emitted
    void ShowDiskTree();

protected:
    void DoWork() override;
    void AfterEndSignals() override;

private:
    void ScanRawVolume();

    // Parameters of the requests (ParamsMutex).
    VOLUMEINFO *m_volume = nullptr;  // not owned; the scan does not use it
    QString m_devicePath;
    quint64 m_startSector = 0;
    quint64 m_endSector = 0;
    ResultModel *m_model = nullptr;
    const ScanSessionParts m_parts;
};

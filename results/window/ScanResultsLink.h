#pragma once

#include "results/window/ResultsWindowLink.h"

#include <QPointer>

class ScanResults;

// The drive window's way to the results window: makes a new ScanResults for
// every scan (deleting the one before) and hands it the volume and the scan.
class ScanResultsLink : public ResultsWindowLink
{
public:
    QMainWindow *RecreateResultsWindow() override;
    void ResetScanView() override;
    void SetScanVolume(const VolumeRef &volume) override;
    void StartMacFileSysScan(qint64 first, qint64 last) override;
    void StartScanOnVolume(qint64 first, qint64 last) override;
    void StartResumeRecovery(const QString &path, const VolumeRef &medium) override;

    ScanResults *Window() const;

    // Installs the program's one link (called once at start-up).
    static void InstallDefault();

private:
    QPointer<ScanResults> m_window;
};

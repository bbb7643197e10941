#pragma once

#include "results/window/ResultsWindowLink.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

// Stands in for the results window: a plain main window with its OnGoBack().
class StandInResultsWindow : public QMainWindow
{
    Q_OBJECT
signals:
    void OnGoBack();
};

// Records what the drive window hands to the results window.
class RecordingResultsLink : public ResultsWindowLink
{
public:
    RecordingResultsLink() { Install(this); }
    ~RecordingResultsLink() override
    {
        Install(nullptr);
        delete window;
    }

    QMainWindow *RecreateResultsWindow() override
    {
        delete window; // the previous window goes before the new one exists
        window = new StandInResultsWindow();
        ++windowsMade;
        calls << "Recreate";
        return window;
    }
    void ResetScanView() override { calls << "ResetScanView"; }
    void SetScanVolume(const VolumeRef &v) override
    {
        calls << "SetScanVolume";
        volume = v;
    }
    void StartMacFileSysScan(qint64 f, qint64 l) override
    {
        calls << QStringLiteral("StartMacFileSysScan %1 %2").arg(f).arg(l);
    }
    void StartScanOnVolume(qint64 f, qint64 l) override
    {
        calls << QStringLiteral("StartScanOnVolume %1 %2").arg(f).arg(l);
    }
    void StartResumeRecovery(const QString &path, const VolumeRef &m) override
    {
        calls << QStringLiteral("StartResumeRecovery ") + path;
        medium = m;
    }

    QPointer<StandInResultsWindow> window;
    int windowsMade = 0;
    VolumeRef volume;
    VolumeRef medium; // the medium a resume was started on (null: an image, or none chosen)
    QStringList calls;
};

#pragma once

#include "device/DeviceList.h"

#include <QString>
#include <QtGlobal>

class QMainWindow;

// How the drive window reaches the results window without knowing its class:
// the results subsystem installs one link at start-up (Install), and tests
// install a recording stand-in. The link owns the one current results window
// and keeps the program-wide results-window pointer in step with it.
//
// The window a link returns must carry the signal OnGoBack(), which the drive
// window connects to its OnThisPage().
class ResultsWindowLink
{
public:
    virtual ~ResultsWindowLink() = default;

    // Deletes the current results window (clearing the global pointer before
    // the window goes), makes a new one without parent, makes it the global
    // results window and returns it.
    virtual QMainWindow *RecreateResultsWindow() = 0;
    // The calls the drive window makes on the new window, in this order.
    virtual void ResetScanView() = 0;
    virtual void SetScanVolume(const VolumeRef &volume) = 0;
    virtual void StartMacFileSysScan(qint64 first, qint64 last) = 0;
    virtual void StartScanOnVolume(qint64 first, qint64 last) = 0;
    // Loads a saved scan (a scan-information file) into the new window;
    // medium: the device-list record taken for its disk or volume, with its
    // identity as read (null for an image file).
    virtual void StartResumeRecovery(const QString &, const VolumeRef & /*medium*/) {}

    // The link of this run; null until the results subsystem installs one.
    static ResultsWindowLink *Installed();
    // Installs a link (not owned; null removes it).
    static void Install(ResultsWindowLink *link);
};

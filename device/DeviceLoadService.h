#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>

// How the start-up dialog and the drive-list loaders rebuild the device list
// and learn of disks that come and go. The real service runs the whole-disk
// discovery and the volume list and owns the arrival watch; tests put a fake
// in its place (AppServices::SetDevices).
//
// The base class is a service that finds nothing: it builds an empty list and
// sends a single disk notice when the watch starts.
class DeviceLoadService : public QObject
{
    Q_OBJECT

public:
    explicit DeviceLoadService(QObject *parent = nullptr);
    ~DeviceLoadService() override;

    // Loader thread: build a fresh list of disks and volumes. Builds are
    // serialised by the caller (one at a time in the whole program).
    virtual void Build();
    // The same, ending early (what came is the list) once `stop` is set: a
    // loader that goes away (the program quits) does not wait for it.
    virtual void BuildUntilStopped(const std::atomic<bool> &stop);
    // GUI thread, after Build() has returned: make the fresh list the live
    // device list (g_DeviceList). Windows are told afterwards.
    virtual void Publish();
    // GUI thread: start watching for disks; every disk attached or removed
    // (and every disk present when the watch starts) emits DiskNotice() on
    // the GUI thread, except while a scan or an imaging runs (then it sets
    // GlobalApp::DriveRefreshPending instead). StopWatch() ends the watch
    // and joins its thread.
    virtual void StartWatch();
    virtual void StopWatch();

signals:
    void DiskNotice();
    // Publish() put a list in place in which these media reported no size
    // (the windows tell the user, one "Size Missing" box per medium).
    void SizeMissing(const QStringList &media);
};

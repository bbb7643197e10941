#pragma once

#include "device/DeviceLoadService.h"
#include "device/DeviceLoad.h"

#include <QMutex>

#include <memory>

class DiskServices;
class QAutoRefreshDriveThread;

// The device-load service of the program: the whole-disk discovery and the
// volume list on the loader thread, the new list put in place on the GUI
// thread, and the disk watch. Disk notices that arrive while a scan or an
// image creation runs set GlobalApp::DriveRefreshPending instead. A build
// waits for the disks' listings DeviceLoad::Patience() at most; a listing
// that comes in later counts, while the watch runs, as a notice of its disk.
class SystemDeviceLoadService : public DeviceLoadService
{
    Q_OBJECT

public:
    // Over the disk services the program's start chose (fakes in tests);
    // without any it finds nothing.
    explicit SystemDeviceLoadService(std::shared_ptr<DiskServices> services, QObject *parent = nullptr);
    ~SystemDeviceLoadService() override;

    void Build() override;
    void BuildUntilStopped(const std::atomic<bool> &stop) override;
    void Publish() override;
    void StartWatch() override;
    void StopWatch() override;

private:
    std::shared_ptr<DiskServices> m_services;
    QMutex m_resultMutex;
    DeviceLoadResult m_result;
    bool m_built = false;
    std::unique_ptr<QAutoRefreshDriveThread> m_watch;
    QMetaObject::Connection m_noticeLink;
};

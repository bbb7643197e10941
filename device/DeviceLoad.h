#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <atomic>
#include <memory>

class DiskServices;

// The outcome of one device load: the new device list (disks, then their
// volumes, numbered from 1 in list order) and the media that reported no size.
struct DeviceLoadResult
{
    QList<VOLUMEINFO> Devices;
    QStringList SizeMissing;
    // Disks whose listing was not in when the load ended (ListingPending):
    // a fresh load is due once it is (DiskSurvey's late-listing handler).
    int PendingDisks = 0;
};
Q_DECLARE_METATYPE(DeviceLoadResult)

// How long a load waits for the disks' listings.
struct DeviceLoadWait
{
    // From the load's start; a disk not listed by then is shown with its
    // last listing (or alone), marked ListingPending. 0: no limit.
    int PatienceMs = 0;
    // Set: the load stops waiting at once (the program quits, the window
    // that asked went away); what came is the result.
    const std::atomic<bool> *Stop = nullptr;
    // Past PatienceMs, the listing of a disk that failed a read is waited
    // for until it is in: a one-shot listing, which no later load follows,
    // says such a disk does not answer once its few failed reads are in,
    // where a slow, sound disk is still being read. A load of the program's
    // windows waits not (the list is never held for a disk).
    bool WaitForFailingDisks = false;
};

// The device load of the loader threads. The new list is built on the loader
// thread without touching the shared device list; the GUI thread then puts it
// in place of g_DeviceList in one step; the service that ran the load tells
// the windows about media without a size (DeviceLoadService::SizeMissing).
// Windows find their records again by DeviceNumber.
//
// Each disk is listed on its own (DiskSurvey): first its opening sectors are
// read, judged as a scan judges its source (RobustReader), so a disk that no
// longer answers costs a few failed reads and is listed as one that does not
// answer; nothing else of it is then read, by the walk or by the system's
// tools. The disks that answer are listed without waiting for one that does
// not. A disk found not to answer is asked nothing by the loads that follow
// (UnansweringDisks) until it is attached anew or the user asks for it: they
// list it with what its last listing found.
class DeviceLoad
{
public:
    // Loader thread: lists the whole disks and their volumes, waiting for
    // every disk's listing (tests over fake disks, tools that list one disk).
    static DeviceLoadResult Run(DiskServices &services);
    // Loader thread: the same, waiting for the disks' listings as `wait`
    // says; a listing left behind goes on reading with `services`.
    static DeviceLoadResult Run(std::shared_ptr<DiskServices> services, const DeviceLoadWait &wait);

    // GUI thread: replaces the records of g_DeviceList (images included) by
    // the new list; g_NextDeviceNumber continues behind it.
    static void Install(const DeviceLoadResult &result);

    // How long the program's loads wait for the disks: 3000 ms unless
    // changed (tests change it).
    static void SetPatience(int milliseconds);
    static int Patience();
};

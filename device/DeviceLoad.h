#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

class DiskServices;

// The outcome of one device load: the new device list (disks, then their
// volumes, numbered from 1 in list order) and the media that reported no size.
struct DeviceLoadResult
{
    QList<VOLUMEINFO> Devices;
    QStringList SizeMissing;
};
Q_DECLARE_METATYPE(DeviceLoadResult)

// The device load of the loader threads. The new list is built on the loader
// thread without touching the shared device list; the GUI thread then puts it
// in place of g_DeviceList in one step; the service that ran the load tells
// the windows about media without a size (DeviceLoadService::SizeMissing).
// Windows find their records again by DeviceNumber.
class DeviceLoad
{
public:
    // Loader thread: lists the whole disks and their volumes.
    static DeviceLoadResult Run(DiskServices &services);

    // GUI thread: replaces the records of g_DeviceList (images included) by
    // the new list; g_NextDeviceNumber continues behind it.
    static void Install(const DeviceLoadResult &result);
};

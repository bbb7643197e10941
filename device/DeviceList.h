#pragma once

#include "device/VOLUMEINFO.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

using VolumeRef = std::shared_ptr<VOLUMEINFO>;

// The device list: the records of every disk, volume and opened image, in
// the order disks, volumes, images. It owns its records; a holder of a
// VolumeRef keeps its record alive across a rebuild, but windows find a
// record again by DeviceNumber (or DevicePath) after every rebuild.
// All operations are thread-safe.
class DeviceList
{
public:
    DeviceList() = default;
    DeviceList(const DeviceList &) = delete;
    DeviceList &operator=(const DeviceList &) = delete;

    // Gives the record the next device number, appends it and returns it.
    VolumeRef Append(VOLUMEINFO record);
    // Releases every record; with resetNumbers g_NextDeviceNumber restarts at 1.
    void Clear(bool resetNumbers);
    // Removes the record with this number; false when there is none.
    bool Remove(quint32 deviceNumber);

    // A copy of the list in order, safe to walk while the list changes.
    QList<VolumeRef> Records() const;
    VolumeRef FindByDeviceNumber(quint32 deviceNumber) const;
    VolumeRef FindByDevicePath(const QString &devicePath) const;
    // The disk that holds a volume (by ParentNumber), or null.
    VolumeRef FindParent(const VOLUMEINFO &volume) const;
    bool IsEmpty() const;
    int Count() const;

private:
    mutable QMutex m_mutex;
    QList<VolumeRef> m_records;
};

// The one device list of the program.
extern DeviceList g_DeviceList;
// Next DeviceNumber to hand out; 1 at program start.
extern std::atomic<quint32> g_NextDeviceNumber;

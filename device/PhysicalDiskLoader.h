#pragma once

#include "device/DiskLoadState.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QStringList>

class DiskServices;
struct WholeMedium;

// Lists the machine's whole disks as drive records, the first step of every
// device load. Runs on the loader thread and builds a list of its own: the
// shared device list is left alone (the GUI thread puts the new list in its
// place, see DeviceLoad).
class PhysicalDiskLoader
{
public:
    explicit PhysicalDiskLoader(DiskServices &services) : m_services(services) {}

    // The whole disks, numbered from 1 in the system's order. Fills `state`
    // with this load's listings; the names of media that report no size go
    // to `sizeMissing` (the GUI thread tells the user about them). A medium
    // of size 0 (its card pulled, its image detached) is not listed.
    QList<VOLUMEINFO> LoadPhysicalDisks(DiskLoadState &state, QStringList *sizeMissing);

    void LoadCoreStorageInfo(DiskLoadState &state);
    void LoadApfsInfo(DiskLoadState &state);
    void LoadSerialNumbers(DiskLoadState &state);

    // Whether the disk is a mounted disk image (not a sparse bundle): such
    // disks are not listed.
    bool IsDiskImageDevice(const QString &diskName);

private:
    bool MakeDiskRecord(const WholeMedium &medium, const QStringList &removablePaths, DiskLoadState &state,
                        quint32 number, VOLUMEINFO *record);

    DiskServices &m_services;
};

#pragma once

#include "device/DiskLoadState.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QStringList>

class DiskServices;
struct WholeMedium;

// A whole disk as the system lists it, before the disk itself is asked
// anything (PhysicalDiskLoader::ListDisks).
struct DiskCandidate
{
    VOLUMEINFO Record;
    // The system lists it among its removable media (else the disk's own
    // answer says whether it is removable).
    bool RemovableKnown = false;
    // What tells this medium from another one later at the same node: its
    // name, size, block size and model.
    QString MediumKey;
};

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

    // The first part of LoadPhysicalDisks, which asks no disk anything: the
    // disks the system lists, numbered from 1 in its order, each record as
    // far as the system's own lists make it.
    QList<DiskCandidate> ListDisks(DiskLoadState &state, QStringList *sizeMissing);
    // The second part, which asks the disk itself (the tools' answer about
    // it may read it): false for a disk that is not listed (a mounted disk
    // image); else the record is completed.
    bool CompleteDiskRecord(DiskCandidate &candidate);

    void LoadCoreStorageInfo(DiskLoadState &state);
    void LoadApfsInfo(DiskLoadState &state);
    void LoadSerialNumbers(DiskLoadState &state);

    // Whether the disk is a mounted disk image (not a sparse bundle): such
    // disks are not listed.
    bool IsDiskImageDevice(const QString &diskName);

private:
    bool MakeCandidate(const WholeMedium &medium, const QStringList &removablePaths, DiskLoadState &state,
                       quint32 number, DiskCandidate *candidate);

    DiskServices &m_services;
};

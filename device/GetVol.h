#pragma once

#include "device/DiskLoadState.h"
#include "device/DiskutilAnswer.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QObject>

class DiskServices;
class RobustReader;

// What a volume-listing run learns once from the tools for all its disks.
struct VolumeRunFacts
{
    QString StartupDisk;     // the whole disk that holds the volume mounted at "/"
    bool Protection = false; // integrity protection counts as on
};

// One volume-listing run of a device load: adds the volumes of the disks a
// PhysicalDiskLoader listed, from each disk's own partition map (or, for the
// start-up disk under integrity protection, from the tools' listing), then
// the APFS volumes, then completes names and mount points and runs the
// CoreStorage pass. Works on the load's own list, on the loader thread.
class GetVol : public QObject
{
    Q_OBJECT

public:
    GetVol(DiskServices &services, DiskLoadState &state, QObject *parent = nullptr);

    // Appends the volumes of the disks in `devices` (records numbered from 1,
    // disks first) behind them; `nextDeviceNumber` is the next free number
    // and is advanced. Emits OnLoadingFinish() at the end.
    void LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber);
    // The same with the run's facts read before (ReadRunFacts), as a device
    // load lists each disk on its own: only the disks of `devices` are asked
    // about, their names included.
    void LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber, const VolumeRunFacts &facts);
    // What LoadVolumes asks the tools once: the start-up disk and whether
    // integrity protection is on.
    VolumeRunFacts ReadRunFacts();

    // Whether integrity protection counts as on for this system version.
    bool CheckSystemIntegrityProtection(const QString &versionText);

    // Volume facts of one identifier from the tools' answer.
    VolumeFacts ReadVolumeFacts(const QString &identifier, DiskutilAnswer::Listing listing);

    // Builds the record of a volume listed through the tools, numbered from
    // the run's counters, and appends it to the run's list.
    VOLUMEINFO &AddDiskutilVolumeRecord(VOLUMEINFO &parent, const QString &deviceText, const QString &bsdText,
                                        const VolumeFacts &facts, DiskutilAnswer::Listing listing);

    // The volumes of one disk from its partition map; marks the disk where
    // that map could not be read whole.
    void AddPartitionVolumes(VOLUMEINFO &disk);

    // The judgement of the disk's source that the partition walks share with
    // reads made before (a run over one disk); null: each walk judges by its
    // own reads. Not owned.
    void SetSourceJudgement(const RobustReader *judgement) { m_judgement = judgement; }

    // The APFS volumes whose container lives on a disk of `devices`.
    void LoadApfsVolumes(QList<VOLUMEINFO> &devices);
    void LoadApfsVolumes(QList<VOLUMEINFO> &devices, bool protection);

signals:
    void OnLoadingFinish();

private:
    void ListStartupDisk(VOLUMEINFO &disk);
    void LoadVolumes(QList<VOLUMEINFO> &devices, quint32 &nextDeviceNumber, const VolumeRunFacts &facts,
                     bool namesOfTheseDisks);

    DiskServices &m_services;
    DiskLoadState &m_state;
    QList<VOLUMEINFO> m_tempList;  // also: TempListHead, TempListTail
    quint32 m_volumeCounter = 1;   // also: VolumeCounter
    quint32 m_nextDeviceNumber = 1;
    bool m_protection = false;
    const RobustReader *m_judgement = nullptr;
};

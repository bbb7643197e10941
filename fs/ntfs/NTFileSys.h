#pragma once

#include "device/VOLUMEINFO.h"
#include "scan/ScanReaderState.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsReadContext.h"
#include "fs/ntfs/NtfsScanEnvironment.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The NTFS reader: one scan of one volume at a time. The scan takes the MFT
// road when the boot sector (or the volume record) and the MFT's run list
// can be used: the directory walk from the root, the pass over the records
// the walk did not reach, the free-cluster map, and the search of the free
// clusters by content. Otherwise it takes the raw road: a search of every
// sector by content. What it finds goes to the environment's sink; after the
// scan, ReadContext() serves the reading back of found files.
//
// Everything from outside comes in: the sectors through a reader for the
// volume's device (the read gate by default), the sink, the stop test, the
// counters and the header list through the environment.
class NTFileSys : public QObject, private NtfsEvents
{
    Q_OBJECT

public:
    NTFileSys();
    ~NTFileSys() override;

    // The scan's services (see NtfsScanEnvironment). Set before StartScan.
    void SetEnvironment(NtfsScanEnvironment env);
    // The volume: sectors [start, end) of the device at devicePath, as the
    // volume record describes it (sector size, and the geometry found when it
    // was listed). The record is copied.
    void SetVolume(quint64 start, quint64 end, const VOLUMEINFO *volume, const QString &devicePath);
    // Reads the device through reader instead of the read gate (tests).
    void SetSectorReader(SectorReadFn reader);
    // Forgets the results of the last scan (MFT, maps, read context).
    void Clear();
    // One scan, on the caller's thread; returns at its end or on a stop.
    void StartScan();
    // The state a scan-information file keeps: the geometry and the MFT's
    // run table (14-byte entries), or raw mode.
    void SaveState(NtfsReaderState *state) const;
    // Back for the volume set by SetVolume: the boot sector gives the
    // geometry again, the saved run table the MFT (loaded again from the
    // volume when the file holds no usable table). False when neither works
    // and the scan was not a raw one.
    bool RestoreSavedState(const NtfsReaderState &state);

    bool RawMode() const { return m_rawMode; }
    // Whether the last scan's reads found the device lost (it stopped
    // answering past the cache): the scan ended there, its finds kept.
    bool SourceLost() const { return m_volume.SourceLost(); }
    // Why the last scan took the raw road: no boot sector (nor its backup)
    // could be used, or the boot sector was read but its MFT could not.
    enum class RawCause : quint8 { None, NoBootSector, NoMft };
    RawCause LastRawCause() const { return m_rawCause; }
    // Bytes the last scan's raw road (every sector searched) could not read.
    quint64 RawRoadUnreadBytes() const { return m_rawUnreadBytes; }
    const NtfsVolume &Volume() const { return m_volume; }
    // The MFT of the last scan; null on the raw road or before a scan.
    std::shared_ptr<const NtfsMft> Mft() const;
    // What reading found files back needs; null before a scan.
    std::shared_ptr<const NtfsReadContext> ReadContext() const;
    // The counters the scan counts into.
    NtfsCounters Counters() const { return m_counters; }

signals:
    void SetMaxProgressValue(ulong value);
    void SetProgressValue(ulong value);
    void ProcessInfo(QString text);
    void ProcessInfo(QString status, QString elapsed, QString remaining);
    void SetStatusMsg();
    void StepProgressBar();
    // Steps at once: the walk's paced progress.
    void StepProgressBarBy(ulong steps);
    void ErrorInfo(QString text); // declared for the worker's wiring; never emitted

private:
    void MaxProgress(ulong value) override { emit SetMaxProgressValue(value); }
    void Progress(ulong value) override { emit SetProgressValue(value); }
    void Stage(const QString &text) override { emit ProcessInfo(text); }
    void Stage(const QString &status, const QString &elapsed, const QString &remaining) override
    {
        emit ProcessInfo(status, elapsed, remaining);
    }
    void StatusChanged() override { emit SetStatusMsg(); }
    void Step() override { emit StepProgressBar(); }
    void Steps(ulong steps) override { emit StepProgressBarBy(steps); }

    bool FindGeometry(std::optional<NtfsMft> *mft = nullptr);
    void RunScanPasses(NtfsPublisher &publisher, const NtfsScanEnvironment &env);
    void RunRawRoad(NtfsPublisher &publisher, const NtfsScanEnvironment &env);
    void Publish(std::shared_ptr<const NtfsMft> mft, bool rawMode);

    NtfsScanEnvironment m_env;
    VOLUMEINFO m_record;
    QString m_devicePath;
    quint64 m_start = 0;
    quint64 m_end = 0;
    SectorReadFn m_reader;
    NtfsVolume m_volume;
    bool m_rawMode = false;
    RawCause m_rawCause = RawCause::None;
    quint64 m_rawUnreadBytes = 0;

    std::atomic<quint32> m_entries{0};
    std::atomic<quint32> m_folders{0};
    std::atomic<quint32> m_files{0};
    std::atomic<quint64> m_bytes{0};
    NtfsCounters m_counters;

    mutable QMutex m_resultMutex;
    std::shared_ptr<const NtfsMft> m_mft;
    std::shared_ptr<const NtfsReadContext> m_context;
};

#pragma once

#include "device/DeviceList.h"
#include "fs/common/FsVolumeReader.h"
#include "fs/common/ResultModelSink.h"
#include "scan/VolumeScanner.h"

#include <QString>

#include <memory>

// The worker shared by the FAT and exFAT scan threads (QFileSysThread,
// QExFatThread). It scans the volume and range of its scan session with the
// thread's reader: the start request keeps the session's volume and 64-bit
// range, the scan hands the reader the session's model (through a sink the
// worker owns), counters, enabled types, stop flag and work folder, and the
// reader's progress is relayed under the thread's own names, once per
// emission, queued to the window's thread. Afterwards the finds are read back
// through the same reader (saving, the deleted-photo re-parse) until the model
// is emptied.
//
// Everything a scan writes into is owned by the worker or by its session,
// which outlive the scan: a start request that only stops a running scan
// leaves nothing of the caller's in use.
class FsReaderThread : public VolumeScanner
{
    Q_OBJECT

public:
    ~FsReaderThread() override;

    // The start request over the session's volume and range (WorkerThread:
    // with a scan running it only raises the stop flag).
    void StartScan() override;
    std::shared_ptr<const FoundFileSource> Files() const override;
    // Never waits: reads of the finds under way (a preview, a save) are
    // told to stop, and the reader forgets its scan as the last of them
    // ends, at once when none runs.
    void ResetReader() override;
    bool SaveReaderState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreReaderState(const ScanReaderState &state, quint32 sectorSize) override;
    void TakeBackEntry(const tagNTDIR &entry) override;
    quint64 SectorSearchUnreadBytes() const override;

    // The device sectors of the last start request: [StartSector, EndSector).
    quint64 StartSector() const;
    quint64 EndSector() const;

    // Why a volume whose boot sector (exFat: boot region) and backup could
    // not be used was refused, as the window says it.
    static QString RefusalReason(bool exFat, BootFound main, BootFound backup);

signals:
    void SetInitialText();
    void SetProgressMaxValueForFile(ulong value);
    void SetProgressValueForSearching(ulong value);
    void ShowProcessInfo(const QString &text);
    void ShowProcessInfo(const QString &text, const QString &elapsed, const QString &remaining);
    void OnSetStatusMsg();
    void OnStepProgressBar();
    void HideMacFileSysWidget(const QString &totals);
    void AddRootInTree(); // never emitted

protected:
    FsReaderThread(ScanSession &session, std::shared_ptr<FsVolumeReader> reader, QObject *parent);

    // The work step of the file system: announce the scan, PrepareReader,
    // then the reader's scan. On the worker thread.
    virtual void ScanVolume() = 0;
    // The reader's state for a scan-information file, and back.
    virtual void SaveState(ScanReaderState *state, quint32 sectorSize) const = 0;
    virtual bool RestoreState(const ScanReaderState &state, quint32 sectorSize) = 0;

    // Hands the stored request and the session's services to the reader;
    // false when the request holds no volume (nothing to scan). Reads of an
    // earlier scan's finds still under way end first.
    bool PrepareReader();

private:
    class ReaderFiles;

    void DoWork() final;
    void BeforeEndSignals() override;
    void RelayReaderSignals();
    void RelayToVolumeScannerSignals();

    std::shared_ptr<FsVolumeReader> m_reader;
    std::shared_ptr<ReaderFiles> m_files;
    ResultModelSink m_sink;
};

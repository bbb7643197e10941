#pragma once

#include "device/DeviceList.h"
#include "fs/ntfs/NtfsResultModelSink.h"
#include "scan/VolumeScanner.h"

#include <QString>

#include <memory>

class NTFileSys;

// The worker that scans NTFS volumes with the NTFS reader: the scan session
// makes it for the NTFS class (VolumeScannerRegistry) and the results window
// starts it (ScanResults::NtfsThread). A scan hands the reader the session's
// volume, 64-bit range, model (through a sink the worker owns), counters,
// header list and stop flag, relays the reader's progress under the thread's
// own names (queued to the window's thread), and ends with the totals and the
// completion or abort group of the worker-thread pattern. Afterwards the finds
// are read back through the scan's read context (saving, the deleted-photo
// re-parse) until the model is emptied.
//
// A start request while a scan runs only raises the stop flag; it never
// waits. Everything the scan writes into is the worker's or its session's,
// which outlive the scan, so the caller frees nothing the scan still uses.
class QNTFSThread : public VolumeScanner
{
    Q_OBJECT

public:
    explicit QNTFSThread(ScanSession &session, QObject *parent = nullptr);
    ~QNTFSThread() override;

    void StartScan() override;
    std::shared_ptr<const FoundFileSource> Files() const override;
    void ResetReader() override;
    bool SaveReaderState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreReaderState(const ScanReaderState &state, quint32 sectorSize) override;
    quint64 SectorSearchUnreadBytes() const override;

    // The reader the scans run on.
    std::shared_ptr<NTFileSys> Reader() const { return m_reader; }
    // The device sectors of the last start request: [StartSector, EndSector).
    quint64 StartSector() const;
    quint64 EndSector() const;

signals:
    void initialToolBarSettingsForNTFileSys();
    void SetInitialText();
    void HideMacFileSysWidget(const QString &totals);
    void OnSetStatusMsg();
    void SetProgressValueForSearching(ulong value);
    void SetProgressMaxValueForFile(ulong value);
    void AddRootInTree(); // never emitted
    void ShowProcessInfo(const QString &text);
    void ShowProcessInfo(const QString &status, const QString &elapsed, const QString &remaining);
    void OnStepProgressBar();

protected:
    void DoWork() override;
    void BeforeEndSignals() override;

private:
    void RelayReaderSignals();
    void RelayToVolumeScannerSignals();
    // The work step: announces the scan and runs the reader.
    void ScanNTFSVolume();

    std::shared_ptr<NTFileSys> m_reader;
    std::shared_ptr<const FoundFileSource> m_files;
    NtfsResultModelSink m_sink;
};

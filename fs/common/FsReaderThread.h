#pragma once

#include "fs/common/ReaderScanSetup.h"
#include "scan/WorkerThread.h"

#include <QString>

#include <memory>

class FsVolumeReader;

// The worker-thread side shared by the FAT and exFAT scan threads: the start
// request with the volume's 64-bit range, the relays of the reader's
// progress signals under the thread's own names (made once per reader, so
// each emission reaches the window once), and the totals text at the end.
class FsReaderThread : public WorkerThread
{
    Q_OBJECT

public:
    explicit FsReaderThread(QObject *parent = nullptr);
    ~FsReaderThread() override;

    // What every later scan of this thread is handed (sink, counters, types,
    // stop test, work folder). Set while no scan runs.
    void SetScanSetup(const ReaderScanSetup &setup);

    // The start request: device sectors [startSector, endSector) of
    // devicePath, of sectorSize bytes. With a scan running it only raises
    // the stop flag.
    void StartScan(quint64 startSector, quint64 endSector, const QString &devicePath, quint32 sectorSize);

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
    // The reader the thread runs; relays are made to it once.
    void Relay(FsVolumeReader *reader);
    // Hands the stored request to the reader (on the worker thread).
    void PrepareReader(FsVolumeReader &reader);
    void BeforeEndSignals() override;

private:
    FsVolumeReader *m_relayed = nullptr;
    FsVolumeReader *m_current = nullptr;
    ReaderScanSetup m_setup;
    QString m_devicePath;
    quint64 m_startSector = 0;
    quint64 m_endSector = 0;
    quint32 m_sectorSize = 512;
};

#pragma once

#include "device/VOLUMEINFO.h"
#include "scan/WorkerThread.h"

#include <QString>

#include <memory>

class NTFileSys;

// Runs one scan of an NTFS volume on its own thread for the results window:
// hands the volume to the reader, relays the reader's progress under its own
// names (queued to the window's thread), and at the end sends the totals and
// the completion or abort group of the worker-thread pattern. A start request
// while a scan runs only raises the stop flag; it never waits.
class QNTFSThread : public WorkerThread
{
    Q_OBJECT

public:
    explicit QNTFSThread(QObject *parent = nullptr);
    ~QNTFSThread() override;

    // The reader the scans run on (the program keeps one). Its relays are
    // connected once.
    void SetReader(std::shared_ptr<NTFileSys> reader);
    std::shared_ptr<NTFileSys> Reader() const;

    // The start request: sectors [start, end) of devicePath, 64-bit.
    void StartScan(quint64 startSector, quint64 endSector, const VOLUMEINFO *volume, const QString &devicePath);

    quint64 StartSector() const;
    quint64 EndSector() const;

signals:
    void initialToolBarSettingsForNTFileSys();
    void SetInitialText();
    void HideMacFileSysWidget(QString totals);
    void OnSetStatusMsg();
    void SetProgressValueForSearching(ulong value);
    void SetProgressMaxValueForFile(ulong value);
    void AddRootInTree(); // never emitted
    void ShowProcessInfo(QString text);
    void ShowProcessInfo(QString status, QString elapsed, QString remaining);
    void OnStepProgressBar();

protected:
    void DoWork() override;
    void BeforeEndSignals() override;

private:
    void ConnectReader();

    std::shared_ptr<NTFileSys> m_reader;
    VOLUMEINFO m_volume;
    QString m_devicePath;
    quint64 m_start = 0;
    quint64 m_end = 0;
};

#pragma once

#include "formats/tagNTDIR.h"
#include "scan/WorkerThread.h"

#include <QString>

class ScanSession;

// A worker that scans the volume of one scan session: the worker of a
// file-system reader (FAT, exFAT, NTFS) or the HFS+ block scan. Readers
// derive their worker from this class and register a factory for it with
// VolumeScannerRegistry; the session makes one per session on first use.
//
// The worker reads the session's volume (Session().Volume()) and 64-bit
// range (Session().ScanRange), files its finds into Session().Model() and
// counts them in Session().Counters(). It ends with WorkerThread's end
// signals; what the results window shows meanwhile it sends through the
// signals below (queued: the window lives on the GUI thread).
class VolumeScanner : public WorkerThread
{
    Q_OBJECT

public:
    explicit VolumeScanner(ScanSession &session, QObject *parent = nullptr);
    ~VolumeScanner() override;

    // The start request for the session's volume and range; never blocks.
    // While a scan runs it only raises the stop flag (WorkerThread).
    virtual void StartScan() = 0;

signals:
    // The scan has begun (the window sets its tool bar for a scan).
    void ScanStarted();
    // The progress bar: its maximum, then the value reached.
    void ProgressMaximum(ulong maximum);
    void ProgressValue(ulong value);
    // The progress lines: caption, position text, units done, elapsed and
    // remaining time texts.
    void ProgressText(const QString &caption, const QString &position, ulong done, const QString &elapsed,
                      const QString &remaining);
    // The totals text after a find ("Total ... in N File(s) ..."); empty at the end.
    void FoundTotals(const QString &totals);
    // The walk is over and the finds may be browsed (before the end signals).
    void ScanFinished(const QString &totals);
    // A running preview of a find is wanted.
    void PreviewWanted(const tagNTDIR &record, const QString &typeName);

protected:
    ScanSession &Session() const { return m_session; }

private:
    ScanSession &m_session;
};

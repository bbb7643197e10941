#pragma once

#include "device/DeviceList.h"
#include "formats/USERHEADER.h"
#include "formats/tagNTDIR.h"
#include "scan/ScanReaderState.h"
#include "scan/WorkerThread.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class FoundFileSource;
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

    // Reads the finds of this scanner's scans back (saving, the deleted-photo
    // re-parse); null when the scanner's finds are sector runs that need no
    // reader (the HFS+ block scan).
    virtual std::shared_ptr<const FoundFileSource> Files() const { return nullptr; }
    // The result model was emptied: the reader lets go of what it kept of the
    // last scan. Called on the GUI thread while no scan runs.
    virtual void ResetReader() {}
    // What the reader keeps of its last scan, for a scan-information file
    // (tables in units of sectorSize bytes); false when it keeps nothing.
    virtual bool SaveReaderState(ScanReaderState *, quint32 /*sectorSize*/) const { return false; }
    // Puts a saved scan's reader state in place for the session's volume
    // and range, so that its finds can be read back; false when it cannot.
    // Called on the loader's thread while no scan of this scanner runs.
    virtual bool RestoreReaderState(const ScanReaderState &, quint32 /*sectorSize*/) { return false; }
    // An entry of that saved scan was loaded into the model: the reader takes
    // back what its walk knew of the entry (a FAT reader the first cluster a
    // deleted file claims). Called on the loader's thread, entry by entry.
    virtual void TakeBackEntry(const tagNTDIR &) {}
    // Bytes the last scan could not read while it searched the volume sector
    // by sector (its file system could not be read), left as zeros; 0 when
    // it walked the file system. Read once the scan has ended.
    virtual quint64 SectorSearchUnreadBytes() const { return 0; }

    // What the results window and the scan benchmark say of a volume whose
    // file system runs on past the end of its source (VolumeEndsEarly).
    static QString CopyEndsEarlyText();

signals:
    // The scan read its volume as its file system, and the file system runs
    // on past the end of the volume's source (a copy that stopped early):
    // what lies past that end could not be read; the folders whose listings
    // lie there are marked as not read whole, the files it cuts as damaged.
    // note: one line for the user (CopyEndsEarlyText). Sent from the work of
    // a scan that walked its volume, before the end group.
    void VolumeEndsEarly(const QString &note);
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
    // The status line alone, or with the elapsed and remaining time texts
    // (the readers' walks and sweeps).
    void StatusText(const QString &status);
    void StatusTimes(const QString &status, const QString &elapsed, const QString &remaining);
    // The found totals line is to be brought up to date from the counters.
    void TotalsChanged();
    // The progress bar moves one step.
    void ProgressStep();
    // The progress bar moves `steps` steps (a walk's, paced).
    void ProgressSteps(ulong steps);

protected:
    ScanSession &Session() const { return m_session; }

    // The volume and device sectors [First, End) of a start request.
    struct ScanRequest
    {
        VolumeRef Volume;
        quint64 First = 0;
        quint64 End = 0;
    };
    // The start request over a volume and range, the session's
    // (RequestStart); the work takes it with LastRequest. What the scan hands
    // its reader from the session: ScanSession::ScanList and StopTest.
    void RequestScan(const VolumeRef &volume, quint64 first, quint64 end);
    ScanRequest LastRequest() const;

private:
    ScanSession &m_session;
    ScanRequest m_request; // the last start request (ParamsMutex)
};

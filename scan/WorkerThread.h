#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The pattern every long task of the program follows: a start request, the
// global stop and busy flags, the work on the thread, and a fixed group of end
// signals that the owning window turns into its completion or abort handling.
//
// A start request never blocks the caller: when the thread is running it
// only raises the stop flag (the running task ends as aborted and no new one
// starts). Destroying the object raises the stop flag too, then waits.
class WorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkerThread(QObject *parent = nullptr);
    ~WorkerThread() override;

    // The totals line of a scan: "Total 1.5 MB in 3 File(s) in 2 Folder(s)"
    // (TotalFoundText of the one size rule).
    static QString GetTotalFoundText(quint64 bytes, quint32 files, quint32 folders);

    // Raises the stop flag when running and waits for the end. Every derived
    // destructor calls it first, before its members go.
    void StopAndWait();

signals:
    void AbortProcess();
    void HideRawFilesWidget();
    void ShowRootDirChild();
    void CheckIfNoDataFound();
    void CompleteProcess();
    void CheckAbortBeforeDataFound(); // never emitted
    // The one road by which any worker says that its volume could not be
    // read as its file system, even from the volume's own backups, so that
    // nothing of it was scanned: reason is one line for the user, and
    // [firstSector, endSector) the device sectors of the scan's range, for
    // the raw scan of its sectors that the window offers. Sent from the
    // work, before the end group; a completed scan that found nothing then
    // ends with that offer instead of "No Data Found !".
    void VolumeRefused(const QString &reason, quint64 firstSector, quint64 endSector);
    // A worker could not read its volume as its file system and searched
    // the volume's sectors by content itself (reason: one line for the
    // user). Sent from the work of a scan that ran to its end, before the
    // end group: the window says so, whether the search found files or not,
    // and offers no second search of the same sectors.
    void VolumeSearchedBySectors(const QString &reason);
    // The one road by which any worker says that its source stopped
    // responding during the work (reads failed past the cache where it had
    // read well): the work ended there within a few reads, and what it found
    // before stays. Sent after the work, before the end group (the
    // completion group, unless a stop was requested too); the window then
    // says so in place of "No Data Found !" or a plain completion.
    void SourceStoppedResponding();

protected:
    // The start request. store runs under the request lock and keeps the
    // request's parameters; the thread then starts at low priority. With the
    // thread running, only the stop flag is raised.
    template <typename Store> void RequestStart(Store store)
    {
        if (isRunning()) {
            RaiseStop();
            return;
        }
        QMutexLocker lock(&ParamsMutex);
        store();
        start(QThread::LowPriority);
    }
    void RaiseStop();
    // The stop flag that the work polls.
    static const std::atomic<bool> &StopFlag();

    // The work of one run; called only when no stop was requested.
    virtual void DoWork() = 0;
    // Before the end group (the file-system threads send their totals here).
    virtual void BeforeEndSignals() {}
    // After the end group.
    virtual void AfterEndSignals() {}
    // The work found its source lost: SourceStoppedResponding is sent at its end.
    void NoteSourceLost() { m_sourceLost = true; }

    QMutex Mutex;         // held for the whole of run
    QWaitCondition WakeCondition;
    mutable QMutex ParamsMutex; // guards the parameters of the requests

private:
    void run() final;

    std::atomic<bool> m_sourceLost{false};
};

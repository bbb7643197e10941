#pragma once

// The program's shared state under the names the windows know it by: fixed
// paths, the language choice, the run-state flags and the long-lived
// windows. It is a thin facade: the state of the
// scan (volume, range, result model, counters, workers) lives in the
// ScanSession it owns, the sector-read flags in device/, the disk-notice
// flags on the notifier; the members named after them are references.
//
// Reached through GlobalApp::Instance(), by the windows only (results/window/
// and app/; the layer check refuses this header below them). New code takes
// the session or the part it needs as a parameter instead. Flags and counters that worker
// threads and the GUI thread share are std::atomic; the result-model
// containers are guarded by ModelMutex; the texts, paths and ranges are
// written by the GUI thread before a worker starts and only read by it.

#include "scan/ScanSession.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PhotoRecoveryWindow;
struct USERHEADER;
struct tagNTDIR;

class GlobalApp : public QObject
{
    Q_OBJECT

    // Made before the members that name its parts.
    ScanSession m_session;

public:
    // The single instance, built on first use and kept until process exit.
    static GlobalApp &Instance();

    ~GlobalApp() override;
    GlobalApp(const GlobalApp &) = delete;
    GlobalApp &operator=(const GlobalApp &) = delete;

    // The common end of the program: raises the stop flag, stops and joins the
    // registered worker threads, releases the result model and the readers,
    // clears the shared containers, runs the quit hooks (settings are synced
    // there and by QSettings itself) and quits the event loop. Never kills
    // the process, never starts it again.
    void CleanUpAndQuit();

    // The program's scan session: the volume, range, model, counters and
    // workers of the scan. New code takes the session (or the part it
    // needs) as a parameter instead of reaching for Instance().
    ScanSession &Session() { return m_session; }
    // The containers of the result model (ModelMutex, ItemHash, ...).
    ResultStore &Store() { return m_session.Store(); }

    // Deletes every holder owned by ItemHash (with its record) and empties
    // every container of the result model except ExtraTypeHash and the
    // header lists. Takes ModelMutex.
    void ReleaseResultModel();

    // Puts every run-state member (flags, counters, ranges, model containers)
    // back to its start value; paths, titles,
    // language flags, windows and readers are kept. For tests and resets.
    void ResetRunState();

    // Worker threads that CleanUpAndQuit must stop and join. A thread that is
    // destroyed is dropped by itself (QPointer).
    void RegisterWorker(QThread *thread);
    void UnregisterWorker(QThread *thread);
    // Work to do at program end before the event loop quits (sync settings,
    // remove work files). Run once, in the order added.
    void AddQuitHook(std::function<void()> hook);

    // --- Paths and fixed texts (set once by main and the start-up dialog;
    // the product property list and the outer resources folder are
    // ShippedFiles') ---
    QString TempDir;
    QString ImagePathInProgress;   // also: LastImagePath
    QString HeaderFilePath;

    QString FileUtilPath;
    QString WindowTitles[3];
    bool LanguageFlags[5] = {false, false, false, false, false}; // de fr it es zh

    // --- Run-state flags ---
    std::atomic<bool> DriveListLoading{false};      // also: DriveListRefreshing, DriveListBusy
    std::atomic<bool> &DriveRefreshPending;         // DriveInsertEjectInfo::RefreshPending
    std::atomic<bool> CompleteRangeSelected{true};  // also: WholeRangeSelected, FullRangeSelected
    // reader flags
    // saving flags
    std::atomic<bool> &SavingInProgress;            // the session's
    std::atomic<bool> StopQueryOpen{false};
    std::atomic<bool> ExitQueryOpen{false};
    std::atomic<bool> &ImagingInProgress;           // DriveInsertEjectInfo::ImagingInProgress
    std::atomic<bool> &AbortRequested;             // g_AbortRequested of the sector reads
    std::atomic<bool> &WorkerBusy;                  // WorkerList::Busy
    std::atomic<bool> &OpticalMedia;               // g_OpticalMedia of the sector reads
    std::atomic<bool> ImageSelected{false};         // also: ImageSourceSelected
    std::atomic<bool> &ScanRunning;                 // DriveInsertEjectInfo::ScanRunning
    // window-road flags
    std::atomic<bool> OpenedAfterImaging{false};    // also: ScanCreatedImage
    // imaging flags
    std::atomic<bool> &FileSystemEntriesFirst;       // also: ListModesAvailable
    std::atomic<bool> &ScanInfoInUse;               // the session's; also: ScanInfoLoaded
    std::atomic<bool> &ScanInfoSaved;               // the session's
    std::atomic<bool> ResumeFromScanFile{false};
    std::atomic<bool> ShowPreviewNotice{true};       // also: NoticeEnabled, ShowNoticeAgain
    // results-window flags (the state of the window's views is its own:
    // ResultsViewState)
    std::atomic<bool> NoticeShown{false};
    std::atomic<bool> &FolderReady;
    std::atomic<bool> ResultsViewFilling{false};     // also: RightPaneFilling, ViewFilling, ResultViewFilling
    std::atomic<bool> PreviewRunning{false};         // also: PreviewPreparing, PreviewBusy, PreviewStarting
    std::atomic<quint8> HeaderFileError{0};          // also: HeaderAddError, AddHeaderError

    // --- Ranges (first and last sector) ---
    quint64 DeviceRange[2] = {0, 0};
    quint64 (&ScanRange)[2];                 // the session's range

    // --- Counters and numbers ---
    std::atomic<quint64> &FoundBytes;
    std::atomic<quint32> &FoundFileCount;          // also: FoundFiles
    std::atomic<quint32> &FoundFolderCount;        // also: FoundFolders
    // HFS+ scan numbers
    std::atomic<quint32> SectorsPerBlock{0};

    // --- Result model (guarded by ModelMutex): the containers of Store() ---
    QMutex &ModelMutex;
    tagNTDIR *&ModelRootRecord;                      // not owned; also: RecordChain head
    tagNTDIR *&LastAddedRecord;                      // not owned; also: RecordChain tail
    QList<FOLDERCOUNT> &RawFolderList;               // also: FolderCountList
    QList<std::shared_ptr<USERHEADER>> &HeaderList;
    QList<std::shared_ptr<USERHEADER>> &CheckedHeaderList;
    ItemIndex &ItemHash;                             // owner of every holder
    QList<quint64> &BadSectorList;
    QHash<QString, qint64> &ExtraTypeHash;
    QList<qint64> &EntryIdList;                      // also: EntryOrder
    QElapsedTimer &ScanClock;                        // the session's; also: SweepClock

    // --- Long-lived windows (owned by Qt parents) ---
    PhotoRecoveryWindow *RecoveryWindow = nullptr;   // also: DriveWindow, g_PhotoRecoveryWindow

private:
    GlobalApp();
    void StopWorkers();
    void RunQuitHooks();

    std::vector<std::function<void()>> m_quitHooks;
};

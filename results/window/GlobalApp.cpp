/*
 * Gives the windows one access point to state that lives elsewhere, and holds the reset and the
 * end of the program. The constructor ties the reference members to the session, the device flags
 * and the worker list. ResetRunState writes start values through those references, while
 * CleanUpAndQuit stops the workers before it releases the result model.
 */
#include "results/window/GlobalApp.h"

#include "device/DriveInsertEjectInfo.h"
#include "device/ReadDeviceSectors.h"
#include "results/model/TREEITEM.h"
#include "scan/WorkerList.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

GlobalApp &GlobalApp::Instance()
{
    static GlobalApp instance;
    return instance;
}

// Nothing is copied: setting AbortRequested here sets g_AbortRequested itself. A new reference
// member must be bound in this list, since a reference cannot be left unset.
GlobalApp::GlobalApp()
    : QObject(nullptr),
      DriveRefreshPending(DriveInsertEjectInfo::RefreshPending),
      SavingInProgress(m_session.SavingInProgress),
      ImagingInProgress(DriveInsertEjectInfo::ImagingInProgress),
      AbortRequested(g_AbortRequested),
      WorkerBusy(WorkerList::Busy()),
      OpticalMedia(g_OpticalMedia),
      ScanRunning(DriveInsertEjectInfo::ScanRunning),
      FileSystemEntriesFirst(m_session.Store().FileSystemEntriesFirst),
      ScanInfoInUse(m_session.ScanInfoInUse),
      ScanInfoSaved(m_session.ScanInfoSaved),
      FolderReady(m_session.Store().FolderReady),
      ScanRange(m_session.ScanRange),
      FoundBytes(m_session.Counters().FoundBytes),
      FoundFileCount(m_session.Counters().FoundFileCount),
      FoundFolderCount(m_session.Counters().FoundFolderCount),
      ModelMutex(m_session.Store().ModelMutex),
      ModelRootRecord(m_session.Store().ModelRootRecord),
      LastAddedRecord(m_session.Store().LastAddedRecord),
      RawFolderList(m_session.Store().RawFolderList),
      HeaderList(m_session.Store().HeaderList),
      CheckedHeaderList(m_session.Store().CheckedHeaderList),
      ItemHash(m_session.Store().ItemHash),
      BadSectorList(m_session.Store().BadSectorList),
      ExtraTypeHash(m_session.Store().ExtraTypeHash),
      EntryIdList(m_session.Store().EntryIdList),
      ScanClock(m_session.Counters().ScanClock)
{
}

GlobalApp::~GlobalApp()
{
    // Workers go before the model, because they share its containers.
    m_session.ReleaseWorkers();
    ReleaseResultModel();
}

void GlobalApp::ReleaseResultModel()
{
    m_session.Store().Release();
}

void GlobalApp::ResetRunState()
{
    // This call takes ModelMutex itself, so the lock below starts only after it has returned; a
    // non-recursive mutex would block on itself. ExtraTypeHash is cleared separately because the
    // release keeps it.
    ReleaseResultModel();
    {
        QMutexLocker lock(&ModelMutex);
        ExtraTypeHash.clear();
    }
    ImagePathInProgress.clear();

    // The list holds addresses because atomics cannot be copied. For a reference member the
    // address is that of the flag it names, so the session's flags are cleared too.
    for (std::atomic<bool> *f : {&DriveListLoading, &DriveRefreshPending,
                                 &SavingInProgress, &StopQueryOpen, &ExitQueryOpen, &ImagingInProgress,
                                 &AbortRequested, &WorkerBusy, &OpticalMedia, &ImageSelected, &ScanRunning,
                                 &OpenedAfterImaging, &FileSystemEntriesFirst, &ScanInfoInUse, &ScanInfoSaved,
                                 &ResumeFromScanFile, &NoticeShown, &FolderReady, &ResultsViewFilling,
                                 &PreviewRunning})
        *f = false;
    CompleteRangeSelected = true;
    ShowPreviewNotice = true;
    HeaderFileError = 0;

    for (int i = 0; i < 2; ++i) {
        DeviceRange[i] = 0;
        ScanRange[i] = 0;
    }
    FoundBytes = 0;
    ScanCounters &counters = m_session.Counters();
    for (std::atomic<quint32> *c : {&counters.NextRawFolderId, &counters.FoundFileCount, &counters.FoundFolderCount,
                                    &counters.FoundEntryCount, &SectorsPerBlock, &counters.PreviewCountdown})
        *c = 0;
    ScanClock.invalidate();
}

void GlobalApp::RegisterWorker(QThread *thread)
{
    WorkerList::Add(thread);
}

void GlobalApp::UnregisterWorker(QThread *thread)
{
    WorkerList::Remove(thread);
}

void GlobalApp::AddQuitHook(std::function<void()> hook)
{
    // An empty function is dropped here, as calling it later would throw.
    if (hook)
        m_quitHooks.push_back(std::move(hook));
}

void GlobalApp::StopWorkers()
{
    WorkerList::StopAll();
}

void GlobalApp::RunQuitHooks()
{
    // The hooks are moved out before they run, so a second call does not repeat them, and a hook
    // that adds another does not disturb this loop.
    std::vector<std::function<void()>> hooks;
    hooks.swap(m_quitHooks);
    for (const auto &hook : hooks)
        hook();
}

void GlobalApp::CleanUpAndQuit()
{
    // Raised before the workers are stopped, so that they can already see it while they wind down.
    // The hooks run after the release and cannot count on the model.
    AbortRequested = true;
    StopWorkers();
    ReleaseResultModel();
    RunQuitHooks();
    // Flushes what any QSettings of the program's own store still holds.
    if (!QCoreApplication::organizationName().isEmpty())
        QSettings().sync();
    QCoreApplication::quit();
}

/*
 * Holds the program's run-wide state in one object and takes the program down in a fixed order.
 * Many of its members are aliases of flags and lists that live in the result store or in the
 * device code, so a write through either name is seen through the other. ResetRunState empties the
 * results and puts the state back to its starting values. Threads entered with RegisterWorker are
 * stopped by CleanUpAndQuit, which then frees the results and the file-system readers, runs the
 * quit hooks and ends the event loop.
 */
#include "scan/GlobalApp.h"

#include "device/ByteOrder.h"
#include "device/DriveInsertEjectInfo.h"
#include "device/FormatSizeText.h"
#include "device/ReadDeviceSectors.h"
#include "results/model/TREEITEM.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QSettings>

// Built on the first call, and only once even when several threads make that call together.
GlobalApp &GlobalApp::Instance()
{
    static GlobalApp instance;
    return instance;
}

// A reference is bound here for the life of the object: AbortRequested = true sets
// g_AbortRequested itself, which code that knows nothing of this class can test.
GlobalApp::GlobalApp()
    : QObject(nullptr),
      DriveRefreshPending(DriveInsertEjectInfo::RefreshPending),
      ImagingInProgress(DriveInsertEjectInfo::ImagingInProgress),
      AbortRequested(g_AbortRequested),
      OpticalMedia(g_OpticalMedia),
      HostIsBigEndian(g_HostIsBigEndian),
      ScanRunning(DriveInsertEjectInfo::ScanRunning),
      FileSystemEntriesFirst(m_store.FileSystemEntriesFirst),
      FolderReady(m_store.FolderReady),
      ModelMutex(m_store.ModelMutex),
      ModelRootRecord(m_store.ModelRootRecord),
      LastAddedRecord(m_store.LastAddedRecord),
      RawFolderList(m_store.RawFolderList),
      HeaderList(m_store.HeaderList),
      CheckedHeaderList(m_store.CheckedHeaderList),
      FilterMatchHash(m_store.FilterMatchHash),
      FilterIdList(m_store.FilterIdList),
      ChildrenHash(m_store.ChildrenHash),
      ParentHash(m_store.ParentHash),
      ItemHash(m_store.ItemHash),
      HitIdList(m_store.HitIdList),
      BadSectorList(m_store.BadSectorList),
      FileNameHash(m_store.FileNameHash),
      GroupTypeHash(m_store.GroupTypeHash),
      GroupHash(m_store.GroupHash),
      TypeEntryHash(m_store.TypeEntryHash),
      ExtraTypeHash(m_store.ExtraTypeHash),
      EntryIdList(m_store.EntryIdList),
      TypeIdList(m_store.TypeIdList),
      FirstJpegIdList(m_store.FirstJpegIdList)
{
}

GlobalApp::~GlobalApp()
{
    ReleaseResultModel();
}

QString GlobalApp::SizeToText(quint64 bytes)
{
    const qint64 n = qint64(bytes);
    double value;
    const char *unit;
    // 1,572,864 bytes is below 2^30 but not below 2^20, so it gives 1.5 and MB; 512 bytes falls
    // through to 0.5 and KB, as there is no smaller unit.
    if (n >= (qint64(1) << 30)) {
        value = double(n) / double(qint64(1) << 30);
        unit = " GB";
    } else if (n >= (qint64(1) << 20)) {
        value = double(n) / double(qint64(1) << 20);
        unit = " MB";
    } else {
        value = double(n) / 1024.0;
        unit = " KB";
    }
    // The leading space belongs to the text looked up, so a translation has to be keyed on it and
    // bring its own.
    return CutSizeNumber(value, 4) + QCoreApplication::translate("GlobalApp", unit);
}

void GlobalApp::ReleaseResultModel()
{
    m_store.Release();
}

void GlobalApp::ResetRunState()
{
    ReleaseResultModel();
    {
        // ExtraTypeHash lies in the shared store and is emptied under the store's lock, which is
        // let go before the members below are reset.
        QMutexLocker lock(&ModelMutex);
        ExtraTypeHash.clear();
    }
    for (QString &t : ListModeTexts)
        t.clear();
    for (QString &t : HfsScanTexts)
        t.clear();
    FindText.clear();
    TotalsText.clear();
    TotalsTextFolderTree.clear();
    TotalsTextFileList.clear();
    TotalsTextFiltered.clear();
    MarkedTextFolderTree.clear();
    MarkedTextFileList.clear();
    MarkedTextFiltered.clear();
    SaveDestination.clear();
    ImagingStartSector.clear();
    ImagingEndSector.clear();
    ParserInfoText.clear();
    PreviewFilePath.clear();
    PreviewDisplayName.clear();
    LastHitTypeName.clear();
    CurrentDevicePath.clear();
    ImagePathInProgress.clear();

    // Through the aliases this also clears flags of the device code, ScanRunning and
    // AbortRequested among them: a reset while a worker runs would take back a stop it was asked
    // for.
    for (std::atomic<bool> *f : {&RelaunchOnQuit, &DriveListLoading, &DriveRefreshPending, &LostFolderPass,
                                 &RawFilesFolderMade, &SaveRequested, &SavingInProgress, &StopQueryOpen,
                                 &ExitQueryOpen, &ImagingInProgress, &AbortRequested, &UpdateCheckRequested,
                                 &WorkerBusy, &OpticalMedia, &ImageSelected, &ScanRunning, &ResumedScan,
                                 &OpenedAfterImaging, &DiskFull, &ChunkReadFailed, &FileSystemEntriesFirst,
                                 &ScanInfoInUse, &ScanInfoSaved, &ResumeFromScanFile, &ThumbViewActive,
                                 &ColumnViewActive, &CoverFlowViewActive, &NoticeShown, &SuppressMediaPreview,
                                 &ThumbnailsRefreshing, &FirstPreviewPending, &RawScanFolderFlag, &FolderReady,
                                 &ScanMacVolume, &ResultsViewFilling, &PreviewRunning, &EpsParserState})
        *f = false;
    // These three start out true, which is why they are not in the list above.
    CompleteRangeSelected = true;
    ShowPreviewNotice = true;
    DetailsViewActive = true;
    HeaderFileError = 0;

    for (int i = 0; i < 2; ++i) {
        DeviceRange[i] = 0;
        RangeUnits[i] = 0;
        RangeRemainders[i] = 0;
        ScanRange[i] = 0;
        HfsBlockRange[i] = 0;
    }
    VolumeStartSector = 0;
    VolumeSectorCount = 0;
    for (auto &c : HfsScanCounters)
        c = 0;
    FoundBytes = 0;
    ShownFolderId = 0;
    SelectedRightId = 0;
    SelectedItemId = 0;
    for (std::atomic<quint32> *c : {&NextRawFolderId, &FoundFileCount, &FoundFolderCount, &FoundEntryCount,
                                    &FoundDeletedCount, &EntryCounter, &MpegHeaderWord, &SectorsPerBlock,
                                    &PreviewCountdown, &ProgressCounter, &MarkedFileCount, &MarkedFolderCount})
        *c = 0;
    ThumbnailWidth = 0;
    ThumbnailHeight = 0;
    LastHitGroup = 1;
    RawFilesFolderId = 0;
    ExtractCounter = 0;
    ReadChunkSectors = 512;
    ReaderSectorSize = 512;
    LeftTreeMode = 0;
    MarkedBytes = 0;
    ScanClock.invalidate();
}

void GlobalApp::RegisterWorker(QThread *thread)
{
    if (!thread)
        return;
    QMutexLocker lock(&m_workerMutex);
    // A second registration of the same thread changes nothing, so StopWorkers meets it once.
    for (const QPointer<QThread> &t : std::as_const(m_workers))
        if (t == thread)
            return;
    m_workers.append(QPointer<QThread>(thread));
}

void GlobalApp::UnregisterWorker(QThread *thread)
{
    QMutexLocker lock(&m_workerMutex);
    // A QPointer turns null when its thread object is deleted; such entries are dropped here too,
    // so dead workers do not pile up.
    m_workers.removeIf([thread](const QPointer<QThread> &t) { return t.isNull() || t == thread; });
}

void GlobalApp::AddQuitHook(std::function<void()> hook)
{
    if (hook)
        m_quitHooks.push_back(std::move(hook));
}

void GlobalApp::StopWorkers()
{
    QList<QPointer<QThread>> workers;
    {
        QMutexLocker lock(&m_workerMutex);
        // Copied so that the waiting below is done without the mutex: a worker that calls
        // UnregisterWorker on its way out would otherwise block on it while being waited for.
        workers = m_workers;
    }
    // Ask every worker to stop first, then wait for each.
    for (const QPointer<QThread> &t : std::as_const(workers)) {
        // The interruption request reaches loops that poll for it, quit() reaches a thread in its
        // event loop. Asked together, three workers needing two seconds each end in about two
        // seconds, not six.
        if (t && t->isRunning()) {
            t->requestInterruption();
            t->quit();
        }
    }
    for (const QPointer<QThread> &t : std::as_const(workers)) {
        // A thread cannot wait for its own end, so the caller is left out if it is a worker
        // itself. The wait has no time limit.
        if (t && t != QThread::currentThread())
            t->wait();
    }
}

void GlobalApp::RunQuitHooks()
{
    // The swap makes each hook run once, even if this is called again, and a hook that adds
    // another does not disturb the loop; the added one waits for the next call.
    std::vector<std::function<void()>> hooks;
    hooks.swap(m_quitHooks);
    for (const auto &hook : hooks)
        hook();
}

void GlobalApp::CleanUpAndQuit()
{
    // Set before the workers are stopped, so that code testing this flag gives up as well.
    AbortRequested = true;
    StopWorkers();
    // Results go before the readers that made them, and both only after the workers that may use
    // them have been waited for.
    ReleaseResultModel();
    FatReader.reset();
    ExFatReader.reset();
    NtfsReader.reset();
    RunQuitHooks();
    // Flushes what any QSettings of the program's own store still holds.
    if (!QCoreApplication::organizationName().isEmpty())
        QSettings().sync();
    // Started after the settings are written, so the new process reads the current ones; detached,
    // it outlives this one.
    if (RelaunchOnQuit && !LauncherPath.isEmpty())
        QProcess::startDetached(LauncherPath, QStringList());
    QCoreApplication::quit();
}

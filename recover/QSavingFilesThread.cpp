/*
 * Saves the checked finds of a scan into a destination folder on a thread of its own. StartSaving
 * notes the job, and run() walks down from the root ids: SaveFolder makes a folder, SaveEntry goes
 * through its entries, and SaveFile picks the saver. The savers get this object to report to,
 * which feeds the status, the counts and the damage list. After the walk, run() gathers what
 * stayed unsaved, clears the marks and sends the closing signals. Marks are changed under the
 * store's ModelMutex, and Stopped() is asked between entries.
 */
#include "recover/QSavingFilesThread.h"

#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"
#include "results/model/NameSanitizer.h"
#include "results/model/TREEITEM.h"
#include "formats/tagNTDIR.h"
#include "recover/EntryModes.h"
#include "recover/ReaderFileSaver.h"
#include "recover/SavedFileDates.h"
#include "recover/SectorRunSaver.h"
#include "recover/SourceReader.h"
#include "scan/ScanSession.h"
#include "scan/WorkerList.h"

#include <QCoreApplication>

// Both totals go back to 0 at the start of run() and grow in FinishEntry, one finished file at a
// time.
std::atomic<quint32> g_RecoveredFileCount{0};
std::atomic<quint64> g_RecoveredByteCount{0};

namespace {

// Folders deeper than this are not entered (ids come from the disk and can
// form endless chains).
constexpr int kMaxFolderDepth = 256;

// Root folder ids of the scans: FAT, exFAT, NTFS, then the three walks of a
// signature or HFS+ scan.
constexpr qint64 kFatRoot = 1;
constexpr qint64 kExFatRoot = 0;
constexpr qint64 kNtfsRoot = 5;

// The name of an entry as the savers use it: at most 255 UTF-16 units.
QString EntryName(const tagNTDIR &record)
{
    return record.Name.left(255);
}

// A slash would split the name into two path parts and a leading dot would hide the folder on Unix
// systems, so both become a hyphen before the general clean-up: ".a/b" reaches Sanitize as "-a-b".
QString FolderName(const QString &name)
{
    QString out = name.left(255);
    out.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('-');
    return NameSanitizer::Sanitize(out);
}

} // namespace

QSavingFilesThread::QSavingFilesThread(ScanSession &session, QObject *parent)
    : QThread(parent), m_session(session), m_store(session.Store())
{
    g_AbortRequested = false;
}

QSavingFilesThread::~QSavingFilesThread()
{
    // The abort flag is set before Resume, so a paused thread wakes to find it set and leaves its
    // wait. Without wait() the thread could go on using members that are being destroyed.
    if (isRunning()) {
        g_AbortRequested = true;
        Resume();
        wait();
    }
}

void QSavingFilesThread::Pause()
{
    QMutexLocker lock(&m_pauseLock);
    m_paused = true;
}

void QSavingFilesThread::Resume()
{
    QMutexLocker lock(&m_pauseLock);
    m_paused = false;
    m_resumed.wakeAll();
}

// Sleeps at most 100 ms at a time, because setting g_AbortRequested does not by itself wake this
// condition. Resume wakes it at once.
void QSavingFilesThread::WaitWhilePaused() const
{
    QMutexLocker lock(&m_pauseLock);
    while (m_paused.load() && !g_AbortRequested)
        m_resumed.wait(&m_pauseLock, 100);
}

bool QSavingFilesThread::StartSaving(const QString &devicePath, const QString &destination,
                                     const VOLUMEINFO *source, std::shared_ptr<const FoundFileSource> files,
                                     int listMode)
{
    // run() holds m_startLock from its first line to its last, so a second start is refused here
    // before it can change the job of a running save.
    if (isRunning() || !m_startLock.tryLock())
        return false;
    m_devicePath = devicePath;
    m_source = source ? *source : VOLUMEINFO();
    m_fat = m_source.FsClass == FsClassCode::Fat;
    m_exFat = m_source.FsClass == FsClassCode::ExFat;
    m_ntfs = m_source.FsClass == FsClassCode::Ntfs;
    if ((m_fat || m_exFat || m_ntfs) && !files) {
        // Without the reader of the scan these finds cannot be read back.
        m_failure = Failure::NoReader;
        m_startLock.unlock();
        return false;
    }
    m_files = std::move(files);
    m_saveRequested = true;
    m_destination = destination;
    m_listMode = listMode;
    m_fs = CurrentDestinationFs();
    WorkerList::Busy() = true;
    m_status.Start();
    // Must be released before the thread starts, because run() takes the same lock.
    m_startLock.unlock();
    start(QThread::LowPriority);
    return true;
}

// Blocks for as long as the save is paused, then tells whether to end it. Only m_failure counts
// here: a file the destination refused is noted in m_fileFailure and does not stop the others.
bool QSavingFilesThread::Stopped() const
{
    WaitWhilePaused();
    return g_AbortRequested || m_failure.load() != Failure::None;
}

void QSavingFilesThread::run()
{
    QMutexLocker lock(&m_startLock);
    m_sectorBytes = g_OpticalMedia ? OpticalDataSize : g_SectorSize.load();
    g_RecoveredFileCount = 0;
    g_RecoveredByteCount = 0;
    m_failure = Failure::None;
    m_fileFailure = Failure::None;
    {
        QMutexLocker damageLock(&m_damageLock);
        m_damaged.clear();
    }
    m_unreadKeys.clear();
    m_checkedFiles = 0;
    WorkerList::Busy() = true;
    m_session.SavingInProgress = true;
    // A source the scan found lost is asked afresh: a card put back in may answer.
    RobustReader::BeginNewWork();

    // A stop asked for before this point skips the walk, but the marks are still cleared and the
    // closing signals still sent.
    if (!g_AbortRequested) {
        emit initialToolBarOptionforSaving();
        if (m_saveRequested) {
            m_reader = std::make_unique<SourceReader>(m_devicePath, m_sectorBytes);
            DestinationFs::Result r;
            const int destination = m_fs ? m_fs->OpenFolder(m_destination, &r) : -1;
            if (destination < 0) {
                m_failure = Failure::NoDestination;
            } else {
                m_currentFolderPath = m_destination;
                if (m_fat || m_exFat || m_ntfs) {
                    SaveFolder(TopFolder(m_fat ? kFatRoot : (m_exFat ? kExFatRoot : kNtfsRoot)), destination, true,
                               0);
                } else {
                    // The three walks ask for the same translated "Root" folder under the
                    // destination, whatever their ids.
                    for (qint64 root : {qint64(2), qint64(3), qint64(4)})
                        SaveFolder(TopFolder(root), destination, true, 0);
                }
                m_fs->Close(destination);
            }
            // The reader, the copy buffer and the scan's file source serve one save only and are
            // released before the closing work.
            m_reader.reset();
            m_copyBuffer.reset();
            m_files.reset();
            m_saveRequested = false;
        }
    }
    // A save that left checked files unwritten (a stop, a failure that ended
    // it, or files the destination refused) tells what it wrote, and the
    // window checks the files it did not write again once every mark is
    // cleared; so does a save that ran to its end for the files it could
    // mostly not read.
    const bool leftFiles = g_AbortRequested || LastFailure() != Failure::None;
    // Must come before ClearSavedCheckStates, which wipes the very marks this list is read from.
    const QList<qint64> unsaved = leftFiles ? UnsavedCheckedKeys() : QList<qint64>();
    ClearSavedCheckStates();
    TakeTally();
    if (LastFailure() != Failure::None)
        emit SaveFailed(int(LastFailure()));
    const QStringList damaged = DamageLines();
    if (!damaged.isEmpty())
        emit FilesDamaged(damaged);
    if (leftFiles)
        emit SaveStopped(g_RecoveredFileCount.load(), m_destination, unsaved);
    else if (!m_unreadKeys.isEmpty())
        emit UnreadFilesLeft(m_unreadKeys);
    emit HideSavingFilesWidget();
    emit ToolBarOptionsForSaving();
    m_session.SavingInProgress = false;
    WorkerList::Busy() = false;
    g_AbortRequested = false;
}

// Tries the plain name, then numbered ones: "Photos", "Photos-2" and so on up to "Photos-100". On
// success the name really made is added to m_currentFolderPath, and the caller has to put the old
// path back.
int QSavingFilesThread::OpenChildFolder(int parentHandle, const QString &name)
{
    // An existing folder of that name is reused; a file or link of that name
    // makes the folder go under a numbered name instead.
    DestinationFs::Result r = DestinationFs::Result::Failed;
    QString made;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tryName =
            attempt == 0 ? name : NameSanitizer::Sanitize(name + QLatin1Char('-') + QString::number(attempt + 1));
        const int handle = m_fs->MakeFolder(parentHandle, tryName, &r, &made);
        if (handle >= 0) {
            m_currentFolderPath += QLatin1Char('/') + made;
            return handle;
        }
        // Only a name already taken is worth another number; with another error the next name is
        // not tried.
        if (r != DestinationFs::Result::Exists)
            break;
    }
    // This sets m_failure, so one folder that cannot be made ends the whole save, unlike a single
    // file that is refused. Running out of numbered names counts as WriteFailed.
    m_failure = r == DestinationFs::Result::NoSpace ? Failure::NoSpace : Failure::WriteFailed;
    return -1;
}

// Saves a folder's own files first and then goes down into its subfolders. m_foldersOnPath holds
// the keys from the top folder to this one, so a folder that turns up below itself is not entered
// again, while the same key on another branch still is. A folder refused here for depth or a loop
// sets no failure, and its siblings go on.
bool QSavingFilesThread::SaveFolder(const FolderToSave &folder, int parentHandle, bool topLevel, int depth)
{
    if (depth > kMaxFolderDepth || m_foldersOnPath.contains(folder.Key))
        return false;
    const QList<TREEITEM *> children = GetChildren(folder.Key);
    const QString folderName = topLevel ? FolderName(QCoreApplication::translate("QSavingFilesThread", "Root"))
                                        : FolderName(folder.Name);
    const QString parentPath = m_currentFolderPath;
    const int handle = OpenChildFolder(parentHandle, folderName);
    if (handle < 0)
        return false;
    m_foldersOnPath.insert(folder.Key);
    const int parentFolder = m_currentFolder;
    // SaveFile writes into m_currentFolder, so it has to name this folder while its entries are
    // saved and the parent again afterwards.
    m_currentFolder = handle;

    // Taken before the files: saving them clears the subfolders' marks.
    const QList<FolderToSave> subfolders = FoldersAmong(children);
    // The difference of the count before and after SaveEntry gives the files written from this
    // folder's own entries; the subfolders come later and are not in it.
    const quint32 savedBefore = g_RecoveredFileCount.load();
    SaveEntry(children);
    NoteUnreadListing(folder, parentPath, g_RecoveredFileCount.load() - savedBefore);
    for (const FolderToSave &sub : subfolders) {
        if (Stopped())
            break;
        SaveFolder(sub, handle, false, depth + 1);
    }

    // Reached after a stop as well, so each level closes its handle and gives the parent its
    // folder and path back.
    m_currentFolder = parentFolder;
    m_foldersOnPath.remove(folder.Key);
    m_fs->Close(handle);
    m_currentFolderPath = parentPath;
    return true;
}

QSavingFilesThread::FolderToSave QSavingFilesThread::TopFolder(qint64 id) const
{
    FolderToSave top;
    top.Key = id;
    if (m_listMode == 2)
        return top; // the file list by type: its groups are no folders of the volume
    QMutexLocker lock(&m_store.ModelMutex);
    // The hash can hold several entries under one id, so the first folder whose own Id matches is
    // taken. When there is none, the result keeps the key alone and the walk still starts from it.
    for (const TREEITEM *item : m_store.ItemHash.values(id)) {
        if (!item || !item->Record || item->Record->Id != id || !item->Record->IsFolder())
            continue;
        const tagNTDIR &r = *item->Record;
        top.ListingUnread = r.Damaged && !r.FoundBySignature;
        top.Checked = EntryModes::State(r, m_listMode) == CheckStates::Checked;
        break;
    }
    return top;
}

// Copies keys, names and marks by value under the lock, so the walk into the subfolders does not
// depend on marks that SaveEntry clears in between.
QList<QSavingFilesThread::FolderToSave> QSavingFilesThread::FoldersAmong(const QList<TREEITEM *> &children) const
{
    QList<FolderToSave> folders;
    QMutexLocker lock(&m_store.ModelMutex);
    for (const TREEITEM *child : children) {
        const tagNTDIR &record = *child->Record;
        if (!record.IsFolder() || (m_listMode == 3 && !record.InFilter))
            continue;
        FolderToSave folder;
        folder.Key = EntryModes::Key(record, m_listMode);
        folder.Name = EntryName(record);
        // A folder of the file list by type stands for no folder of the volume.
        folder.ListingUnread = m_listMode != 2 && record.Damaged && !record.FoundBySignature;
        folder.Checked = EntryModes::State(record, m_listMode) == CheckStates::Checked;
        folders.append(folder);
    }
    return folders;
}

void QSavingFilesThread::NoteUnreadListing(const FolderToSave &folder, const QString &parentPath,
                                           quint32 filesWritten)
{
    // A folder that is not fully checked is reported only when files were written from it;
    // otherwise the user did not ask for the whole of it and got nothing from it.
    if (!folder.ListingUnread || (!folder.Checked && filesWritten == 0))
        return;
    DamagedFile line;
    line.Folder = parentPath;
    // Takes the name as it was made, number included. With the parent "/out/Root" (9 characters)
    // and the current path "/out/Root/DCIM", mid(10) gives "DCIM"; the added 1 skips the slash.
    // This holds only while m_currentFolderPath is still the folder's own.
    line.Name = m_currentFolderPath.mid(parentPath.size() + 1);
    line.ListingUnread = true;
    QMutexLocker lock(&m_damageLock);
    m_damaged.append(line);
}

// Puts each damage entry into exactly one group, the first that fits. Guessed takes a file whose
// guessed clusters are its only trouble: one that also has 3 bad sectors counts as NotWhole. The
// tally is built aside and stored under its lock in one step, so LastTally cannot read it half
// filled.
void QSavingFilesThread::TakeTally()
{
    SaveTally tally;
    tally.Destination = m_destination;
    tally.Checked = m_checkedFiles;
    tally.Saved = g_RecoveredFileCount.load();
    for (const DamagedFile &f : DamagedFiles()) {
        if (f.ListingUnread)
            ++tally.ListingsUnread;
        else if (f.MostlyUnread)
            ++tally.MostlyUnread;
        else if (f.ClustersGuessed && !f.Cut && f.BadSectors == 0 && f.UnwrittenBytes == 0 && !f.ZeroStart
                 && !f.EndMissing && f.ZeroTail == 0)
            ++tally.Guessed;
        else
            ++tally.NotWhole;
    }
    QMutexLocker lock(&m_tallyLock);
    m_tally = tally;
}

SaveTally QSavingFilesThread::LastTally() const
{
    QMutexLocker lock(&m_tallyLock);
    return m_tally;
}

// Gives the entries the walk has to look at under a folder; a list mode outside 1 to 3 gives none.
// Partly checked entries are kept because a folder in that state has checked finds somewhere below
// it.
QList<TREEITEM *> QSavingFilesThread::GetChildren(qint64 folderId) const
{
    QList<TREEITEM *> kept;
    if (m_listMode < 1 || m_listMode > 3)
        return kept;
    QMutexLocker lock(&m_store.ModelMutex);
    const QList<TREEITEM *> all = m_store.ChildrenHash.values(folderId);
    for (TREEITEM *item : all) {
        if (!item || !item->Record)
            continue;
        const tagNTDIR &r = *item->Record;
        const qint64 key = EntryModes::Key(r, m_listMode);
        const qint64 parent = EntryModes::Parent(r, m_listMode);
        const quint8 state = EntryModes::State(r, m_listMode);
        // The parent is compared again because an entry filed under this number may have another
        // parent in the present list mode.
        if (parent != folderId || (state != CheckStates::Checked && state != CheckStates::Partly))
            continue;
        if (m_listMode == 3 && !r.InFilter)
            continue;
        // An entry with key 0 under parent 0 would be its own child, and 0 is also the id the
        // exFAT walk starts from.
        if (key == 0 && parent == 0)
            continue;
        kept.append(item);
    }
    return kept;
}

// Saves the files among the children and only clears the marks of the folders; SaveFolder goes
// into those from the list it took beforehand. False means that a stop or a failure cut the loop
// short.
bool QSavingFilesThread::SaveEntry(const QList<TREEITEM *> &children)
{
    for (TREEITEM *child : children) {
        if (Stopped())
            return false;
        tagNTDIR &record = *child->Record;
        if (record.IsFolder()) {
            if (m_listMode != 3 || record.InFilter) {
                QMutexLocker lock(&m_store.ModelMutex);
                EntryModes::State(record, m_listMode) = CheckStates::Unchecked;
            }
            continue;
        }
        // GetChildren also lets partly checked entries through, which is of use for folders only.
        if (EntryModes::State(record, m_listMode) != CheckStates::Checked)
            continue;
        if (m_listMode == 3 && !record.InFilter)
            continue;
        const SaveOutcome outcome = SaveFile(child);
        // A file the savers leave alone on purpose (a Finder file of a FAT
        // or exFAT volume) is none the save came to.
        if (outcome != SaveOutcome::Skipped)
            ++m_checkedFiles;
        // The keys are kept apart because the marks are wiped at the end of the save, and the
        // window needs them to check these files again.
        if (outcome == SaveOutcome::Unreadable)
            m_unreadKeys.append(EntryModes::Key(record, m_listMode));
        RecordOutcome(outcome);
    }
    return true;
}

QSavingFilesThread::SaveOutcome QSavingFilesThread::SaveFile(TREEITEM *item)
{
    tagNTDIR &record = *item->Record;
    // Finds of FAT, exFAT and NTFS volumes are read back through the reader
    // of the scan; the others are sector runs (signature and HFS+ finds).
    if (m_fat || m_exFat || m_ntfs) {
        ReaderFileSaver::Options options;
        options.Dates = EntryDateWords();
        options.SkipFinderFiles = !m_ntfs;
        return ReaderFileSaver(*this, *m_fs, m_currentFolder, *m_files, *m_reader, options).Save(record);
    }
    // Made at the first sector run and shared by the files after it, so a save through the scan's
    // reader never allocates it.
    if (!m_copyBuffer)
        m_copyBuffer = SectorRunSaver::MakeBuffer();
    SectorRunSaver saver(*this, *m_fs, m_currentFolder, *m_reader, m_copyBuffer.get());
    if (record.SpecialSave) {
        // The first test decides: a source flagged removable has its movie rebuilt whatever its
        // MediaKind, and one not flagged only when it is the image of a removable disk. Other
        // sources go on to SaveCameraMovieFile.
        if (m_source.Removable || m_source.MediaKind == MediaKindCode::ImageRemovableDisk)
            return saver.RebuildCameraMovieFile(record);
        if (!m_source.Removable || m_source.MediaKind == MediaKindCode::ImageFixedDisk)
            return saver.SaveCameraMovieFile(record);
    }
    return saver.SaveSectorRunFile(record);
}

void QSavingFilesThread::FileNamed(const QString &name)
{
    m_status.FileNamed(name);
}

void QSavingFilesThread::FileStarted()
{
    m_status.FileStarted(m_currentFolderPath);
    emit FileSavingStart(m_currentFolderPath);
}

void QSavingFilesThread::Progress(int percent)
{
    m_status.Progress(percent);
}

void QSavingFilesThread::FileFinished(tagNTDIR &record, quint64 written)
{
    // Counted and unchecked before it is announced: whoever hears of the
    // finished file (a stop question, a count shown) sees it saved.
    FinishEntry(record, written);
    emit SavingFinish();
    m_status.FileFinished(g_RecoveredFileCount.load());
}

// An extra file can set a failure like any other, but it is not added to the checked files or to
// the unread keys, since it has no entry of its own in the list.
void QSavingFilesThread::ExtraFileSaved(SaveOutcome outcome)
{
    RecordOutcome(outcome);
}

void QSavingFilesThread::RecordOutcome(SaveOutcome outcome)
{
    // One file the destination refuses is left out (nothing of it stays:
    // its space is free again) and the others go on.
    Failure expected = Failure::None;
    // The exchange succeeds only while no refusal is noted, so the first one stays: NoSpace
    // followed by WriteFailed is still reported as NoSpace. SourceLost goes into m_failure
    // instead, which makes Stopped() end the save.
    if (outcome == SaveOutcome::NoSpace)
        m_fileFailure.compare_exchange_strong(expected, Failure::NoSpace);
    else if (outcome == SaveOutcome::WriteFailed)
        m_fileFailure.compare_exchange_strong(expected, Failure::WriteFailed);
    else if (outcome == SaveOutcome::SourceLost)
        m_failure = Failure::SourceLost;
}

// A failure that ended the save goes before one that only left a file out.
QSavingFilesThread::Failure QSavingFilesThread::LastFailure() const
{
    const Failure ended = m_failure.load();
    return ended != Failure::None ? ended : m_fileFailure.load();
}

void QSavingFilesThread::FileDamaged(const DamagedFile &file)
{
    DamagedFile kept = file;
    // The folder is filled in here from the walk's current path, replacing whatever the caller put
    // there.
    kept.Folder = m_currentFolderPath;
    QMutexLocker lock(&m_damageLock);
    m_damaged.append(kept);
}

QList<DamagedFile> QSavingFilesThread::DamagedFiles() const
{
    QMutexLocker lock(&m_damageLock);
    return m_damaged;
}

// Builds one line for each damage entry, with all its troubles joined by commas, such as
// "/out/Root/a.jpg: cut to what the volume holds, ends before its end-of-image marker" in the
// untranslated text.
QStringList QSavingFilesThread::DamageLines() const
{
    QStringList lines;
    for (const DamagedFile &f : DamagedFiles()) {
        QStringList what;
        // The plural form takes an int, so a larger sector count is held at the highest int and
        // cannot turn negative.
        if (f.BadSectors > 0)
            what << QCoreApplication::translate("QSavingFilesThread", "%n unreadable sector(s)", nullptr,
                                                int(qMin<quint64>(f.BadSectors, 0x7FFFFFFF)));
        if (f.Cut)
            what << QCoreApplication::translate("QSavingFilesThread", "cut to what the volume holds");
        if (f.ClustersGuessed)
            what << QCoreApplication::translate("QSavingFilesThread",
                                                "its clusters were guessed: its bytes may be another file's");
        if (f.UnwrittenBytes > 0)
            what << QCoreApplication::translate("QSavingFilesThread",
                                                "the last %1 bytes were never written on the volume: zeros")
                        .arg(f.UnwrittenBytes);
        if (f.MostlyUnread)
            what << QCoreApplication::translate("QSavingFilesThread",
                                                "mostly unreadable: removed, not saved, still checked");
        if (f.ZeroStart)
            what << QCoreApplication::translate("QSavingFilesThread", "starts with zeros where its header belongs");
        if (f.EndMissing)
            what << QCoreApplication::translate("QSavingFilesThread", "ends before its end-of-image marker");
        if (f.ZeroTail > 0)
            what << QCoreApplication::translate("QSavingFilesThread",
                                                "its recorded size runs %1 bytes past its end-of-image marker, "
                                                "zeros first")
                        .arg(f.ZeroTail);
        if (f.ListingUnread)
            what << QCoreApplication::translate("QSavingFilesThread",
                                                "this folder's listing could not be read whole: files listed in "
                                                "the part that could not be read are missing");
        lines << f.Folder + QLatin1Char('/') + f.Name + QStringLiteral(": ") + what.join(QStringLiteral(", "));
    }
    return lines;
}

// Clears the marks of all three list modes, so a file saved from one list does not stay checked in
// another. UnsavedCheckedKeys relies on this: a file still checked after the walk is one that was
// not finished.
void QSavingFilesThread::FinishEntry(tagNTDIR &record, quint64 written)
{
    ++g_RecoveredFileCount;
    g_RecoveredByteCount += written;
    QMutexLocker lock(&m_store.ModelMutex);
    record.CheckState1 = CheckStates::Unchecked;
    record.CheckState2 = CheckStates::Unchecked;
    record.CheckState3 = CheckStates::Unchecked;
}

// Looks through the whole store and not just the folders walked, so checked files in folders the
// save never reached are found too. The keys are those of the present list mode, and in mode 3
// files outside the filter are left out.
QList<qint64> QSavingFilesThread::UnsavedCheckedKeys() const
{
    QMutexLocker lock(&m_store.ModelMutex);
    QList<qint64> keys;
    for (const TREEITEM *item : std::as_const(m_store.ItemHash)) {
        if (!item || !item->Record)
            continue;
        const tagNTDIR &r = *item->Record;
        if (!r.IsFile() || (m_listMode == 3 && !r.InFilter))
            continue;
        if (EntryModes::State(r, m_listMode) == CheckStates::Checked)
            keys.append(EntryModes::Key(r, m_listMode));
    }
    return keys;
}

// Takes the list of entries in one go but then locks for one entry at a time, so other threads
// waiting for ModelMutex get their turn during a long pass.
void QSavingFilesThread::ClearSavedCheckStates()
{
    QList<TREEITEM *> entries;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        entries = m_store.ItemHash.values();
    }
    m_status.Updating(quint64(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        // Reports every 2048 entries: with 5000 of them at 0, 2048 and 4096, and the call after
        // the loop brings it to 5000.
        if ((i & 2047) == 0)
            m_status.Updated(quint64(i));
        TREEITEM *item = entries.at(i);
        if (!item || !item->Record)
            continue;
        QMutexLocker lock(&m_store.ModelMutex);
        item->Record->CheckState1 = CheckStates::Unchecked;
        item->Record->CheckState2 = CheckStates::Unchecked;
        item->Record->CheckState3 = CheckStates::Unchecked;
        item->Record->MarkedMode = 0;
    }
    m_status.Updated(quint64(entries.size()));
}

// Works with a reader and a destination of its own and leaves the state of a running save alone.
// False when the folder cannot be opened or the outcome is anything but Saved.
bool QSavingFilesThread::SaveEmbeddedPreview(const QString &devicePath, quint64 sector, int length, int offset,
                                             const QString &destinationPath, const QString &metaText)
{
    const quint32 sectorBytes = g_OpticalMedia ? OpticalDataSize : g_SectorSize.load();
    SourceReader reader(devicePath, sectorBytes);
    const int slash = destinationPath.lastIndexOf(QLatin1Char('/'));
    // "/out/a.jpg" splits into "/out" and "a.jpg". For "/a.jpg" the slash is at 0 and the left
    // part would be empty, so the root folder is named outright; a path without a slash goes there
    // too.
    const QString folderPath = slash > 0 ? destinationPath.left(slash) : QStringLiteral("/");
    std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    DestinationFs::Result r;
    const int folder = fs ? fs->OpenFolder(folderPath, &r) : -1;
    if (folder < 0)
        return false;
    const auto outcome = SectorRunSaver::WritePreview(*fs, folder, reader, sector, length, offset,
                                                      destinationPath.mid(slash + 1),
                                                      SavedFileDates::FromText(metaText.toLatin1()));
    fs->Close(folder);
    return outcome == SaveOutcome::Saved;
}

// The date words are read by the file system StartSaving noted last, so the entry has to come from
// that same source. Without a record nothing is changed.
void QSavingFilesThread::SetFileDatesFromEntry(const QString &path, const TREEITEM *entry)
{
    if (!entry || !entry->Record)
        return;
    SavedFileDates::ApplyToPath(path, SavedFileDates::FromEntry(*entry->Record, EntryDateWords()));
}

// Whatever is neither NTFS nor exFAT is read as Dos words, signature and HFS+ finds included.
SavedFileDates::DateWords QSavingFilesThread::EntryDateWords() const
{
    if (m_ntfs)
        return SavedFileDates::DateWords::FileTime;
    return m_exFat ? SavedFileDates::DateWords::ExFat : SavedFileDates::DateWords::Dos;
}

void QSavingFilesThread::SetFileDatesFromText(const QString &path, const QString &text)
{
    SavedFileDates::ApplyToPath(path, SavedFileDates::FromText(text.toLatin1()));
}

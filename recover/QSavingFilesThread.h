#pragma once

// Writes the checked files of the result model under a folder "Root" in the
// destination the user chose: walks the checked part of the folder tree,
// recreates it, and hands every checked file to the saver of its source.
// One save per start; the results window owns the thread.

#include "device/VOLUMEINFO.h"
#include "platform/DestinationFs.h"
#include "recover/SaveOutcome.h"
#include "recover/SaveProgress.h"
#include "recover/SaveStatus.h"
#include "recover/SaveTally.h"
#include "recover/SavedFileDates.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

struct TREEITEM;
struct tagNTDIR;
class FoundFileSource;
struct ResultStore;
class ScanSession;
class SourceReader;

// Files written completely by the current save, and their bytes.
extern std::atomic<quint32> g_RecoveredFileCount;
extern std::atomic<quint64> g_RecoveredByteCount;

class QSavingFilesThread : public QThread, private SaveProgress
{
    Q_OBJECT

public:
    // What went wrong in a save. A file the destination refuses (it is full,
    // or refuses a write) is left out and the save goes on with the others;
    // the save ends early only when the destination folder or a folder in it
    // cannot be made, or the source stops answering.
    enum class Failure {
        None,
        NoSpace,         // the destination was full for a file
        WriteFailed,     // the destination refused a write, a file or a folder
        NoDestination,   // the destination folder could not be opened
        NoReader,        // the source's file-system reader is missing: nothing was started
        SourceLost,      // the source stopped responding: the save ended there
    };

    // How one file went.
    using SaveOutcome = ::SaveOutcome;

    // The save writes the finds of the session's result model and tells the
    // session while it runs (ScanSession::SavingInProgress).
    explicit QSavingFilesThread(ScanSession &session, QObject *parent = nullptr);
    ~QSavingFilesThread() override;

    // Starts a save of the entries checked in list mode listMode. files
    // reads back the finds of a FAT, exFAT or NTFS source (the reader of the
    // scan). False (and nothing started) while a save runs, and for such a
    // source without files (LastFailure() is then NoReader; the check marks
    // stay).
    // listMode: the left-tree mode whose check marks choose the files (1 the
    // folder tree, 2 the file list by type, 3 the filtered list).
    bool StartSaving(const QString &devicePath, const QString &destination, const VOLUMEINFO *source,
                     std::shared_ptr<const FoundFileSource> files = nullptr, int listMode = 1);

    // What the save shows while it runs (the saving dialog reads it a few
    // times a second); its last state is exact once the save has ended.
    const SaveStatus &Status() const { return m_status; }

    // The failure that ended the save, else the first file's failure.
    Failure LastFailure() const;
    // The files of the last save that were saved but not whole, those it
    // removed again as mostly unreadable, and the folders it made whose
    // listing could not be read whole (after its end).
    QList<DamagedFile> DamagedFiles() const;

    // What the last save came to: set before its end signals.
    SaveTally LastTally() const;

    // Holds the save at its next stop test (before a file, a folder or a
    // block of a file) until Resume(); the results window pauses it while
    // it asks whether to stop. A stop request or the window's close ends a
    // pause as well.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_paused.load(); }

    // One preview image embedded in a found file, written as a file of its
    // own at destinationPath (a numbered name when that is taken); its date
    // from metaText when that holds one. True when it was written whole.
    static bool SaveEmbeddedPreview(const QString &devicePath, quint64 sector, int length, int offset,
                                    const QString &destinationPath, const QString &metaText);
    // The modification date the source's file system recorded for the entry
    // (FAT date and time words, an exFAT timestamp, an NTFS file time).
    void SetFileDatesFromEntry(const QString &path, const TREEITEM *entry);
    // The date of a "yyyyMMddHHmmss" capture text.
    static void SetFileDatesFromText(const QString &path, const QString &text);

signals:
    void HideSavingFilesWidget();
    void initialToolBarOptionforSaving();
    void ToolBarOptionsForSaving();
    // A file is made in folder, and a file is written whole: emitted on the
    // saving thread for every file, for observers there (direct
    // connections). The window does not take them: it shows Status().
    void FileSavingStart(QString folder);
    void SavingFinish();
    // The save failed (a Failure), wholly or for some files; emitted before
    // HideSavingFilesWidget().
    void SaveFailed(int failure);
    // Files saved but not whole, one line each; emitted before
    // HideSavingFilesWidget() when there are any.
    void FilesDamaged(const QStringList &lines);
    // The save ended before every checked file was written (a stop request
    // or a failure): how many files it wrote into which folder, and the
    // keys (in the list mode of the save) of the checked files it did not
    // write, which stay checked. Emitted before HideSavingFilesWidget().
    void SaveStopped(quint32 savedFiles, QString destination, QList<qint64> unsavedKeys);
    // A save that ran to its end left files that could mostly not be read
    // (removed again, not counted): their keys in the list mode of the save,
    // which stay checked, so that Recover tries exactly those again.
    // Emitted before HideSavingFilesWidget() when there are any.
    void UnreadFilesLeft(QList<qint64> unreadKeys);

protected:
    void run() override;

private:
    // A folder to make and fill, as its parent's listing gives it, taken
    // before the save clears the folder's mark.
    struct FolderToSave
    {
        qint64 Key = 0;             // in the list mode of the save
        QString Name;
        bool ListingUnread = false; // a folder of the volume not listed whole
        bool Checked = false;       // checked whole, not only partly
    };
    bool SaveFolder(const FolderToSave &folder, int parentHandle, bool topLevel, int depth);
    // The top folder of the save, filed under id.
    FolderToSave TopFolder(qint64 id) const;
    // The folders among children, in their order.
    QList<FolderToSave> FoldersAmong(const QList<TREEITEM *> &children) const;
    // A folder not listed whole that the save made: a damage line when it
    // was checked whole or files were written into it.
    void NoteUnreadListing(const FolderToSave &folder, const QString &parentPath, quint32 filesWritten);
    void TakeTally();
    QList<TREEITEM *> GetChildren(qint64 folderId) const;
    bool SaveEntry(const QList<TREEITEM *> &children);
    void ClearSavedCheckStates();
    // The checked files the save has not written, by their keys of the list mode.
    QList<qint64> UnsavedCheckedKeys() const;
    void WaitWhilePaused() const;
    SaveOutcome SaveFile(TREEITEM *item);
    void RecordOutcome(SaveOutcome outcome);
    // A file of the entry was written whole, with written bytes.
    void FinishEntry(tagNTDIR &record, quint64 written);

    // What the savers of single finds report (SaveProgress).
    bool Stopped() const override;
    void FileNamed(const QString &name) override;
    void FileStarted() override;
    void Progress(int percent) override;
    void FileFinished(tagNTDIR &record, quint64 written) override;
    void ExtraFileSaved(SaveOutcome outcome) override;
    void FileDamaged(const DamagedFile &file) override;
    QStringList DamageLines() const;
    int OpenChildFolder(int parentHandle, const QString &name);
    SavedFileDates::DateWords EntryDateWords() const;

    QMutex m_startLock;
    QString m_devicePath;
    QString m_destination;
    QString m_currentFolderPath;
    VOLUMEINFO m_source;
    quint32 m_sectorBytes = 512;
    bool m_fat = false;
    bool m_exFat = false;
    bool m_ntfs = false;

    ScanSession &m_session;
    ResultStore &m_store;
    bool m_saveRequested = false; // set by StartSaving, cleared by the save
    int m_listMode = 1;
    int m_currentFolder = -1;
    std::shared_ptr<DestinationFs> m_fs;
    std::unique_ptr<SourceReader> m_reader;
    // The copy buffer of the sector-run finds, one for the save.
    std::unique_ptr<char[]> m_copyBuffer;
    SaveStatus m_status;
    std::shared_ptr<const FoundFileSource> m_files;
    QSet<qint64> m_foldersOnPath;
    std::atomic<Failure> m_failure{Failure::None};     // ends the save
    std::atomic<Failure> m_fileFailure{Failure::None}; // a file was left out
    mutable QMutex m_damageLock;
    QList<DamagedFile> m_damaged;
    // Keys of the entries whose files could mostly not be read (saving thread).
    QList<qint64> m_unreadKeys;
    quint32 m_checkedFiles = 0; // checked files the save came to (saving thread)
    mutable QMutex m_tallyLock;
    SaveTally m_tally;
    std::atomic<bool> m_paused{false};
    mutable QMutex m_pauseLock;
    mutable QWaitCondition m_resumed;
};

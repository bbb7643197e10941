#pragma once

// The results window: every scan runs and ends here, the finds are browsed,
// checked and recovered from here. The window owns its widgets and its worker
// threads; the result model (results/model/), the views and check states
// (results/views/) and the saving engine (recover/) are classes
// of their own that the window's slots forward to.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "device/VOLUMEINFO.h"
#include "recover/SaveTally.h"
#include "preview/ThreadQuickLookPreview.h"
#include "results/views/ResultsViewState.h"
#include "ui_ScanResultWin.h"

class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QListWidgetItem;
class QMessageBox;
class QMoveEvent;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QCloseEvent;
class QSlider;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

class MyLeftTreeWidget;
class MyRightTreeWidget;
class MyListWidget;
class PictureFlow;
class SlidePictureLoader;
class FileMask;
class QSavingProgress;

class QResumeRecoveryThread;
class QThreadScanVolume;
class QSavingFilesThread;
class QRawRecoveryThread;
class QFileSysThread;
class QExFatThread;
class QNTFSThread;
class QPreviewThread;
class QConvertImageThread;
class PreviewPaneController;

struct VOLUMEINFO;
struct tagNTDIR;
struct LeftTreeNode;
class ResultModel;
class ResultsViews;
class ScanSession;
class WorkerThread;
class VolumeScanner;
class LeftTreeBuilder;
using VolumeRef = std::shared_ptr<VOLUMEINFO>;

class ScanResults : public QMainWindow, public Ui::ScanResultWin
{
    Q_OBJECT

public:
    // A window over the scan session it is handed; without one, over the
    // program's session (GlobalApp).
    explicit ScanResults(ScanSession &session, QWidget *parent = nullptr);
    explicit ScanResults(QWidget *parent = nullptr);
    ~ScanResults() override;

    // Lifetime and scan start.
    void ResetScanView();
    void SaveWindowGeometry();
    void SetScanVolume(const VolumeRef &volume);
    void StartScanOnVolume(qint64 startSector, qint64 endSector);
    void StartMacFileSysScan(qint64 startSector, qint64 endSector);
    // medium: the device-list record taken for the saved disk or volume
    // (null: the loader looks for it, or the source is an image file).
    void StartResumeRecovery(const QString &path, const VolumeRef &medium = nullptr);

    // Progress panes.
    void ShowDriveInformation();
    void PrepareScanPane();
    void ShowResumeLoadStatus();
    void HideScanControls();

    // Recover request.
    bool CheckDestinationDrive(QWidget *parent, const QString &destination, VOLUMEINFO *source);
    bool CheckFreeSpace(const QString &destination, quint64 bytesNeeded);
    static quint64 GetVolumeFreeSpace(const QString &path);
    // Replaces the folder dialog of the recover request (tests); empty
    // restores the dialog.
    static void SetDestinationChooser(std::function<QString(QWidget *)> chooser);
    void PrepareSavingDialog(int count);
    // Unchecks every entry and every item after a save.
    void ClearAllCheckMarks();
    // Marked entries of the current list mode: count and their sizes.
    void CountMarkedEntries(int &count, quint64 &bytes) const;

    // Quick preview of found sounds and movies: a capped copy played by the
    // player program (the selection preview calls these by the name's kind).
    void PreviewVideoFile(qint64 id, const QString &name);
    void PreviewAudioFile(qint64 id, const QString &name);
    // Stops the player (every change of what the right pane shows, Back,
    // close and save).
    void KillFileUtilProcesses();
    // Placeholder pictures of the preview area.
    void ShowNoPreview();
    void ShowNoPreviewForType();
    void ShowClickToPreview();
    // The cover flow's picture of an entry, decoded to fit bound (a folder
    // picture, the photo, or the picture of other files); null when the id
    // is unknown or the copy gave up. Called by the cover flow's workers.
    QImage GetSlideImage(qint64 id, const QSize &bound);
    // Scan-information file: the save dialog, the destination check, the
    // file and its entry in the saved-scan list (only once it is complete).
    bool WriteScanInfoFile();
    bool CheckScanInfoDestination(QWidget *parent, const QString &path, VOLUMEINFO *source);
    // Records the path in the list of saved scans of the settings
    // ("SaveScanInformation", a ring of ten; "SaveScanInformationCount"
    // counts every path ever recorded).
    static void AddSavedScanToSettings(const QString &path);
    // Replaces the save dialog of the scan-information file (tests); empty
    // restores the dialog.
    static void SetScanInfoPathChooser(std::function<QString(QWidget *)> chooser);
    // The path the scan-information save dialog proposes: a dated name in
    // the folder of the last save, or in the home folder.
    static QString ScanInfoProposal();

    // Size texts (the views build them; kept here as the window's services).
    static QString GetTotalFoundText(qint64 bytes, int files, int folders);
    static QString GetVolumeSizeText(quint64 bytes);

    // The texts the time lines of the scan pane show for a progress report:
    // the worker's own, and where it has none (the first second of a sweep,
    // before anything can be estimated) the time the scan has run, at
    // scanMs milliseconds (none when negative), and "Calculating...".
    struct ShownTimes
    {
        QString Elapsed;
        QString Remaining;
    };
    static ShownTimes TimesShown(const QString &elapsed, const QString &remaining, qint64 scanMs);

    // Widgets (created while the window is built).
    MyLeftTreeWidget *LeftTree = nullptr;
    MyRightTreeWidget *DetailsTree = nullptr;
    MyListWidget *ListView = nullptr;
    QAction *RecoverMenuAction = nullptr;
    QWidget *ToolBarSpacerLeft = nullptr;
    QWidget *ToolBarSpacerRight = nullptr;
    QLabel *ZoomGroup = nullptr;
    QPushButton *ThumbViewButton = nullptr;
    QPushButton *ColumnViewButton = nullptr;
    QPushButton *DetailsViewButton = nullptr;
    QPushButton *CoverFlowViewButton = nullptr;
    QPushButton *HideInfoButton = nullptr;
    QPushButton *ShowInfoButton = nullptr;
    QProgressBar *BuildProgressBar = nullptr;
    QSlider *ZoomSlider = nullptr;
    QLabel *PreviewTextPanel = nullptr;

    // Worker threads. The scan workers belong to the session (not owned):
    // FatThread, ExFatThread, NtfsThread and HfsScanThread are the session's
    // workers of their classes, taken when the window starts a scan of one;
    // a file-system class without a registered reader is refused as not
    // available.
    QResumeRecoveryThread *ResumeThread = nullptr;
    QThreadScanVolume *HfsScanThread = nullptr;

    QPushButton *BackButton = nullptr;
    QPushButton *RecoverToolButton = nullptr;
    QPushButton *PreferencesButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QHBoxLayout *StatusBarLayout = nullptr;

    QSavingFilesThread *SavingThread = nullptr;
    QRawRecoveryThread *RawScanThread = nullptr;
    QFileSysThread *FatThread = nullptr;
    QExFatThread *ExFatThread = nullptr;
    QNTFSThread *NtfsThread = nullptr;
    ThreadQuickLookPreview *QuickLookThread = nullptr;
    QPreviewThread *PreviewThread = nullptr;
    // The filter run needs no thread of its own: the left-tree switch hands
    // it to the GUI thread with a queued call (ResultsViews).
    QConvertImageThread *ConvertImageThread = nullptr;

    QMessageBox *StopQueryBox = nullptr;
    QMessageBox *ExitBlockedBox = nullptr;
    QPushButton *StopQueryYesButton = nullptr;
    QPushButton *StopQueryNoButton = nullptr;
    QPushButton *ExitBlockedOkButton = nullptr;
    QTreeWidget *NormalListStore = nullptr;
    QTreeWidget *FileListStore = nullptr;
    QTreeWidget *FilteredListStore = nullptr;
    QLabel *PreviewPicture = nullptr;
    QLabel *PreviewTextLabel = nullptr;
    QToolBar *ToolBar = nullptr;
    QVBoxLayout *RightPaneLayout = nullptr;
    QFrame *ScanFrame = nullptr;
    QFrame *RunningPreviewFrame = nullptr;
    QFrame *ResultsFrame = nullptr;
    QSplitter *MainSplitter = nullptr;
    QPushButton *NormalListButton = nullptr;
    QPushButton *FileListButton = nullptr;
    QPushButton *FilteredListButton = nullptr;
    QLabel *ScanLineMiddle = nullptr;
    QLabel *ScanLineBottom = nullptr;
    QLabel *ScanStatusLine = nullptr;
    QLabel *ScanProgressLine = nullptr;
    QLabel *ItemsFoundLine = nullptr;
    QLabel *ScanTypeLine = nullptr;
    QLabel *DriveInfoLine = nullptr;
    QLabel *TimeElapsedLine = nullptr;
    QLabel *TimeRemainingLine = nullptr;
    QLabel *ListModeBar = nullptr;
    QLabel *ScanHeadingLabel = nullptr;
    QLabel *RunningPreviewLabel = nullptr;
    QLabel *DriveIconLabel = nullptr;
    QLabel *DriveNameLabel = nullptr;
    QLabel *MarkedStatusLabel = nullptr;
    QLabel *DriveTextLabel = nullptr;
    QPushButton *CancelScanButton = nullptr;
    QLabel *InfoIconLabel = nullptr;
    QLabel *InfoSpacerLabel = nullptr;
    QLabel *ZoomOutIcon = nullptr;
    QLabel *ZoomInIcon = nullptr;
    QLabel *SlideNameLabel = nullptr;
    QProgressBar *ScanProgressBar = nullptr;
    QImage SlideImage;

    // The marked totals of the three list modes and the filter totals are
    // kept by the views (Views->Totals()); the add-entry counts and the type
    // ids issued to new file types by the result model (Model).
    quint32 FirstPreviewAttempts = 0;

    QLabel *PreviewHint = nullptr;
    QLabel *ListPreviewHint = nullptr;
    QFrame *PreviewPane = nullptr;
    PictureFlow *CoverFlow = nullptr; // the registered cover flow
    SlidePictureLoader *SlideLoader = nullptr; // its pictures, made by workers
    QSavingProgress *SavingDialog = nullptr;
    FileMask *BusyMask = nullptr;
    QString DriveNameText;
    QString DriveDetailsText;

    // The result model this window's scans file their finds into (the
    // session's).
    ResultModel *Model = nullptr;
    // The views of the results: check states, builders, view switching,
    // left-tree modes and the filter, over this window's widgets.
    ResultsViews *Views = nullptr;
    // The state of this window's views (list mode, active view, marked
    // totals): it starts afresh with every window and ends with it.
    ResultsViewState &ViewState() const;
    // The previews of finds (selection, first picture, running preview,
    // thumbnails); null when no destination layer is installed.
    PreviewPaneController *Previews = nullptr;

signals:
    void OnErrorInFile(QString text);
    void OnHintForConnectDrive(QString text);
    void OnGoBack();
    void SetFolderFound(QString text);

public slots:
    // Toolbar.
    void OpenHelp();
    void OnAbout();
    void OnPreferences();

    // Scan start and stop.
    void OnShowInfoClicked();
    void OnHideInfoClicked();
    void StopMessage();
    void OnStop();
    void OnRawRecoveryWidgetHide();
    void OnFileTypeVisible(bool visible);

    // Progress.
    void OnProgressMaxValueForFile(ulong maximum);
    void SetMaxProgress(ulong maximum);
    void OnResumeMaxProgress(uint maximum);
    void SetStepProgressBar();
    void SetStepProgressBarBy(ulong steps);
    void OnProgressValueForSearching(ulong value);
    void OnResumeProgress(ulong value, QString text);
    void OnProcessInfo(QString status);
    void OnProcessInfo(QString status, QString elapsed, QString remaining);
    void OnSetFolderFound(QString text);
    void SetSectorReadAndFileFolder(QString caption, QString position, ulong value, QString elapsed,
                                    QString remaining);
    void SetStatusMsg();
    void HideMacFileProgressWidget(QString totals);
    void OnInitialSettings();
    void OnResumeRecoveryInitialSettings();

    // Completion.
    void OnCompleteProcess();
    void OnAbortProcess();
    void SetIfNothingFound();
    // The scan has ended with nothing to show: its running preview and the
    // stop and exit questions go.
    void ClearRunningState();
    // A worker could not read its volume (WorkerThread::VolumeRefused): kept
    // for the end of the scan, which offers the raw scan of those sectors.
    void OnVolumeRefused(const QString &reason, quint64 firstSector, quint64 endSector);
    // A worker searched the sectors of a volume it could not read
    // (WorkerThread::VolumeSearchedBySectors): said at the scan's end.
    void OnVolumeSearchedBySectors(const QString &reason);
    // The source stopped responding during the scan
    // (WorkerThread::SourceStoppedResponding): said at the scan's end.
    void OnSourceStoppedResponding();
    // The scanned volume's file system runs on past the end of its source
    // (VolumeScanner::VolumeEndsEarly): said at the scan's end, before the
    // folders not read whole.
    void OnVolumeEndsEarly(const QString &note);

    // Recover request and saving.
    void OnRecover();
    void OnRecoverFilesOnRightClick();
    void SetInitialToolBarSettings();
    void OnSavingWidgetHide();
    void SetToolBarOptionsForSavings();
    void OnSaveFailed(int failure);
    void OnFilesDamaged(const QStringList &lines);
    void OnSaveStopped(quint32 savedFiles, QString destination, QList<qint64> unsavedKeys);
    void OnUnreadFilesLeft(QList<qint64> unreadKeys);

    // Back.
    void OnBack();

    // Check states (results/views/).
    void ListItemSelectionChanged(QListWidgetItem *item);
    void CheckedRightTreeWidgetItem(QTreeWidgetItem *item, int column);

    // Right-pane builders and navigation (results/views/).
    void ShowRightTreeWidgetItem(QTreeWidgetItem *item);
    void ShowRootChild();
    void OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int column);
    void OpenFolderContents(QTreeWidgetItem *item, int column);
    void OpenFolderContentsInColumnView(QListWidgetItem *item);
    void SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void PressedSlideIndex(ulong id);
    void OnThumbViewClicked();
    void OnDetailsViewClicked();
    void OnColumnViewClicked();
    void OnCoverFlowViewClicked();
    void ShowRightThumbAndListWidgetItem(QTreeWidgetItem *item);

    // Result model (results/model/).
    void GetDirRawRecovery(tagNTDIR *record, const QString &name, char category);
    void SetDirTreeItem();
    void SetDirTreeItem(char kind, uint id);
    void GetFileFoundForPID(QString text);
    void OnFilterStart();
    void OnNormalList();
    void OnFileList();
    void OnFilteredList();
    QString GetExtensionName(uint typeId);

    // Preview (preview/).
    void OnVerticalSliderChangedThread();
    void OnVerticalSliderChanged();
    void OnThumbSliderValueUpdate(int value);
    void OnStepChange(int value);
    void OnRightTreeSelectionChange();
    void OnRightThumbSelectionChangeForColumnView();
    // A click on a row the program selected shows it as the user's choice.
    void OnRightTreeRowClicked();
    void OnColumnRowClicked();
    void GetRunningPreview(QImage image);
    void GetItemPreview(const tagNTDIR &record, const QString &typeName);

private slots:
    void OnLeftTreeNodeAdded(const LeftTreeNode &node);
    void OnLeftTreeReset();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Building steps, in the order the constructor runs them.
    void CreateHiddenWidgets();
    void BuildPanes();
    void CreateToolBar();
    void CreateDriveInfoLabels();
    void CreateViews();
    void CreateCoverFlow();
    void CreateListModeBar();
    void CreateSplitters();
    void CreateScanPane();
    void CreateInfoButtons();
    void CreatePreviewPane();
    void CreateStatusBar();
    void AssembleLayout();
    void AssembleScanFrame();
    void AssembleCoverFlow();
    void ApplyPaneBackground();
    void ConnectSignals();
    void CenterOnDesktop();

    void CreateWorkers();
    void DestroyWorkers();
    void CreateResultsViews();
    void CreatePreviews();
    void SetProgressMaximum(ulong maximum);
    void SetProgressValue(ulong value);
    void ShowProgressLine();
    void ShowTimes(const QString &elapsed, const QString &remaining);
    // Once a second while the scan pane is up: while the worker says
    // nothing (a read waiting on a failing sector takes many seconds), the
    // time elapsed goes on by the pane's clock rather than standing still.
    void TickElapsed();
    QString CurrentTotalsText() const;
    void ConnectSavingSignals();
    bool StartVolumeScanner(FsClassCode fileSystem);
    // The session's worker of the class, kept under the window's name for it.
    VolumeScanner *TakeVolumeScanner(FsClassCode fileSystem);
    bool StartResumeWorker(const QString &path, const VolumeRef &medium);
    void ResetModel();
    void ConnectWorkerSignals();
    void ConnectEndSignals(WorkerThread *worker);
    void RefuseUnavailableWorker(const QString &text);
    bool LeftTreeHasItem() const;
    void GoBackToCaller();
    bool RecoverRefused();
    void SaveMarkedTo(const QString &destination, int count, quint64 bytes);
    QString AskDestination();
    // The word at the end of a save that ran to its end but could not write
    // every file whole: how many of the checked files it saved where, then
    // SaveDamageText; the damage lines are its details.
    void ShowSaveDamage(const SaveTally &tally, const QStringList &lines);
    // What a save could not write whole, one plain paragraph a kind: files
    // mostly unreadable (still checked), files saved not whole, folders not
    // listed whole. Empty when there is none.
    QString SaveDamageText(const SaveTally &tally) const;
    // The end of a scan whose volume was refused: says why and offers the
    // raw scan of its sectors; true when that scan was started.
    bool OfferRawScanOfRefusedVolume();
    void ShowSaveFailure(int failure, const QString &saved = QString(), const QStringList &lines = {});
    // What an early end of a save left: how many files went where, and that
    // the others are still checked; then what it could not write whole
    // (damage, with the damage lines as the details).
    void ShowSaveStopped(int failure, quint32 savedFiles, const QString &destination, int unsaved,
                         const QString &damage, const QStringList &lines);
    // The volume could not be read and its sectors were searched: says so,
    // with what the search found (found) or that it found nothing.
    void TellSectorsSearched(const QString &reason, bool found);
    // The folders of the scan whose listing could not be read whole (a
    // reader marked them damaged): named in one box, when there are any;
    // a volume that ends before its file system does is said first.
    void TellUnreadFolders();
    void TellVolumeEndsEarly();
    QString UnreadFoldersText() const;
    // The scanned device gives nothing now: neither the first, the middle
    // nor the last sector of the volume reads (a card pulled, a disk or loop
    // device gone, its size 0).
    bool SourceReadsNothing() const;
    // A scan that found nothing on such a device says so, never that its
    // sectors were searched or that nothing was found on them.
    void TellDeviceUnreadable();
    // A scan that ended because its source stopped responding says so, with
    // whether it found files before (they are listed) or none.
    void TellSourceStopped(bool found);
    void ResetSavedCheckMarks();
    void ResetListItemCheckCode(QListWidgetItem *item);
    void ReleaseModel();
    // The previews ask nothing more of the source or the readers: what they
    // were still to read is called off.
    void CancelPreviewReads();
    // The window is left: what its workers were still to read is called off,
    // and the source is closed as soon as none of them reads it (a card
    // pulled afterwards is not held open by the program).
    void CloseSource();
    // A preview or cover-flow picture is being read.
    bool SourceReadsUnderWay() const;
    // The quick preview (ScanResultsQuickView.cpp).
    void CreateQuickLook();
    void DestroyQuickLook();
    void CreateSlidePictures();
    void PlayMediaFind(qint64 id, const QString &name);
    // Where the player stands: beside this window, covering at most the
    // finds' side under the drive's heading (none while the window is hidden).
    QuickPlayerPlacement QuickPlayerPlace() const;
    // The capped copy of a find for the player, asked of the preview worker,
    // and its answer.
    void RequestMediaCopy(qint64 id, quint64 ticket);
    void OnMediaCopyReady(quint64 ticket, const ThreadQuickLookPreview::MediaCopy &copy);
    // "Save Scan Information?": true when the window may be left.
    bool AskToKeepScan();
    // Closing while no worker runs: the question above, or only whether to
    // close once the scan is kept; true when the program may end.
    bool AskToClose();
    void OnResumeFileError(const QString &text);

    ScanSession &m_session;
    QWidget *LeftPaneFrame = nullptr;
    QWidget *RightPaneFrame = nullptr;
    QGridLayout *PreviewAreaGrid = nullptr;
    LeftTreeBuilder *m_leftTreeBuilder = nullptr;
    int m_progressShift = 0;
    QElapsedTimer m_paneClock; // started with the scan pane
    bool m_workerTimed = false; // the scan's worker has sent an elapsed time
    qint64 m_timesShownAt = -1; // the pane's clock at the worker's last report of its times
    QTimer *m_elapsedTicker = nullptr;
    int m_pendingSaveFailure = 0;
    QStringList m_pendingDamage; // files of the save that were not saved whole
    QList<qint64> m_unreadKeys;  // files of the save that could mostly not be read: checked again
    struct Refusal
    {
        bool Pending = false;
        QString Reason;
        quint64 FirstSector = 0;
        quint64 EndSector = 0;
        bool Searched = false; // the worker searched the sectors itself: nothing to offer
    };
    Refusal m_refusal; // the last scan's volume could not be read
    // A save that ended early (SaveStopped): reported once the save has ended.
    struct StoppedSave
    {
        bool Pending = false;
        quint32 SavedFiles = 0;
        QString Destination;
        QList<qint64> UnsavedKeys;
    } m_stoppedSave;
    bool m_resumeFailed = false; // the saved scan could not be loaded whole
    bool m_sourceStopped = false; // the last scan ended because its source stopped responding
    bool m_closeAfterWork = false; // a close waited for a scan that ended with finds, or for a save
    QString m_volumeEndsEarly;    // the last scan's volume ends before its file system does: not told yet
    QTimer *m_sourceCloser = nullptr; // closes the source of a window left once its reads ended
    QString m_sourceToClose;
};

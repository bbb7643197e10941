#pragma once

#include "app/QThreadLoad.h"
#include "device/DeviceList.h"
#include "ui_PhotoRecoveryWindow.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class DriveRows;
class QMovie;
class QPushButton;
class QRemovableRecovery;
class QToolBar;
class QTreeWidgetItem;
class VolumeUnlocker;

// The window in which the user picks the disk, volume or disk image to
// recover from and the file groups to look for, and starts the scan.
class PhotoRecoveryWindow : public QMainWindow, public Ui_PhotoRecoveryWindow
{
    Q_OBJECT

public:
    explicit PhotoRecoveryWindow(QWidget *parent = nullptr);
    ~PhotoRecoveryWindow() override;

    // Shows the drive page: checks the groups, reopens the last image,
    // rebuilds the tree and offers a single removable disk.
    void LoadDrivePage();
    // Selects the first tree row whose name is exactly name, as a click would.
    void SelectDriveItem(const QString &name);
    void SaveSharedGeometry();

    // Disk images (the program's own ".dmg" files).
    bool OpenDiskImage(const QString &path);
    // Lists again every image listed before in this run that a reload of the
    // device list or a Back took out, dropping those that are gone.
    void ReopenListedImages();
    // The disk images listed in this run, in the order they were first listed.
    QStringList ListedImagePaths;
    void SearchImageVolumes();
    void SearchVolumeStandard(const VolumeRef &device);
    void RemoveImageVolumes(const QString &devicePath);
    void RemoveImageRecords();

    // Drive tree.
    void SetupDriveTree();
    void BuildDriveTree();
    static QString FileSystemDisplayName(const QString &fsTag);
    static QString ImageSizeText(const VOLUMEINFO &image);

    // Ranges of the selected record (GlobalApp::DeviceRange and ScanRange).
    void SetDiskRange();
    void SetOpticalRange();
    void SetVolumeRange();
    void OpenImageRange();

    void UnlockLogicalVolume(const QString &uuid);
    void ResetDriveSelection();
    QMainWindow *RecreateResultsWindow();

    // The unlock service of encrypted volumes (not owned); the Linux one by default.
    void SetVolumeUnlocker(VolumeUnlocker *unlocker);

    QRemovableRecovery *RemovableSheet() const { return RemovableDialog; }

    // The chosen record; null when none.
    VolumeRef SelectedDrive;
    int RemovableDiskCount = 0;

signals:
    void OnGoBack();

public slots:
    void OnLoadingDrive();
    void OnWidgetDisable();
    void OpenHelp();
    void OnAbout();
    void OnThisPage();
    void OnPreferences();
    void OnPhotoChecked(bool checked);
    void OnAudioChecked(bool checked);
    void OnVideoChecked(bool checked);
    void StartScanOnDrive();
    void OnSettings();
    void OnBack();
    void OnNext();
    void GetDriveForRecovery(QTreeWidgetItem *item, int column);
    void StartRecovery(QTreeWidgetItem *item, int column);
    void OnAdvanceSettingsShow();
    // The group tallies of the file types chosen in the advanced settings.
    void OnFileTypesApplied(Qt::CheckState photo, Qt::CheckState audio, Qt::CheckState video);
    void StartScan();
    void OnPhotoRecoveryHelp();
    void OnStartScanClicked();
    void OnDrivesFocous();
    void OnSingleRemovableMedia();
    void UpdateWindowTitle();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildWindow();
    void BuildToolBar();
    void SetStyleSheets();
    void BuildLayouts();
    void ConnectSignals();
    void CentreOnScreen();
    bool IsStartUpDisk(const VOLUMEINFO &record) const;
    static bool IsLockedLogicalVolume(const VOLUMEINFO &record);
    // A volume of the HFS family: its ranges count allocation blocks.
    static bool ScansByBlock(const VOLUMEINFO &record);
    void SelectVolume(const VolumeRef &volume);
    // Chooses a record as a click on its row does; a volume still locked
    // asks for its passphrase only when promptUnlock.
    void ChooseRecord(const VolumeRef &record, bool promptUnlock);
    // The record of the row the user chose, while that row is selected.
    VolumeRef ChosenRecord() const;
    QTreeWidgetItem *RowOf(const VolumeRef &record) const;
    // Brings the tree to the device list: the rows shown before stay where
    // they are, new rows come after them; while the user aims at the list
    // (holdMoves) nothing moves a row in view (DriveRows).
    void FillDriveTree(bool holdMoves);
    // What waited for the pointer to leave the list is done, the chosen row
    // kept where it is on the screen.
    void ReleaseHeldRows();
    // A row and where the viewport showed its top.
    struct RowAnchor
    {
        VolumeRef record;
        int top = 0;
        int scroll = 0;
    };
    RowAnchor TakeRowAnchor(const VolumeRef &chosen) const;
    void RestoreRowAnchor(const RowAnchor &anchor);
    // After a reload: the choice made before it, while its row stays (its
    // disk is listed, under the same names).
    bool KeepChoice(const VolumeRef &chosen);

    QWidget *LeftSpacer = nullptr;
    QWidget *RightSpacer = nullptr;
    QPushButton *BackToolButton = nullptr;
    QPushButton *ScanToolButton = nullptr;
    QPushButton *PreferencesToolButton = nullptr;
    QPushButton *HelpToolButton = nullptr;
    QMovie *BusyMovie = nullptr;
    QToolBar *MainToolBar = nullptr;
    QTreeWidgetItem *DriveTreeTopItem = nullptr;
    QRemovableRecovery *RemovableDialog = nullptr;
    QThreadLoad DriveLoader;
    VolumeUnlocker *Unlocker = nullptr;
    // Between the start and the end of a reload of the list that the window
    // showed. The list stays usable meanwhile: a row clicked is chosen, and
    // the fresh list keeps that choice.
    bool Refreshing = false;
    // A mouse button is held on the list: the end of a reload waits for its
    // release (ReloadEndWaiting), so the click lands on the row it was
    // pressed on rather than on rows built under it.
    bool PressOnList = false;
    // The pointer is over the list: the user may be aiming at a row, so a
    // reload moves none (DriveRows holds what would).
    bool PointerOnList = false;
    bool ReloadEndWaiting = false;
    // The press on the list is over (let go, or the window blocked by a
    // modal box): a reload that waited for it ends once the list has taken
    // the release.
    void PressOnListEnded();
    void EndWaitingReload();
    // The rows of the tree and their records.
    std::unique_ptr<DriveRows> Rows;
};

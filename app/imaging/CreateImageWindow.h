#pragma once

#include "app/QThreadLoad.h"
#include "device/DeviceList.h"
#include "imaging/ImageDestination.h"
#include "app/imaging/ImagingTaskWindow.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class DriveRows;
class GlobalApp;
class ImageCreatingWindow;
class QLabel;
class QMovie;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class VolumeUnlocker;

// The window in which the user picks the disk or volume to copy into a disk
// image, and from which Continue leads, through the destination checks, to
// the imaging progress window it owns.
class CreateImageWindow : public ImagingTaskWindow
{
    Q_OBJECT

public:
    explicit CreateImageWindow(GlobalApp &app, QWidget *parent = nullptr);
    ~CreateImageWindow() override;

    void ResetPage() override;
    void FillDriveTree();
    static QString FileSystemDisplayName(const QString &fsTag);

    // The record the user chose; null when none. A reload of the drive list
    // keeps it (found again by its place) while the disk is still attached.
    VolumeRef Current() const { return m_current; }
    // The sectors the image will hold (512-byte units of the image, end one
    // past the last): the chosen record's span, or the part of it the
    // advanced settings narrowed it to.
    quint64 RangeStart() const { return m_rangeStart; }
    quint64 RangeEnd() const { return m_rangeEnd; }
    ImageCreatingWindow *ProgressWindow() const { return m_progress; }

    // Tests: the save dialog (parent, caption, proposed name) -> chosen path;
    // the unlocker of encrypted volumes (not owned); the clock of the name.
    std::function<QString(QWidget *, const QString &, const QString &)> SaveDialog;
    void SetVolumeUnlocker(VolumeUnlocker *unlocker) { m_unlocker = unlocker; }
    std::function<QDateTime()> Clock;

    QTreeWidget *DriveTreeWidget = nullptr;
    QPushButton *ContinueButton = nullptr;
    QPushButton *AdvanceSettingsButton = nullptr;
    QLabel *LoadingLabel = nullptr, *ProgressLabel = nullptr;

public slots:
    void OnWidgetDisable() override;
    void OnLoadingDrive() override;
    void GetDriveForRecovery(QTreeWidgetItem *item, int column);
    void StartRecovery(QTreeWidgetItem *item, int column);
    void OnContinue();
    void OnNoSelection();
    void OnSelectionChanged();
    void OnAdvanceSettingsShow();
    bool CheckDiskSelectedOfEFSVolume();
    void UnlockEFSDrive(const QString &uuid);
    void OnImagingFailed();
    // The advanced settings stored a range for the opener.
    void OnRangeStored(QWidget *opener);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    QWidget *BuildSettingsFrame();
    QWidget *BuildBottomFrame();
    void SetupDriveTree();
    // Brings the list to the device list; while the user aims at it
    // (holdMoves) no row in view moves (DriveRows).
    void ShowDriveRows(bool holdMoves);
    void SetContinueEnabled(bool enabled);
    void SelectCopySpan();
    void SelectRow(const VolumeRef &record);
    QList<QTreeWidgetItem *> SelectedRows() const;
    bool IsStartUpSource() const;
    bool AskDestination(const VOLUMEINFO &source, QString *path, bool *replace);
    bool CheckImageDestination(const VOLUMEINFO &source, const QString &imagePath, quint64 rangeStart,
                               quint64 rangeEnd);
    void Warn(const QString &text, const QString &informative);

    QThreadLoad m_loader;
    VolumeRef m_current;
    quint64 m_rangeStart = 0;
    quint64 m_rangeEnd = 0;
    ImageCreatingWindow *m_progress = nullptr;
    VolumeUnlocker *m_unlocker = nullptr;
    QMovie *m_busyMovie = nullptr;
    // Between the start and the end of a reload of the list that the window
    // showed. The rows stay, and a row clicked meanwhile is chosen by the
    // record it shows (the list may already hold fresh records under the
    // numbers the rows show).
    bool m_refreshing = false;
    // The pointer is over the list: a reload moves no row in view.
    bool m_pointerOnList = false;
    std::unique_ptr<DriveRows> m_rows;
};

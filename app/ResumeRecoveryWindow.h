#pragma once

#include "device/DeviceList.h"
#include "widgets/TaskWindow.h"

#include <QString>

class QCheckBox;
class QLabel;
class QMovie;
class QPushButton;
class QTextEdit;
class QThreadLoad;
class QThreadReLoad;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class ResumeSourceCheck;
class ResumeSourceLists;
class ResumeSourcePanel;
struct ScanInfoSummary;

// The window behind the start window's "Resume Recovery": the images and the
// saved scans that can be taken up again, the details of the chosen one, the
// file groups and advanced settings of an image scan, and Continue, which
// resumes a saved scan in a new results window once the device list has been
// read again (so that its disk is found by serial, first sector and size, or
// its image file checked), or scans the chosen image at once.
class ResumeRecoveryWindow : public TaskWindow
{
    Q_OBJECT

public:
    // Kinds of the list rows (column 3): a saved scan, an image of a volume,
    // an image of a whole disk, a volume inside an image.
    enum Kind { KindSavedScan = 5, KindVolumeImage = 6, KindDiskImage = 7, KindImageVolume = 8 };
    enum Column { ColName = 0, ColInfo = 2, ColKind = 3, ColPath = 4 };

    explicit ResumeRecoveryWindow(QWidget *parent = nullptr);
    ~ResumeRecoveryWindow() override;

    void ResetPage() override;

    // Both lists emptied and filled again from the settings.
    void LoadLists();
    // Whether a file is a scan-information file; names its source and time.
    bool CheckScanInfoFile(const QString &path);
    // The lists' controller: rows, choice, details, add and remove.
    ResumeSourceLists *Lists() const { return m_lists; }
    ResumeSourcePanel *Panel() const { return m_panel; }

    QTreeWidget *ImageTree = nullptr;
    QTreeWidget *SavedScanTree = nullptr;
    QTextEdit *InformationTextEdit = nullptr;
    QPushButton *ContinueButton = nullptr;
    QPushButton *ScanButton = nullptr;
    QPushButton *BackButton = nullptr;
    QPushButton *PreferencesButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QPushButton *DefaultButton = nullptr;
    QPushButton *ImageGroupButton = nullptr;
    QPushButton *SavedScanGroupButton = nullptr;
    QPushButton *AdvanceSettingsButton = nullptr;
    QLabel *ScanForLabel = nullptr;
    QCheckBox *PhotoCheckBox = nullptr;
    QCheckBox *AudioCheckBox = nullptr;
    QCheckBox *VideoCheckBox = nullptr;
    QLabel *ProgressLabel = nullptr;
    QLabel *LoadingLabel = nullptr;

    int SelectedKind = 0;
    QString SelectedPath;
    VolumeRef SelectedVolume;

public slots:
    void OnContinue();
    void OnBack();
    void OnThisPage();
    void OnAbout();
    void OnPreferences();
    void OpenHelp();
    void OnAdd();
    void OnRemove();
    void OnDefault();
    void OnImageClicked(QTreeWidgetItem *item, int column);
    void OnSaveScanClicked(QTreeWidgetItem *item, int column);
    void OnImageButtonClicked();
    void OnSavedScanButtonClicked();
    void OnListStart();
    void OnListEnd();
    void OnRefreshingList();
    void OnRefreshedShow();
    void OnHintForConnectDrive(QString name);
    void OnPhotoChecked(bool on);
    void OnAudioChecked(bool on);
    void OnVideoChecked(bool on);
    void OnAdvanceSettingsShow();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Building (ResumeRecoveryWindowLayout.cpp).
    void BuildWindow();
    QToolBar *BuildToolBar();
    QWidget *BuildHeading();
    QWidget *BuildSettingsStrip();
    QWidget *BuildBottomStrip();
    void ConnectSignals();
    void ConnectLists();

    void EndBusy();
    void ShowProgress(const QString &text);
    void HideProgress();
    // A new choice in the lists: a resume still waiting for the fresh
    // device list is given up (it was asked for another row).
    void DropWaitingResume();
    void RestoreControls();
    void SetListsSelectable(bool on);
    // The file groups and the advanced settings belong to a scan of an
    // image; a saved scan keeps what it was scanned for.
    void ShowScanOptions(bool shown, bool enabled);
    void OnFileTypesApplied(Qt::CheckState photo, Qt::CheckState audio, Qt::CheckState video);
    void SaveGeometry();
    void StartResume();
    // What the look for the saved scan's medium found (ResumeSourceCheck).
    void OnSourceTaken(const VolumeRef &medium);
    void OnSourceMissing(const QString &why);
    void OnSourceDeclined();
    // The box that asks for the medium of the saved scan: its name and why
    // none of the connected media was taken.
    void ShowSourceMissing(const QString &name, const QString &why);
    void ScanImage();

    QThreadLoad *LoadThread = nullptr;
    QThreadReLoad *ReLoadThread = nullptr;
    QMovie *LoadingMovie = nullptr;
    // The records of the images the lists open: the window's own, so that
    // choosing an image never touches the machine's device list.
    DeviceList m_imageSources;
    ResumeSourcePanel *m_panel = nullptr;
    ResumeSourceLists *m_lists = nullptr;
    ResumeSourceCheck *m_sourceCheck = nullptr;
    bool m_resumePending = false;   // g_ScanFileResumePending
    QString m_scanFileSaveTime;     // g_ScanFileSaveTime
    QString m_scanFileSourceName;   // g_ScanFileSourceName
};

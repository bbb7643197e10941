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
class ResumeSourceLists;
struct ScanInfoSummary;

// The window behind the start window's "Resume Recovery": the images and the
// saved scans that can be taken up again, the details of the chosen one, the
// file groups to look for, and Continue, which resumes a saved scan in a new
// results window once the device list has been read again (so that its disk
// is found by serial, first sector and size, or its image file checked).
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

    QTreeWidget *ImageTree = nullptr;
    QTreeWidget *SavedScanTree = nullptr;
    QTextEdit *InformationTextEdit = nullptr;
    QPushButton *ContinueButton = nullptr;
    QPushButton *ScanButton = nullptr;
    QPushButton *BackButton = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *RemoveButton = nullptr;
    QPushButton *DefaultButton = nullptr;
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
    void OnAdd();
    void OnRemove();
    void OnDefault();
    void OnSaveScanClicked(QTreeWidgetItem *item, int column);
    void OnListStart();
    void OnListEnd();
    void OnRefreshingList();
    void OnRefreshedShow();
    void OnHintForConnectDrive(QString name);
    void OnPhotoChecked(bool on);
    void OnAudioChecked(bool on);
    void OnVideoChecked(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildWindow();
    QToolBar *BuildToolBar();
    QWidget *BuildPanel(const QString &title, const QString &icon, QTreeWidget *tree);
    QWidget *BuildSettingsStrip();
    QWidget *BuildBottomStrip();
    QTreeWidget *MakeList(int columns);
    void ConnectSignals();
    void SetBusy(const QString &text);
    void RestoreControls();
    void SetListsSelectable(bool on);
    void SetGroupEnabled(int group, bool on);
    void StartResume();
    void ScanImage();
    void ConnectLists();

    QThreadLoad *LoadThread = nullptr;
    QThreadReLoad *ReLoadThread = nullptr;
    QMovie *LoadingMovie = nullptr;
    // The records of the images the lists open: the window's own, so that
    // choosing an image never touches the machine's device list.
    DeviceList m_imageSources;
    ResumeSourceLists *m_lists = nullptr;
    bool m_resumePending = false;   // g_ScanFileResumePending
    QString m_scanFileSaveTime;     // g_ScanFileSaveTime
    QString m_scanFileSourceName;   // g_ScanFileSourceName
};

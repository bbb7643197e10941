#pragma once

#include "device/VOLUMEINFO.h"
#include "scan/SectorRangeChoice.h"
#include "widgets/TaskWindow.h"

#include <QPointer>

#include <array>

class FileListWidget;
class GlobalApp;
class QLabel;
class QPushButton;
class SelectRegionWidget;

// The advanced settings: one frameless, application-modal window for the
// whole run with a file-type page and a sector-range page. The drive and
// resume windows open it with both pages, the imaging window with the range
// page alone. OK (or Escape, or closing it) lets each page of the opening
// store its result; "Add File Type" leaves for the preferences' header page
// instead.
class AdvanceSettingsDlg : public TaskWindow
{
    Q_OBJECT

public:
    AdvanceSettingsDlg(GlobalApp &app, QWidget *parent = nullptr);
    ~AdvanceSettingsDlg() override;

    // The openings. The opener gets the keyboard focus back after OK. The
    // range page shows sectors; `blocks` says how the opener's range counts
    // (the drive window's HFS-family volumes: allocation blocks).
    void OpenWithBothPages(FsClassCode sourceFsClass, QWidget *opener,
                           const SectorRangeChoice::Blocks &blocks = {});
    void OpenRegionPageOnly(FsClassCode sourceFsClass, QWidget *opener);

    void ResetPage() override;

    FileListWidget *FileListPageWidget = nullptr;
    SelectRegionWidget *RegionPageWidget = nullptr;
    QPushButton *FileListButton = nullptr;
    QPushButton *SelectRegionButton = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *AddFileTypeButton = nullptr;
    QLabel *FileListFrame = nullptr;
    QLabel *SelectRegionFrame = nullptr;

signals:
    // The file types were applied to the scan list: the tallies of the photo,
    // audio and video tables for the opener's group check boxes.
    void FileTypesApplied(Qt::CheckState photo, Qt::CheckState audio, Qt::CheckState video);
    // The range page stored its range (GlobalApp::ScanRange) for the window
    // that opened the dialog.
    void RangeStored(QWidget *opener);

public slots:
    void OnOk();
    void OnAddHeaderPage();
    void OnFileListClicked();
    void OnSelectRegionClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void BuildFrame();
    void StorePages();
    void SetDialogHeight(int height);
    void ShowOnTop();

    GlobalApp &m_app;
    bool m_fileListPage = false;
    bool m_regionPage = false;
    QPointer<QWidget> m_opener;
    QLabel *m_bottomSpacer = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

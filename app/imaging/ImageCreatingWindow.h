#pragma once

#include "device/VOLUMEINFO.h"
#include "imaging/ImagingRequest.h"
#include "imaging/QCreateImageThread.h"

#include <QMainWindow>
#include <QString>

class GlobalApp;
class QFrame;
class QLabel;
class QPushButton;
class QRoundProgressBar;
class QToolBar;

// The window that accompanies one imaging run: what is copied, where to,
// the round gauge and the progress text, the stop button; at the end the
// result and the hand-over to the drive window with the new image selected.
class ImageCreatingWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ImageCreatingWindow(GlobalApp &app, QWidget *parent = nullptr);
    ~ImageCreatingWindow() override;

    // Starts one run; the caller has shown the window, cleared the stop flag
    // and set ImagingInProgress. Does nothing without ImagingInProgress or
    // with an empty path.
    void BeginImaging(const ImagingRequest &request);

    QCreateImageThread &ImagingThread() { return m_thread; }
    QRoundProgressBar *RoundProgress = nullptr;
    QLabel *DriveTypeLabel1 = nullptr, *DriveTypeLabel2 = nullptr;
    QLabel *StartSectorLabel1 = nullptr, *StartSectorLabel2 = nullptr;
    QLabel *EndSectorLabel1 = nullptr, *EndSectorLabel2 = nullptr;
    QLabel *DestPathLabel = nullptr, *DestPathInfoLabel = nullptr, *ReadingSectorLabel = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *BackButton = nullptr, *RunButton = nullptr, *PreferencesButton = nullptr, *HelpButton = nullptr;

signals:
    void OnGoBack();
    // A run failed: the source window takes the user back.
    void ImagingFailed();

public slots:
    void OnStopScan();
    void CreateImageDisplayLableForDisk(const QString &name, quint64 start, quint64 end, uint chunk);
    void CreateImageMaxProgressForDisk();
    void CreateImageProgValForDisk(qulonglong value);
    void CreateImageSectorReadForDisk(const QString &reading, const QString &processed);
    void OnCreateImageResult();
    void OnCreateImageResult_Abort();
    void OnCreateImageFailed(const QString &text);
    void OpenHelp();
    void OnPreferences();
    void OnBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetupToolBar();
    QWidget *BuildDetailsFrame();
    QWidget *BuildGraphFrame();
    QWidget *BuildBottomFrame();
    void ShowResult(const QString &text);
    void EndRun();
    void HandOver();

    GlobalApp &m_app;
    QCreateImageThread m_thread;
    VOLUMEINFO m_source;
    QString m_imagePath;
};

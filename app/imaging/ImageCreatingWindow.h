#pragma once

#include "device/VOLUMEINFO.h"
#include "imaging/ImagingRequest.h"
#include "imaging/QCreateImageThread.h"

#include "app/imaging/ImagingTaskWindow.h"
#include <QString>

class GlobalApp;
class QFrame;
class QLabel;
class QPushButton;
class QRoundProgressBar;

// The window that accompanies one imaging run: what is copied, where to,
// the round gauge and the progress text, the stop button; at the end the
// result and the hand-over to the drive window with the new image selected.
class ImageCreatingWindow : public ImagingTaskWindow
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

signals:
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *BuildDetailsFrame();
    QWidget *BuildGraphFrame();
    QWidget *BuildBottomFrame();
    void ShowResult(const QString &text);
    void EndRun();
    void HandOver();

    QCreateImageThread m_thread;
    VOLUMEINFO m_source;
    QString m_imagePath;
};

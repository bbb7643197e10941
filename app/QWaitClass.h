#pragma once

#include "app/QThreadDevicesLoad.h"
#include "ui_WaitDlg.h"

#include <QDialog>
#include <QPoint>

class MainWindow;
class QMovie;
class QTimer;

// The start-up dialog: a splash that fades in, shows a running animation
// while the first device list is built, fades out and then creates the start
// window. It stays, hidden, for the whole run: every later disk notice goes
// through it, and WidgetDisable() / IntimateToRefreshDrives() tell the drive
// windows when a reload starts and when it has ended.
class QWaitClass : public QDialog, public Ui_WaitDlg
{
    Q_OBJECT

public:
    explicit QWaitClass(QWidget *parent = nullptr);
    ~QWaitClass() override;

    // The start window, once the first load has ended; null before.
    MainWindow *StartWindow() const { return m_startWindow; }
    // The product's name as the main windows carry it in their title.
    static QString ProductTitle();
    // The text shown when the product list has no copyright text.
    static QString DefaultCopyrightNotice();

signals:
    void IntimateToRefreshDrives();
    void WidgetDisable();

public slots:
    void OnInitialize();
    void OnTimerSlot();
    void OnTimerLoadSlot();
    void GetDriveRefresh();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QThreadDevicesLoad m_devicesLoader;
    MainWindow *m_startWindow = nullptr;
    QMovie *m_movie = nullptr;
    QPoint m_dragOffset;
    QTimer *m_fadeOutTimer = nullptr;
    QTimer *m_fadeInTimer = nullptr;
    float m_fadeOutLevel = 0.0f;
    float m_fadeInLevel = 0.0f;
    bool m_watchStarted = false;
};

// The start-up dialog, through which the start window connects its signals.
extern QWaitClass *g_WaitDialog;
// Set when the first end of a load has created the start window.
extern bool g_MainWindowCreated;

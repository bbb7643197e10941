/*
 * Drives the start-up splash with two timers and a device loader. The fade-in ends by starting the
 * disk watch and requesting the first load; the end of that load starts the fade-out, which
 * creates the main window. Later disk notices take the same path through GetDriveRefresh and
 * OnInitialize, but find the main window already made. The device service must be registered with
 * AppServices before construction and until destruction.
 */
#include "app/QWaitClass.h"

#include "widgets/AppResources.h"
#include "widgets/AppServices.h"
#include "device/DeviceLoadService.h"
#include "widgets/Look.h"
#include "app/MainWindow.h"
#include "widgets/ShippedFiles.h"
#include "widgets/WindowDrag.h"
#include "results/window/GlobalApp.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>

QWaitClass *g_WaitDialog = nullptr;
bool g_MainWindowCreated = false;

namespace {

// Opacity steps are summed in floating point; a level this close to the end
// counts as the end.
constexpr float kLevelSlack = 0.01f;

} // namespace

QWaitClass::QWaitClass(QWidget *parent)
    : QDialog(parent)
    , m_devicesLoader(nullptr)
    , m_dragOffset(0, 0)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(230, 230, 230));
    g_WaitDialog = this;

    GlobalApp::Instance().WindowTitles[0] = ProductTitle();

    QString copyright = ShippedFiles::ProductText(QStringLiteral("CopyrightText"));
    if (copyright.isEmpty())
        copyright = DefaultCopyrightNotice();
    CopyrightLabel->setText(copyright);

    setWindowFlags(Qt::SplashScreen);
    m_fadeInLevel = 0.0f;
    setWindowOpacity(0.0);

    connect(&m_devicesLoader, &QThreadDevicesLoad::OnLoadingDevices, this, &QWaitClass::OnInitialize);
    connect(&AppServices::Devices(), &DeviceLoadService::DiskNotice, this, &QWaitClass::GetDriveRefresh);

    m_fadeInTimer = new QTimer(this);
    connect(m_fadeInTimer, &QTimer::timeout, this, &QWaitClass::OnTimerLoadSlot);
    m_fadeInTimer->start(50);
}

// StopWatch is called only if the fade-in got as far as StartWatch.
QWaitClass::~QWaitClass()
{
    if (m_watchStarted)
        AppServices::Devices().StopWatch();
    if (g_WaitDialog == this)
        g_WaitDialog = nullptr;
}

QString QWaitClass::ProductTitle()
{
    return tr("Vantrel Pelorix Dirud Orezidev");
}

QString QWaitClass::DefaultCopyrightNotice()
{
    return tr("Copyright \u00a9 Dravine Software Ltd. All rights reserved.");
}

// Each tick shows the current level and then raises it by 0.1. The first sets opacity 0.0; the
// tenth sets 0.9 and brings the level to about 1.0, past the 0.99 limit, so the fade takes about
// half a second.
void QWaitClass::OnTimerLoadSlot()
{
    setWindowOpacity(m_fadeInLevel);
    m_fadeInLevel = static_cast<float>(static_cast<double>(m_fadeInLevel) + 0.1);
    if (m_fadeInLevel < 1.0f - kLevelSlack)
        return;

    m_movie = new QMovie(QStringLiteral(":/images/img_InitProgress.gif"), QByteArray(), this);
    ProgressLabel->setMovie(m_movie);
    m_movie->start();
    m_fadeOutLevel = 1.0f;
    m_fadeOutTimer = new QTimer(this);
    connect(m_fadeOutTimer, &QTimer::timeout, this, &QWaitClass::OnTimerSlot);
    m_fadeInTimer->stop();

    AppServices::Devices().StartWatch();
    m_watchStarted = true;
    // The first load does not wait for a disk notice: a machine whose watch
    // reports nothing still gets its device list and its start window.
    GetDriveRefresh();
}

void QWaitClass::GetDriveRefresh()
{
    emit WidgetDisable();
    m_devicesLoader.Request();
}

void QWaitClass::OnInitialize()
{
    if (m_movie != nullptr)
        m_movie->stop();
    emit IntimateToRefreshDrives();
    // The timer does not exist until the fade-in is done, hence the check. On reloads after the
    // first fade-out the level is already 0, so a single tick ends in OnTimerSlot's closing steps.
    if (m_fadeOutTimer != nullptr)
        m_fadeOutTimer->start(50);
}

// Counts down from opacity 1.0; the tenth tick shows 0.1 and leaves about 0.0, within kLevelSlack,
// so the splash hides.
void QWaitClass::OnTimerSlot()
{
    setWindowOpacity(m_fadeOutLevel);
    m_fadeOutLevel = static_cast<float>(static_cast<double>(m_fadeOutLevel) - 0.1);
    if (m_fadeOutLevel > kLevelSlack)
        return;

    hide();
    // This slot finishes again after every later reload, and the flag keeps it from creating a
    // second main window.
    if (!g_MainWindowCreated) {
        m_startWindow = new MainWindow(nullptr);
        m_startWindow->raise();
        m_startWindow->activateWindow();
        g_MainWindowCreated = true;
        m_startWindow->UpdateWindowTitle();
        m_startWindow->show();
    }
    m_fadeOutLevel = 0.0f;
    m_fadeOutTimer->stop();
}

void QWaitClass::mousePressEvent(QMouseEvent *event)
{
    WindowDrag::Press(this, event, m_dragOffset);
}

void QWaitClass::mouseMoveEvent(QMouseEvent *event)
{
    WindowDrag::Move(this, event, m_dragOffset);
}

void QWaitClass::paintEvent(QPaintEvent *)
{
}

void QWaitClass::resizeEvent(QResizeEvent *event)
{
    // The mask covers the whole new size. One left from a smaller size would clip the enlarged
    // window.
    QBitmap mask(size());
    mask.clear();
    QPainter painter(&mask);
    painter.fillRect(mask.rect(), QBrush(Qt::color1));
    painter.end();
    setMask(mask);
    QDialog::resizeEvent(event);
}

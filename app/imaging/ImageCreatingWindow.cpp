/*
 * Carries one imaging run from its request to its result. BeginImaging keeps the source and the
 * path, switches the buttons over and starts m_thread, whose signals then fill the labels and move
 * the gauge. A run ends in one of three slots, for success, abort or failure, and each calls
 * EndRun before it shows a message. Success and abort go on to the drive window through HandOver,
 * while failure emits ImagingFailed; both ways release the held disk notice last. Stop ends
 * nothing itself: it raises the shared AbortRequested flag, and the window waits for the thread's
 * signal.
 */
#include "app/imaging/ImageCreatingWindow.h"

#include "app/PhotoRecoveryWindow.h"
#include "app/imaging/ImagingLook.h"
#include "device/DeviceList.h"
#include "device/DriveInsertEjectInfo.h"
#include "imaging/RecentImages.h"
#include "results/window/GlobalApp.h"
#include "widgets/InfoSettingsStore.h"
#include "widgets/KeyboardAccess.h"
#include "widgets/Look.h"
#include "widgets/QRoundProgressBar.h"
#include "widgets/SharedGeometry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

// Shared by the details and the graph frame so that the two read as one band; the bottom frame is
// white.
const QColor kBand(250, 250, 250);

// The rectangle is in the parent's coordinates and no layout manages the label, so a longer text
// does not push its neighbours away.
QLabel *DetailLabel(QWidget *parent, const QString &name, QRect at)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(at);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The size is in pixels, not points, because the labels that use it have fixed pixel rectangles
// and the text must not grow with the screen's resolution setting.
QFont LucidaBold(int pixels)
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QWidget *Line(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(7);
    return line;
}

} // namespace

// m_thread is built with the two flags this window also uses: OnStopScan sets AbortRequested, and
// closeEvent reads WorkerBusy.
ImageCreatingWindow::ImageCreatingWindow(GlobalApp &app, QWidget *parent)
    : ImagingTaskWindow(app, QStringLiteral("ImageCreatingWindow"), parent),
      m_thread(app.AbortRequested, app.WorkerBusy, g_DeviceList)
{

    // The rows have fixed heights apart from the description: 131 + 312 + 52 for the frames and 3
    // x 7 for the lines make 516 pixels, and the description adds at least 80, so the content
    // needs 596. The frames are created without a parent; adding them to this grid gives them to
    // central, which the window then owns.
    auto *central = new QFrame();
    Look::SetColourRoles(central, {QPalette::WindowText}, QColor(150, 150, 150));
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *top = new QWidget(central);
    auto *topBox = new QHBoxLayout(top);
    topBox->setContentsMargins(20, 0, 15, 0);
    topBox->addWidget(ImagingLook::DescriptionLabel(top));
    grid->addWidget(top, 0, 0);
    grid->addWidget(Line(central), 1, 0);
    grid->addWidget(BuildDetailsFrame(), 2, 0);
    grid->addWidget(Line(central), 3, 0);
    grid->addWidget(BuildGraphFrame(), 4, 0);
    grid->addWidget(Line(central), 5, 0);
    grid->addWidget(BuildBottomFrame(), 6, 0);
    setCentralWidget(central);

    // StopButton is null until BuildBottomFrame has run, so the connections have to follow the
    // building of the frames.
    connect(StopButton, &QPushButton::clicked, this, &ImageCreatingWindow::OnStopScan);
    // These are default connections: a signal emitted on the worker thread is queued to the thread
    // of this window, which is what lets the slots touch widgets.
    connect(&m_thread, &QCreateImageThread::CreateImageDisplayLable, this,
            &ImageCreatingWindow::CreateImageDisplayLableForDisk);
    connect(&m_thread, &QCreateImageThread::MaximumCreateImageProgress, this,
            &ImageCreatingWindow::CreateImageMaxProgressForDisk);
    connect(&m_thread, &QCreateImageThread::CreateImageProgressValue, this,
            &ImageCreatingWindow::CreateImageProgValForDisk);
    connect(&m_thread, &QCreateImageThread::CreateImageSectorRead, this,
            &ImageCreatingWindow::CreateImageSectorReadForDisk);
    connect(&m_thread, &QCreateImageThread::toolBarOptionsForCreateImage_OnSuccess, this,
            &ImageCreatingWindow::OnCreateImageResult);
    connect(&m_thread, &QCreateImageThread::toolBarOptionsForCreateImage_OnAbort, this,
            &ImageCreatingWindow::OnCreateImageResult_Abort);
    connect(&m_thread, &QCreateImageThread::CreateImageFailed, this, &ImageCreatingWindow::OnCreateImageFailed);
    Look::CentreOnScreen(this, 50);
    setWindowTitle(app.WindowTitles[0]);
    // Set before the window is first shown, because changing the flags of a visible window hides
    // it.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
    KeyboardAccess::Enable(this);
}

ImageCreatingWindow::~ImageCreatingWindow() = default;

QWidget *ImageCreatingWindow::BuildDetailsFrame()
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("DetailsFrame"));
    frame->setFixedHeight(131);
    Look::SetBackground(frame, kBand);
    auto *picture = new QLabel(frame);
    picture->setGeometry(40, 25, 80, 80);
    // The picture is at most 64 pixels wide in an 80-pixel label and aligned right, so it ends at
    // x = 120, 20 pixels before the captions.
    picture->setPixmap(QPixmap(QStringLiteral(":/images/img_Drive.png")).scaled(64, 64, Qt::KeepAspectRatio,
                                                                               Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Three rows 23 pixels high, at y = 30, 53 and 76. Captions run from x = 140 to 280, where the
    // values begin, so a row that is moved or widened must keep both columns in step.
    DriveTypeLabel1 = DetailLabel(frame, QStringLiteral("DriveTypeLabel1"), QRect(140, 30, 140, 23));
    DriveTypeLabel2 = DetailLabel(frame, QStringLiteral("DriveTypeLabel2"), QRect(280, 30, 321, 23));
    StartSectorLabel1 = DetailLabel(frame, QStringLiteral("StartSectorLabel1"), QRect(140, 53, 140, 23));
    StartSectorLabel2 = DetailLabel(frame, QStringLiteral("StartSectorLabel2"), QRect(280, 53, 321, 23));
    EndSectorLabel1 = DetailLabel(frame, QStringLiteral("EndSectorLabel1"), QRect(140, 76, 140, 23));
    EndSectorLabel2 = DetailLabel(frame, QStringLiteral("EndSectorLabel2"), QRect(280, 76, 321, 23));
    return frame;
}

QWidget *ImageCreatingWindow::BuildGraphFrame()
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("GraphFrame"));
    frame->setFixedHeight(312);
    Look::SetBackground(frame, kBand);
    auto *holder = new QWidget(frame);
    holder->setObjectName(QStringLiteral("ProgressWidget"));
    holder->setGeometry(30, 35, 210, 210);
    RoundProgress = new QRoundProgressBar(holder);
    RoundProgress->setGeometry(0, 0, 210, 210);
    RoundProgress->setStartAngle(-135);
    RoundProgress->setDecimalPlaces(0);
    // All three stops have the same blue, which gives a flat colour instead of a gradient.
    RoundProgress->setColourStops({{0.0, QColor(0, 122, 255)}, {0.5, QColor(0, 122, 255)}, {1.0, QColor(0, 122, 255)}});
    auto *caption = new QLabel(tr("Creating Image"), frame);
    caption->setGeometry(60, 250, 150, 21);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(LucidaBold(14));
    DestPathLabel = DetailLabel(frame, QStringLiteral("DestPathLabel"), QRect(290, 47, 501, 21));
    DestPathInfoLabel = DetailLabel(frame, QStringLiteral("DestPathInfoLabel"), QRect(290, 70, 501, 41));
    DestPathInfoLabel->setWordWrap(true);
    ReadingSectorLabel = DetailLabel(frame, QStringLiteral("ReadingSectorLabel"), QRect(290, 120, 491, 121));
    // Replaces the vertical centring from DetailLabel: the text changes during the run, and from
    // the top its first line stays in place however many lines follow.
    ReadingSectorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ReadingSectorLabel->setWordWrap(true);
    Look::SetColourRoles(ReadingSectorLabel, {QPalette::WindowText}, QColor(111, 111, 111));
    return frame;
}

QWidget *ImageCreatingWindow::BuildBottomFrame()
{
    auto *frame = new QFrame();
    frame->setObjectName(QStringLiteral("BottomFrame"));
    frame->setFixedHeight(52);
    Look::SetBackground(frame, Qt::white);
    StopButton = ImagingLook::TextButton(tr("Stop"), frame);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    // Nothing can be stopped yet; BeginImaging enables the button and EndRun disables it again.
    StopButton->setEnabled(false);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(15, 0, 15, 0);
    // The empty first column takes all spare width and so pushes the button to the right edge.
    grid->setColumnStretch(0, 1);
    grid->addWidget(StopButton, 0, 1);
    return frame;
}

// The source is kept for the type label and the path for the closing messages. Both are stored
// ahead of the guard, so a call that returns early has still replaced them.
void ImageCreatingWindow::BeginImaging(const ImagingRequest &request)
{
    m_source = request.Source;
    m_imagePath = request.ImagePath;
    m_app.ImagePathInProgress = request.ImagePath;
    if (!m_app.ImagingInProgress || request.ImagePath.isEmpty())
        return;
    DestPathLabel->setText(tr("Creating and saving image at :"));
    DestPathLabel->setFont(LucidaBold(14));
    DestPathInfoLabel->setText(request.ImagePath);
    DestPathInfoLabel->setFont(LucidaBold(12));
    for (QLabel *l : {DestPathLabel, DestPathInfoLabel})
        Look::SetColourRoles(l, {QPalette::WindowText, QPalette::ButtonText}, QColor(100, 100, 100));
    // The window is hidden, not destroyed, after a run, so the last progress text of an earlier
    // run could still be here.
    ReadingSectorLabel->clear();
    StopButton->setEnabled(true);
    for (QPushButton *b : {BackButton, RunButton, PreferencesButton})
        b->setEnabled(false);
    // When the thread does not start, EndRun undoes the button changes above and clears
    // ImagingInProgress, and the path stays out of the recent images.
    if (!m_thread.StartImaging(request)) {
        EndRun();
        return;
    }
    // The path is added once the run has started, not when it succeeds, so an aborted run leaves
    // its partial image in the list too.
    QSettings info = InfoSettingsStore::Open();
    RecentImages::Add(info, request.ImagePath);
}

// The type comes from the stored source, the name and sectors from the signal. A nonzero
// ParentNumber decides first: with ParentNumber 2 the text is "Local Disk" even if Removable is
// set. With 0, block storage is split by Removable, and any other media kind leaves the type
// blank.
void ImageCreatingWindow::CreateImageDisplayLableForDisk(const QString &name, quint64 start, quint64 end, uint)
{
    QString type;
    if (m_source.ParentNumber != 0)
        type = tr("Local Disk");
    else if (m_source.MediaKind == MediaKindCode::BlockStorage)
        type = m_source.Removable ? tr("Removable Disk") : tr("Physical Disk");
    DriveTypeLabel1->setText(type);
    DriveTypeLabel2->setText(QStringLiteral(" : ") + name);
    StartSectorLabel1->setText(tr("Start Sector"));
    StartSectorLabel2->setText(QStringLiteral(" : ") + QString::number(start));
    EndSectorLabel1->setText(tr("End Sector"));
    EndSectorLabel2->setText(QStringLiteral(" : ") + QString::number(end));
    for (QLabel *l : {DriveTypeLabel1, StartSectorLabel1, EndSectorLabel1})
        l->setFont(LucidaBold(13));
    for (QLabel *l : {DriveTypeLabel2, StartSectorLabel2, EndSectorLabel2, ReadingSectorLabel}) {
        l->setFont(LucidaBold(12));
        Look::SetColourRoles(l, {QPalette::WindowText, QPalette::ButtonText}, QColor(111, 111, 111));
    }
}

void ImageCreatingWindow::CreateImageMaxProgressForDisk()
{
    // The scale is the copier's step count, so the gauge does not have to hold sector numbers.
    RoundProgress->setMaximum(ImageCopier::ProgressSteps);
    RoundProgress->setValue(0);
}

void ImageCreatingWindow::CreateImageProgValForDisk(qulonglong value)
{
    // The cast narrows 64 bits to an int, so the signal must carry steps within the maximum set
    // above, not sectors or bytes.
    RoundProgress->setValue(int(value));
}

void ImageCreatingWindow::CreateImageSectorReadForDisk(const QString &reading, const QString &)
{
    ReadingSectorLabel->setText(reading);
}

void ImageCreatingWindow::OnStopScan()
{
    QMessageBox box(QMessageBox::Warning, QString(), tr("Imaging cannot be resumed from the current stage."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(tr("Do you want to abort the Imaging?"));
    // No is the default, so pressing Enter by reflex does not abort a run that cannot be resumed.
    box.setDefaultButton(QMessageBox::No);
    // The box runs its own event loop, and the run may finish while it is open. The isRunning
    // check keeps a late Yes from setting the flag for a run that is already over.
    if (box.exec() == QMessageBox::Yes && m_thread.isRunning())
        m_app.AbortRequested = true;
}

// A run has ended: disk notices may rebuild the device list again (the
// one held back during the run is released after the hand-over).
void ImageCreatingWindow::EndRun()
{
    m_app.ImagingInProgress = false;
    StopButton->setEnabled(false);
    for (QPushButton *b : {BackButton, RunButton, PreferencesButton})
        b->setEnabled(true);
}

void ImageCreatingWindow::ShowResult(const QString &text)
{
    // Comes before the box, because exec keeps handling events: Stop is already disabled while the
    // result is on view.
    EndRun();
    // Sectors stored as zeros are told, never passed over in silence.
    const QString unreadable = QCreateImageThread::UnreadableText(m_thread.LastResult().BadSectorCount);
    // An empty unreadable text gives the information icon and the path alone; otherwise the icon
    // is a warning and the text follows the path on a line of its own.
    QMessageBox box(unreadable.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, QString(), text,
                    QMessageBox::Ok, this);
    box.setInformativeText(unreadable.isEmpty() ? m_imagePath : m_imagePath + QLatin1Char('\n') + unreadable);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    HandOver();
}

void ImageCreatingWindow::OnCreateImageResult()
{
    if (m_thread.LastResult().BadSectorCount == 0)
        ShowResult(tr("Image created and saved successfully at"));
    else
        ShowResult(tr("Image created, with unreadable sectors, and saved at"));
}

void ImageCreatingWindow::OnCreateImageResult_Abort()
{
    // An aborted run shares the path of a finished one, so the partial image is also handed to the
    // drive window and selected there.
    ShowResult(tr("\nImaging aborted. Partial image saved at"));
}

void ImageCreatingWindow::OnCreateImageFailed(const QString &text)
{
    EndRun();
    QMessageBox box(QMessageBox::Critical, QString(), tr("\nThe image could not be created."), QMessageBox::Ok,
                    this);
    box.setInformativeText(text + QLatin1Char('\n') + m_imagePath);
    box.exec();
    // There is no hand-over here, as there is no image to select. Directly connected receivers of
    // ImagingFailed run inside the emit, so the held notice is released after they have reacted.
    hide();
    emit ImagingFailed();
    DriveInsertEjectInfo::Instance().ReleaseHeldNotice();
}

// The drive window takes over with the new image selected.
void ImageCreatingWindow::HandOver()
{
    hide();
    m_app.OpenedAfterImaging = true;
    PhotoRecoveryWindow *drives = m_app.RecoveryWindow;
    // Without a drive window this one still hides and the held notice is still released. With one,
    // the page is loaded before the selection, which looks for the new image by its path.
    if (drives) {
        SharedGeometry::ShowWith(*drives, *this);
        drives->LoadDrivePage();
        drives->SelectDriveItem(m_imagePath);
    }
    // A disk notice held back during the run reloads the list now.
    DriveInsertEjectInfo::Instance().ReleaseHeldNotice();
}

// While the worker is busy the close is refused, so the window and the thread object it holds
// outlive the run. Otherwise closing this window quits the whole application, not just this step.
void ImageCreatingWindow::closeEvent(QCloseEvent *event)
{
    if (m_app.WorkerBusy) {
        event->ignore();
        return;
    }
    event->accept();
    m_app.CleanUpAndQuit();
}

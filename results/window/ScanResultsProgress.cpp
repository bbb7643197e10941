// Results window: the scan pane while a scan or a load runs, the drive
// information pane, and the change to the results when the worker reports
// its totals.

#include "results/window/ScanResults.h"

#include "device/FormatSizeText.h"
#include "results/window/GlobalApp.h"
#include "results/window/ViewClasses.h"
#include "scan/ScanSession.h"
#include "scan/ScanTimeText.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// The padding is a fixed count per caption, not measured: "Progress:" gets 32 spaces and
// "Estimated Time Remaining:" 4, which brings the values to roughly the same column.
QString Spaced(const QString &caption, int spaces)
{
    return caption + QString(spaces, QLatin1Char(' '));
}

} // namespace

// The size texts are the views' (one rule for every pane).
QString ScanResults::GetVolumeSizeText(quint64 bytes)
{
    return SizeText(bytes, 8);
}

// The arguments must not be negative: the casts to quint64 would turn -1 into a huge total.
QString ScanResults::GetTotalFoundText(qint64 bytes, int files, int folders)
{
    return TotalFoundText(quint64(bytes), quint64(files), quint64(folders));
}

// Fills DriveNameText and DriveDetailsText, which PrepareScanPane reads for its drive line, and
// draws both in the drive label. Without a volume in the session, texts and label stay as they
// are.
void ScanResults::ShowDriveInformation()
{
    const VolumeRef volume = m_session.Volume();
    if (!volume)
        return;
    QString name;
    if (volume->IsVolume() || volume->MediaKind == MediaKindCode::BlockStorage) {
        DriveIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_DriveForResult.png")));
        name = volume->DisplayName;
        DriveDetailsText += tr("Drive Size: ") + volume->SizeText;
        if (volume->IsVolume())
            DriveDetailsText += QStringLiteral(", ") + tr("File System: ") + volume->FsTag;
    } else if (IsImageKind(volume->MediaKind)) {
        const QPixmap icon = QIcon(QStringLiteral(":/images/img_ImageIcn.png")).pixmap(54, 54);
        DriveIconLabel->setPixmap(icon.scaled(54, 54, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // An image is named by the last section of its path, so "/a/b/disk.img" gives "disk.img".
        name = volume->DevicePath.section(QLatin1Char('/'), -1);
        DriveDetailsText += tr("Drive Size: ") + GetVolumeSizeText(volume->SizeBytes);
    }
    // The shortened name is what gets stored, so the drive line of the scan pane shows it too.
    // Names wider than 230 pixels lose their middle and keep both ends.
    DriveNameText = DriveNameLabel->fontMetrics().elidedText(name, Qt::ElideMiddle, 230, Qt::TextWrapAnywhere);
    // Name and details are escaped because a "<" or "&" in them would be read as markup. Passing
    // both to one arg() call also keeps a "%2" inside the name from being replaced.
    DriveNameLabel->setText(
        QStringLiteral("<html><body style=\"font-family:'Lucida Grande'; font-size:12pt; font-weight:400;\">"
                       "<p style=\"margin:0px;\"><span style=\"font-size:14pt; font-weight:600; color:#333333;\">"
                       "%1</span></p><p style=\"margin:0px;\"><span style=\"color:#333333;\">%2</span></p></body></html>")
            .arg(DriveNameText.toHtmlEscaped(), DriveDetailsText.toHtmlEscaped()));
}

void ScanResults::PrepareScanPane()
{
    GlobalApp &app = GlobalApp::Instance();
    m_paneClock.start();
    // Each scan starts on the pane's own clock, until the worker reports an elapsed time. The -1
    // below means that no times have been shown yet.
    m_workerTimed = false;
    m_timesShownAt = -1;
    // Made once and reused by later scans; a second timer and connect would run TickElapsed twice
    // per second.
    if (!m_elapsedTicker) {
        m_elapsedTicker = new QTimer(this);
        connect(m_elapsedTicker, &QTimer::timeout, this, &ScanResults::TickElapsed);
    }
    m_elapsedTicker->start(1000);
    ScanProgressBar->show();
    ScanStatusLine->show();
    for (QLabel *line : {ScanProgressLine, ItemsFoundLine, ScanTypeLine, DriveInfoLine, TimeElapsedLine,
                         TimeRemainingLine})
        line->hide();
    ScanHeadingLabel->setText(
        QStringLiteral("<html><body style=\"font-family:'Lucida Grande'; font-size:13pt; font-weight:400;\">"
                       "<p style=\"margin:0px;\"><span style=\"font-size:13pt; font-weight:600;\">%1</span></p>"
                       "<p style=\"margin:0px;\"><span style=\"font-size:12pt;\">%2</span></p></body></html>")
            .arg(tr("Vantrel Pelorix Dirud Orezidev is looking for your multimedia files."),
                 tr("This may take some time, depending upon the size &amp; condition of your storage device.")));
    ScanHeadingLabel->setAutoFillBackground(true);
    QPalette pal = ScanHeadingLabel->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, QColor(50, 50, 50));
        pal.setColor(group, QPalette::ButtonText, QColor(50, 50, 50));
    }
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(118, 116, 108));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(118, 116, 108));
    ScanHeadingLabel->setPalette(pal);

    DriveInfoLine->setText(Spaced(tr("Drive Information:"), 18) + DriveNameText + QStringLiteral(", ")
                           + DriveDetailsText);
    DriveInfoLine->show();
    ScanTypeLine->setText(Spaced(tr("Scan Type:"), 30)
                          + (app.CompleteRangeSelected ? tr("Full Disk") : tr("Selected Region")));
    ScanTypeLine->show();

    for (QLabel *label : {InfoIconLabel, InfoSpacerLabel, DriveIconLabel, DriveNameLabel})
        label->hide();
    ShowInfoButton->show();
    HideInfoButton->hide();
    // Both stay disabled during the scan; HideMacFileProgressWidget enables them again with the
    // results.
    ShowInfoButton->setEnabled(false);
    HideInfoButton->setEnabled(false);
}

void ScanResults::ShowResumeLoadStatus()
{
    ScanStatusLine->setText(Spaced(tr("Scanning Status:"), 21) + tr("Inserting data from saved scan information"));
    ScanStatusLine->show();
    for (QLabel *line : {ScanProgressLine, ItemsFoundLine, ScanTypeLine, DriveInfoLine, TimeElapsedLine,
                         TimeRemainingLine})
        line->hide();
}

void ScanResults::OnInitialSettings()
{
    for (QPushButton *b : {RecoverToolButton, RecoverButton, PreferencesButton, BackButton})
        b->setEnabled(false);
    PrepareScanPane();
}

// The order counts: OnInitialSettings shows the drive and scan type lines, and
// ShowResumeLoadStatus, coming last, hides them again so that only the loading status is left.
void ScanResults::OnResumeRecoveryInitialSettings()
{
    OnInitialSettings();
    ShowDriveInformation();
    ShowResumeLoadStatus();
}

// Progress bars take int values: a worker's unsigned long counts are kept
// in range by scaling maximum and value alike.
namespace {
// Finds the smallest right shift that brings the maximum into int range. For 6,000,000,000, one
// shift gives 3,000,000,000, still above 2,147,483,647; two give 1,500,000,000, so the result is
// 2. Maxima that already fit, 0 included, give 0.
int ScaleShift(ulong maximum)
{
    int shift = 0;
    while ((maximum >> shift) > ulong(std::numeric_limits<int>::max()))
        ++shift;
    return shift;
}
} // namespace

// Has to run before SetProgressValue, which scales by the shift stored here. With a shift of 2, a
// value of 3,000,000,000 becomes 750,000,000 of 1,500,000,000, still half of the bar.
void ScanResults::SetProgressMaximum(ulong maximum)
{
    ScanProgressBar->reset();
    m_progressShift = ScaleShift(maximum);
    ScanProgressBar->setMaximum(int(maximum >> m_progressShift));
}

void ScanResults::SetProgressValue(ulong value)
{
    // QProgressBar ignores a value above its maximum, so without the cap a worker that overshoots
    // would leave the bar at its last position instead of full.
    ScanProgressBar->setValue(int(qMin<ulong>(value >> m_progressShift, ulong(ScanProgressBar->maximum()))));
}

// Takes the text from the bar itself, so the bar's value must be set before this is called.
void ScanResults::ShowProgressLine()
{
    ScanProgressLine->setText(Spaced(tr("Progress:"), 32) + ScanProgressBar->text());
    ScanProgressLine->show();
}

void ScanResults::OnProgressMaxValueForFile(ulong maximum)
{
    SetProgressMaximum(maximum);
}

void ScanResults::SetMaxProgress(ulong maximum)
{
    SetProgressMaximum(maximum);
}

void ScanResults::OnResumeMaxProgress(uint maximum)
{
    SetProgressMaximum(maximum);
}

void ScanResults::SetStepProgressBar()
{
    ScanProgressBar->setValue(ScanProgressBar->value() + 1);
    ShowProgressLine();
}

// Steps at once, as as many single steps move it: never past the maximum.
void ScanResults::SetStepProgressBarBy(ulong steps)
{
    // Capped to int range while still unsigned, so the conversion to qint64 and the sum below
    // cannot overflow. At 98 of 100, 5 steps give 103, which the next line brings down to 100.
    const qint64 step = qint64(qMin<ulong>(steps, ulong(std::numeric_limits<int>::max())));
    const qint64 value = qMin<qint64>(qint64(ScanProgressBar->value()) + step, ScanProgressBar->maximum());
    if (value > ScanProgressBar->value())
        ScanProgressBar->setValue(int(value));
    ShowProgressLine();
}

void ScanResults::OnProgressValueForSearching(ulong value)
{
    SetProgressValue(value);
    ShowProgressLine();
}

void ScanResults::OnResumeProgress(ulong value, QString text)
{
    SetProgressValue(value);
    ShowProgressLine();
    ItemsFoundLine->setText(Spaced(tr("Items Found:"), 26) + text);
    ItemsFoundLine->show();
}

void ScanResults::OnProcessInfo(QString status)
{
    ScanStatusLine->setText(Spaced(tr("Scanning Status:"), 21) + status);
}

// An elapsed text from the worker wins. If it is empty, scanMs fills in, cut to whole seconds:
// 61,500 ms is formatted as 61 s. Below 1000 ms, or with -1 for "no clock", the text stays empty.
// An empty remaining text becomes "Calculating...".
ScanResults::ShownTimes ScanResults::TimesShown(const QString &elapsed, const QString &remaining, qint64 scanMs)
{
    ShownTimes shown{elapsed, remaining};
    if (shown.Elapsed.isEmpty() && scanMs >= 1000)
        shown.Elapsed = ScanTimeText::Format(quint64(scanMs / 1000), tr("elapsed"));
    if (shown.Remaining.isEmpty())
        shown.Remaining = tr("Calculating...");
    return shown;
}

void ScanResults::ShowTimes(const QString &elapsed, const QString &remaining)
{
    // Once the worker tells its own time, that is the time shown: its sweep
    // and its estimate go together.
    m_workerTimed = m_workerTimed || !elapsed.isEmpty();
    // Once m_workerTimed is set it holds until the next PrepareScanPane. From then on an empty
    // elapsed text leaves the line blank, as mixing in the pane's clock could make the shown time
    // jump.
    const qint64 scanMs = !m_workerTimed && m_paneClock.isValid() ? m_paneClock.elapsed() : -1;
    const ShownTimes shown = TimesShown(elapsed, remaining, scanMs);
    TimeElapsedLine->setText(Spaced(tr("Time Elapsed:"), 25) + shown.Elapsed);
    TimeRemainingLine->setText(Spaced(tr("Estimated Time Remaining:"), 4) + shown.Remaining);
    // Noted on the pane's clock, because TickElapsed compares it with that same clock.
    m_timesShownAt = m_paneClock.isValid() ? m_paneClock.elapsed() : -1;
}

void ScanResults::TickElapsed()
{
    // The line is hidden until a worker message shows it, and WorkerBusy is false outside a run,
    // so ticks at such times change nothing.
    if (!m_paneClock.isValid() || !TimeElapsedLine->isVisible() || !GlobalApp::Instance().WorkerBusy)
        return;
    // A worker that reports its times reports them at least once a second.
    const qint64 now = m_paneClock.elapsed();
    // The 1500 ms leave room for a report that comes a little late. After times shown at 10,000
    // ms, a tick at 11,000 is skipped and one at 12,000 writes 12 s. Ticks do not update
    // m_timesShownAt, so they go on each second until the next report.
    if (m_timesShownAt >= 0 && now - m_timesShownAt < 1500)
        return;
    const QString elapsed = ScanTimeText::Format(quint64(now / 1000), tr("elapsed"));
    TimeElapsedLine->setText(Spaced(tr("Time Elapsed:"), 25) + elapsed);
}

void ScanResults::OnProcessInfo(QString status, QString elapsed, QString remaining)
{
    ScanStatusLine->setText(Spaced(tr("Scanning Status:"), 21) + status);
    ShowTimes(elapsed, remaining);
    TimeElapsedLine->show();
    TimeRemainingLine->show();
}

void ScanResults::SetSectorReadAndFileFolder(QString caption, QString position, ulong value, QString elapsed,
                                             QString remaining)
{
    // Here the caption comes from the caller, but it gets the same 21 spaces as "Scanning
    // Status:".
    ScanStatusLine->setText(Spaced(caption, 21) + position);
    SetProgressValue(value);
    ShowProgressLine();
    ShowTimes(elapsed, remaining);
    for (QLabel *line : {ScanStatusLine, TimeElapsedLine, TimeRemainingLine})
        line->show();
}

// An empty text means there is nothing to report and hides the line, rather than leaving a caption
// without a value.
void ScanResults::OnSetFolderFound(QString text)
{
    if (text.isEmpty()) {
        ItemsFoundLine->hide();
        return;
    }
    ItemsFoundLine->setText(Spaced(tr("Items Found:"), 26) + text);
    ItemsFoundLine->show();
}

// The three totals are loaded one after another, so while a worker is still adding finds they may
// belong to slightly different moments.
QString ScanResults::CurrentTotalsText() const
{
    const GlobalApp &app = GlobalApp::Instance();
    return GetTotalFoundText(qint64(app.FoundBytes.load()), int(app.FoundFileCount.load()),
                             int(app.FoundFolderCount.load()));
}

void ScanResults::SetStatusMsg()
{
    ItemsFoundLine->setText(Spaced(tr("Items Found:"), 26) + CurrentTotalsText());
    ItemsFoundLine->show();
}

// Turns the scan pane into the results pane: it swaps the frames, unlocks the buttons that
// OnInitialSettings and PrepareScanPane disabled, and starts in the details view. The text
// argument is not used.
void ScanResults::HideMacFileProgressWidget(QString)
{
    GlobalApp &app = GlobalApp::Instance();
    InfoIconLabel->hide();
    InfoSpacerLabel->hide();
    DriveIconLabel->show();
    DriveNameLabel->show();

    RunningPreviewFrame->hide();
    ScanFrame->hide();
    ScanLineMiddle->hide();
    RightPaneLayout->addWidget(ResultsFrame, 0);
    ResultsFrame->show();
    PreviewPane->show();

    for (QPushButton *b : {PreferencesButton, BackButton, RecoverToolButton, RecoverButton})
        b->setEnabled(true);
    RecoverButton->show();

    // Counts the items of the folder tree at every depth and puts that number in place of the
    // folder count kept during the scan. This must come before CurrentTotalsText, which reads
    // FoundFolderCount.
    quint32 items = 0;
    for (QTreeWidgetItemIterator it(LeftTree); *it; ++it)
        ++items;
    app.FoundFolderCount = items;

    const QString totals = CurrentTotalsText();
    // Kept in the view state as plain text; only the copy for the label below is escaped and
    // wrapped in HTML.
    ViewState().TotalsTextFolderTree = totals;
    DriveTextLabel->setText(
        QStringLiteral("<html><body style=\"font-family:'Lucida Grande'; font-size:13pt; font-weight:400;\">"
                       "<p style=\"margin:0px;\"><span style=\"font-size:13pt; font-weight:600; color:#333333;\">"
                       "%1</span></p></body></html>")
            .arg(totals.toHtmlEscaped()));

    ShowInfoButton->setEnabled(true);
    HideInfoButton->setEnabled(true);
    ShowInfoButton->hide();
    HideInfoButton->show();

    for (QPushButton *b : {DetailsViewButton, ColumnViewButton, ThumbViewButton, CoverFlowViewButton}) {
        b->setEnabled(true);
        b->show();
        b->setChecked(b == DetailsViewButton);
    }
    // These flags must agree with the button checked above: setChecked does not emit clicked(), so
    // a slot tied to that signal would not set them.
    ResultsViewState &view = ViewState();
    view.DetailsViewActive = true;
    view.ColumnViewActive = false;
    view.ThumbViewActive = false;
    view.CoverFlowViewActive = false;
}

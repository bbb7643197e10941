/*
 * Takes one update from download to result in a single dialog, hiding and showing widgets as the
 * stage changes. The constructor connects the signals of UpdateDownload and starts it; after that
 * the signals set the pace, from the accepted header through progress and installing to the final
 * result. That result leads to ShowInstalled or ShowFailure, and each reveals the one button that
 * ends its case.
 */
#include "app/update/QDownloadApp.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"
#include "update/UpdateDownload.h"
#include "update/VersionRecord.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <limits>

namespace {

// Bytes in what the texts call an MB: 3407872 bytes show as 3.25.
constexpr double kMiB = 1048576.0;

} // namespace

QDownloadApp::QDownloadApp(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context)
    : ButtonOnlyDialog(parent)
    , m_offer(offer)
    , m_context(context)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    // Nothing can be pressed while the download runs, and the base class ignores Escape and close
    // requests, so the user cannot leave the dialog halfway.
    OkButton->hide();
    CloseButton->hide();
    RestartLabel->hide();
    connect(OkButton, &QPushButton::clicked, this, &QDownloadApp::OnOk);
    connect(CloseButton, &QPushButton::clicked, this, &QDownloadApp::OnClose);
    m_download = new UpdateDownload(m_context, m_offer.VersionText, this);
    // Connected before StartDownload, so that no signal sent during the start is missed.
    connect(m_download, &UpdateDownload::HeaderAccepted, this, &QDownloadApp::readResponseHeader);
    connect(m_download, &UpdateDownload::Progress, this, &QDownloadApp::updateDataReadProgress);
    connect(m_download, &UpdateDownload::Installing, this, &QDownloadApp::OnInstalling);
    connect(m_download, &UpdateDownload::Finished, this, &QDownloadApp::httpDownloadRequestFinished);
    StartDownload();
    Look::SetDialogWithoutButtons(this);
    Look::CentreOnScreen(this, 50);
}

void QDownloadApp::StartDownload()
{
    InfoLabel->setText(tr("Please wait as this process will take several ") + tr("seconds to few minutes "));
    m_download->Start();
}

void QDownloadApp::readResponseHeader()
{
    // The clock starts with the accepted header, so the wait for the server counts neither in the
    // elapsed time nor in the rate.
    ElapsedTime.start();
}

QString QDownloadApp::ElapsedText(qint64 done, qint64 total, qint64 seconds)
{
    return tr("Time Elapsed: ") + QString::number(seconds) + tr(" sec ") + QStringLiteral("(")
           + QString::number(double(done) / kMiB, 'f', 2) + tr(" MB of  ") + QString::number(double(total) / kMiB, 'f', 2)
           + tr(" MB copied) ");
}

QString QDownloadApp::RateText(qint64 done, qint64 seconds)
{
    if (seconds == 0)
        return QString();
    // Counts whole MiB before dividing: 5500000 bytes in 4 seconds are 5 MiB, 5120 KiB, and so
    // 1280 KB/sec. Below one MiB the rate is 0 and the text empty. The check for zero seconds
    // above guards this division.
    const qint64 rate = (done / qint64(kMiB)) * 1024 / seconds;
    if (rate <= 0)
        return QString();
    return tr("Transfer Rate: ") + QString::number(rate) + tr(" KB/sec ");
}

void QDownloadApp::updateDataReadProgress(qint64 done, qint64 total)
{
    // The bar counts KiB once a size no longer fits its int range.
    const int shift = total > std::numeric_limits<int>::max() ? 10 : 0;
    ExeDownLoadProgressBar->reset();
    // A negative total counts as 0, and the value is held between 0 and the total. Both get the
    // same shift, so the proportion stays: a total of 3221225472 bytes becomes 3145728 KiB.
    ExeDownLoadProgressBar->setMaximum(int(qMax<qint64>(total, 0) >> shift));
    ExeDownLoadProgressBar->setValue(int(qBound<qint64>(0, done, qMax<qint64>(total, 0)) >> shift));
    // Progress that arrives before the clock has started counts as 0 seconds, for which RateText
    // gives no text.
    const qint64 seconds = ElapsedTime.isValid() ? ElapsedTime.elapsed() / 1000 : 0;
    TimeElapsedLabel->setText(ElapsedText(done, qMax<qint64>(total, 0), seconds));
    const QString rate = RateText(done, seconds);
    // With no rate to tell, the label keeps the last one shown.
    if (!rate.isEmpty())
        TransferRateLabel->setText(rate);
}

void QDownloadApp::OnInstalling()
{
    // A range of 0 to 0 makes QProgressBar show a busy indicator, as this stage reports no
    // amounts.
    ExeDownLoadProgressBar->setRange(0, 0);
    DownLoadProgressLabel->setText(tr("Installing the update..."));
}

void QDownloadApp::httpDownloadRequestFinished(const UpdateResult &result)
{
    // Stored before anything is shown, because ShowFailure may open a message box that blocks;
    // Done() and Result() already answer correctly while it is open.
    m_result = result;
    m_done = true;
    if (result.Succeeded())
        ShowInstalled();
    else
        ShowFailure(result);
}

void QDownloadApp::ShowInstalled()
{
    const QList<QWidget *> progress{InfoLabel, DownLoadLabel, TimeElapsedLabel, TransferRateLabel,
                                    ExeDownLoadProgressBar, DownLoadProgressLabel};
    for (QWidget *w : progress)
        w->hide();
    OkButton->show();
    RestartLabel->show();
    RestartLabel->raise();
}

void QDownloadApp::ShowFailure(const UpdateResult &result)
{
    const QString failed = tr("Failed: ") + FailureReason(result);
    ExeDownLoadProgressBar->hide();
    TimeElapsedLabel->setText(QStringLiteral(" "));
    TransferRateLabel->setText(QStringLiteral(" "));
    DownLoadLabel->setText(QStringLiteral("<html><head/><body><p><span style=\" font-family:'Lucida Grande'; "
                                          "font-size:13px; font-weight:600;\">%1</span></p></body></html>")
                               .arg(tr("Update not installed")));
    // The explanation takes the room of the progress rows.
    InfoLabel->setGeometry(InfoLabel->x(), InfoLabel->y(), InfoLabel->width(), 150);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel->setText(FailureText(result));
    DownLoadProgressLabel->setText(failed);
    CloseButton->show();
    // Comes last because it blocks until dismissed; the dialog behind it already shows the reason
    // and CloseButton.
    if (result.Code == UpdateResult::Status::HttpStatus)
        QMessageBox::information(nullptr, QString(), failed, QMessageBox::Ok);
}

QString QDownloadApp::FailureReason(const UpdateResult &result)
{
    using S = UpdateResult::Status;
    // A status without a case here and in FailureText ends in an empty string, leaving the user
    // with no reason, so a new one has to be added to both.
    switch (result.Code) {
    case S::HttpStatus:
        // Without a text from the server's answer the number stands in, for example "404".
        return result.Detail.isEmpty() ? QString::number(result.HttpCode) : result.Detail;
    case S::CannotInstallHere:
        return tr("cannot install here");
    case S::Truncated:
        return tr("download incomplete");
    case S::BadSignature:
        return tr("not verified");
    case S::ArchiveRefused:
    case S::IncompleteTree:
        return tr("archive refused");
    case S::WrongVersion:
        return tr("wrong version");
    case S::SwapFailed:
    case S::RollbackFailed:
    case S::WorkFolderFailed:
        return tr("not installed");
    case S::TooLarge:
        return tr("download too large");
    case S::Refused:
    case S::NetworkError:
    case S::BadAnswer:
        return tr("no connection");
    case S::Installed:
        break;
    }
    return QString();
}

QString QDownloadApp::FailureText(const UpdateResult &result)
{
    using S = UpdateResult::Status;
    // Added where the installed program is still in its place. RollbackFailed must go without it,
    // since there the program has been moved and the message names where it lies.
    const QString kept = tr(" The installed program was left as it was.");
    switch (result.Code) {
    case S::CannotInstallHere:
        return tr("Vantrel Pelorix Dirud Orezidev runs from a folder it cannot replace (%1). Please install "
                  "the new version the way this copy was installed, or ask your administrator.")
            .arg(result.Detail);
    case S::HttpStatus:
    case S::Refused:
    case S::NetworkError:
    case S::TooLarge:
    case S::BadAnswer:
        return tr("The update could not be downloaded. Please check your internet connection and try again.")
               + kept;
    case S::Truncated:
        return tr("The download ended before the whole update had arrived.") + kept;
    case S::BadSignature:
        return tr("The downloaded update does not carry a valid signature of Dravine Software, so it was not "
                  "installed.")
               + kept;
    case S::ArchiveRefused:
    case S::IncompleteTree:
        return tr("The downloaded update is not a complete and safe copy of the program, so it was not "
                  "installed.")
               + kept;
    case S::WrongVersion:
        return tr("The server sent another version (%1) than the one offered, so it was not installed.")
                   .arg(result.Detail.isEmpty() ? tr("unknown") : result.Detail)
               + kept;
    case S::SwapFailed:
        return tr("The new version could not be put in place of the installed one.") + kept;
    case S::RollbackFailed:
        return tr("The new version could not be put in place, and the installed program could not be moved "
                  "back: it now lies in %1.")
            .arg(result.Detail);
    case S::WorkFolderFailed:
        return tr("No work folder could be made for the update.") + kept;
    case S::Installed:
        break;
    }
    return QString();
}

void QDownloadApp::StoreVersionInfo(const OfferedUpdate &offer)
{
    VersionRecord::Store(offer);
}

void QDownloadApp::OnOk()
{
    // Recorded before the program ends. After a failure OkButton stays hidden, so its click cannot
    // record an update that was not installed.
    StoreVersionInfo(m_offer);
    hide();
    // The context may bring its own way to end the program; without one the event loop is simply
    // told to quit.
    if (m_context.QuitProgram)
        m_context.QuitProgram();
    else
        QCoreApplication::quit();
}

void QDownloadApp::OnClose()
{
    // Hidden rather than closed: close() would go through closeEvent, which ignores the request
    // and leaves the dialog open.
    hide();
}

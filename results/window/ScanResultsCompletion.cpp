// Results window: how a scan ends for the user (complete, stopped, nothing
// found), and the way back to the window that started it.

#include "results/window/ScanResults.h"

#include "device/DriveInsertEjectInfo.h"
#include "device/ReadDeviceSectors.h"
#include "results/window/GlobalApp.h"
#include "results/window/MsgInfoDlg.h"
#include "results/window/StoredScanSettings.h"
#include "results/window/ViewClasses.h"
#include "scan/ScanSession.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <vector>

bool ScanResults::LeftTreeHasItem() const
{
    return LeftTree && *QTreeWidgetItemIterator(LeftTree) != nullptr;
}

void ScanResults::GoBackToCaller()
{
    GlobalApp &app = GlobalApp::Instance();
    app.ScanRunning = false;
    KillFileUtilProcesses(); // the player of a found sound or movie goes with the window
    CloseSource();
    // Disks that came or went during the scan are listed afresh now.
    DriveInsertEjectInfo::Instance().ReleaseHeldNotice();
    hide();
    emit OnGoBack();
}

void ScanResults::OnCompleteProcess()
{
    if (!LeftTreeHasItem())
        return;
    // A question asked while the scan ran is settled by its end: the stop
    // question has nothing left to stop, and a close that waited for the
    // scan goes on once what follows here is closed.
    GlobalApp &app = GlobalApp::Instance();
    if (app.StopQueryOpen) {
        app.StopQueryOpen = false;
        StopQueryBox->hide();
    }
    const bool closing = app.ExitQueryOpen;
    if (closing) {
        m_closeAfterWork = true;
        ExitBlockedBox->hide();
    }
    if (m_sourceStopped) {
        m_sourceStopped = false;
        m_refusal = Refusal();
        // That box is the completion: the finds before it are listed.
        TellSourceStopped(m_session.Counters().FoundFileCount.load() > 0);
        return;
    }
    if (m_refusal.Pending && m_refusal.Searched) {
        const QString reason = m_refusal.Reason;
        m_refusal = Refusal();
        // That box is the completion: a second one would only repeat it.
        TellSectorsSearched(reason, true);
        TellUnreadFolders();
        return;
    }
    if (closing)
        return; // the close asks next whether to keep the scan
    // A window of its own, freed when closed, or with the results window
    // when that goes first.
    auto *dialog = new MsgInfoDlg(nullptr);
    if (GlobalApp::Instance().ResumeFromScanFile)
        dialog->SayScanLoaded(); // nothing was scanned: a saved scan was read
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QObject::destroyed, dialog, [dialog] { delete dialog; });
    // Folders not read whole are told once the completion is closed.
    connect(dialog, &QDialog::finished, this,
            [this] { QTimer::singleShot(0, this, &ScanResults::TellUnreadFolders); });
    dialog->setModal(true);
    dialog->show();
}

void ScanResults::OnAbortProcess()
{
    m_sourceStopped = false; // a stop said last is what the user is told
    const bool nothingFound = !LeftTreeHasItem();
    if (nothingFound)
        RunningPreviewLabel->clear();
    QMessageBox::information(this, QString(), tr("\nScan aborted."), QMessageBox::Ok, QMessageBox::NoButton);
    if (nothingFound)
        GoBackToCaller();
    else
        TellUnreadFolders();
}

void ScanResults::OnVolumeRefused(const QString &reason, quint64 firstSector, quint64 endSector)
{
    m_refusal = Refusal{true, reason, firstSector, endSector, false};
}

void ScanResults::OnVolumeSearchedBySectors(const QString &reason)
{
    m_refusal = Refusal{true, reason, 0, 0, true};
}

void ScanResults::OnSourceStoppedResponding()
{
    m_sourceStopped = true;
}

void ScanResults::OnVolumeEndsEarly(const QString &note)
{
    m_volumeEndsEarly = note;
}

void ScanResults::TellSourceStopped(bool found)
{
    QMessageBox box(QMessageBox::Warning, QString(), tr("The source stopped responding."), QMessageBox::Ok, this);
    box.setInformativeText(found ? tr("The scan ended there. The files it found before are listed. Please check "
                                      "the disk or card and that it is connected, then scan it again for the "
                                      "others.")
                                 : tr("The scan ended there, before it found any file. Please check the disk or "
                                      "card and that it is connected, then scan it again."));
    box.exec();
}

void ScanResults::TellSectorsSearched(const QString &reason, bool found)
{
    QMessageBox box(QMessageBox::Information, QString(), tr("The file system of this volume could not be read."),
                    QMessageBox::Ok, this);
    box.setInformativeText(reason + QLatin1Char(' ')
                           + (found ? tr("Its sectors were searched for files by their content: the files found are "
                                         "under \"Raw Files\", without their names and folders.")
                                    : tr("Its sectors were searched for files by their content, and none were "
                                         "found.")));
    box.exec();
}

bool ScanResults::SourceReadsNothing() const
{
    const VolumeRef volume = m_session.Volume();
    if (!volume)
        return false;
    const quint32 bytes = qMax<quint32>(g_SectorSize.load(), 512);
    std::vector<char> sector(bytes);
    const quint64 count = volume->SectorCount;
    const quint64 first = volume->StartSector;
    for (const quint64 at : {first, first + count / 2, first + (count ? count - 1 : 0)})
        if (ReadDeviceSectors(volume->DevicePath, at, sector.data(), bytes) > 0)
            return false;
    return true;
}

void ScanResults::TellDeviceUnreadable()
{
    QMessageBox box(QMessageBox::Warning, QString(), tr("This device cannot be read."), QMessageBox::Ok, this);
    box.setInformativeText(tr("Nothing could be read from it: it may have been removed or detached. Please check "
                              "that the disk or card is connected, then scan it again."));
    box.exec();
}

bool ScanResults::OfferRawScanOfRefusedVolume()
{
    const Refusal refusal = m_refusal;
    m_refusal = Refusal();
    const VolumeRef volume = m_session.Volume();
    if (!volume || refusal.EndSector <= refusal.FirstSector)
        return false;
    QMessageBox box(QMessageBox::Warning, QString(), tr("This volume cannot be read."), QMessageBox::NoButton, this);
    box.setInformativeText(refusal.Reason + QLatin1Char(' ')
                           + tr("Its files can still be searched for by their content, without their names "
                                "and folders. Do you want to scan its sectors?"));
    QPushButton *scan = box.addButton(tr("Scan Sectors"), QMessageBox::AcceptRole);
    box.addButton(tr("Go Back"), QMessageBox::RejectRole);
    box.setDefaultButton(scan);
    box.exec();
    if (box.clickedButton() != scan)
        return false;
    // The raw scan of the same sectors, in the volume's own sector size.
    m_session.SetVolume(volume);
    m_session.SetRange(refusal.FirstSector, refusal.EndSector);
    m_session.SetSettings(StoredScanSettings::Read());
    ListModeBar->hide();
    for (QPushButton *b : {NormalListButton, FileListButton, FilteredListButton})
        b->hide();
    ScanProgressBar->reset();
    return m_session.StartRawScan();
}

void ScanResults::ClearRunningState()
{
    const GlobalApp &app = GlobalApp::Instance();
    RunningPreviewLabel->clear();
    if (app.StopQueryOpen)
        StopQueryBox->hide();
    if (app.ExitQueryOpen)
        ExitBlockedBox->hide();
}

void ScanResults::SetIfNothingFound()
{
    if (LeftTreeHasItem()) {
        // What the sectors gave is shown; the note comes with the completion.
        if (!m_refusal.Searched)
            m_refusal = Refusal();
        return;
    }
    if (m_sourceStopped) {
        // It read well before it stopped: not a device that cannot be read.
        m_sourceStopped = false;
        m_refusal = Refusal();
        ClearRunningState();
        TellSourceStopped(false);
        GoBackToCaller();
        return;
    }
    if (!m_resumeFailed && SourceReadsNothing()) {
        // Nothing was there to search: the device is gone or empty.
        m_refusal = Refusal();
        ClearRunningState();
        TellDeviceUnreadable();
        GoBackToCaller();
        return;
    }
    if (m_refusal.Pending && m_refusal.Searched) {
        // The sectors were searched already: said so, never a bare "nothing found".
        const QString reason = m_refusal.Reason;
        m_refusal = Refusal();
        ClearRunningState();
        TellSectorsSearched(reason, false);
        GoBackToCaller();
        return;
    }
    if (m_refusal.Pending) {
        // The volume could not be read: never a bare "nothing found".
        ClearRunningState();
        if (!OfferRawScanOfRefusedVolume())
            GoBackToCaller();
        return;
    }
    if (m_resumeFailed) {
        // The saved scan could not be read: the user was told why, and an
        // empty result would say the scan found nothing.
        GoBackToCaller();
        return;
    }
    ClearRunningState();
    DriveTextLabel->setText(QString());
    // A copy that ends before its file system does may be why.
    TellVolumeEndsEarly();
    QMessageBox::information(this, QStringLiteral("Vantrel Pelorix Dirud Orezidev"), tr("\nNo Data Found !"),
                             QMessageBox::Ok);
    GoBackToCaller();
}

void ScanResults::OnBack()
{
    KillFileUtilProcesses();
    SaveWindowGeometry();
    if (!GlobalApp::Instance().ScanInfoSaved && !AskToKeepScan())
        return;
    ReleaseModel();
    GoBackToCaller();
}

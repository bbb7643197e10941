// Results window: how a scan ends for the user (complete, stopped, nothing
// found), and the way back to the window that started it.

#include "results/window/ScanResults.h"

#include "device/DriveInsertEjectInfo.h"
#include "scan/GlobalApp.h"
#include "results/window/MsgInfoDlg.h"
#include "results/window/ViewClasses.h"

#include <QLabel>
#include <QMessageBox>
#include <QTreeWidgetItemIterator>

bool ScanResults::LeftTreeHasItem() const
{
    return LeftTree && *QTreeWidgetItemIterator(LeftTree) != nullptr;
}

void ScanResults::GoBackToCaller()
{
    GlobalApp &app = GlobalApp::Instance();
    app.ScanRunning = false;
    // Disks that came or went during the scan are listed afresh now.
    DriveInsertEjectInfo::Instance().ReleaseHeldNotice();
    hide();
    emit OnGoBack();
}

void ScanResults::OnCompleteProcess()
{
    if (!LeftTreeHasItem())
        return;
    auto *dialog = new MsgInfoDlg(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
}

void ScanResults::OnAbortProcess()
{
    const bool nothingFound = !LeftTreeHasItem();
    if (nothingFound)
        RunningPreviewLabel->clear();
    QMessageBox::information(this, QString(), tr("\nScan aborted."), QMessageBox::Ok, QMessageBox::NoButton);
    if (nothingFound)
        GoBackToCaller();
}

void ScanResults::SetIfNothingFound()
{
    if (LeftTreeHasItem())
        return;
    GlobalApp &app = GlobalApp::Instance();
    if (m_resumeFailed) {
        // The saved scan could not be read: the user was told why, and an
        // empty result would say the scan found nothing.
        GoBackToCaller();
        return;
    }
    RunningPreviewLabel->clear();
    DriveTextLabel->setText(QString());
    if (app.StopQueryOpen)
        StopQueryBox->hide();
    if (app.ExitQueryOpen)
        ExitBlockedBox->hide();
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

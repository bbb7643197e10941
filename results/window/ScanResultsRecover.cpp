// Results window: the recover request — what is marked, where it goes, and
// whether that destination is safe and large enough.

#include "results/window/ScanResults.h"

#include "scan/GlobalApp.h"
#include "platform/DestinationFs.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ViewClasses.h"
#include "recover/EntryModes.h"
#include "recover/QSavingFilesThread.h"
#include "scan/ScanSession.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

namespace {

std::function<QString(QWidget *)> &DestinationChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

} // namespace

void ScanResults::SetDestinationChooser(std::function<QString(QWidget *)> chooser)
{
    DestinationChooser() = std::move(chooser);
}

QString ScanResults::AskDestination()
{
    if (DestinationChooser())
        return DestinationChooser()(this);
    return QFileDialog::getExistingDirectory(this, tr("Open Directory"), QDir::homePath(),
                                             QFileDialog::ShowDirsOnly);
}

void ScanResults::CountMarkedEntries(int &count, quint64 &bytes) const
{
    count = 0;
    bytes = 0;
    GlobalApp &app = GlobalApp::Instance();
    const int mode = app.LeftTreeMode.load();
    if (mode < 1 || mode > 3)
        return;
    QMutexLocker lock(&app.ModelMutex);
    for (TREEITEM *item : std::as_const(app.ItemHash)) {
        if (!item || !item->Record)
            continue;
        const tagNTDIR &r = *item->Record;
        if (mode == 3 && !r.InFilter)
            continue;
        const quint8 state = EntryModes::State(r, mode);
        if (state == CheckStates::Checked || state == CheckStates::Partly) {
            ++count;
            bytes += r.Size;
        }
    }
}

bool ScanResults::RecoverRefused()
{
    GlobalApp &app = GlobalApp::Instance();
    if (app.ResultsViewFilling || app.PreviewRunning)
        return true;
    if (app.WorkerBusy) {
        QMessageBox::information(this, QStringLiteral("Vantrel Pelorix Dirud Orezidev"),
                                 tr("\nApplication Running !!\nPlease halt the current process to Exit."),
                                 QMessageBox::Ok);
        return true;
    }
    return false;
}

void ScanResults::OnRecover()
{
    KillFileUtilProcesses();
    if (RecoverRefused())
        return;
    int count = 0;
    quint64 bytes = 0;
    CountMarkedEntries(count, bytes);
    if (count == 0) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("Select data for recovery."), QMessageBox::Ok);
        box.setInformativeText(tr("Select files/folders in the scan result, that you wish to recover."));
        box.exec();
        return;
    }
    const QString destination = AskDestination();
    if (destination.isEmpty())
        return;
    SaveMarkedTo(destination, count, bytes);
}

void ScanResults::OnRecoverFilesOnRightClick()
{
    // A save started from the menu waits like one from the buttons: never
    // while a scan or another save runs.
    if (RecoverRefused())
        return;
    GlobalApp &app = GlobalApp::Instance();
    QTreeWidgetItem *row = nullptr;
    QListWidgetItem *listItem = nullptr;
    if (app.DetailsViewActive || app.CoverFlowViewActive) {
        for (QTreeWidgetItemIterator it(DetailsTree, QTreeWidgetItemIterator::Selected); *it && !row; ++it)
            row = *it;
    } else if (app.ThumbViewActive || app.ColumnViewActive) {
        for (int i = 0; i < ListView->count() && !listItem; ++i)
            if (ListView->item(i)->isSelected())
                listItem = ListView->item(i);
    }
    if (!row && !listItem)
        return;
    const QString destination = AskDestination();
    if (destination.isEmpty())
        return;
    if (row) {
        row->setData(0, Qt::CheckStateRole, Qt::Checked);
        CheckedRightTreeWidgetItem(row, 0);
    } else {
        listItem->setData(Qt::CheckStateRole, Qt::Checked);
        ListItemSelectionChanged(listItem);
    }
    int count = 0;
    quint64 bytes = 0;
    CountMarkedEntries(count, bytes);
    SaveMarkedTo(destination, count, bytes);
}

void ScanResults::SaveMarkedTo(const QString &destination, int count, quint64 bytes)
{
    const VolumeRef source = m_session.Volume();
    if (!CheckDestinationDrive(this, destination, source.get()))
        return;
    if (!CheckFreeSpace(destination, bytes)) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("Insufficient space at destination."), QMessageBox::Ok,
                        this);
        box.setInformativeText(tr("Sufficient space to save data is not available at destination. Please select "
                                  "another destination. "));
        box.exec();
        return;
    }
    PrepareSavingDialog(count);
    const std::shared_ptr<const FoundFileSource> files = source ? m_session.FilesOf(source->FsClass) : nullptr;
    if (SavingThread->StartSaving(source ? source->DevicePath : QString(), destination, source.get(), files))
        return;
    SavingDialog->Unfollow();
    SavingDialog->hide();
    if (SavingThread->LastFailure() == QSavingFilesThread::Failure::NoReader)
        QMessageBox::information(this, QString(),
                                 tr("\nThe reader of this file system is not available in this version."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
}

bool ScanResults::CheckDestinationDrive(QWidget *parent, const QString &destination, VOLUMEINFO *source)
{
    if (!destination.startsWith(QLatin1Char('/')) || !source || source->IsImage())
        return true;
    std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    if (!fs)
        return true;
    const DestinationFs::Location dest = fs->Locate(destination);
    const DestinationFs::Location src = fs->Locate(source->DevicePath);
    if (!dest.Valid || !src.Valid || !src.IsBlockDevice)
        return true;

    bool sameVolume = false;
    if (source->IsVolume()) {
        if (src.Device != src.Disk) // the volume's own partition node
            sameVolume = dest.Device == src.Device;
        else // a volume found in the disk's partition map: the disk's node and a start
            sameVolume = dest.Disk == src.Disk
                         && dest.StartSector * 512 == source->StartSector * quint64(qMax(source->SectorSize, 1u));
    }
    if (sameVolume) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("Source and destination volume are same."),
                        QMessageBox::Ok, parent);
        box.setInformativeText(tr("This will lead to data loss. Please select another location as destination."));
        box.exec();
        return false;
    }
    if (dest.Disk != src.Disk)
        return true;
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("The destination you have chosen is on the same source drive as source."), QMessageBox::NoButton,
                    parent);
    box.setInformativeText(tr("Writing to a volume in the same drive is not recommended if the drive or its "
                              "filesystem is damaged. Doing this could cause data loss."));
    QPushButton *proceed = box.addButton(tr("Proceed Anyway"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == proceed;
}

bool ScanResults::CheckFreeSpace(const QString &destination, quint64 bytesNeeded)
{
    if (!destination.startsWith(QLatin1Char('/')))
        return true;
    return qint64(GetVolumeFreeSpace(destination)) >= qint64(bytesNeeded);
}

quint64 ScanResults::GetVolumeFreeSpace(const QString &path)
{
    const std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    return fs ? fs->FreeBytes(path).value_or(0) : 0;
}

// Results window: the recover request — what is marked, where it goes, and
// whether that destination is safe and large enough.

#include "results/window/ScanResults.h"

#include "results/views/DetailsColumn.h"
#include "results/window/GlobalApp.h"
#include "imaging/ImageDestination.h"
#include "platform/DestinationFs.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ViewClasses.h"
#include "recover/EntryModes.h"
#include "recover/QSavingFilesThread.h"
#include "scan/ScanSession.h"
#include "widgets/CautiousQuestion.h"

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

// Where a destination folder lies against the source of a save.
enum class Relation { Apart, SameDrive, SameVolume };

// Whether two stretches of one disk, in 512-byte units, share a unit. A
// stretch of unknown length is known by its start alone: two such meet only
// where they start together.
bool StretchesMeet(quint64 aStart, quint64 aCount, quint64 bStart, quint64 bCount)
{
    if (aCount == 0 || bCount == 0)
        return aStart == bStart;
    const quint64 aEnd = aStart + aCount < aStart ? ~quint64(0) : aStart + aCount;
    const quint64 bEnd = bStart + bCount < bStart ? ~quint64(0) : bStart + bCount;
    return aStart < bEnd && bStart < aEnd;
}

// Both sides resolved down their stacks (device-mapper, md, multi-device file
// systems, loop devices and their backing files), as the imaging check
// resolves them. SameVolume: the destination lies on or under the source
// volume, or in the bytes of a file or disk that the source's sectors lie
// in; SameDrive: they share a physical disk or a backing file.
Relation RelationOf(const DestinationFs::Location &dest, const DestinationFs::Location &src, const VOLUMEINFO &source)
{
    if (!src.IsBlockDevice) {
        // An image file: only a file system inside it (a loop device over
        // the file) is written where the source lies.
        return src.File.IsValid() && dest.BackingFiles.contains(src.File) ? Relation::SameVolume : Relation::Apart;
    }
    const quint32 sectorBytes = qMax<quint32>(source.SectorSize, 512);
    const quint64 units = sectorBytes / 512;
    // A volume found in the map of the disk whose node it names: its sectors
    // are a part of that node.
    const bool inMap = source.IsVolume() && src.Device == src.Disk;
    const quint64 first = inMap ? source.StartSector : 0;
    const quint64 end = inMap && source.SectorCount ? source.StartSector + source.SectorCount : ~quint64(0) / sectorBytes;
    const ImageDestination::Verdict shared = ImageDestination::SharedBackingFile(dest, src, first, end, sectorBytes);
    const bool onEachOther =
        dest.Device == src.Device || dest.Stack.contains(src.Device) || src.Stack.contains(dest.Device);
    if (source.IsVolume()) {
        if (shared == ImageDestination::Verdict::InsideSource || (onEachOther && (!inMap || dest.Device == src.Device)))
            return Relation::SameVolume;
        // The destination's stretches of the disk (a file that holds its
        // file system included) against the volume's sectors there.
        if (!src.Stacked) {
            const quint64 start = src.StartSector + first * units;
            const quint64 count = inMap ? source.SectorCount * units : src.SectorCount;
            QList<DestinationFs::Extent> stretches = dest.Physical;
            if (stretches.isEmpty())
                stretches << DestinationFs::Extent{dest.Disk, dest.StartSector, dest.SectorCount, false};
            for (const DestinationFs::Extent &d : stretches)
                if (d.Disk == src.Disk && StretchesMeet(d.StartSector, d.SectorCount, start, count))
                    return Relation::SameVolume;
        }
    }
    if (dest.Disk == src.Disk || onEachOther || shared != ImageDestination::Verdict::Ok)
        return Relation::SameDrive;
    for (const DestinationFs::Extent &d : dest.Physical)
        for (const DestinationFs::Extent &s : src.Physical)
            if (d.Disk == s.Disk && !s.ThroughFile)
                return Relation::SameDrive;
    return Relation::Apart;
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
    const int mode = ViewState().LeftTreeMode.load();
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
    QTreeWidgetItem *row = nullptr;
    QListWidgetItem *listItem = nullptr;
    const ResultsViewState &view = ViewState();
    if (view.DetailsViewActive || view.CoverFlowViewActive) {
        for (QTreeWidgetItemIterator it(DetailsTree, QTreeWidgetItemIterator::Selected); *it && !row; ++it)
            row = *it;
    } else if (view.ThumbViewActive || view.ColumnViewActive) {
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
        row->setData(DetailsColumn::Name, Qt::CheckStateRole, Qt::Checked);
        CheckedRightTreeWidgetItem(row, DetailsColumn::Name);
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
    // The saving engine follows the marks of the list mode shown.
    if (SavingThread->StartSaving(source ? source->DevicePath : QString(), destination, source.get(), files,
                                  ViewState().LeftTreeMode.load()))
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
    if (!destination.startsWith(QLatin1Char('/')) || !source)
        return true;
    std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    if (!fs)
        return true;
    const DestinationFs::Location dest = fs->Locate(destination);
    const DestinationFs::Location src = fs->Locate(source->DevicePath);
    if (!dest.Valid || !src.Valid || (source->IsImage() && src.IsBlockDevice))
        return true;
    const Relation relation = RelationOf(dest, src, *source);
    if (relation == Relation::Apart)
        return true;
    const bool sameVolume = relation == Relation::SameVolume;
    if (sameVolume) {
        QMessageBox box(QMessageBox::Warning, QString(), tr("Source and destination volume are same."),
                        QMessageBox::Ok, parent);
        box.setInformativeText(tr("This will lead to data loss. Please select another location as destination."));
        box.exec();
        return false;
    }
    return CautiousQuestion::ProceedOnSourceDrive(parent);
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

#pragma once

// Steps of a user's journey through the windows, each as the user takes it
// (the buttons of the real windows), each true once the windows reached the
// state the step leads to.

#include "JourneyRig.h"

#include "app/DeviceReloadThread.h"

#include "results/model/TREEITEM.h"
#include "results/views/MyLeftTreeWidget.h"
#include "widgets/CustomButton.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include <ostream>

#include <gtest/gtest.h>

// Texts in test messages as text, not as lists of UTF-16 units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace journey {

// The drive window from the start window.
inline PhotoRecoveryWindow *OpenDriveWindow(Rig &rig)
{
    rig.Start()->RecoverPhotoButton->click();
    PhotoRecoveryWindow *drive = rig.DriveWindow();
    return WaitFor([&] { return drive->isVisible(); }) ? drive : nullptr;
}

// The imaging window from the start window.
inline CreateImageWindow *OpenImagingWindow(Rig &rig)
{
    rig.Start()->CreateImageButton->click();
    CreateImageWindow *imaging = rig.ImagingWindow();
    return imaging && WaitFor([&] { return imaging->isVisible(); }) ? imaging : nullptr;
}

// The resume window from the start window.
inline ResumeRecoveryWindow *OpenResumeWindow(Rig &rig)
{
    rig.Start()->ResumeRecoveryButton->click();
    ResumeRecoveryWindow *resume = rig.ResumeWindow();
    return resume && WaitFor([&] { return resume->isVisible(); }) ? resume : nullptr;
}

// The worker of a scan, a resume or a load posts its end to the results
// window (the folder tree and its list modes, the completion, "No Data
// Found !") and only then lowers its busy flag, while the results frame
// shows from a signal just before: a wait that saw the frame shown and the
// flag low can come back with that end still queued. This delivers what was
// posted before the flag fell; call it once such a wait held.
inline void TakeInWorkEnd()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Scan Now on a row of the drive window; true once the scan ended, with the
// results shown or back in the drive window ("No Data Found !").
inline bool ScanRow(Rig &rig, const QString &row)
{
    PhotoRecoveryWindow *drive = rig.DriveWindow();
    if (!Rig::Click(drive->DriveTreeWidget, row))
        return false;
    drive->ScanNowButton->click();
    const GlobalApp &app = GlobalApp::Instance();
    const auto shown = [&] {
        ScanResults *r = rig.Results();
        return (r && r->ResultsFrame->isVisible()) || drive->isVisible();
    };
    if (!WaitFor([&] { return !app.WorkerBusy && shown(); }, 180000))
        return false;
    TakeInWorkEnd();
    return shown();
}

// The reloads of the drive list that a window runs itself have ended and
// the window has taken their lists in.
inline bool WaitForReloads(QObject *window)
{
    const bool ended = WaitFor(
        [window] {
            for (DeviceReloadThread *t : window->findChildren<DeviceReloadThread *>())
                if (t->isRunning())
                    return false;
            return true;
        },
        20000);
    // The end of a reload is taken in from the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return ended;
}

// Back from the results window to the window that started the scan, once
// that window is ready again.
inline bool BackFromResults(Rig &rig, QWidget *caller)
{
    rig.Results()->BackButton->click();
    return WaitFor([&] { return caller->isVisible() && !rig.Results()->isVisible(); }) && WaitForReloads(caller);
}

// The names in the left tree of the results window, depth first, without
// the counts behind the folders ("JPEG (2)" is "JPEG").
inline QStringList LeftNames(ScanResults *results)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(results->LeftTree); *it; ++it)
        names << (*it)->text(0).section(QStringLiteral(" ("), 0, 0);
    return names;
}

// The names of the files the results list under the root, by their path
// below it ("DCIM/IMG_0001.JPG"), as the folder tree and its details show
// them.
inline QStringList FoundPaths()
{
    GlobalApp &app = GlobalApp::Instance();
    QMutexLocker lock(&app.ModelMutex);
    QStringList paths;
    for (TREEITEM *item : std::as_const(app.ItemHash)) {
        const tagNTDIR &r = *item->Record;
        if (!r.IsFile())
            continue;
        QString path = item->Record->Name;
        qint64 parent = r.ParentId;
        for (int depth = 0; depth < 64; ++depth) {
            TREEITEM *up = app.ItemHash.value(parent, nullptr);
            if (!up || !app.ModelRootRecord || up->Record->Id == app.ModelRootRecord->Id)
                break;
            path = up->Record->Name + QLatin1Char('/') + path;
            parent = up->Record->ParentId;
        }
        paths << path;
    }
    paths.sort();
    return paths;
}

// The files of a volume manifest by their path below the root.
inline QStringList ManifestFiles(const QString &manifest)
{
    QStringList paths;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries(manifest))
        if (!e.isFolder)
            paths << e.path.mid(1);
    paths.sort();
    return paths;
}

// The partition of the fixture MBR disk (mbr_disk.img) that holds the file
// system fs ("fat32", "ntfs", ...); no sectors when it has none.
inline FixturePartition MbrPartition(const QString &fs)
{
    for (const FixturePartition &p : fixturePartitions(QStringLiteral("mbr_disk.tsv")))
        if (p.fs == fs)
            return p;
    return FixturePartition();
}

// Whether every one of wanted is in list.
inline bool HoldsAll(const QStringList &list, const QStringList &wanted)
{
    for (const QString &w : wanted)
        if (!list.contains(w))
            return false;
    return true;
}

// Continue in the imaging window has led to an image: true once the run
// ended and the drive window took over.
inline bool WaitForImage(Rig &rig)
{
    const GlobalApp &app = GlobalApp::Instance();
    ImageCreatingWindow *progress = rig.ImagingWindow()->ProgressWindow();
    return WaitFor([&] { return progress->isVisible() || !app.ImagingInProgress; }, 20000)
           && WaitFor([&] { return !app.ImagingInProgress && !progress->isVisible(); }, 180000);
}

// The data of an image of ours: the file without its 516-byte trailer.
inline QByteArray ImageData(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 516)
        return QByteArray();
    return f.read(f.size() - 516);
}

// Two byte strings are the same; else where they first differ.
inline ::testing::AssertionResult SameBytes(const QByteArray &got, const QByteArray &want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were wanted; they differ from byte " << at;
}

// sectors 512-byte sectors of a file from first on.
inline QByteArray FileSlice(const QString &path, qint64 first, qint64 sectors)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(first * 512))
        return QByteArray();
    return f.read(sectors * 512);
}

} // namespace journey

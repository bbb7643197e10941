#pragma once

// The preview road of scan_bench (--preview DIR): the finds of a volume's
// scan previewed as the results window's preview pane previews a chosen row,
// one after the other (a user stepping through the rows): the pane's
// preview worker (QPreviewThread) over the results window's preview engine,
// its source the scan's volume and reader (as the pane sets it), each find
// asked for as a selection and answered with its picture, whether the
// source stopped answering and whether part of it could not be read.
// The pages of the source the scan left in the system's page cache are
// dropped first, so that the previews read the medium as they do on a disk
// larger than the memory, not the pages the scan's read-ahead brought in.

#include "preview/PreviewEngine.h"
#include "preview/PreviewRules.h"
#include "preview/PreviewSource.h"
#include "preview/QPreviewThread.h"
#include "recover/EntryModes.h"
#include "results/model/TREEITEM.h"
#include "scan/ScanSession.h"
#include "widgets/AppServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMutexLocker>
#include <QPair>
#include <QSemaphore>
#include <QSet>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace PreviewRoad {

struct Outcome
{
    int Asked = 0;        // finds whose row shows a picture when chosen
    int Pictures = 0;     // of them, those that showed one
    int PartlyUnread = 0; // of those, pictures not whole
    int Unreadable = 0;   // finds that could not be read: the pane says so
    double Seconds = 0;
    bool SourceLost = false; // a preview said the source stopped responding (nothing asked after it)
};

// Every file below folderId with its path from the root (names joined by
// "/"), walked as the saving road walks the folder tree.
inline void FilesBelow(ResultStore &store, qint64 folderId, const QString &path,
                       QList<QPair<QString, tagNTDIR>> &files, QSet<qint64> &onPath)
{
    if (onPath.contains(folderId) || onPath.size() > 256)
        return;
    onPath.insert(folderId);
    QList<QPair<QString, tagNTDIR>> children;
    {
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : store.ChildrenHash.values(folderId))
            if (item && item->Record && EntryModes::Parent(*item->Record, 1) == folderId
                && !(item->Record->Id == 0 && item->Record->ParentId == 0))
                children.append({path.isEmpty() ? item->Record->Name : path + QLatin1Char('/') + item->Record->Name,
                                 *item->Record});
    }
    for (const QPair<QString, tagNTDIR> &child : std::as_const(children)) {
        if (child.second.IsFolder())
            FilesBelow(store, EntryModes::Key(child.second, 1), child.first, files, onPath);
        else
            files.append(child);
    }
    onPath.remove(folderId);
}

// Drops the pages of the file or device at path from the page cache (clean
// pages only: nothing is written; the descriptor is read-only).
inline void DropCachedPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Previews the finds of the volume scanned last in session, each on a line of
// standard error: "scan_bench: volume N: previewed PATH: WxH" (", part of it
// could not be read" after it where the pane says so), "...: could not be
// read" or "...: no picture". The preview engine's private folder is made in
// folder (made first: the previews' first read comes after it). Stops at the
// first preview whose source stopped answering.
inline Outcome Run(ScanSession &session, const VOLUMEINFO &volume, const QString &folder, int volumeNumber)
{
    Outcome out;
    const bool fileSystem = volume.FsClass == FsClassCode::Fat || volume.FsClass == FsClassCode::ExFat
                            || volume.FsClass == FsClassCode::Ntfs;
    QList<QPair<QString, tagNTDIR>> files;
    {
        qint64 root = 0;
        {
            QMutexLocker lock(&session.Store().ModelMutex);
            if (!session.Store().ModelRootRecord)
                return out;
            root = session.Store().ModelRootRecord->Id;
        }
        QSet<qint64> onPath;
        FilesBelow(session.Store(), root, QString(), files, onPath);
    }
    DropCachedPages(volume.DevicePath);
    if (!QDir().mkpath(folder))
        return out;
    const PlatformServices &platform = AppServices::Installed();
    PreviewEngine engine(*platform.Destination, folder, platform.RawPictures);
    engine.SetSource(PreviewSource::FromVolume(volume, false, session.FilesOf(volume.FsClass), nullptr));
    QPreviewThread worker(engine);
    struct Answer
    {
        QImage Image;
        bool SourceLost = false;
        bool PartlyUnread = false;
    } answer;
    QSemaphore answered;
    QObject::connect(
        &worker, &QPreviewThread::SelectionReady, &worker,
        [&](quint64, qint64, QImage image, bool sourceLost, bool partlyUnread) {
            answer = {std::move(image), sourceLost, partlyUnread};
            answered.release();
        },
        Qt::DirectConnection);
    const QPreviewThread::Options options{QSize(PreviewRules::PaneWidth, PreviewRules::PaneHeight), false,
                                          std::nullopt};
    QElapsedTimer clock;
    clock.start();
    quint64 ticket = 0;
    for (const QPair<QString, tagNTDIR> &file : std::as_const(files)) {
        // A sound or a movie goes to the player, a find of no picture type
        // shows nothing: only pictures are asked of the worker.
        if (PreviewRules::Classify(file.second.Name, fileSystem) != PreviewRules::Kind::Picture)
            continue;
        ++out.Asked;
        worker.RequestSelection(file.second, options, ++ticket);
        answered.acquire();
        const QByteArray path = file.first.toUtf8();
        if (answer.SourceLost || (answer.Image.isNull() && answer.PartlyUnread)) {
            ++out.Unreadable;
            std::fprintf(stderr, "scan_bench: volume %d: previewed %s: could not be read\n", volumeNumber,
                         path.constData());
            if (answer.SourceLost) {
                out.SourceLost = true;
                break;
            }
        } else if (answer.Image.isNull()) {
            std::fprintf(stderr, "scan_bench: volume %d: previewed %s: no picture\n", volumeNumber,
                         path.constData());
        } else {
            ++out.Pictures;
            out.PartlyUnread += answer.PartlyUnread ? 1 : 0;
            std::fprintf(stderr, "scan_bench: volume %d: previewed %s: %dx%d%s\n", volumeNumber, path.constData(),
                         answer.Image.width(), answer.Image.height(),
                         answer.PartlyUnread ? ", part of it could not be read" : "");
        }
    }
    worker.Stop();
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    return out;
}

} // namespace PreviewRoad

/*
 * Saves everything a scan found without a window. The call marks each record in the session's
 * store as checked, starts the saving thread on those marks, blocks until it ends, then turns its
 * counters, failure and damage list into an Outcome. The marks must be set before the start, and
 * the results are read only after the wait.
 */
#include "recover/SaveEveryFind.h"

#include "results/model/TREEITEM.h"
#include "recover/QSavingFilesThread.h"
#include "scan/ScanSession.h"

#include <QElapsedTimer>

SaveEveryFind::Outcome SaveEveryFind::Run(ScanSession &session, const QString &devicePath,
                                          const QString &destination, const VOLUMEINFO &source,
                                          std::shared_ptr<const FoundFileSource> files)
{
    Outcome out;
    ResultStore &store = session.Store();
    {
        // The lock covers the marking alone and is gone before the thread starts and this call
        // blocks.
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : std::as_const(store.ItemHash)) {
            if (!item || !item->Record)
                continue;
            item->Record->CheckState1 = CheckStates::Checked;
        }
    }
    QSavingFilesThread thread(session);
    QElapsedTimer clock;
    clock.start();
    // source goes in by address, so it must live until the wait below returns. A refused start
    // reports Failed with zero counts and SourceLost unset.
    if (!thread.StartSaving(devicePath, destination, &source, std::move(files), 1)) {
        out.Failed = true;
        return out;
    }
    thread.wait();
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    out.Saved = g_RecoveredFileCount.load();
    out.Bytes = g_RecoveredByteCount.load();
    out.Failed = thread.LastFailure() != QSavingFilesThread::Failure::None;
    out.SourceLost = thread.LastFailure() == QSavingFilesThread::Failure::SourceLost;
    for (const DamagedFile &f : thread.DamagedFiles()) {
        QStringList what;
        if (f.BadSectors > 0)
            what << QString::number(f.BadSectors) + QStringLiteral(" unreadable sectors");
        if (f.Cut)
            what << QStringLiteral("cut");
        if (f.ClustersGuessed)
            what << QStringLiteral("its clusters were guessed");
        if (f.UnwrittenBytes > 0)
            what << QString::number(f.UnwrittenBytes) + QStringLiteral(" bytes at the end never written");
        if (f.MostlyUnread)
            what << QStringLiteral("mostly unreadable");
        if (f.ZeroStart)
            what << QStringLiteral("zeros at its start");
        if (f.EndMissing)
            what << QStringLiteral("no end marker");
        if (f.ZeroTail > 0)
            what << QString::number(f.ZeroTail) + QStringLiteral(" bytes past its end marker, zeros first");
        if (f.ListingUnread)
            what << QStringLiteral("folder listing not read whole, files listed in the unread part missing");
        // Several marks share one line in the order tested above, such as "DCIM/A.JPG: 3
        // unreadable sectors, cut".
        out.Damaged << f.Folder + QLatin1Char('/') + f.Name + QStringLiteral(": ") + what.join(QStringLiteral(", "));
    }
    return out;
}

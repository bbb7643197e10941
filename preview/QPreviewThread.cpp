/*
 * Runs preview jobs one at a time on a low-priority worker thread. Requests wait in one slot per
 * kind, guarded by m_mutex; a request method fills its slot and then starts or wakes the thread.
 * run() sleeps until a slot is filled, and RunOneJob takes the most urgent job, works on it with
 * the mutex released and emits the result. Through m_mediaStop another thread can end a media copy
 * that is already under way.
 */
#include "preview/QPreviewThread.h"

#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"

#include <QMutexLocker>

QPreviewThread::QPreviewThread(PreviewEngine &engine, QObject *parent) : QThread(parent), m_engine(engine) {}

QPreviewThread::~QPreviewThread()
{
    // A QThread must not be destroyed while it runs, and the worker uses the members until it
    // ends.
    Stop();
}

void QPreviewThread::Stop()
{
    {
        // The lock must end before wait(): the worker needs the mutex to see m_stop, so holding it
        // would deadlock.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_selection.reset();
        m_first.reset();
        m_running.reset();
        m_thumbnails.reset();
        m_media.reset();
        // Lets a long copy end early, which shortens the wait below.
        if (m_mediaStop)
            *m_mediaStop = true;
        m_wake.wakeAll();
    }
    wait();
}

void QPreviewThread::StartIfNeeded()
{
    // Called with the mutex held.
    m_wake.wakeAll();
    // The thread starts with the first request. m_stop is never cleared, so a request after Stop()
    // starts nothing.
    if (!isRunning() && !m_stop)
        start(QThread::LowPriority);
}

void QPreviewThread::RequestSelection(const tagNTDIR &record, const Options &options, quint64 ticket)
{
    QMutexLocker lock(&m_mutex);
    m_selection = Single{record, options, ticket};
    StartIfNeeded();
}

void QPreviewThread::RequestFirstPicture(const QList<tagNTDIR> &candidates, const Options &options, quint64 ticket)
{
    QMutexLocker lock(&m_mutex);
    m_first = Batch{candidates.mid(0, FirstPictureTries), options, ticket};
    StartIfNeeded();
}

void QPreviewThread::RequestPreview(const tagNTDIR &record, const Options &options)
{
    QMutexLocker lock(&m_mutex);
    // The slot stays filled while its job runs, so this drops requests during the run as well.
    if (m_running)
        return;
    m_running = Single{record, options, 0};
    StartIfNeeded();
}

void QPreviewThread::RequestThumbnails(const QList<tagNTDIR> &records, const Options &options, quint64 ticket)
{
    QMutexLocker lock(&m_mutex);
    // Also discards what is left of a page already begun, since the worker takes its records out
    // of this slot one by one.
    m_thumbnails = Batch{records, options, ticket};
    StartIfNeeded();
}

void QPreviewThread::RequestMediaCopy(const tagNTDIR &record, qint64 byteCount, const PreviewSource &source,
                                      quint64 ticket)
{
    QMutexLocker lock(&m_mutex);
    if (m_mediaStop)
        *m_mediaStop = true; // the copy being made is no longer wanted
    MediaJob job{record, byteCount, source, std::make_shared<std::atomic<bool>>(false), ticket};
    // Moving the job moves the shared pointer but not the flag it owns, so this raw pointer stays
    // valid.
    job.Source.Stop = job.Stop.get();
    m_media = std::move(job);
    StartIfNeeded();
}

void QPreviewThread::CancelMediaCopy()
{
    QMutexLocker lock(&m_mutex);
    m_media.reset();
    if (m_mediaStop)
        *m_mediaStop = true;
}

void QPreviewThread::CancelPending()
{
    QMutexLocker lock(&m_mutex);
    m_selection.reset();
    m_first.reset();
    m_running.reset();
    m_thumbnails.reset();
    m_media.reset();
    if (m_mediaStop)
        *m_mediaStop = true;
}

// A thumbnail batch stays in its slot after its last record is taken, so an empty one must not
// count as work or run() would spin.
bool QPreviewThread::HasWork() const
{
    // Called with the mutex held.
    return m_media || m_selection || m_first || m_running || (m_thumbnails && !m_thumbnails->Records.isEmpty());
}

bool QPreviewThread::IsBusy() const
{
    QMutexLocker lock(&m_mutex);
    // m_working covers the time when a job has left its slot but is not finished.
    return m_working || HasWork();
}

void QPreviewThread::run()
{
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            // Cleared under the same lock that looks for the next job, so IsBusy() does not report
            // a false pause between two jobs.
            m_working = false;
            // A wake-up does not prove there is work, so the condition is tested again each time.
            while (!m_stop && !HasWork())
                m_wake.wait(&m_mutex);
            if (m_stop)
                return;
            m_working = true;
        }
        RunOneJob();
    }
}

QImage QPreviewThread::Load(const tagNTDIR &record, const Options &options, FindExtractor::Road road,
                            PreviewEngine::PictureRead *read)
{
    PreviewEngine::PictureRequest request;
    request.Road = road;
    request.Bound = options.Bound;
    request.ConvertToJpeg = options.ConvertToJpeg;
    request.Source = options.Source;
    // A chosen row is decoded by its bytes, whatever its name says.
    request.AnyName = road == FindExtractor::Road::Selection;
    return m_engine.LoadFindPicture(record, request, read);
}

QImage QPreviewThread::Thumbnail(const tagNTDIR &record, const Options &options, bool *sourceLost)
{
    *sourceLost = false;
    // Entry 42 at 120 x 90 has the key "42/120x90", so another size is decoded anew.
    const QString key = QString::number(record.Id) + QLatin1Char('/') + QString::number(options.Bound.width())
                        + QLatin1Char('x') + QString::number(options.Bound.height());
    if (const QImage *cached = m_thumbCache.object(key))
        return *cached;
    PreviewEngine::PictureRead read;
    const QImage image = Load(record, options, FindExtractor::Road::Thumbnail, &read);
    // A find read while its card was out has a picture once it is back.
    if (read.SourceLost) {
        *sourceLost = true;
        return image;
    }
    // Cost counts units of 64 KiB, at least 1: a 1024 x 1024 picture of 4 bytes a pixel costs 64.
    // The cap of 100 keeps a huge picture below the cache's limit of 400, above which QCache would
    // delete it at once. Null pictures are stored too, so a find without a picture is not read
    // again.
    const qsizetype cost = qMax<qsizetype>(1, image.sizeInBytes() / 65536);
    m_thumbCache.insert(key, new QImage(image), int(qMin<qsizetype>(cost, 100)));
    return image;
}

void QPreviewThread::AskSourceAfresh(const PreviewSource &source)
{
    RobustReader::AskAfresh(source.DevicePath, RobustReader::UncachedProbe(CurrentSectorSource(), source.DevicePath));
}

void QPreviewThread::CopyMedia(const MediaJob &job)
{
    AskSourceAfresh(job.Source);
    const FindExtractor::Copy copy = m_engine.Extractor().ExtractFind(job.Record, job.ByteCount, job.Source);
    {
        // A cancel that took the mutex earlier has raised the flag, which the test below sees; a
        // later one no longer finds a flag to raise.
        QMutexLocker lock(&m_mutex);
        if (m_mediaStop == job.Stop)
            m_mediaStop.reset();
    }
    if (job.Stop->load()) {
        // Called off while it was made: nobody waits for it.
        if (!copy.IsNull())
            m_engine.Folder().Remove(copy.Path);
        return;
    }
    // Unread sectors count as unreadable only when no copy came of it; a partial copy is still
    // handed over.
    emit MediaCopyReady(job.Ticket, job.Record.Id, copy.Path, copy.DisplayName, copy.SourceLost,
                        copy.IsNull() && copy.PartlyUnread);
}

bool QPreviewThread::RunOneJob()
{
    std::optional<MediaJob> media;
    std::optional<Single> single;
    std::optional<Batch> first;
    std::optional<Single> running;
    std::optional<Single> thumb;
    {
        // The job is taken out under the lock and done after it, so requests do not block while a
        // find is read. The order of the branches is the priority.
        QMutexLocker lock(&m_mutex);
        if (m_media) {
            media.swap(m_media);
            // Published under the lock that empties the slot, so a cancel meets the job in one
            // place or the other.
            m_mediaStop = media->Stop;
        } else if (m_selection) {
            single.swap(m_selection);
        } else if (m_first) {
            first.swap(m_first);
        } else if (m_running) {
            running = m_running; // stays set while it runs: later ones are dropped
        } else if (m_thumbnails && !m_thumbnails->Records.isEmpty()) {
            // Takes a single record, so the priorities are weighed again after each thumbnail.
            thumb = Single{m_thumbnails->Records.takeFirst(), m_thumbnails->Opts, m_thumbnails->Ticket};
        } else {
            return false;
        }
    }
    if (media) {
        CopyMedia(*media);
    } else if (single) {
        AskSourceAfresh(single->Opts.Source ? *single->Opts.Source : m_engine.Extractor().Source());
        PreviewEngine::PictureRead read;
        const QImage image = Load(single->Record, single->Opts, FindExtractor::Road::Selection, &read);
        emit SelectionReady(single->Ticket, single->Record.Id, image, read.SourceLost, read.PartlyUnread);
    } else if (first) {
        for (const tagNTDIR &record : std::as_const(first->Records)) {
            // No read result is asked for: a candidate whose source was lost counts as one without
            // a picture.
            const QImage image = Load(record, first->Opts, FindExtractor::Road::FirstPicture);
            if (!image.isNull()) {
                emit FirstPictureReady(first->Ticket, record.Id, image);
                return true;
            }
            std::optional<MediaJob> media;
            {
                QMutexLocker lock(&m_mutex);
                // A waiting selection ends the search too. It is not resumed, and no
                // FirstPictureReady is sent for it.
                if (m_stop || m_first || m_selection)
                    return true; // a newer request took its place
                // A quick preview asked for meanwhile does not wait for
                // the rest of the candidates.
                if (m_media) {
                    media.swap(m_media);
                    m_mediaStop = media->Stop;
                }
            }
            if (media)
                CopyMedia(*media);
        }
        emit FirstPictureReady(first->Ticket, 0, QImage());
    } else if (running) {
        const QImage image = Load(running->Record, running->Opts, FindExtractor::Road::Running);
        {
            // Emptied before the signal, so a request made in answer to the picture is not
            // dropped.
            QMutexLocker lock(&m_mutex);
            m_running.reset();
        }
        if (!image.isNull())
            emit SetPixmap(image);
    } else if (thumb) {
        // Each request (a folder shown, the list scrolled) is work the user
        // asked for: a source judged lost is asked once whether it is back.
        if (thumb->Ticket != m_thumbTicketAsked) {
            m_thumbTicketAsked = thumb->Ticket;
            AskSourceAfresh(thumb->Opts.Source ? *thumb->Opts.Source : m_engine.Extractor().Source());
        }
        bool sourceLost = false;
        const QImage image = Thumbnail(thumb->Record, thumb->Opts, &sourceLost);
        emit ThumbnailReady(thumb->Ticket, thumb->Record.Id, image, sourceLost);
    }
    return true;
}

#pragma once

#include "formats/tagNTDIR.h"
#include "preview/PreviewEngine.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

#include <optional>

// The preview worker of a results window: copies finds, converts and decodes
// their pictures off the GUI thread, and hands the pictures back through
// queued signals. Requests carry copies of the records, never pointers into
// the model. One job runs at a time, in the order: the selected find, the
// first picture after a scan, the running preview, then thumbnails one by
// one (so a new selection never waits behind a page of thumbnails). The
// quick preview's copy of a sound or movie comes before all of them.
//  - A selection, a first-picture request or a thumbnail batch replaces one
//    of its kind that has not started.
//  - A running preview that finds one waiting or running is dropped.
//  - A quick-preview copy replaces one waiting and stops one being made
//    (its stop flag is raised; what it wrote is removed).
class QPreviewThread : public QThread
{
    Q_OBJECT

public:
    struct Options
    {
        QSize Bound;                // decode to fit (invalid: full size)
        bool ConvertToJpeg = false; // "CovertThumbPreview"
        // Where the find is read from when not from the engine's source (a
        // running preview of a file-system scan that still runs).
        std::optional<PreviewSource> Source;
    };

    // At most this many finds are tried for the first picture.
    static constexpr int FirstPictureTries = 101;

    explicit QPreviewThread(PreviewEngine &engine, QObject *parent = nullptr);
    ~QPreviewThread() override;

    void RequestSelection(const tagNTDIR &record, const Options &options, quint64 ticket);
    void RequestFirstPicture(const QList<tagNTDIR> &candidates, const Options &options, quint64 ticket);
    void RequestPreview(const tagNTDIR &record, const Options &options);
    void RequestThumbnails(const QList<tagNTDIR> &records, const Options &options, quint64 ticket);
    // The copy of a sound or movie find for the quick-preview player, at
    // most byteCount bytes, read from source (its stop flag is replaced by
    // one of this request). Answered by MediaCopyReady.
    void RequestMediaCopy(const tagNTDIR &record, qint64 byteCount, const PreviewSource &source, quint64 ticket);
    // Stops the quick-preview copy being made and forgets one waiting; no
    // answer comes for either. Never waits.
    void CancelMediaCopy();
    // Forgets every job that has not started (a new scan, a closed folder)
    // and stops a quick-preview copy.
    void CancelPending();
    // Ends the worker; waits for the job that runs.
    void Stop();

    // True while a job waits or runs (tests and benchmarks wait on it).
    bool IsBusy() const;

signals:
    // The picture of the selected find; null when it has none. sourceLost:
    // the source stopped answering while the find was read (no picture);
    // partlyUnread: sectors of it could not be read (the picture is not
    // whole, or null where most of it could not be read).
    void SelectionReady(quint64 ticket, qint64 id, QImage image, bool sourceLost, bool partlyUnread);
    // The first candidate whose picture loaded; id 0 and a null picture when none did.
    void FirstPictureReady(quint64 ticket, qint64 id, QImage image);
    // A running preview.
    void SetPixmap(QImage image);
    // A thumbnail; null when the find has no picture. sourceLost: the source
    // stopped answering while the find was read (no picture; it is asked
    // again by a later request).
    void ThumbnailReady(quint64 ticket, qint64 id, QImage image, bool sourceLost);
    // The quick-preview copy of a request: its path in the preview folder
    // (empty: none made) and the name the user knows the find by. The
    // receiver owns the copy and removes it when done with it. sourceLost:
    // the source stopped answering while the find was read (no copy);
    // unreadable: most of the find could not be read (no copy).
    void MediaCopyReady(quint64 ticket, qint64 id, QString path, QString displayName, bool sourceLost,
                        bool unreadable);

protected:
    void run() override;

private:
    struct Single
    {
        tagNTDIR Record;
        Options Opts;
        quint64 Ticket = 0;
    };
    struct Batch
    {
        QList<tagNTDIR> Records;
        Options Opts;
        quint64 Ticket = 0;
    };
    struct MediaJob
    {
        tagNTDIR Record;
        qint64 ByteCount = 0;
        PreviewSource Source;
        std::shared_ptr<std::atomic<bool>> Stop; // Source.Stop points here
        quint64 Ticket = 0;
    };

    void StartIfNeeded();
    bool RunOneJob();
    QImage Load(const tagNTDIR &record, const Options &options, FindExtractor::Road road,
                PreviewEngine::PictureRead *read = nullptr);
    // A thumbnail, from the cache where one was made; a read that met a
    // source that stopped answering is not kept (sourceLost tells of it).
    QImage Thumbnail(const tagNTDIR &record, const Options &options, bool *sourceLost);
    void CopyMedia(const MediaJob &job);
    // A preview the user asked for (the selection, a quick preview) is a
    // piece of work of its own: a source judged lost is asked once more
    // whether it answers (a card put back in), no other source.
    static void AskSourceAfresh(const PreviewSource &source);
    bool HasWork() const;

    PreviewEngine &m_engine;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    bool m_working = false;
    std::optional<Single> m_selection;
    std::optional<Batch> m_first;
    std::optional<Single> m_running;
    std::optional<Batch> m_thumbnails;
    std::optional<MediaJob> m_media;
    // The stop flag of the quick-preview copy being made; null when none.
    std::shared_ptr<std::atomic<bool>> m_mediaStop;
    // Thumbnails made, by entry id and size (worker thread only).
    QCache<QString, QImage> m_thumbCache{400};
    // The thumbnail request whose source was asked afresh (worker thread only).
    quint64 m_thumbTicketAsked = 0;
};

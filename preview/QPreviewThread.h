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

#include <optional>

// The preview worker of a results window: copies finds, converts and decodes
// their pictures off the GUI thread, and hands the pictures back through
// queued signals. Requests carry copies of the records, never pointers into
// the model. One job runs at a time, in the order: the selected find, the
// first picture after a scan, the running preview, then thumbnails one by
// one (so a new selection never waits behind a page of thumbnails).
//  - A selection, a first-picture request or a thumbnail batch replaces one
//    of its kind that has not started.
//  - A running preview that finds one waiting or running is dropped.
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
    // Forgets every job that has not started (a new scan, a closed folder).
    void CancelPending();
    // Ends the worker; waits for the job that runs.
    void Stop();

    // True while a job waits or runs (tests and benchmarks wait on it).
    bool IsBusy() const;

signals:
    // The picture of the selected find; null when it has none.
    void SelectionReady(quint64 ticket, qint64 id, QImage image);
    // The first candidate whose picture loaded; id 0 and a null picture when none did.
    void FirstPictureReady(quint64 ticket, qint64 id, QImage image);
    // A running preview.
    void SetPixmap(QImage image);
    // A thumbnail; null when the find has no picture.
    void ThumbnailReady(quint64 ticket, qint64 id, QImage image);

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

    void StartIfNeeded();
    bool RunOneJob();
    QImage Load(const tagNTDIR &record, const Options &options, FindExtractor::Road road);
    QImage Thumbnail(const tagNTDIR &record, const Options &options);

    PreviewEngine &m_engine;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    bool m_working = false;
    std::optional<Single> m_selection;
    std::optional<Batch> m_first;
    std::optional<Single> m_running;
    std::optional<Batch> m_thumbnails;
    // Thumbnails made, by entry id and size (worker thread only).
    QCache<QString, QImage> m_thumbCache{400};
};

#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <functional>

// Makes the cover flow's slide pictures on worker threads, the newest
// request first, and hands each back on the thread that owns the loader
// (PictureReady, queued). Cancel drops every request not yet made and keeps
// the pictures of earlier requests from being handed back, so a folder left
// behind never fills the slides of the next one.
class SlidePictureLoader : public QObject
{
    Q_OBJECT

public:
    // maker: the picture of an entry decoded to fit bound; called on a
    // worker thread, so it touches no widget.
    using Maker = std::function<QImage(qint64 id, const QSize &bound)>;

    explicit SlidePictureLoader(Maker maker, int threads = 2, QObject *parent = nullptr);
    ~SlidePictureLoader() override;

    void Request(qint64 id, const QSize &bound);
    void Cancel();
    // Waits until every request taken has been made (tests, benchmarks).
    void WaitForDone();
    // A picture is being made.
    bool IsBusy() const { return m_pool.activeThreadCount() > 0; }

signals:
    void PictureReady(qint64 id, const QImage &image);

private:
    Maker m_maker;
    QThreadPool m_pool;
    std::atomic<quint64> m_generation{0};
    int m_priority = 0;
};

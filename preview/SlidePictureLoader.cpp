/*
 * Runs the maker on a thread pool of the loader's own. Each job carries the generation it was
 * queued under, and Cancel raises the counter, so a job or picture of an older generation is
 * dropped wherever it is next checked.
 */
#include "preview/SlidePictureLoader.h"

#include <QMetaObject>

SlidePictureLoader::SlidePictureLoader(Maker maker, int threads, QObject *parent)
    : QObject(parent)
    , m_maker(std::move(maker))
{
    m_pool.setMaxThreadCount(qMax(1, threads));
}

SlidePictureLoader::~SlidePictureLoader()
{
    // The wait is needed because a running job still uses this object's maker and generation.
    Cancel();
    m_pool.waitForDone();
}

void SlidePictureLoader::Request(qint64 id, const QSize &bound)
{
    const quint64 generation = m_generation;
    // Later requests are for where the user is now: they go first.
    m_priority = m_priority == INT_MAX ? 0 : m_priority + 1;
    m_pool.start(
        [this, id, bound, generation] {
            if (generation != m_generation)
                return;
            const QImage image = m_maker(id, bound);
            if (generation != m_generation)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, id, image, generation] {
                    // Checked once more on the owner's thread, since a Cancel can come after the
                    // call was queued.
                    if (generation == m_generation)
                        emit PictureReady(id, image);
                },
                Qt::QueuedConnection);
        },
        m_priority);
}

void SlidePictureLoader::Cancel()
{
    ++m_generation;
    m_pool.clear();
}

void SlidePictureLoader::WaitForDone()
{
    m_pool.waitForDone();
}
